#include "core/net/request_path.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace RequestPath {

const QString forbiddenMessage = QStringLiteral("当前源禁止您网络所在的地区访问，请换源～");

} // namespace RequestPath

namespace {

// The reply property that holds the text of a time-out that ended it.
constexpr const char *kTimeoutProperty = "mivoTimeout";
// The reply property set when its body ran past the options' maxBodyBytes.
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

QNetworkReply *send(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &method, const HttpOptions &options) {
    const QNetworkRequest req = buildRequest(url, options);
    QNetworkReply *reply = method == "GET"    ? manager.get(req)
                           : method == "HEAD" ? manager.head(req)
                                              : manager.sendCustomRequest(req, method);
    armTimeouts(reply, options);
    if (options.maxBodyBytes) armBodyLimit(reply, *options.maxBodyBytes);
    if (options.abortWith) {
        if (QObject *owner = options.abortWith->data())
            QObject::connect(owner, &QObject::destroyed, reply, &QNetworkReply::abort);
        else
            reply->abort();
    }
    return reply;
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
    if (tooLarge.isValid())
        return HttpError{HttpErrorKind::tooLarge, QStringLiteral("应答过大（超过 %1 字节）").arg(tooLarge.toLongLong()), status};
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
