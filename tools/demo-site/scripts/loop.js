// 演示：getClassList 陷入死循环的脚本源 loopScript。其余方法正常返回空结果。
var loopScript = {
  async getClassList(args) {
    while (true) {}
  },
  async getVideoList(args) { return { error: "null", data: [] }; },
  async searchVideo(args) { return { error: "null", data: [] }; },
  async getVideoDetail(args) { return { error: "没有数据", data: null }; },
  async getVideoPlayUrl(args) { return { error: "没有数据", data: "" }; }
};
