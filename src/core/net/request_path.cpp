#include "core/net/request_path.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>
#include <memory>

namespace RequestPath {

const QString forbiddenMessage = QStringLiteral("当前源禁止您网络所在的地区访问，请换源～");

struct Pending {
    QUrl url;
    QByteArray method;
    HttpOptions options;
    SentHandler sent;
};

} // namespace RequestPath

namespace {

// The reply property that holds the text of a time-out that ended it.
constexpr const char *kTimeoutProperty = "mivoTimeout";
// Set on a reply ended for a body over its limit (the options' maxBodyBytes or
// RequestPath::maxWholeBody); holds the limit.
constexpr const char *kTooLargeProperty = "mivoTooLarge";

bool isToken(const QByteArray &method) {
    if (method.isEmpty()) return false;
    for (char c : method)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

QString statusMessage(int status, const QByteArray &reason) {
    QString text = QStringLiteral("请求失败：服务器返回 %1").arg(status);
    if (!reason.trimmed().isEmpty()) text += u' ' + QString::fromLatin1(reason.trimmed());
    return text;
}

QNetworkRequest buildRequest(const QUrl &url, const HttpOptions &options) {
    QNetworkRequest req(url);
    // Redirects are followed by the caller through RequestPath::next, which checks every new address.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookie jar: a request carries the base headers and the caller's headers, nothing a
    // previous answer left behind (a script that needs a cookie sends it as a header).
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QList<QPair<QString, QString>> headers = RequestPath::baseHeaders();
    for (const auto &h : options.headers) {
        headers.removeIf([&](const auto &b) { return b.first.compare(h.first, Qt::CaseInsensitive) == 0; });
        headers.append(h);
    }
    for (const auto &[name, value] : headers) {
        QByteArray v = value.toUtf8();
        // Qt replaces an empty User-Agent by its own default; a lone blank is read back as the
        // empty value by HTTP parsers (surrounding white space is not part of a header value).
        if (v.isEmpty() && name.compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0) v = " ";
        req.setRawHeader(name.toLatin1(), v);
    }
    return req;
}

// Send time-out until the request is out; then receive time-out until the answer starts and
// between its parts. Running out aborts the reply and leaves the reason on it.
void armTimeouts(QNetworkReply *reply, const HttpOptions &options) {
    if (!options.sendTimeout && !options.receiveTimeout) return;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    auto sent = std::make_shared<bool>(false);
    const auto sendLimit = options.sendTimeout;
    const auto receiveLimit = options.receiveTimeout;
    QObject::connect(timer, &QTimer::timeout, reply, [reply, sent, sendLimit, receiveLimit] {
        reply->setProperty(kTimeoutProperty,
                           *sent ? QStringLiteral("接收超时（%1 毫秒）").arg(receiveLimit ? receiveLimit->count() : 0)
                                 : QStringLiteral("发送超时（%1 毫秒）").arg(sendLimit ? sendLimit->count() : 0));
        reply->abort();
    });
    auto receiving = [timer, sent, receiveLimit] {
        *sent = true;
        if (receiveLimit)
            timer->start(*receiveLimit);
        else
            timer->stop();
    };
    QObject::connect(reply, &QNetworkReply::requestSent, timer, receiving);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, receiving);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, receiving);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    if (sendLimit)
        timer->start(*sendLimit);
    else
        receiving(); // the receive limit covers the whole exchange
}

// Aborts the reply once more than `limit` body bytes have come in. The progress signal counts
// every byte but comes at most every so often; the bytes waiting to be read are checked on each
// arrival, so a whole answer that nobody reads yet stops within one piece of the limit.
void armBodyLimit(QNetworkReply *reply, qint64 limit) {
    const auto check = [reply, limit](qint64 received) {
        if (received <= limit || reply->property(kTooLargeProperty).isValid()) return;
        reply->setProperty(kTooLargeProperty, limit);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, check] { check(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [check](qint64 received, qint64) { check(received); });
}

// The per-host queue in front of a QNetworkAccessManager.
//
// Qt queues the requests of a host beyond its six connections itself, but a reply gives no sign of
// the moment its request leaves that queue: `socketStartedConnecting` is sent to the reply Qt
// predicts comes next (the last one queued), not to the one that gets the connection; a reused
// keep-alive connection emits nothing before `requestSent`; and the host-name lookup comes before
// either. Time-outs armed on those signals would leave some requests without a running timer and
// start others too early. So requests wait here instead, and a manager only ever gets a request
// it can start at once (fewer than six of that host in flight on it): its timers start when it is
// handed over.
//
// Requests to one host are meant to run at the same time (an import checks every entry at once),
// and Qt 6.4 offers no way to raise its six connections per host. So beyond six, a host's requests
// go to further managers of the same configuration ("lanes", made when first needed), up to
// `kLanes` of them (132 requests at once); only beyond that do they wait. The bound keeps a list of
// thousands of entries on one host from opening thousands of sockets (the default limit of open
// files is 1024).
constexpr int kLanes = 22;

class HostGate : public QObject {
public:
    explicit HostGate(QNetworkAccessManager &manager) : QObject(&manager), m_owner(&manager) {
        m_lanes.push_back(&manager);
        gates()[m_owner] = this;
    }
    ~HostGate() override { gates().erase(m_owner); }

    static HostGate &of(QNetworkAccessManager &manager) {
        auto it = gates().find(&manager);
        return it != gates().end() ? *it->second : *new HostGate(manager);
    }

    void submit(const RequestPath::PendingPtr &pending) {
        const QString key = hostKey(pending->url);
        Line &line = m_lines[key];
        const int lane = line.waiting.empty() ? freeLane(line) : -1;
        if (lane >= 0)
            dispatch(key, lane, pending);
        else
            line.waiting.push_back(pending);
    }

    void release(const QString &key, int lane, bool multiplexed) {
        auto it = m_lines.find(key);
        if (it == m_lines.end()) return;
        Line &line = it->second;
        --line.inFlight[size_t(lane)];
        if (multiplexed) line.multiplexed = true;
        if (line.waiting.empty()) {
            const bool idle = std::all_of(line.inFlight.begin(), line.inFlight.end(), [](int n) { return n == 0; });
            if (idle && !line.multiplexed) m_lines.erase(it);
            return;
        }
        // Never from inside the signal of the reply that just ended.
        QMetaObject::invokeMethod(this, [this, key] { pump(key); }, Qt::QueuedConnection);
    }

private:
    struct Line {
        std::vector<int> inFlight; // per lane
        bool multiplexed = false;  // the host answered over HTTP/2: one connection carries many streams
        std::deque<std::weak_ptr<RequestPath::Pending>> waiting;
    };

    // Qt keeps one set of connections per scheme, host and port.
    static QString hostKey(const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
        return scheme + QLatin1String("://") + url.host().toLower() + u':' + QString::number(port);
    }

    // A lane with a free connection for the host (made when needed), or -1.
    int freeLane(Line &line) {
        const int perLane = line.multiplexed ? RequestPath::streamsPerHost : RequestPath::connectionsPerHost;
        const int lanes = line.multiplexed ? 1 : kLanes;
        for (int i = 0; i < lanes; ++i) {
            if (size_t(i) >= line.inFlight.size()) line.inFlight.push_back(0);
            if (line.inFlight[size_t(i)] < perLane) return i;
        }
        return -1;
    }

    QNetworkAccessManager &lane(int index) {
        while (m_lanes.size() <= size_t(index)) {
            auto *extra = new QNetworkAccessManager(this);
            extra->setRedirectPolicy(m_lanes.front()->redirectPolicy());
            m_lanes.push_back(extra);
        }
        return *m_lanes[size_t(index)];
    }

    void pump(const QString &key) {
        for (;;) {
            // Looked up again each round: a handler may send (or end) requests of this host.
            auto it = m_lines.find(key);
            if (it == m_lines.end() || it->second.waiting.empty()) return;
            const int free = freeLane(it->second);
            if (free < 0) return;
            const RequestPath::PendingPtr pending = it->second.waiting.front().lock();
            it->second.waiting.pop_front();
            if (pending) dispatch(key, free, pending); // else withdrawn while it waited
        }
    }

    void dispatch(const QString &key, int lane, const RequestPath::PendingPtr &pending);

    // The gate of each manager (managers and gates live on the UI thread).
    static std::map<const QNetworkAccessManager *, HostGate *> &gates() {
        static std::map<const QNetworkAccessManager *, HostGate *> map;
        return map;
    }

    const QNetworkAccessManager *m_owner;
    std::vector<QNetworkAccessManager *> m_lanes;
    std::map<QString, Line> m_lines;
};

// Frees the reply's place in its host's line once, when it finishes or (unfinished) is deleted.
class HostSlot : public QObject {
public:
    HostSlot(QNetworkReply *reply, HostGate *gate, QString key, int lane)
        : QObject(reply), m_gate(gate), m_key(std::move(key)), m_lane(lane) {
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            free(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
        });
    }
    ~HostSlot() override { free(false); }

private:
    void free(bool multiplexed) {
        if (m_freed) return;
        m_freed = true;
        if (m_gate) m_gate->release(m_key, m_lane, multiplexed);
    }
    QPointer<HostGate> m_gate;
    QString m_key;
    int m_lane;
    bool m_freed = false;
};

void HostGate::dispatch(const QString &key, int laneIndex, const RequestPath::PendingPtr &pending) {
    ++m_lines[key].inFlight[size_t(laneIndex)];
    QNetworkAccessManager &manager = lane(laneIndex);
    const QNetworkRequest req = buildRequest(pending->url, pending->options);
    const QByteArray &method = pending->method;
    QNetworkReply *reply = method == "GET"    ? manager.get(req)
                           : method == "HEAD" ? manager.head(req)
                                              : manager.sendCustomRequest(req, method);
    new HostSlot(reply, this, key, laneIndex);
    armTimeouts(reply, pending->options);
    const HttpOptions &options = pending->options;
    if (options.maxBodyBytes) armBodyLimit(reply, *options.maxBodyBytes);
    if (options.abortWith) {
        if (QObject *owner = options.abortWith->data())
            QObject::connect(owner, &QObject::destroyed, reply, &QNetworkReply::abort);
        else
            reply->abort();
    }
    const RequestPath::SentHandler sent = std::move(pending->sent);
    pending->sent = nullptr;
    if (sent) sent(reply);
}

} // namespace

QString HttpError::userText() const { return statusCode == 403 ? RequestPath::forbiddenMessage : message; }

namespace RequestPath {

bool isAllowedUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

HttpError refusedAddress(const QString &url, bool redirected) {
    return {HttpErrorKind::refusedAddress,
            redirected ? QStringLiteral("拒绝重定向到不支持的地址：%1").arg(url)
                       : QStringLiteral("不支持的地址（只支持 http 和 https）：%1").arg(url),
            0};
}

HttpError tooManyRedirects(int status) {
    return {HttpErrorKind::tooManyRedirects, QStringLiteral("重定向次数过多（超过 %1 次）").arg(maxRedirects), status};
}

const QList<QPair<QString, QString>> &baseHeaders() {
    static const QList<QPair<QString, QString>> headers{{QStringLiteral("user-agent"), QString()}};
    return headers;
}

std::optional<HttpError> methodOf(const HttpOptions &options, QByteArray *method) {
    *method = options.method.value_or(QStringLiteral("GET")).trimmed().toUpper().toLatin1();
    if (isToken(*method)) return std::nullopt;
    return HttpError{HttpErrorKind::badMethod, QStringLiteral("不支持的请求方法：%1").arg(QString::fromLatin1(*method)), 0};
}

PendingPtr send(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &method, const HttpOptions &options,
                SentHandler sent) {
    auto pending = std::make_shared<Pending>(Pending{url, method, options, std::move(sent)});
    HostGate::of(manager).submit(pending);
    return pending;
}

void limitBody(QNetworkReply *reply) {
    armBodyLimit(reply, maxWholeBody);
}

int statusOf(QNetworkReply *reply) {
    const QVariant value = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return value.isValid() ? value.toInt() : 0;
}

Next next(const QUrl &current, int hops, QNetworkReply *reply, QByteArray *method) {
    const int status = statusOf(reply);
    const QByteArray location = reply->rawHeader("Location");
    if (reply->property(kTimeoutProperty).isValid() || !isRedirectStatus(status) || location.isEmpty()) return {};
    if (hops >= maxRedirects) return {std::nullopt, tooManyRedirects(status)};
    const QUrl target = current.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!isAllowedUrl(target)) return {std::nullopt, refusedAddress(target.toString(), true)};
    if (method && status == 303 && *method != "HEAD") *method = "GET";
    return {target, std::nullopt};
}

std::optional<HttpError> failureOf(QNetworkReply *reply) {
    const int status = statusOf(reply);
    const QVariant timeout = reply->property(kTimeoutProperty);
    if (timeout.isValid()) return HttpError{HttpErrorKind::timeout, timeout.toString(), 0};
    const QVariant tooLarge = reply->property(kTooLargeProperty);
    if (tooLarge.isValid()) {
        const qint64 limit = tooLarge.toLongLong();
        return HttpError{HttpErrorKind::tooLarge,
                         limit >= (1 << 20) ? QStringLiteral("应答过大（超过 %1 MB）").arg(limit >> 20)
                                            : QStringLiteral("应答过大（超过 %1 字节）").arg(limit),
                         status};
    }
    if (status != 0 && (status < 200 || status > 299))
        return HttpError{HttpErrorKind::httpStatus,
                         statusMessage(status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()),
                         status};
    const bool finished = reply->isFinished();
    if (finished && reply->error() == QNetworkReply::OperationCanceledError)
        return HttpError{HttpErrorKind::cancelled, QStringLiteral("请求已取消"), status};
    if (finished && reply->error() != QNetworkReply::NoError)
        return HttpError{HttpErrorKind::network, QStringLiteral("网络请求失败：%1").arg(reply->errorString()), status};
    if (status == 0 && finished) return HttpError{HttpErrorKind::network, QStringLiteral("网络请求失败：没有应答"), 0};
    return std::nullopt;
}

} // namespace RequestPath
