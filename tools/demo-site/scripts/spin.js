// 演示：占住脚本引擎的脚本源 spinScript。searchVideo 在 await 循环里空转，getVideoList 让一条
// promise 链不停地排队自己（越积越多的内存），getVideoDetail 在定时器里反复做重活；
// getClassList 正常返回，用来确认引擎重建后这个源仍然可用。
var spinScript = {
  async getClassList(args) {
    return { error: "null", data: [{ type_id: "1", type_name: "空转" }] };
  },
  async getVideoList(args) {
    const spin = () => Promise.resolve().then(spin);
    spin();
    return new Promise(() => {});
  },
  async searchVideo(args) {
    for (;;) await 0;
  },
  async getVideoDetail(args) {
    return new Promise(() => {
      setInterval(() => { const end = Date.now() + 50; while (Date.now() < end) {} }, 1);
    });
  },
  async getVideoPlayUrl(args) {
    return { error: "没有数据", data: "" };
  }
};
