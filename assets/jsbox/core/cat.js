// cat.js: small helpers for source scripts, evaluated after mivoCode.js. Everything lives on the one
// global object `cat` so source scripts keep their own names free.
(function (global) {
    "use strict";

    function isAbsolute(url) { return /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(url); }

    const cat = {
        // The script result object of a successful call; `extra` may add "msg", "total", "list".
        ok(data, extra) { return Object.assign({ error: "null", data: data }, extra || {}); },

        // The script result object of a failed call; the message is shown where the client shows one.
        fail(message) {
            return { error: message === undefined || message === null ? "failed" : String(message), data: "null" };
        },

        // "a=1&b=x%20y" from an object; undefined and null values are left out.
        query(params) {
            return Object.keys(params || {})
                .filter((k) => params[k] !== undefined && params[k] !== null)
                .map((k) => encodeURIComponent(k) + "=" + encodeURIComponent(String(params[k])))
                .join("&");
        },

        // url with the query of `params` appended.
        withQuery(url, params) {
            const q = cat.query(params);
            if (!q) return url;
            return url + (url.indexOf("?") >= 0 ? "&" : "?") + q;
        },

        // A link of a page resolved against the page's address (absolute, "//host/...", "/path",
        // "path", "../path").
        resolveUrl(base, link) {
            link = String(link);
            if (isAbsolute(link)) return link;
            const m = /^([a-zA-Z][a-zA-Z0-9+.-]*:)(\/\/[^/?#]*)?([^?#]*)/.exec(String(base));
            if (!m) return link;
            const scheme = m[1], authority = m[2] || "", path = m[3] || "/";
            if (link.indexOf("//") === 0) return scheme + link;
            if (link.charAt(0) === "/") return scheme + authority + link;
            if (link.charAt(0) === "?" || link.charAt(0) === "#") return scheme + authority + path + link;
            const parts = path.split("/");
            parts.pop();
            link.split("/").forEach((segment) => {
                if (segment === "..") { if (parts.length > 1) parts.pop(); }
                else if (segment !== ".") parts.push(segment);
            });
            return scheme + authority + parts.join("/");
        },

        // One request whose answer must be JSON: {error: "null", data: value} or {error: text, data: "null"}.
        async getJson(url, options) {
            const result = await req(url, options);
            if (result.error !== "null") return cat.fail(result.error);
            let data = result.data;
            if (typeof data === "string") {
                try { data = JSON.parse(data); } catch (e) { return cat.fail("not JSON: " + url); }
            }
            return cat.ok(data);
        },

        // One request answered as text: {error: "null", data: text} or {error: text, data: "null"}.
        async getText(url, options) {
            const result = await req(url, options);
            if (result.error !== "null") return cat.fail(result.error);
            const data = result.data;
            return cat.ok(typeof data === "string" ? data : JSON.stringify(data));
        },

        // Resolves after ms milliseconds.
        sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); },
    };

    global.cat = cat;
})(globalThis);
