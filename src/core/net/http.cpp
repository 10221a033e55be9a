#include "core/net/http.h"

#include "core/net/reply_wait.h"
#include "core/runtime/error_zone.h"
#include "core/runtime/errors.h"
#include "core/runtime/extension_convert.h"

#include <QCoroNetworkReply>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <coroutine>
#include <memory>

namespace {

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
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

// Suspends until the hop has left its host's queue (see RequestPath::send) and gives its reply.
// Destroying the waiting coroutine withdraws the hop.
struct SentAwaiter {
    QNetworkAccessManager &manager;
    QUrl url;
    QByteArray method;
    HttpOptions options;
    RequestPath::PendingPtr pending;
    QNetworkReply *reply = nullptr;
    bool suspending = false;

    bool await_ready() const { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        suspending = true;
        pending = RequestPath::send(manager, url, method, options, [this, handle](QNetworkReply *sent) {
            reply = sent;
            if (!suspending) handle.resume();
        });
        suspending = false;
        return reply == nullptr; // sent at once: go on without suspending
    }
    QNetworkReply *await_resume() const { return reply; }
};

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

Http::Http() : m_manager(new QNetworkAccessManager()) {
    // Redirects are followed by open(), which checks every new address.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Http &Http::share() {
    // Created on first use on the UI thread and kept for the whole run (never destroyed, so no
    // reply outlives its manager at exit).
    static Http *instance = new Http();
    return *instance;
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
    if (result.error) log(url, *result.error);
    result.isShowErrorToast = isShowErrorToast;
    co_return result;
}

void Http::log(const QString &url, const HttpError &error) {
    // Failures are the only thing logged, and only in debug builds (Config::isDebug).
    if constexpr (MIVO_DEBUG_LOG) mivoPrint(QStringLiteral("Http failure %1: %2").arg(url, error.message));
}

QCoro::Task<Http::Opened> Http::open(QUrl url, QByteArray method, HttpOptions options, bool wholeBody, qint64 bufferSize) {
    Opened opened;
    for (int hop = 0;; ++hop) {
        if (!RequestPath::isAllowedUrl(url)) {
            opened.error = RequestPath::refusedAddress(url.toString(), hop > 0);
            co_return opened;
        }
        // A named awaiter: GCC 12 may destroy a temporary awaiter of a co_await twice.
        SentAwaiter sending{*m_manager, url, method, options};
        HttpReplyPtr reply(co_await sending);
        if (bufferSize > 0) reply->setReadBufferSize(bufferSize);
        ReplyWait headers{reply.get(), ReplyWait::Until::headers};
        co_await headers;
        const RequestPath::Next next = RequestPath::next(url, hop, reply.get(), &method);
        if (next.error) {
            opened.error = next.error;
            co_return opened;
        }
        if (next.url) {
            url = *next.url;
            continue; // the redirect's own reply is dropped unread
        }
        if (wholeBody && !reply->isFinished()) {
            RequestPath::limitBody(reply.get());
            co_await reply.get();
        }
        opened.status = RequestPath::statusOf(reply.get());
        opened.error = RequestPath::failureOf(reply.get());
        opened.url = url;
        opened.reply = std::move(reply);
        co_return opened;
    }
}

QCoro::Task<HttpResult> Http::send(QUrl url, HttpOptions options) {
    HttpResult result;
    QByteArray method;
    if (auto bad = RequestPath::methodOf(options, &method)) {
        result.error = bad;
        co_return result;
    }
    Opened opened = co_await open(url, method, options, /*wholeBody=*/true);
    if (opened.error) {
        result.error = opened.error;
        co_return result;
    }
    QNetworkReply *reply = opened.reply.get();
    HttpResponse response;
    response.statusCode = opened.status;
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    response.url = opened.url;
    const HttpResponseType type = options.responseType.value_or(HttpResponseType::json);
    if (type == HttpResponseType::json && isJsonContentType(response.header("content-type"))) {
        if (!response.body.trimmed().isEmpty() && !json::tryParse(response.body, response.data)) {
            result.error = HttpError{HttpErrorKind::badJson, QStringLiteral("返回的数据不是有效的 JSON"), opened.status};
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
    // Whoever listened to the reply hears nothing more: the receivers of its public signals are
    // cut. Not a blanket disconnect(): that would also cut the reply's own link to Qt's network
    // thread, through which the transfer is stopped, and the transfer would then hold its upstream
    // connection for good (Qt keeps only six per host).
    const QMetaObject &meta = QNetworkReply::staticMetaObject;
    for (int i = 0; i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal) QObject::disconnect(reply, method, nullptr, QMetaMethod());
    }
    if (!reply->isFinished()) {
        // Stopped through the reply's own abort signal, which is all abort() does for the network
        // side without reporting a cancellation: an error the upstream already sent (an error
        // status whose body is still coming) would make that a second error Qt complains about.
        if (!QMetaObject::invokeMethod(reply, "abortHttpRequest")) reply->abort();
    }
    reply->deleteLater();
}

QCoro::Task<HttpStreamResult> Http::getStream(QString url, bool isShowErrorToast, std::optional<HttpOptions> options,
                                              qint64 bufferSize) {
    HttpOptions o = checkOptions(std::move(options));
    o.sendTimeout.reset();
    o.receiveTimeout.reset();
    Opened opened = co_await open(QUrl(url), "GET", o, /*wholeBody=*/false, bufferSize);
    HttpStreamResult result;
    result.isShowErrorToast = isShowErrorToast;
    if (opened.error) {
        result.error = opened.error;
        log(url, *opened.error);
    } else {
        result.stream = HttpStream{opened.status, opened.url, std::move(opened.reply)};
    }
    co_return result;
}
