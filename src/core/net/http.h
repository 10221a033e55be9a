#pragma once
// The client's HTTP client. Requests of the client (catalogue, scripts, playlists, keys, update
// check...) go through `Http::share()`, which sits on one QNetworkAccessManager of the UI thread
// and sends every hop through the shared request path (core/net/request_path.h). Calls never
// throw for network or status failures: they give a result pair with either a response or a
// typed HttpError. Core code shows no message: a caller that passes `isShowErrorToast` gets the
// failure's toast text in the result (`toastText()`) and shows it through the caller-side helper.
//
// Only http and https addresses are fetched, and every redirect is checked again: a redirect to
// any other scheme (file:, qrc:, data:, ...) fails the request, so nothing reads local files or
// resources through this client.

#include "core/json/json.h"
#include "core/net/request_path.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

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

// Exactly one of the two is present.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    bool isShowErrorToast = false; // the caller asked for the failure to be shown
    bool ok() const { return response.has_value(); }
    // The toast the caller shows for this result: the failure's user text when it asked for it,
    // else empty (nothing to show).
    QString toastText() const { return error && isShowErrorToast ? error->userText() : QString(); }
};

// Deletes a reply later, after cutting its listeners; an unfinished reply is aborted at once, which
// frees its upstream connection.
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
    bool isShowErrorToast = false;
    bool ok() const { return stream.has_value(); }
    QString toastText() const { return error && isShowErrorToast ? error->userText() : QString(); }
};

class Http {
public:
    // The region refusal text a 403 answer shows (HttpError::userText).
    static inline const QString &forbiddenMessage = RequestPath::forbiddenMessage;

    static Http &share();

    // A GET whatever method the options name (see checkOptions). `isShowErrorToast`: the result
    // carries the failure's toast text for the caller to show (HttpResult::toastText).
    QCoro::Task<HttpResult> get(QString url, bool isShowErrorToast = true, std::optional<HttpOptions> options = {},
                                HttpQuery queryParameters = {});
    // A request with the method and headers of the options (GET when they name none). No body is
    // ever sent.
    QCoro::Task<HttpResult> request(QString url, bool isShowErrorToast, std::optional<HttpOptions> options = {},
                                    HttpQuery queryParameters = {});

    // A GET whose body is read as it arrives, for large bodies passed on elsewhere: the result
    // holds the open reply as soon as the status and headers are in (after redirects, every address
    // checked as for any request), or the failure, under the same status rules as `get`.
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

    // The request path's rules, under the names callers know.
    static bool isAllowedUrl(const QUrl &url) { return RequestPath::isAllowedUrl(url); }
    static bool isAllowedUrl(const QString &url) { return RequestPath::isAllowedUrl(QUrl(url)); }
    static constexpr int maxRedirects = RequestPath::maxRedirects;
    static const QList<QPair<QString, QString>> &baseHeaders() { return RequestPath::baseHeaders(); }

    QNetworkAccessManager *manager() const { return m_manager; }

private:
    Http();
    // The reply of the request's last hop once its status and headers are in (and, with
    // `wholeBody`, its whole body), every redirect followed and checked; or the failure.
    struct Opened {
        HttpReplyPtr reply;
        QUrl url;
        int status = 0;
        std::optional<HttpError> error;
    };
    QCoro::Task<Opened> open(QUrl url, QByteArray method, HttpOptions options, bool wholeBody, qint64 bufferSize = 0);
    QCoro::Task<HttpResult> send(QUrl url, HttpOptions options);
    static void log(const QString &url, const HttpError &error);

    QNetworkAccessManager *m_manager;
};
