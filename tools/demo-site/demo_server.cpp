/*
 * Serves the demo site over HTTP: each request from any bound listener is optionally logged,
 * turned into a SiteRequest, offered first to answerHostileMedia, and otherwise routed by its
 * first path segment to a handler that builds a SiteReply. Replies with a positive delay are
 * written later from a single-shot timer. start must succeed before any request is routed, because
 * it creates m_hls and m_catalog from the base URL, and listenAlso reuses the port that start
 * picked.
 */
#include "demo_server.h"
#include "hostile_media.h"

#include "hostile_json.h"

#include "hostile_sources.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Only the listed codes get their own phrase; any other code, such as 418 from /test/status/418,
// goes out as "418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Writes the whole answer in one go. HEAD gets the headers only.
void writeReply(QTcpSocket *socket, const SiteReply &reply, bool head) {
    // Content-Length is the body size even for HEAD, so a HEAD reply states the length of the body
    // it leaves out. Extra headers follow Content-Type and Content-Length as they are, with no
    // check for repeats.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &h : reply.headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (!head) out += reply.body;
    socket->write(out);
}

// Empty parts are skipped, so "a=1&&b" gives two items, and "b" gets an empty value. '+' becomes a
// space before percent-decoding, so "%2B" still decodes to a literal plus. Repeated keys are all
// kept, in order.
QList<QPair<QString, QString>> parseQuery(const QByteArray &raw) {
    QList<QPair<QString, QString>> items;
    for (const QByteArray &part : raw.split('&')) {
        if (part.isEmpty()) continue;
        const int eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

// A missing file and an empty file both give an empty array, and callers treat empty as not found.
QByteArray resource(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Only the slow delay is stored here; m_hls and m_catalog stay null until start succeeds.
DemoServer::DemoServer(int slowMs, QObject *parent) : QAbstractHttpServer(parent), m_slowMs(slowMs) {}

bool DemoServer::start(const QHostAddress &host, quint16 port, QString *error) {
    auto *tcp = new QTcpServer(this);
    // On failure *error is written without a null check, so callers must pass a string. The
    // listener is deleted before bind, so the server never keeps a dead socket.
    if (!tcp->listen(host, port)) {
        *error = tcp->errorString();
        delete tcp;
        return false;
    }
    bind(tcp);
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol ? "[" + host.toString() + "]" : host.toString();
    m_port = tcp->serverPort();
    m_base = QStringLiteral("http://%1:%2").arg(hostText).arg(m_port);
    // The HLS world and the catalog are built from the base, so the URLs they hand out point back
    // at this server.
    m_hls = std::make_unique<HlsWorld>(m_base);
    m_catalog = std::make_unique<VodCatalog>(m_base, *m_hls);
    return true;
}

// Non-loopback hosts are refused before any socket opens. Call this only after start, so that
// m_port already holds the chosen port.
bool DemoServer::listenAlso(const QHostAddress &host, QString *error) {
    if (!host.isLoopback()) {
        *error = QStringLiteral("only loopback addresses");
        return false;
    }
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(host, m_port)) {
        *error = tcp->errorString();
        delete tcp;
        return false;
    }
    bind(tcp);
    return true;
}

// The file opens in append mode, so repeated runs add to it. The previous log is replaced only
// when the new file opens.
bool DemoServer::logRequestsTo(const QString &path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    m_requestLog = std::move(file);
    return true;
}

bool DemoServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    // Logging and flushing happen before routing, so delayed replies and answers from
    // answerHostileMedia are logged too, and a test reading the file sees the line at once. The
    // method comes from the enum key upper-cased (Get gives "GET"), and the target is re-encoded
    // the way it was sent.
    if (m_requestLog) {
        const QUrl url = request.url();
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        const QByteArray method =
            QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
        m_requestLog->write(method + ' ' + target + '\n');
        m_requestLog->flush();
    }
    SiteRequest r;
    r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
    r.path = request.url().path();
    // The query is taken fully encoded, so parseQuery decodes it exactly once.
    r.queryItems = parseQuery(request.url().query(QUrl::FullyEncoded).toLatin1());
    r.headers = request.headers();
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    // answerHostileMedia writes to the socket itself; when it returns true, routing is skipped.
    if (answerHostileMedia(r, socket, head)) return true;

    const SiteReply reply = route(r);
    if (reply.delayMs <= 0) {
        writeReply(socket, reply, head);
        return true;
    }
    // Answer later; the socket may be gone by then (the client gave up), which is fine.
    QPointer<QTcpSocket> guard(socket);
    // The reply and the HEAD flag are copied into the lambda. Because the timer's context is this
    // server, the callback is dropped if the server is destroyed first.
    QTimer::singleShot(reply.delayMs, this, [guard, reply, head] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState) writeReply(guard, reply, head);
    });
    return true;
}

SiteReply DemoServer::route(const SiteRequest &request) const {
    const QString &path = request.path;
    // Empty segments are skipped, so "//vod//a" routes like "/vod/a". Segment names are matched
    // case-sensitively, so the upper-case duplicate in list.json ("/VOD/A/...") ends at notFound.
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    const QString first = parts.value(0);

    // Only the second segment picks the source; the rest of the path is ignored, so
    // ".../provide/vod/" with a trailing slash reaches the same source.
    if (first == "vod" && parts.size() >= 2) return vod(request, parts.at(1));
    // The remaining segments are rejoined, so /test/status/503 passes "status/503" to testKnob.
    if (first == "test" && parts.size() >= 2) return testKnob(request, parts.mid(1).join('/'));
    if (first == "hostile") return answerHostile(request, m_base, *m_catalog);
    if (first == "hls") return m_hls->answer(request);
    if (first == "live") return m_hls->answerLive(request);
    if (first == "script" && parts.size() >= 2) return script(request, parts.mid(1).join('/'));
    // These prefixes need exactly two segments; anything deeper is not found.
    if (first == "sources" && parts.size() == 2) return sourceList(parts.at(1));
    if (first == "update" && parts.size() == 2) return update(parts.at(1));
    if (first == "img" && parts.size() == 2) return poster(parts.at(1));
    if (first == "hostile-json" && parts.size() == 2) return hostileJson(request, parts.at(1));
    if (path == "/suggest") {
        Json data = Json::array();
        for (const QString &name : m_catalog->suggest(request.query("key"))) data.push_back({{"name", s(name)}});
        return SiteReply::json({{"code", 1}, {"msg", "ok"}, {"data", data}});
    }
    if (path == "/ipv6") return SiteReply::html("IPv6 连接测试", "这是演示站的 IPv6 测试页。本机回环地址上的演示不访问外网。");
    if (path == "/long") return longPage();
    if (path == "/feedback") return SiteReply::html("意见反馈", "感谢您的反馈！演示站不会收集任何信息。");
    if (first == "share") return SiteReply::html("网页播放", "这是一个网页播放地址（不是 m3u8 播放列表），客户端不应直接播放它：" + path);
    // Both "/" and an empty path give the home page, which lists the entry points.
    if (path == "/" || path.isEmpty())
        return SiteReply::html("mivo 演示站", "点播源 /vod/{a,b,c,d,m,n}/api.php/provide/vod，脚本源 /script/demo.js，HLS 目录 /hls/catalog.json，直播 /live/demo.m3u。");
    return SiteReply::notFound();
}

SiteReply DemoServer::vod(const SiteRequest &request, const QString &name) const {
    // Catalog sources are tried before the special names below. The special cases dereference
    // source("a") and source("c") without a check, so the catalog must contain both.
    if (const VodSource *src = m_catalog->source(name)) return m_catalog->answer(*src, request);
    if (name == "forbidden") return SiteReply::text("403 Forbidden: 当前地区无法访问", 403);
    if (name == "slow") {
        SiteReply reply = m_catalog->answer(*m_catalog->source("c"), request);
        reply.delayMs = m_slowMs;
        return reply;
    }
    // The first number is the delay, capped at 600000 ms; for example, "delay1500-2" returns
    // source a's answer after 1.5 s. A number too large for toLongLong converts to 0, and the
    // reply goes out at once.
    static const QRegularExpression delayed(QStringLiteral("^delay(\\d+)-(\\d+)$"));
    const auto m = delayed.match(name);
    if (m.hasMatch()) {
        SiteReply reply = m_catalog->answer(*m_catalog->source("a"), request);
        reply.delayMs = int(qMin(m.captured(1).toLongLong(), 600000LL));
        return reply;
    }
    if (name == "nocat") {
        // The body of c is re-parsed as JSON and re-sent with an empty "class"; any headers on the
        // original reply are not carried over.
        SiteReply reply = m_catalog->answer(*m_catalog->source("c"), request);
        Json j = Json::parse(reply.body.toStdString());
        j["class"] = Json::array();
        return SiteReply::json(j);
    }
    if (name == "badjson") {
        SiteReply reply = SiteReply::html("数据维护中", "Warning: mysql_connect(): Too many connections");
        // The PHP-style warning in front of the HTML makes the body start with markup, so it
        // cannot be parsed as JSON.
        reply.body.prepend("<br />\n<b>Warning</b>: ");
        return reply;
    }
    if (name == "empty") return {200, "text/html; charset=utf-8", {}, {}, 0};
    if (name == "paged") {
        // Search results in pages of 20, 20 and 19 (total 59), whatever the word: paging rows.
        const int page = qBound(1, request.query("pg", "1").toInt(), 1000);
        const int count = page <= 2 ? 20 : page == 3 ? 19 : 0;
        const VodSource &a = *m_catalog->source("a");
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            Json v = a.videos.at(i % a.videos.size());
            v["vod_id"] = s(QStringLiteral("p%1-%2").arg(page).arg(i));
            list.push_back(v);
        }
        return SiteReply::json({{"code", 1}, {"msg", "数据列表"}, {"page", page}, {"pagecount", 3}, {"limit", "20"}, {"total", 59}, {"list", list}});
    }
    if (name == "wrongkinds") {
        // Every kind of answer is well-formed JSON with values of the wrong kinds.
        Json j = {{"code", 1}, {"msg", "数据列表"}, {"page", 1}, {"pagecount", 1}, {"limit", "20"}, {"total", 1}};
        // The query selects the shape: no query items gives the home list, "ids" gives detail,
        // "wd" gives search, and anything else, such as a category query, falls to the last
        // branch.
        if (request.queryEmpty()) {
            j["list"] = "暂无数据";   // a text where a list belongs
            j["class"] = Json::array({{{"type_id", 1}, {"type_name", 2}}, "电影"});
        } else if (request.hasQuery("ids")) {
            j["list"] = Json::array({{{"vod_id", 1}, {"vod_name", 42}, {"vod_play_url", Json::array({"第1集$x.m3u8"})}}});
            j["class"] = Json::array();
        } else if (request.hasQuery("wd")) {
            j["list"] = {{"0", {{"vod_id", 1}, {"vod_name", "对象而非数组"}}}};
            j["class"] = "none";
        } else {
            j["list"] = Json::array({{{"vod_id", 1}, {"vod_name", 12345}, {"type_id", "1"}, {"vod_pic", false}}});
            j["class"] = Json::array();
        }
        return SiteReply::json(j);
    }
    return SiteReply::notFound();
}

SiteReply DemoServer::testKnob(const SiteRequest &request, const QString &what) const {
    if (what.startsWith("status/")) {
        bool ok = false;
        const int code = what.mid(7).toInt(&ok);
        // Codes outside 200..599, or text that is not a number, give 400 "bad status";
        // /test/status/404 answers "status 404" with status 404.
        if (!ok || code < 200 || code > 599) return SiteReply::text("bad status", 400);
        return SiteReply::text("status " + QByteArray::number(code), code);
    }
    if (what == "json") return SiteReply::json({{"ok", true}, {"name", "演示"}, {"items", {1, 2, 3}}});
    if (what == "text") return SiteReply::text("这是一段纯文本。\nplain text\n");
    if (what == "empty") return {200, {}, {}, {}, 0};
    if (what == "echo") {
        Json query = Json::object();
        // For a repeated query key the last value wins. Header names are lower-cased, and repeated
        // headers are joined with ", ".
        for (const auto &item : request.queryItems) query[s(item.first)] = s(item.second);
        Json headers = Json::object();
        for (const auto &h : request.headers) {
            const std::string key = h.first.toLower().toStdString();
            const std::string value = h.second.toStdString();
            headers[key] = headers.contains(key) ? headers[key].get<std::string>() + ", " + value : value;
        }
        return SiteReply::json({{"method", request.method.toStdString()}, {"path", s(request.path)}, {"query", query}, {"headers", headers}});
    }
    if (what == "redirect") {
        if (!request.hasQuery("to")) return SiteReply::text("missing to", 400);
        SiteReply reply = SiteReply::text("redirect", 302);
        // The decoded "to" value becomes the Location as it is: ?to=%2Ftest%2Ftext sends Location:
        // /test/text.
        reply.headers.append({"Location", request.query("to").toUtf8()});
        return reply;
    }
    if (what == "delay") {
        // The delay is clamped to 0..600000 ms; a missing or non-numeric ms gives 0, and the reply
        // is written at once.
        const int ms = qBound(0, request.query("ms").toInt(), 600000);
        SiteReply reply = SiteReply::json({{"delayed", ms}});
        reply.delayMs = ms;
        return reply;
    }
    if (what == "bytes") {
        // The size is clamped to 64 MiB (67108864 bytes). Byte i holds i mod 256, so a client can
        // check every position; byte 300 holds 44.
        const qint64 size = qBound<qint64>(0, request.query("size").toLongLong(), 64LL << 20);
        QByteArray body(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) body[i] = char(i % 256);
        return SiteReply::bytes(body, "application/octet-stream");
    }
    return SiteReply::notFound();
}

SiteReply DemoServer::script(const SiteRequest &request, const QString &file) const {
    if (file == "api/play") {
        QString url, error;
        // Both outcomes are HTTP 200; success or failure shows only in "code" (1 with the url, 0
        // with the error text).
        if (m_catalog->resolvePlayToken(request.query("token"), &url, &error))
            return SiteReply::json({{"code", 1}, {"msg", "ok"}, {"url", s(url)}});
        return SiteReply::json({{"code", 0}, {"msg", s(error)}});
    }
    // empty.js is answered before the resource lookup, because an empty resource would otherwise
    // read as not found.
    if (file == "empty.js") return {200, "application/javascript; charset=utf-8", {}, {}, 0};
    // Names containing '/' or not ending in ".js" are refused before reading, so only files
    // directly under :/demo/scripts/ can be served.
    if (file.contains('/') || !file.endsWith(".js")) return SiteReply::notFound();
    QByteArray text = resource(":/demo/scripts/" + file);
    if (text.isEmpty()) return SiteReply::notFound();
    // {{BASE}} is replaced with this server's base, so the scripts call back to the same host and
    // port.
    text.replace("{{BASE}}", m_base.toUtf8());
    return {200, "application/javascript; charset=utf-8", text, {}, 0};
}

SiteReply DemoServer::sourceList(const QString &file) const {
    // Plain sources point at /vod/<key>/api.php/provide/vod. Script sources also carry an instance
    // name and use source c as their webSite.
    auto plain = [&](const char *name, const QString &key) {
        return Json{{"name", name}, {"api", s(m_base + "/vod/" + key + "/api.php/provide/vod")}};
    };
    auto scriptSource = [&](const char *name, const char *file, const char *instance, const char *remark) {
        return Json{{"name", name}, {"api", s(m_base + "/script/" + file)}, {"instance", instance},
                    {"webSite", s(m_base + "/vod/c/api.php/provide/vod")}, {"remark", remark}};
    };
    if (file == "list.json") {
        // Plain sources, two duplicates (case, trailing "/"), the script source and a dead source.
        Json list = Json::array({plain("演示影院", "a"), plain("演示影视", "b"), plain("演示资源", "c"), plain("演示剧场", "d")});
        // These two entries differ from sources a and b only in letter case and in a trailing
        // slash.
        list.push_back({{"name", "演示影院（大写重复）"}, {"api", s(m_base + "/VOD/A/API.PHP/provide/vod")}});
        list.push_back({{"name", "演示影视（斜杠重复）"}, {"api", s(m_base + "/vod/b/api.php/provide/vod/")}});
        list.push_back(scriptSource("脚本演示源", "demo.js", "demoScript", "脚本源，数据同演示资源"));
        list.push_back({{"name", "失效源"}, {"api", s(m_base + "/vod/dead/api.php/provide/vod")}, {"remark", "总是 404"}});
        return SiteReply::json(list);
    }
    if (file == "scripts.json") {
        return SiteReply::json(Json::array({scriptSource("脚本演示源", "demo.js", "demoScript", "脚本源，数据同演示资源"),
                                            scriptSource("空脚本源", "empty.js", "emptyScript", "脚本正文为空"),
                                            scriptSource("异常脚本源", "throws.js", "throwsScript", "加载时抛出异常"),
                                            scriptSource("死循环脚本源", "loop.js", "loopScript", "getClassList 死循环")}));
    }
    // This is an object wrapping a list rather than a top-level array.
    if (file == "bad.json") return SiteReply::json({{"msg", "这是一个对象，不是数组"}, {"sources", Json::array({plain("演示影院", "a")})}});
    return SiteReply::notFound();
}

SiteReply DemoServer::update(const QString &file) const {
    // Update manifests for a client of version 1.0.0 (manifest.json is the deployment's).
    const Json apk = s(m_base + "/update/download");
    if (file == "manifest.json") return SiteReply::json({{"version", "1.0.1"}, {"apk", apk}});  // newer
    if (file == "same.json") return SiteReply::json({{"version", "1.0.0"}, {"apk", apk}});
    if (file == "bad.json") return SiteReply::json({{"version", "下一版"}, {"apk", apk}});     // not digits and dots
    if (file == "notjson.json") return SiteReply::text("<html><body>502 Bad Gateway</body></html>");
    if (file == "noversion.json") return SiteReply::json({{"apk", apk}});
    if (file == "array.json") return SiteReply::json(Json::array({{{"version", "9.0.0"}, {"apk", apk}}}));
    if (file == "short.json") return SiteReply::json({{"version", "1.1"}, {"apk", apk}});       // newer than 1.0.0
    if (file == "wide.json") return SiteReply::json({{"version", "1.10"}, {"apk", apk}});       // newer than 1.9.9
    // Here the version is a JSON number, not a string.
    if (file == "number.json") return SiteReply::json({{"version", 2}, {"apk", apk}});         // a number: "2"
    // The apk here is a local file URL rather than an http one.
    if (file == "local-apk.json") return SiteReply::json({{"version", "9.0.0"}, {"apk", "file:///etc/passwd"}});
    if (file == "download") return SiteReply::html("下载新版本", "mivo影视 1.0.1 的下载页（演示）。");
    return SiteReply::notFound();
}

SiteReply DemoServer::longPage() {
    // A page several screens high with a band every 100 px, for scrolling an embedded web view.
    QByteArray body = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>长页面</title>"
                      "<style>body{margin:0;font:20px sans-serif}div{height:100px;box-sizing:border-box;padding:30px 16px}"
                      "div:nth-child(odd){background:#e3ecfa}</style></head><body>";
    // 60 bands of 100 px make a page 6000 px tall; each band shows its top offset, so band 31
    // reads "3000 px".
    for (int i = 0; i < 60; ++i) body += "<div>第 " + QByteArray::number(i + 1) + " 段（" + QByteArray::number(i * 100) + " px）</div>";
    body += "</body></html>\n";
    return SiteReply::bytes(body, "text/html; charset=utf-8");
}

SiteReply DemoServer::poster(const QString &file) const {
    const QByteArray data = resource(":/demo/media/" + file);
    // The resource is read before the extension check, but only ".jpg" names are served, and an
    // empty file counts as not found.
    if (data.isEmpty() || !file.endsWith(".jpg")) return SiteReply::notFound();
    return SiteReply::bytes(data, "image/jpeg");
}
