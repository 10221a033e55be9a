#pragma once
// The one request path of the client: how a request is built and sent (base headers, method, the
// address check), how redirects are followed (every hop checked, at most maxRedirects, other
// schemes refused) and how a failed exchange is described (HttpError). Http (whole answers and
// streamed bodies) and the download manager (bodies into files) send every hop through here.
//
// Nothing here talks to the user: a failure is a value, and the caller that wants the user told
// shows HttpError::userText() itself.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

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
    // The largest body taken: a longer one is aborted while it arrives and the request fails.
    std::optional<qint64> maxBodyBytes;
    // The request is aborted when this object is destroyed (at once when it is gone already): the
    // one it was made for has left, and the upstream connection is freed for others.
    std::optional<QPointer<QObject>> abortWith;
};

// What went wrong with a request or a transfer.
enum class HttpErrorKind {
    refusedAddress,   // not an http/https address with a host (the first one or a redirect's target)
    badMethod,        // the options name a method that is not a plain token
    tooManyRedirects, // more than RequestPath::maxRedirects redirects in a row
    timeout,          // the send or receive time-out of the options ran out
    network,          // no usable answer: connection, TLS or transfer failure
    httpStatus,       // the server answered with a status outside 2xx
    cancelled,        // the exchange was aborted from outside
    badJson,          // a JSON content type whose body does not parse
    tooLarge,         // the body grew past the options' maxBodyBytes, or past RequestPath::maxWholeBody when read whole
    localFile,        // a download's folder or file could not be created or written
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::network;
    QString message;
    int statusCode = 0; // the HTTP status when the server answered, else 0

    // The text the user is shown for this failure: the region refusal text for a 403 answer,
    // else the message (empty shows nothing).
    QString userText() const;
};

namespace RequestPath {

// The region refusal text shown for a 403 answer.
extern const QString forbiddenMessage;

constexpr int maxRedirects = 10;
// The most a body read whole into memory may hold (catalogue pages, scripts, playlists, live
// lists, keys: all far smaller). A larger one fails instead of taking the memory.
constexpr qint64 maxWholeBody = qint64(64) << 20;
// Makes the reply fail as tooLarge (see failureOf) once more than maxWholeBody of its body came in.
void limitBody(QNetworkReply *reply);
inline bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The one address check of the client: a valid http or https URL with a host.
bool isAllowedUrl(const QUrl &url);
// The refusal of an address that fails isAllowedUrl (the first one, or a redirect's target).
HttpError refusedAddress(const QString &url, bool redirected);
HttpError tooManyRedirects(int status);

// The headers every request starts with: exactly "user-agent" with the empty value.
const QList<QPair<QString, QString>> &baseHeaders();

// The method the options name, upper-cased (GET when none); an error when it is not a token.
std::optional<HttpError> methodOf(const HttpOptions &options, QByteArray *method);

// Requests in flight at once to one host (scheme, host, port) on one QNetworkAccessManager: Qt's
// own number of connections per host for HTTP/1.1. A host that answered over HTTP/2 (one
// connection, many streams) takes up to `streamsPerHost`.
constexpr int connectionsPerHost = 6;
constexpr int streamsPerHost = 100;

// A hop waiting for a free connection of its host. Dropping the last reference withdraws it
// (nothing is sent); once sent, the handle has no further use.
struct Pending;
using PendingPtr = std::shared_ptr<Pending>;
using SentHandler = std::function<void(QNetworkReply *reply)>;

// Sends one hop: the base headers with the options' headers in place of those of the same name,
// no cookies, redirects left to the caller. The hop waits in a queue of its host until it can go
// out at once (up to 22 times connectionsPerHost in flight to a host, over further managers made
// like `manager` beyond the first six; see request_path.cpp); then the reply is made, the
// options' time-outs are armed (a reply that runs out of time is aborted and later described as a
// timeout by failureOf) and `sent` gets the reply: within this call when a connection is free,
// else later from the event loop. A time-out thus counts from the moment the request leaves the
// queue, never the time it waited behind other requests of the same host.
PendingPtr send(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &method, const HttpOptions &options,
                SentHandler sent);

// After a hop's status and headers: where the request goes next.
struct Next {
    std::optional<QUrl> url;          // follow this redirect (already checked)
    std::optional<HttpError> error;   // the redirect is refused
    bool isFinal() const { return !url && !error; }
};
// `hops` redirects were followed before this answer. A 303 turns the method (but HEAD) into GET.
Next next(const QUrl &current, int hops, QNetworkReply *reply, QByteArray *method = nullptr);

// The failure a hop's answer stands for, nullopt when it is (so far) a 2xx answer without a
// transfer error. Called once the headers are in or the reply finished.
std::optional<HttpError> failureOf(QNetworkReply *reply);

// The HTTP status of a reply, 0 before an answer.
int statusOf(QNetworkReply *reply);

} // namespace RequestPath
