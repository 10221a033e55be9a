// mivoCode.js: the environment every source script runs in, evaluated once before any of them.
//
// The host offers: sendMessage(channel, jsonText) → Promise (the bridge to the client), console,
// setTimeout/setInterval/clearTimeout/clearInterval. This file adds:
//   req(url, options)   one HTTP request through the client → Promise<{data, error}>
//   fetch(url, init)    a small fetch over req (Response with ok, status, text(), json())
//   XMLHttpRequest      a small asynchronous XMLHttpRequest over req
//   queueMicrotask(fn)
// Only http and https addresses are fetched; no request body is ever sent.
(function (global) {
    "use strict";

    const send = global.sendMessage;

    // Resolves with {data, error}: data is the decoded JSON value or the body text, error is the
    // failure's text; a missing one is the text "null" (test success with error === "null").
    function req(url, options) {
        const message = { url: url };
        if (options !== undefined && options !== null) message.options = options;
        return send("req", JSON.stringify(message));
    }

    function headersToObject(headers) {
        const out = {};
        if (!headers) return out;
        if (headers instanceof Headers) {
            headers.forEach(function (value, name) { out[name] = value; });
        } else if (Array.isArray(headers)) {
            headers.forEach(function (pair) { out[String(pair[0])] = String(pair[1]); });
        } else {
            Object.keys(headers).forEach(function (name) { out[name] = String(headers[name]); });
        }
        return out;
    }

    // The status code of an error answer of the server ("请求失败：服务器返回 404 Not Found", the
    // client's wording), or 0 for failures without one: no connection, an unsupported address, or
    // a redirect that was refused (its 3xx status is no answer to read).
    function statusOf(errorText) {
        const m = /服务器返回 ([45][0-9][0-9])\b/.exec(String(errorText));
        return m ? Number(m[1]) : 0;
    }

    function bodyText(data) {
        if (typeof data === "string") return data;
        return JSON.stringify(data);
    }

    class Headers {
        constructor(init) {
            this._map = {};
            const plain = init instanceof Headers ? init._map : headersToObject(init);
            Object.keys(plain).forEach((name) => this.set(name, plain[name]));
        }
        get(name) {
            const v = this._map[String(name).toLowerCase()];
            return v === undefined ? null : v;
        }
        set(name, value) { this._map[String(name).toLowerCase()] = String(value); }
        append(name, value) {
            const key = String(name).toLowerCase();
            this._map[key] = this._map[key] === undefined ? String(value) : this._map[key] + ", " + value;
        }
        has(name) { return this._map[String(name).toLowerCase()] !== undefined; }
        delete(name) { delete this._map[String(name).toLowerCase()]; }
        forEach(fn, thisArg) { Object.keys(this._map).forEach((k) => fn.call(thisArg, this._map[k], k, this)); }
    }

    class Response {
        constructor(body, init) {
            init = init || {};
            this._data = body;
            this.status = init.status === undefined ? 200 : init.status;
            this.statusText = init.statusText || "";
            this.ok = this.status >= 200 && this.status < 300;
            this.url = init.url || "";
            this.headers = new Headers(init.headers);
            this.redirected = false;
            this.type = "basic";
            this.bodyUsed = false;
        }
        text() { return Promise.resolve(this._data === undefined || this._data === null ? "" : bodyText(this._data)); }
        json() {
            const data = this._data;
            if (typeof data !== "string") return Promise.resolve(data);
            return new Promise(function (resolve) { resolve(JSON.parse(data)); });
        }
        clone() { return new Response(this._data, { status: this.status, statusText: this.statusText, url: this.url }); }
    }

    // HTTP failures resolve with ok false and their status; failures without a status (no
    // connection, a refused address) reject with a TypeError, as in browsers.
    function fetch(input, init) {
        init = init || {};
        const url = typeof input === "string" ? input : (input && input.url) || String(input);
        const options = {};
        if (init.method) options.method = String(init.method).toUpperCase();
        const headers = headersToObject(init.headers);
        if (Object.keys(headers).length) options.headers = headers;
        return req(url, options).then(function (result) {
            if (result.error === "null") return new Response(result.data, { status: 200, url: url });
            const status = statusOf(result.error);
            if (status) return new Response("", { status: status, statusText: result.error, url: url });
            throw new TypeError("fetch failed: " + result.error);
        });
    }

    class XMLHttpRequest {
        constructor() {
            this.readyState = 0;
            this.status = 0;
            this.statusText = "";
            this.response = "";
            this.responseText = "";
            this.responseType = "";
            this.responseURL = "";
            this.timeout = 0;
            this.withCredentials = false;
            this.onreadystatechange = null;
            this.onload = null;
            this.onerror = null;
            this.onloadend = null;
            this.onabort = null;
            this.ontimeout = null;
            this._headers = {};
            this._listeners = {};
            this._sent = false;
            this._aborted = false;
        }
        open(method, url) {
            this._method = String(method || "GET").toUpperCase();
            this._url = String(url);
            this._aborted = false;
            this._sent = false;
            this._setState(1);
        }
        setRequestHeader(name, value) {
            if (this.readyState !== 1 || this._sent) throw new Error("InvalidStateError: open() first");
            this._headers[name] = String(value);
        }
        getResponseHeader() { return null; }
        getAllResponseHeaders() { return ""; }
        overrideMimeType() {}
        addEventListener(type, fn) { (this._listeners[type] = this._listeners[type] || []).push(fn); }
        removeEventListener(type, fn) {
            const list = this._listeners[type];
            if (list) this._listeners[type] = list.filter((f) => f !== fn);
        }
        abort() {
            if (!this._sent || this.readyState === 4) return;
            this._aborted = true;
            this.readyState = 0;
            this._emit("abort");
            this._emit("loadend");
        }
        // Always asynchronous; the body is ignored (the client sends no request bodies).
        send() {
            if (this.readyState !== 1 || this._sent) throw new Error("InvalidStateError: open() first");
            this._sent = true;
            const options = { method: this._method };
            if (Object.keys(this._headers).length) options.headers = this._headers;
            req(this._url, options).then((result) => {
                if (this._aborted) return;
                this.responseURL = this._url;
                let failed = false;
                if (result.error === "null") {
                    this.status = 200;
                    this.statusText = "OK";
                    this._finish(result.data);
                } else {
                    this.status = statusOf(result.error);
                    this.statusText = result.error;
                    failed = this.status === 0;
                    this._finish("");
                }
                this._setState(4);
                this._emit(failed ? "error" : "load");
                this._emit("loadend");
            }, (error) => {
                if (this._aborted) return;
                this.status = 0;
                this.statusText = String(error);
                this._setState(4);
                this._emit("error");
                this._emit("loadend");
            });
        }
        _finish(data) {
            const text = data === undefined || data === null ? "" : bodyText(data);
            this.responseText = text;
            if (this.responseType === "json") {
                if (typeof data !== "string") this.response = data;
                else {
                    try { this.response = JSON.parse(text); } catch (e) { this.response = null; }
                }
            } else {
                this.response = text;
            }
        }
        _setState(state) {
            this.readyState = state;
            this._emit("readystatechange");
        }
        _emit(type) {
            const event = { type: type, target: this, currentTarget: this };
            const handlers = (this._listeners[type] || []).slice();
            const own = this["on" + type];
            if (typeof own === "function") handlers.unshift(own);
            handlers.forEach((fn) => {
                try { fn.call(this, event); } catch (e) { console.error("XMLHttpRequest " + type + " handler: " + e); }
            });
        }
    }
    XMLHttpRequest.UNSENT = 0;
    XMLHttpRequest.OPENED = 1;
    XMLHttpRequest.HEADERS_RECEIVED = 2;
    XMLHttpRequest.LOADING = 3;
    XMLHttpRequest.DONE = 4;

    global.req = req;
    global.fetch = fetch;
    global.Headers = Headers;
    global.Response = Response;
    global.XMLHttpRequest = XMLHttpRequest;
    if (typeof global.queueMicrotask !== "function") {
        global.queueMicrotask = function (fn) { Promise.resolve().then(fn); };
    }
})(globalThis);
