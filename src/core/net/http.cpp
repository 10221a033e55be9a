#include "core/net/http.h"

#include "core/runtime/error_zone.h"
#include "core/runtime/errors.h"
#include "core/runtime/extension_convert.h"
#include "core/runtime/toast.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>
#include <memory>

using namespace std::chrono;

const QString Http::forbiddenMessage = QStringLiteral("当前源禁止您网络所在的地区访问，请换源～");

namespace {

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

bool isToken(const QByteArray &method) {
    if (method.isEmpty()) return false;
    for (char c : method)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

QUrl withQuery(const QString &address, const HttpQuery &query) {
    QUrl url(address);
    if (query.isEmpty()) return url;
    // Keys and values are percent-encoded here, so "&", "=", "+" and "#" in a search word reach
    // the server as part of the value.
    QByteArray text = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &[key, value] : query) {
        if (!text.isEmpty()) text += '&';
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    return url;
}

QString statusMessage(int status, const QByteArray &reason) {
    QString text = QStringLiteral("请求失败：服务器返回 %1").arg(status);
    if (!reason.trimmed().isEmpty()) text += u' ' + QString::fromLatin1(reason.trimmed());
    return text;
}

// A request for one exchange: redirects left to the caller, no cookies, the base headers with the
// caller's headers in place of those of the same name.
QNetworkRequest buildRequest(const QUrl &url, const HttpOptions &options) {
    QNetworkRequest req(url);
    // Redirects are followed by the client itself, which checks every new address.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookie jar: a request carries the base headers and the caller's headers, nothing a
    // previous answer left behind (a script that needs a cookie sends it as a header).
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QList<QPair<QString, QString>> headers = Http::baseHeaders();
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

} // namespace

QString Http::refusedUrlText(const QString &url, bool redirected) {
    return redirected ? QStringLiteral("拒绝重定向到不支持的地址：%1").arg(url)
                      : QStringLiteral("不支持的地址（只支持 http 和 https）：%1").arg(url);
}

QString Http::tooManyRedirectsText() { return QStringLiteral("重定向次数过多（超过 %1 次）").arg(maxRedirects); }

QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

Http::Http() : m_manager(new QNetworkAccessManager()) {
    // Redirects are followed by send(), which checks every new address.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Http &Http::share() {
    // Created on first use on the UI thread and kept for the whole run (never destroyed, so no
    // reply outlives its manager at exit).
    static Http *instance = new Http();
    return *instance;
}

const QList<QPair<QString, QString>> &Http::baseHeaders() {
    static const QList<QPair<QString, QString>> headers{{QStringLiteral("user-agent"), QString()}};
    return headers;
}

bool Http::isAllowedUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

HttpOptions Http::checkOptions(std::optional<HttpOptions> options) {
    HttpOptions o = options ? std::move(*options) : HttpOptions{};
    o.method = QStringLiteral("GET");
    return o;
}

std::optional<HttpOptions> Http::optFromMap(const Json &map) {
    if (map.is_null()) return std::nullopt;
    json::requireObject(map, "request options");
    HttpOptions o;
    o.method = json::optString(map, "method");
    auto headers = map.find("headers");
    if (headers != map.end() && !headers->is_null()) {
        if (!headers->is_object())
            throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type 'Map?' (key \"headers\")")
                                    .arg(QString::fromLatin1(headers->type_name())));
        for (auto it = headers->begin(); it != headers->end(); ++it)
            o.headers.append({json::toQString(it.key()), toStringX(it.value())});
    }
    return o;
}

QCoro::Task<HttpResult> Http::get(QString url, bool isShowErrorToast, std::optional<HttpOptions> options,
                                  HttpQuery queryParameters) {
    co_return co_await request(std::move(url), isShowErrorToast, checkOptions(std::move(options)),
                               std::move(queryParameters));
}

QCoro::Task<HttpResult> Http::request(QString url, bool isShowErrorToast, std::optional<HttpOptions> options,
                                      HttpQuery queryParameters) {
    HttpResult result = co_await send(withQuery(url, queryParameters), options.value_or(HttpOptions{}));
    if (result.error) report(url, *result.error, isShowErrorToast);
    co_return result;
}

void Http::report(const QString &url, const HttpError &error, bool isShowErrorToast) const {
    // Failures are the only thing logged, and only in debug builds (Config::isDebug).
    if constexpr (MIVO_DEBUG_LOG) mivoPrint(QStringLiteral("Http failure %1: %2").arg(url, error.message));
    if (!isShowErrorToast) return;
    if (error.message.contains(QLatin1String("403")))
        Toast::showTopToast(forbiddenMessage, 2.0);
    else
        Toast::showTopToast(error.message, 2.0); // an empty message shows nothing
}

QCoro::Task<Http::Exchange> Http::exchange(QUrl url, QByteArray method, HttpOptions options) {
    const QNetworkRequest req = buildRequest(url, options);

    Exchange ex;
    QNetworkReply *reply = method == "GET"    ? m_manager->get(req)
                           : method == "HEAD" ? m_manager->head(req)
                                              : m_manager->sendCustomRequest(req, method);
    ex.reply.reset(reply);
    auto failure = std::make_shared<std::optional<QString>>();

    // Send timeout until the request is out; then receive timeout until the answer starts and
    // between its parts.
    if (options.sendTimeout || options.receiveTimeout) {
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        auto sent = std::make_shared<bool>(false);
        const auto sendLimit = options.sendTimeout;
        const auto receiveLimit = options.receiveTimeout;
        QObject::connect(timer, &QTimer::timeout, reply, [reply, failure, sent, sendLimit, receiveLimit] {
            *failure = *sent ? QStringLiteral("接收超时（%1 毫秒）").arg(receiveLimit ? receiveLimit->count() : 0)
                             : QStringLiteral("发送超时（%1 毫秒）").arg(sendLimit ? sendLimit->count() : 0);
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
        if (sendLimit)
            timer->start(*sendLimit);
        else
            receiving(); // the receive limit covers the whole exchange
    }

    co_await reply;
    ex.failure = *failure;
    co_return ex;
}

QCoro::Task<HttpResult> Http::send(QUrl url, HttpOptions options) {
    HttpResult result;
    QByteArray method = options.method.value_or(QStringLiteral("GET")).trimmed().toUpper().toLatin1();
    if (!isToken(method)) {
        result.error = HttpError{QStringLiteral("不支持的请求方法：%1").arg(QString::fromLatin1(method)), 0};
        co_return result;
    }

    // Each redirect is a new exchange whose address passes the same check as the first one.
    Exchange ex;
    int status = 0;
    for (int hop = 0;; ++hop) {
        if (!isAllowedUrl(url)) {
            result.error = HttpError{refusedUrlText(url.toString(), hop > 0), 0};
            co_return result;
        }
        ex = co_await exchange(url, method, options);
        const QVariant statusValue = ex.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        status = statusValue.isValid() ? statusValue.toInt() : 0;
        const QByteArray location = ex.reply->rawHeader("Location");
        if (ex.failure || !isRedirectStatus(status) || location.isEmpty()) break;
        if (hop >= maxRedirects) {
            result.error = HttpError{tooManyRedirectsText(), status};
            co_return result;
        }
        url = url.resolved(QUrl::fromEncoded(location.trimmed()));
        if (status == 303 && method != "HEAD") method = "GET";
    }

    QNetworkReply *reply = ex.reply.get();
    if (ex.failure) {
        result.error = HttpError{*ex.failure, 0};
    } else if (status != 0 && (status < 200 || status > 299)) {
        result.error = HttpError{statusMessage(status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()), status};
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.error = HttpError{QStringLiteral("请求已取消"), status};
    } else if (reply->error() != QNetworkReply::NoError || status == 0) {
        result.error = HttpError{QStringLiteral("网络请求失败：%1").arg(reply->errorString()), status};
    }
    if (result.error) co_return result;

    HttpResponse response;
    response.statusCode = status;
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    response.url = url;
    const HttpResponseType type = options.responseType.value_or(HttpResponseType::json);
    if (type == HttpResponseType::json && isJsonContentType(response.header("content-type"))) {
        if (!response.body.trimmed().isEmpty() && !json::tryParse(response.body, response.data)) {
            result.error = HttpError{QStringLiteral("返回的数据不是有效的 JSON"), status};
            co_return result;
        }
    } else if (type != HttpResponseType::bytes) {
        response.data = Json(QString::fromUtf8(response.body).toStdString());
    }
    result.response = std::move(response);
    co_return result;
}

// ---- bodies read as they arrive ----

void HttpReplyDeleter::operator()(QNetworkReply *reply) const {
    // Deleting an unfinished reply stops its transfer (an explicit abort() would also report a
    // second error for a reply that already has one).
    reply->disconnect();
    reply->deleteLater();
}

namespace {

// Suspends until the reply has its status and headers, or has finished (failed early).
struct HeadersAwaiter {
    QNetworkReply *reply;
    std::shared_ptr<QList<QMetaObject::Connection>> connections = std::make_shared<QList<QMetaObject::Connection>>();

    bool await_ready() const {
        return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }
    void await_suspend(std::coroutine_handle<> handle) {
        auto connections = this->connections;
        auto resume = [connections, handle] {
            if (connections->isEmpty()) return; // already resumed
            for (const auto &c : std::as_const(*connections)) QObject::disconnect(c);
            connections->clear();
            handle.resume();
        };
        connections->append(QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, resume));
        connections->append(QObject::connect(reply, &QNetworkReply::finished, reply, resume));
    }
    void await_resume() const {}
};

} // namespace

QCoro::Task<HttpStreamResult> Http::getStream(QString url, bool isShowErrorToast, std::optional<HttpOptions> options,
                                              qint64 bufferSize) {
    const HttpOptions o = checkOptions(std::move(options));
    HttpStreamResult result;
    QUrl current(url);
    for (int hop = 0;; ++hop) {
        if (!isAllowedUrl(current)) {
            result.error = HttpError{refusedUrlText(current.toString(), hop > 0), 0};
            break;
        }
        HttpReplyPtr reply(m_manager->get(buildRequest(current, o)));
        reply->setReadBufferSize(bufferSize);
        co_await HeadersAwaiter{reply.get()};

        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusValue.isValid() ? statusValue.toInt() : 0;
        const QByteArray location = reply->rawHeader("Location");
        if (isRedirectStatus(status) && !location.isEmpty()) {
            if (hop >= maxRedirects) {
                result.error = HttpError{tooManyRedirectsText(), status};
                break;
            }
            current = current.resolved(QUrl::fromEncoded(location.trimmed()));
            continue; // the redirect's own reply is aborted and dropped
        }
        if (status != 0 && (status < 200 || status > 299)) {
            result.error = HttpError{statusMessage(status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()), status};
        } else if (status == 0 || (reply->isFinished() && reply->error() != QNetworkReply::NoError)) {
            result.error = HttpError{QStringLiteral("网络请求失败：%1").arg(reply->errorString()), status};
        } else {
            result.stream = HttpStream{status, current, std::move(reply)};
        }
        break;
    }
    if (result.error) report(url, *result.error, isShowErrorToast);
    co_return result;
}
