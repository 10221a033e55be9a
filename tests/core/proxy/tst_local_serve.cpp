// The ad filter end to end against the demo site over real HTTP: ParserM3u8 on every catalogue
// playlist (one-variant rule, download toasts, the filter and the absolute addresses), and the
// LocalServe proxy: its root with the token, rewritten playlists, the pass-through with its
// headers and status rules, refusals, streaming, answers that do not wait for each other, and
// mpv playing an episode through it to the end.

#include "support/demo_site.h"
#include "support/mpv_run.h"
#include "support/proxy_address.h"
#include "support/test_env.h"

#include "catalogue/failure_toast.h"
#include "core/hls/parser_m3u8.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/deployment.h"
#include "core/runtime/toast.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace {

struct Fetched {
    int status = 0;
    QByteArray contentType;
    QByteArray contentLength;
    QByteArray body;
    QByteArray transferMode;    // transferMode.dlna.org
    QByteArray contentFeatures; // contentFeatures.dlna.org
};

QNetworkAccessManager &nam() {
    static QNetworkAccessManager instance;
    return instance;
}

QNetworkReply *send(const QString &url, const QByteArray &method = "GET") {
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (method == "HEAD") return nam().head(request);
    return method == "GET" ? nam().get(request) : nam().sendCustomRequest(request, method);
}

Fetched finish(QNetworkReply *reply) {
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 20000)) << reply->url().toString().toStdString();
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Type"),
              reply->rawHeader("Content-Length"), reply->readAll(), reply->rawHeader("transferMode.dlna.org"),
              reply->rawHeader("contentFeatures.dlna.org")};
    reply->deleteLater();
    return f;
}

Fetched fetch(const QString &url, const QByteArray &method = "GET") { return finish(send(url, method)); }

// An address written into a path as a caller of the proxy may: percent-encoded or as it stands.
QString encoded(const QString &url) { return QString::fromLatin1(QUrl::toPercentEncoding(url)); }

QStringList toasts() {
    QStringList out;
    for (const auto &r : Toast::instance()->history())
        out << r.text;
    return out;
}

QString dirOf(const QString &url) { return url.left(url.lastIndexOf(u'/') + 1); }

class LocalServeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = &DemoSite::shared();
        address = proxyTestAddress();
        Deployment::setCurrent(Deployment::fromJsonText(proxyTestDeploymentJson(address), QStringLiteral("test")));
        const Fetched c = fetch(site->url("/hls/catalog.json"));
        ASSERT_EQ(c.status, 200);
        catalog = QJsonDocument::fromJson(c.body).object();
    }

    void SetUp() override { Toast::instance()->clearHistory(); }
    void TearDown() override { QCoro::waitFor(LocalServe::instance().closeADFilterLocalServe()); }

    static QJsonObject program(const QString &name) {
        for (const QJsonValue v : catalog["programs"].toArray())
            if (v["name"].toString() == name) return v.toObject();
        ADD_FAILURE() << "no program " << name.toStdString();
        return {};
    }
    static QString programUrl(const QString &name) { return program(name)["url"].toString(); }

    static QString start() {
        EXPECT_TRUE(QCoro::waitFor(LocalServe::instance().startADFilterLocalServe()));
        return LocalServe::instance().adLocalServeUrl();
    }

    // The playlist the proxy must serve for `url`, computed from the parser directly.
    static QString rewritten(const QString &url) {
        const M3u8Result r = QCoro::waitFor(ParserM3u8::parserM3u8(url));
        EXPECT_TRUE(r.ok()) << url.toStdString();
        return r.ok() ? ParserM3u8::createM3u8Text(*r.playlist, *r.text) : QString();
    }

    static inline DemoSite *site = nullptr;
    static inline QString address;
    static inline QJsonObject catalog;
};

} // namespace

TEST_F(LocalServeTest, EveryCataloguePlaylistRewritten) {
    const QJsonArray programs = catalog["programs"].toArray();
    ASSERT_GE(programs.size(), 18);
    for (const QJsonValue v : programs) {
        const QJsonObject p = v.toObject();
        const QString name = p["name"].toString();
        SCOPED_TRACE(name.toStdString());
        const M3u8Result r = QCoro::waitFor(ParserM3u8::parserM3u8(p["url"].toString()));
        const QString kind = p["kind"].toString();
        QStringList variants;
        for (const QJsonValue variant : p["variants"].toArray())
            if (!variants.contains(variant.toString())) variants << variant.toString();
        const bool readable = kind == "media" || name == "nosegments" || (kind == "master" && variants.size() == 1);
        ASSERT_EQ(r.ok(), readable);
        EXPECT_EQ(r.text.has_value(), readable);
        if (!readable || name == "nosegments") continue;

        // The media playlist actually read (a master's one variant), and what the filter keeps.
        const QJsonObject media = p["media"].toArray().first().toObject();
        EXPECT_EQ(r.playlist->baseUrl, media["url"].toString());
        const QJsonArray segments = media["segments"].toArray();
        ASSERT_EQ(r.playlist->segments.size(), segments.size());
        const bool keepsAll = p["filterKeeps"].toString() == "all";
        const bool absolute = segments.first()["uri"].toString().contains("http");
        QString expected = r.text->left(r.text->indexOf("#EXTINF:"));
        if (p["encrypted"].toBool()) {
            const QString keyUri = p["keyUri"].toString();
            expected.replace("URI=\"" + keyUri + "\"",
                             "URI=\"" + dirOf(media["url"].toString()) + keyUri.mid(keyUri.lastIndexOf('/') + 1) + "\"");
        }
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QJsonObject s = segments[i].toObject();
            const HlsSegment &got = r.playlist->segments[i];
            EXPECT_EQ(got.mediaSequence, s["sequence"].toInteger());
            EXPECT_EQ(got.durationUs, qint64(s["duration"].toString().toDouble() * 1e6));
            EXPECT_EQ(got.keyUrl.has_value(), p["encrypted"].toBool());
            if (s.contains("iv")) {
                // As written ("0x" + 32 digits) or the media sequence in hexadecimal.
                QString iv = got.iv.value_or(QString()).toLower();
                if (iv.startsWith("0x")) iv = iv.mid(2);
                EXPECT_EQ(iv.rightJustified(32, '0'), s["iv"].toString());
            }
            if (s["ad"].toBool() && !keepsAll) continue;
            const QString uri = s["uri"].toString();
            expected += "\n#EXTINF:" + ParserM3u8::durationText(got.durationUs) + ",\n" +
                        (absolute ? uri : dirOf(media["url"].toString()) + uri.mid(uri.lastIndexOf('/') + 1));
        }
        expected += "\n#EXT-X-ENDLIST";
        EXPECT_EQ(ParserM3u8::createM3u8Text(*r.playlist, *r.text), expected);
    }
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join(" | ").toStdString(); // never a toast off the download path
}

TEST_F(LocalServeTest, DownloadFailuresTellTheUser) {
    struct Case {
        QString url;
        QString toast;
    };
    const QString header = ParserM3u8::parseFailedPrefix + "Input does not start with the #EXTM3U header.";
    const Case cases[] = {
        {programUrl("master2"), "下载格式解析失败～"},
        {programUrl("broken"), header},
        {programUrl("noheader"), header},
        {site->url("/hls/missing/demo/index.m3u8"), "下载格式解析失败～"},
        {site->url("/test/empty"), "下载格式解析失败～"},
        {"file:///etc/hostname", "下载格式解析失败～"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Toast::instance()->clearHistory();
        const M3u8Result download = QCoro::waitFor(ParserM3u8::parserM3u8(c.url, true));
        EXPECT_FALSE(download.ok());
        EXPECT_EQ(download.toastText, c.toast);
        EXPECT_TRUE(toasts().isEmpty()); // the parser itself shows nothing
        withFailureToast(download); // what the download screen does with it
        EXPECT_EQ(toasts(), QStringList{c.toast});
        EXPECT_EQ(Toast::instance()->history().last().milliseconds, 2000);
        const M3u8Result proxied = QCoro::waitFor(ParserM3u8::parserM3u8(c.url, false));
        EXPECT_FALSE(proxied.ok());
        EXPECT_TRUE(proxied.toastText.isEmpty()); // nothing to tell without isDownload
    }
    EXPECT_TRUE(QCoro::waitFor(ParserM3u8::parserM3u8(programUrl("masterdup"), true)).ok());
}

TEST_F(LocalServeTest, StartCloseAndTheRootAddress) {
    LocalServe &serve = LocalServe::instance();
    EXPECT_FALSE(serve.isRunning());
    EXPECT_EQ(serve.adLocalServeUrl(), QString());

    const QString root = start();
    static const QRegularExpression form("^http://" + QRegularExpression::escape(address) + ":7777/[0-9a-f]{32}/$");
    EXPECT_TRUE(form.match(root).hasMatch()) << root.toStdString();
    EXPECT_EQ(fetch(root + site->url("/test/text")).status, 200);

    EXPECT_TRUE(QCoro::waitFor(serve.startADFilterLocalServe())); // a start restarts, same root for the run
    EXPECT_EQ(serve.adLocalServeUrl(), root);
    EXPECT_EQ(fetch(root + site->url("/test/text")).status, 200);

    QCoro::waitFor(serve.closeADFilterLocalServe());
    EXPECT_EQ(serve.adLocalServeUrl(), QString());
    QTcpServer again; // the port is free once the close returns
    EXPECT_TRUE(again.listen(QHostAddress(address), LocalServe::port)) << again.errorString().toStdString();

    // The port taken by another program, and addresses that cannot be bound: the start fails.
    const Deployment saved = Deployment::current();
    for (const QString &bind : {address, QStringLiteral("not-an-address"), QStringLiteral("192.0.2.1")}) {
        SCOPED_TRACE(bind.toStdString());
        Deployment d = saved;
        d.proxyBindAddress = bind;
        Deployment::setCurrent(d);
        EXPECT_FALSE(QCoro::waitFor(serve.startADFilterLocalServe()));
        EXPECT_EQ(serve.adLocalServeUrl(), QString());
    }
    Deployment::setCurrent(saved);
    again.close();
    EXPECT_FALSE(start().isEmpty());

    // The LAN address is read, never used here.
    const std::optional<QString> lan = QCoro::waitFor(serve.getLocalIP());
    if (lan) {
        const QHostAddress ip(*lan);
        EXPECT_EQ(ip.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(ip.isLoopback());
    }
}

TEST_F(LocalServeTest, Requests) {
    const QString root = start();
    const QString token = root.section('/', 3, 3);
    const QString ads = programUrl("ads");
    const QString query = programUrl("query");
    const QByteArray clip = fetch(site->url("/hls/media/seg000.ts")).body;
    ASSERT_GT(clip.size(), 1000);
    const QByteArray queryText = fetch(query).body;
    const QByteArray brokenText = fetch(programUrl("broken")).body;
    const QByteArray master2Text = fetch(programUrl("master2")).body;
    const QByteArray noSegments = fetch(programUrl("nosegments")).body;
    ASSERT_TRUE(queryText.contains("ad9001.ts"));

    struct Case {
        const char *name;
        QString url;
        int status;
        QByteArray body;
        QByteArray contentType; // "upstream": the upstream's own type, "video/mp2t" when it names none
    };
    // Rewritten playlists go out as HLS's registered type; what passes through keeps its type.
    const QByteArray text = "application/vnd.apple.mpegurl";
    const QByteArray upstream = "upstream";
    const Case cases[] = {
        {"player form: marker + encoded playlist", root + "mivoVideoApp" + encoded(ads), 200, rewritten(ads).toUtf8(), text},
        {"caster form: the address as it stands", root + ads, 200, rewritten(ads).toUtf8(), text},
        {"marker anywhere", root + ads.left(10) + "mivoVideoApp" + ads.mid(10), 200, rewritten(ads).toUtf8(), text},
        {"master with one variant", root + programUrl("master1"), 200, rewritten(programUrl("master1")).toUtf8(), text},
        {"no segments: still a playlist", root + programUrl("nosegments"), 200, noSegments + "\n#EXT-X-ENDLIST", text},
        {".m3u8?query passes through", root + "mivoVideoApp" + encoded(query), 200, queryText, upstream},
        {"unreadable playlists pass through", root + programUrl("broken"), 200, brokenText, upstream},
        {"two variants pass through", root + programUrl("master2"), 200, master2Text, upstream},
        {"a segment", root + "mivoVideoApp" + site->url("/hls/media/seg000.ts"), 200, clip, upstream},
        {"upstream 203 with a body", root + site->url("/test/status/203"), 200, "status 203", upstream},
        {"upstream 404", root + site->url("/test/status/404"), 400, "Bad Request", "text/plain"},
        {"upstream 500", root + site->url("/test/status/500"), 400, "Bad Request", "text/plain"},
        {"missing playlist", root + site->url("/hls/missing/demo/index.m3u8"), 400, "Bad Request", "text/plain"},
        {"upstream without body", root + site->url("/test/empty"), 400, "Bad Request", "text/plain"},
        {"a redirect is followed", root + site->url("/test/redirect?to=/test/status/203"), 200, "status 203", upstream},
        {"file: upstream refused", root + "file:///etc/hostname", 400, "Bad Request", "text/plain"},
        {"file: upstream refused, encoded", root + "mivoVideoApp" + encoded("file:///etc/hostname"), 400, "Bad Request",
         "text/plain"},
        {"redirect to file: refused", root + site->url("/test/redirect?to=file:///etc/hostname"), 400, "Bad Request",
         "text/plain"},
        {"no token", root.left(root.size() - token.size() - 1) + "mivoVideoApp" + ads, 404, "Not Found", "text/plain"},
        {"another token", QString(root).replace(token, QString(token).replace(0, 1, token[0] == 'a' ? "b" : "a")) + ads, 404,
         "Not Found", "text/plain"},
        {"token without its slash", root.left(root.size() - 1), 404, "Not Found", "text/plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fetched f = fetch(c.url);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.body, c.body);
        QByteArray type = c.contentType;
        if (type == upstream) {
            // The address after the root, as the proxy fetches it.
            QString direct = QUrl::fromPercentEncoding(c.url.mid(root.size()).toLatin1());
            type = fetch(direct.remove(QStringLiteral("mivoVideoApp"))).contentType;
            if (type.isEmpty()) type = "video/mp2t";
        }
        EXPECT_EQ(f.contentType, type);
        // Renderers are told that what they get is a stream (errors are not media).
        EXPECT_EQ(f.transferMode, c.status == 200 ? QByteArray("Streaming") : QByteArray());
        EXPECT_EQ(f.contentFeatures,
                  c.status == 200 ? QByteArray("DLNA.ORG_OP=00;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000")
                                  : QByteArray());
        // HEAD is answered like GET, without the body (renderers ask before they fetch).
        const Fetched head = fetch(c.url, "HEAD");
        EXPECT_EQ(head.status, f.status);
        EXPECT_TRUE(head.body.isEmpty());
        EXPECT_EQ(head.contentType, f.contentType);
        EXPECT_EQ(head.transferMode, f.transferMode);
        EXPECT_EQ(head.contentFeatures, f.contentFeatures);
        if (!head.contentLength.isEmpty()) EXPECT_EQ(head.contentLength.toLongLong(), f.body.size());
    }
}

TEST_F(LocalServeTest, PassThroughSendsItsFourHeadersWithGet) {
    const QString root = start();
    for (const QByteArray method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method.constData());
        const Fetched f = fetch(root + site->url("/test/echo"), method);
        ASSERT_EQ(f.status, 200);
        if (method == "HEAD") {
            EXPECT_TRUE(f.body.isEmpty());
            continue;
        }
        const QJsonObject echo = QJsonDocument::fromJson(f.body).object();
        EXPECT_EQ(echo["method"].toString(), "GET");
        const QJsonObject h = echo["headers"].toObject();
        EXPECT_EQ(h["user-agent"].toString(), "x_x");
        EXPECT_EQ(h["connection"].toString().toLower(), "keep-alive");
        EXPECT_EQ(h["icy-metadata"].toString(), "1");
        EXPECT_EQ(h["accept"].toString(), "*/*");
    }
}

TEST_F(LocalServeTest, OnlyGetAndHeadAreServed) {
    const QString root = start();
    const QString token = root.section('/', 3, 3);
    // An upstream that would show any request the proxy made (it never answers one).
    QTcpServer upstream;
    ASSERT_TRUE(upstream.listen(QHostAddress::LocalHost, 0));
    const QString target = QStringLiteral("http://127.0.0.1:%1/x.m3u8").arg(upstream.serverPort());
    for (const QByteArray method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        SCOPED_TRACE(method.constData());
        QNetworkReply *inside = send(root + "mivoVideoApp" + target, method);
        ASSERT_TRUE(waitUntil([&] { return inside->isFinished(); }, 20000));
        EXPECT_EQ(inside->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
        EXPECT_EQ(inside->rawHeader("Allow"), "GET, HEAD");
        inside->deleteLater();
        // Outside the root nothing tells that a proxy is there.
        const Fetched outside = fetch(root.left(root.size() - token.size() - 1) + target, method);
        EXPECT_EQ(outside.status, 404);
        EXPECT_EQ(outside.body, "Not Found");
    }
    EXPECT_FALSE(upstream.hasPendingConnections());
    EXPECT_FALSE(upstream.waitForNewConnection(200));
}

TEST_F(LocalServeTest, ARequestBodyIsNotKeptButCutOff) {
    // Requests are a request line and headers: a client that goes on sending (a body of 64 MB
    // here, inside the root or not) is cut off rather than held in memory.
    const QString root = start();
    const QByteArray token = root.section('/', 3, 3).toUtf8();
    for (const QByteArray &path : {"/" + token + "/" + site->url("/test/text").toUtf8(), QByteArray("/x")}) {
        SCOPED_TRACE(path.constData());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(address), LocalServe::port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n");
        const QByteArray piece(1 << 20, 'a');
        int sent = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                if (socket.state() != QAbstractSocket::ConnectedState) return true;
                if (socket.bytesToWrite() < (4 << 20) && sent < 64) {
                    socket.write(piece);
                    ++sent;
                }
                return false;
            },
            20000));
        EXPECT_LT(sent, 64); // cut off before the body was through
    }
    EXPECT_EQ(fetch(root + site->url("/test/text")).status, 200); // others are served as before
}

TEST_F(LocalServeTest, ClientsThatHangUpFreeTheirUpstreamAtOnce) {
    // Qt keeps six connections per upstream host: clients that hang up must not hold them, neither
    // while their body streams nor while the upstream has not answered yet.
    const QString root = start();
    const QByteArray prefix = QUrl(root).path().toUtf8();
    // Upstream answers the demo site is still writing or holding.
    const auto openTransfers = [&] {
        return QJsonDocument::fromJson(fetch(site->url("/hostile/open-transfers")).body)["open"].toInt();
    };
    struct Case {
        QString path;
        bool answered; // the proxy answers (400) before the client hangs up
    };
    const Case cases[] = {
        {"/hostile/slow-large.bin", false},              // a body that streams for minutes
        {"/hostile/silent?ms=60000", false},             // an upstream that answers in a minute
        {"/hostile/slow-large.bin?.m3u8", false},        // the same body read whole as a playlist
        {"/hostile/slow-large.bin?status=404", true},    // an error status with that body
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 6; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress(address), LocalServe::port);
            ASSERT_TRUE(socket->waitForConnected(5000));
            socket->write("GET " + prefix + site->url(c.path).toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
            clients.push_back(std::move(socket));
        }
        if (c.answered) {
            for (auto &socket : clients)
                ASSERT_TRUE(waitUntil([&] { return socket->peek(12) == "HTTP/1.1 400"; }, 10000));
        } else {
            ASSERT_TRUE(waitUntil([&] { return openTransfers() == 6; }, 10000)) << openTransfers();
        }
        for (auto &socket : clients)
            socket->abort();
        EXPECT_TRUE(waitUntil([&] { return openTransfers() == 0; }, 10000)) << openTransfers();
        // The next request to that host through the proxy is answered.
        QNetworkReply *next = send(root + site->url("/test/text"));
        EXPECT_TRUE(waitUntil([&] { return next->isFinished(); }, 10000));
        EXPECT_EQ(next->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        next->deleteLater();
    }
}

TEST_F(LocalServeTest, PlaylistTextsAreBounded) {
    const QString root = start();
    // A playlist text without end stops at the size limit; one that grows past the substitution
    // limit is unreadable. Neither is rewritten: the proxy passes such a text on as it is.
    for (const QString &path : {QStringLiteral("/hostile/endless.m3u8"), QStringLiteral("/hostile/define-bomb.m3u8")}) {
        SCOPED_TRACE(path.toStdString());
        const M3u8Result r = QCoro::waitFor(ParserM3u8::parserM3u8(site->url(path)));

        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.text.has_value());
    }
    const Fetched bomb = fetch(root + site->url("/hostile/define-bomb.m3u8"));
    EXPECT_EQ(bomb.status, 200);
    EXPECT_EQ(bomb.body, fetch(site->url("/hostile/define-bomb.m3u8")).body);
}

TEST_F(LocalServeTest, LargeBodiesAreStreamed) {
    const QString root = start();
    const int size = 48 << 20;
    const Fetched f = fetch(root + site->url("/test/bytes?size=%1").arg(size));
    ASSERT_EQ(f.status, 200);
    EXPECT_EQ(f.contentLength, QByteArray::number(size)); // the upstream's length is announced
    ASSERT_EQ(f.body.size(), size);
    bool same = true;
    for (int i = 0; i < size && same; i += 4093)
        same = uchar(f.body[i]) == uchar(i % 256);
    EXPECT_TRUE(same);

    // A client that hangs up in the middle of a body is forgotten; the proxy goes on serving.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), LocalServe::port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QString path = QUrl(root).path() + site->url("/test/bytes?size=%1").arg(size);
    socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return socket.bytesAvailable() > 100000; }, 10000));
    socket.abort();
    EXPECT_EQ(fetch(root + site->url("/test/text")).status, 200);
}

TEST_F(LocalServeTest, SlowUpstreamDoesNotHoldUpOthersAndOrderIsKept) {
    const QString root = start();
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *slow = send(root + site->url("/test/delay?ms=1500"));
    const Fetched fast = fetch(root + site->url("/test/text"));
    EXPECT_EQ(fast.status, 200);
    EXPECT_FALSE(slow->isFinished()); // the fast answer came while the slow one still waits
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(finish(slow).body, "{\"delayed\":1500}");

    // Two requests sent at once on one connection are answered in their order.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), LocalServe::port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray prefix = QUrl(root).path().toUtf8();
    socket.write("GET " + prefix + site->url("/test/delay?ms=300").toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n" + "GET " + prefix +
                 site->url("/test/status/203").toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray all;
    EXPECT_TRUE(waitUntil(
        [&] {
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000));
    all += socket.readAll();
    const qsizetype first = all.indexOf("{\"delayed\":300}");
    const qsizetype second = all.indexOf("status 203");
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first) << all.toStdString();
}

TEST_F(LocalServeTest, MpvPlaysAnEpisodeThroughTheProxyToItsEnd) {
    const QString root = start();
    // Ads inserted between the content segments (12 s of content, 18 s with the ads).
    const MpvRun run = playToEnd(root + "mivoVideoApp" + encoded(programUrl("ads")));
    ASSERT_TRUE(run.ended) << run.log.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
    EXPECT_TRUE(run.reachedEnd) << run.log.toStdString();
    ASSERT_TRUE(run.duration) << run.log.toStdString();
    EXPECT_NEAR(*run.duration, 12.0, 0.5); // the ads were dropped
}
