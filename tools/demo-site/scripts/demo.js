// ignore
// 演示脚本源 demoScript：数据与点播源 c（演示资源）相同，全部请求经由 "req" 通道发往演示站。
// 这一段在加载时按 ignore 标记整段去掉；下面这行不是合法的 JavaScript，留着它正好检验去除是否生效。
这一行如果被执行就会抛出语法错误
// ignore
var demoScript = {
  site: "{{BASE}}",
  api: "{{BASE}}/vod/c/api.php/provide/vod",

  // One GET through the host's "req" bridge; answers the decoded JSON or throws the error text.
  async fetchJson(url) {
    const r = await req(url, { method: "GET", headers: { "Accept": "application/json" } });
    if (r.error !== "null") throw new Error(r.error);
    return typeof r.data === "string" ? JSON.parse(r.data) : r.data;
  },

  failed(e, empty) {
    return { error: String((e && e.message) || e || "请求失败"), data: empty };
  },

  // Categories; the answer also carries the latest videos, like a plain index page.
  async getClassList(args) {
    try {
      const page = await this.fetchJson(args.url || this.api);
      return { error: "null", data: page.class, list: page.list, total: page.total, msg: page.msg };
    } catch (e) {
      return this.failed(e, []);
    }
  },

  // One page of a category; args.url is the category's type_id.
  async getVideoList(args) {
    try {
      const page = await this.fetchJson(this.api + "?ac=detail&t=" + encodeURIComponent(args.url) + "&pg=" + (args.page || 1));
      return { error: "null", data: page.list, total: page.total };
    } catch (e) {
      return this.failed(e, []);
    }
  },

  // One page of search results. Answers the JSON text of the result object (allowed as well).
  async searchVideo(args) {
    try {
      const page = await this.fetchJson(this.api + "?ac=detail&wd=" + encodeURIComponent(args.searchWord) + "&pg=" + (args.page || 1));
      return JSON.stringify({ error: "null", data: page.list, total: page.total });
    } catch (e) {
      return JSON.stringify(this.failed(e, []));
    }
  },

  // One video; args.url is its vod_id. Its single play line holds play tokens, not addresses:
  // getVideoPlayUrl turns a token into the playable address.
  async getVideoDetail(args) {
    try {
      const page = await this.fetchJson(this.api + "?ac=detail&ids=" + encodeURIComponent(args.url));
      const video = page.list && page.list[0];
      if (!video) return { error: "未找到该视频", data: null };
      const lines = String(video.vod_play_url || "").split("$$$");
      const m3u8 = lines.find(function (line) { return line.indexOf("m3u8") >= 0; }) || "";
      const episodes = m3u8.split("#").filter(function (e) { return e.length > 0; }).map(function (e, i) {
        return e.split("$")[0] + "$c" + video.vod_id + "-" + (i + 1);
      });
      video.vod_play_from = "demoscript";
      video.vod_play_url = episodes.join("#");
      return { error: "null", data: video };
    } catch (e) {
      return this.failed(e, null);
    }
  },

  // The playable address of one episode token ("c<vod_id>-<episode>").
  async getVideoPlayUrl(args) {
    try {
      const r = await this.fetchJson(this.site + "/script/api/play?token=" + encodeURIComponent(args.url));
      if (r.code !== 1) return { error: r.msg || "解析失败", data: "" };
      return { error: "null", data: r.url };
    } catch (e) {
      return this.failed(e, "");
    }
  }
};
