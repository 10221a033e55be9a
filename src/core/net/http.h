#pragma once
// The client's one HTTP client. Every request of the client (catalogue, scripts, playlists, keys,
// update check...) goes through `Http::share()`, which sits on one QNetworkAccessManager of the UI
// thread. Calls never throw for network or status failures: they give a result pair with either a
// response or an error, and show the error as a top toast when asked to.
//
// Only http and https addresses are fetched, and every redirect is checked again: a redirect to
// any other scheme (file:, qrc:, data:, ...) fails the request, so nothing reads local files or
// resources through this client.

#include "core/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// How a response body becomes `HttpResponse::data`.
enum class HttpResponseType {
    json,  // decoded JSON when the response declares a JSON content type, else the body text
    plain, // always the body text
    bytes, // no data (null); the caller reads `HttpResponse::body`
};

// Per-request options. Absent members keep the client's defaults (GET, base headers, no timeouts).
struct HttpOptions {
    std::optional<QString> method;
    // Extra headers; a name given here replaces the base header of that name (case-insensitive).
    QList<QPair<QString, QString>> headers;
    std::optional<HttpResponseType> responseType;
    // Time allowed to connect and send the request.
    std::optional<std::chrono::milliseconds> sendTimeout;
    // Time allowed for the answer to start after the request went out, and between two parts of it.
    std::optional<std::chrono::milliseconds> receiveTimeout;
};

// Query keys and values in the order they are sent; values are percent-encoded by the client.
using HttpQuery = QList<QPair<QString, QString>>;

struct HttpResponse {
    int statusCode = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    // Decoded JSON for a JSON content type, else the body text as a JSON string (see HttpResponseType).
    Json data;
    QUrl url; // the address that answered (after redirects)

    // The value of a response header (case-insensitive name), empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasData() const { return !data.is_null(); }
};

struct HttpError {
    QString message;
    int statusCode = 0; // the HTTP status when the server answered, else 0
};

// Exactly one of the two is present.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    bool ok() const { return response.has_value(); }
};

// Deletes a reply later, after cutting its connections (an unfinished reply stops then).
struct HttpReplyDeleter {
    void operator()(QNetworkReply *reply) const;
};
using HttpReplyPtr = std::unique_ptr<QNetworkReply, HttpReplyDeleter>;

// An answer whose body the caller reads from `reply` as it arrives (see Http::getStream).
struct HttpStream {
    int statusCode = 0;
    QUrl url; // the address that answered (after redirects)
    HttpReplyPtr reply;
};

// Exactly one of the two is present.
struct HttpStreamResult {
    std::optional<HttpStream> stream;
    std::optional<HttpError> error;
    bool ok() const { return stream.has_value(); }
};

class Http {
public:
    // The region refusal message shown for a failure whose message contains "403".
    static const QString forbiddenMessage;

    static Http &share();

    // A GET whatever method the options name (see checkOptions).
    QCoro::Task<HttpResult> get(QString url, bool isShowErrorToast = true, std::optional<HttpOptions> options = {},
                                HttpQuery queryParameters = {});
    // A request with the method and headers of the options (GET when they name none). No body is
    // ever sent.
    QCoro::Task<HttpResult> request(QString url, bool isShowErrorToast, std::optional<HttpOptions> options = {},
                                    HttpQuery queryParameters = {});

    // A GET whose body is read as it arrives, for large bodies passed on elsewhere: the result
    // holds the open reply as soon as the status and headers are in (after redirects, every address
    // checked as for any request), or the failure, under the same status rules and toasts as `get`.
    // At most `bufferSize` bytes wait in the reply until the caller reads them. The body may still
    // fail later: the reply then finishes with an error. The options' timeouts are not applied.
    QCoro::Task<HttpStreamResult> getStream(QString url, bool isShowErrorToast, std::optional<HttpOptions> options = {},
                                            qint64 bufferSize = 1 << 20);
    // The options (or new ones) with the method set to GET.
    static HttpOptions checkOptions(std::optional<HttpOptions> options);
    // Options from a script's JSON: "method" (text or absent), "headers" (object or absent).
    // "responseType" cannot be expressed usefully in a JSON message and is ignored. Absent or null
    // gives no options; a value of the wrong kind throws JsonKindError.
    static std::optional<HttpOptions> optFromMap(const Json &map);

    // The one address check of the client: a valid http or https URL with a host.
    static bool isAllowedUrl(const QUrl &url);
    static bool isAllowedUrl(const QString &url) { return isAllowedUrl(QUrl(url)); }

    // Redirect rules shared by every fetch of the client (requests, streams, downloads).
    static constexpr int maxRedirects = 10;
    static bool isRedirectStatus(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }
    // Failure texts: an address refused by isAllowedUrl (the first one, or a redirect's target)
    // and a chain of more than maxRedirects redirects.
    static QString refusedUrlText(const QString &url, bool redirected);
    static QString tooManyRedirectsText();

    // The headers every request starts with: exactly "user-agent" with the empty value.
    static const QList<QPair<QString, QString>> &baseHeaders();

    QNetworkAccessManager *manager() const { return m_manager; }

private:
    Http();
    // One request and its answer, without following redirects.
    struct ReplyDeleter {
        void operator()(QNetworkReply *reply) const {
            reply->disconnect();
            reply->deleteLater();
        }
    };
    struct Exchange {
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
        std::optional<QString> failure; // set when the client ended the exchange (timeout)
    };
    QCoro::Task<Exchange> exchange(QUrl url, QByteArray method, HttpOptions options);
    // Follows redirects (each address checked by isAllowedUrl), then builds the result.
    QCoro::Task<HttpResult> send(QUrl url, HttpOptions options);
    void report(const QString &url, const HttpError &error, bool isShowErrorToast) const;

    QNetworkAccessManager *m_manager;
};
