#include "core/proxy/local_serve.h"

#include "core/dlna/dlna_device.h"
#include "core/hls/parser_m3u8.h"
#include "core/net/reply_wait.h"
#include "core/runtime/deployment.h"
#include "core/runtime/error_zone.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUrl>

#include <coroutine>

const QString LocalServe::marker = QStringLiteral("mivoVideoApp");

namespace {

QByteArray newToken() {
    // 128 random bits from the system's generator, as 32 lower-case hexadecimal digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

void debugLog(const QString &line) {
    if constexpr (MIVO_DEBUG_LOG) mivoPrint(line);
}

LocalServeResponse badRequest() { return LocalServeResponse::text(400, "Bad Request"); }

// DLNA renderers (TVs) want to know that a body is a stream they cannot seek in before they play it.
void addDlnaHeaders(LocalServeResponse &response) {
    response.headers.append({QByteArray("transferMode.dlna.org"), QByteArray("Streaming")});
    response.headers.append({QByteArray("contentFeatures.dlna.org"), dlna::contentFeatures()});
}

// Interfaces by preference: Wi-Fi, then wired, then any other kind; virtual ones last.
int interfaceRank(const QNetworkInterface &i) {
    switch (i.type()) {
    case QNetworkInterface::Wifi:
        return 0;
    case QNetworkInterface::Ethernet:
        return 1;
    case QNetworkInterface::Virtual:
        return 3;
    default:
        return 2;
    }
}

} // namespace

LocalServe::LocalServe() : m_token(newToken()) {}

LocalServe &LocalServe::instance() {
    // Lives for the whole run (never destroyed, so no connection outlives it at exit).
    static LocalServe *_singleton = new LocalServe();
    return *_singleton;
}

QCoro::Task<std::optional<QString>> LocalServe::getLocalIP() {
    std::optional<QString> best;
    int bestRank = 100;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const int rank = interfaceRank(i);
        if (rank >= bestRank) continue;
        for (const QNetworkAddressEntry &entry : i.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) continue;
            best = ip.toString();
            bestRank = rank;
            break;
        }
    }
    co_return best;
}

QString LocalServe::adLocalServeUrl() const { return m_running ? m_root : QString(); }

QCoro::Task<bool> LocalServe::startADFilterLocalServe() {
    co_await closeADFilterLocalServe();

    QString address = Deployment::current().proxyBindAddress;
    if (address.isEmpty()) address = (co_await getLocalIP()).value_or(QString());
    const QHostAddress host(address);
    if (host.isNull()) {
        debugLog(QStringLiteral("广告过滤代理：没有可用的地址"));
        co_return false;
    }

    auto *server = new LocalServeServer([this](LocalServeRequest r) { return _adHandleRequest(std::move(r)); }, this);
    QString error;
    if (!server->listen(host, port, &error)) {
        debugLog(QStringLiteral("广告过滤代理启动失败：%1").arg(error));
        delete server;
        co_return false;
    }
    m_server = server;
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host.toString() + u']' : host.toString();
    m_root = QStringLiteral("http://%1:%2/%3/").arg(hostText, QString::number(port), QString::fromLatin1(m_token));
    m_running = true;
    Q_EMIT adLocalServeUrlChanged();
    co_return true;
}

QCoro::Task<void> LocalServe::closeADFilterLocalServe() {
    if (!m_server) co_return;
    const bool wasRunning = m_running;
    m_running = false;
    // The listening socket closes now, so a start right after binds the port again; open
    // connections and their pending answers go with the server.
    for (QTcpServer *tcp : m_server->servers())
        tcp->close();
    m_server->deleteLater();
    m_server = nullptr;
    if (wasRunning) Q_EMIT adLocalServeUrlChanged();
}

bool LocalServe::hasToken(const QByteArray &target) const {
    // "/" + token + "/", compared in constant time.
    if (target.size() < m_token.size() + 2 || target[0] != '/' || target[m_token.size() + 1] != '/') return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < m_token.size(); ++i)
        diff |= uchar(target[i + 1]) ^ uchar(m_token[i]);
    return diff == 0;
}

QCoro::Task<LocalServeResponse> LocalServe::_adHandleRequest(LocalServeRequest request) {
    if (!hasToken(request.target)) co_return LocalServeResponse::text(404, "Not Found");
    // Players and renderers only read: any other method is refused before anything is fetched.
    if (request.method != "GET" && request.method != "HEAD") {
        LocalServeResponse refused = LocalServeResponse::text(405, "Method Not Allowed");
        refused.headers.append({QByteArray("Allow"), QByteArray("GET, HEAD")});
        co_return refused;
    }

    // Upstream work for a connected client stops when it leaves; a request made in-process (no
    // client) runs to its end.
    std::optional<QPointer<QObject>> client;
    if (request.client) client = request.client;

    // The address after the root, percent-decoded, without the player's marker.
    const QByteArray rest = request.target.mid(m_token.size() + 2);
    QString upstream = QUrl::fromPercentEncoding(rest);
    upstream.remove(marker);
    debugLog(QStringLiteral("-- path  -- ") + upstream + QStringLiteral("   -- ") + QString::fromLatin1(rest));

    if (upstream.endsWith(QLatin1String(".m3u8"))) {
        const M3u8Result result = co_await ParserM3u8::parserM3u8(upstream, false, client);
        if (result.playlist) {
            // HLS's registered type: renderers that check it refuse a playlist sent as text.
            LocalServeResponse response = LocalServeResponse::text(
                200, ParserM3u8::createM3u8Text(*result.playlist, *result.text).toUtf8(), "application/vnd.apple.mpegurl");
            addDlnaHeaders(response);
            co_return response;
        }
        // Not a media playlist this client can rewrite: passed on unchanged below.
    }
    co_return co_await passThrough(std::move(upstream), std::move(client));
}

QCoro::Task<LocalServeResponse> LocalServe::passThrough(QString upstream, std::optional<QPointer<QObject>> client) {
    HttpOptions options;
    options.abortWith = std::move(client);
    options.responseType = HttpResponseType::bytes;
    options.headers = {{QStringLiteral("User-Agent"), QStringLiteral("x_x")},
                       {QStringLiteral("Connection"), QStringLiteral("keep-alive")},
                       {QStringLiteral("Icy-MetaData"), QStringLiteral("1")},
                       {QStringLiteral("Accept"), QStringLiteral("*/*")}};
    HttpStreamResult result = co_await Http::share().getStream(upstream, false, options);
    if (!result.stream) co_return badRequest();

    // Upstream statuses and headers are not passed on (but for the content type): a body is
    // answered 200, as a segment when the upstream names no type. The answer waits
    // for the first bytes, so an empty or failed body still gets "Bad Request".
    QNetworkReply *reply = result.stream->reply.get();
    ReplyWait firstBytes{reply, ReplyWait::Until::firstBytes};
    co_await firstBytes;
    if (reply->isFinished() && reply->error() != QNetworkReply::NoError) co_return badRequest();

    LocalServeResponse response;
    response.status = 200;
    response.contentType = reply->rawHeader("Content-Type").trimmed();
    if (response.contentType.isEmpty()) response.contentType = "video/mp2t";
    addDlnaHeaders(response);
    response.body = reply->readAll();
    if (reply->isFinished()) {
        if (response.body.isEmpty()) co_return badRequest();
        co_return response; // small bodies arrive whole
    }
    // A larger body goes on as it arrives; its length is announced when the upstream announced it
    // for the bytes as they are delivered (no content coding that Qt undoes on the way).
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    bool known = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (known && (encoding.isEmpty() || encoding == "identity") && length >= response.body.size()) response.streamLength = length;
    response.stream = std::move(result.stream);
    co_return response;
}
