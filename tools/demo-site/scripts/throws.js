// 演示：加载时抛出异常的脚本源。throwsScript 永远不会被定义。
throw new Error("throws.js：脚本加载失败（演示）");
globalThis.throwsScript = {
  async getClassList(args) { return { error: "null", data: [] }; }
};
