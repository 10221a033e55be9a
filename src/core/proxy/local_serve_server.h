#pragma once
// The HTTP/1.1 side of the local proxy: accepts connections, hands every request to the proxy's
// handler and writes the answer when the handler's task ends, so a slow upstream never holds up
// other connections. Answers on one connection go out in request order. A streamed body is passed
// on as the upstream delivers it, reading no faster than the client takes it.
//
// The answer is written to the socket directly, and only while the client is still connected:
// a client that hung up is forgotten (writing to a closed socket is not safe with Qt 6.4's server).
// Its upstream work goes with it at once: the streamed body is dropped (which aborts the upstream
// transfer) and the request's `client` object is destroyed, aborting the upstream requests the
// handler made for it. A client that sends more than a request line and headers (a body, say) is
// cut off.

#include "core/net/http.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>

#include <functional>
#include <optional>

class QTcpServer;

struct LocalServeRequest {
    QByteArray method; // "GET", "HEAD", ...
    QByteArray target; // the request target as sent: the path and "?query", still percent-encoded
    // Lives while the client that sent the request is connected (HttpOptions::abortWith); null for
    // a request made in-process.
    QPointer<QObject> client;
};

struct LocalServeResponse {
    int status = 200;
    QByteArray contentType; // no Content-Type header when empty
    QList<QPair<QByteArray, QByteArray>> headers; // further headers, as given
    QByteArray body;        // the whole body, or the first bytes of a streamed one
    // The rest of the body, read from the upstream reply as it arrives.
    std::optional<HttpStream> stream;
    // The length of the whole body (body + stream) when it is known in advance; a streamed body of
    // unknown length goes out in chunked transfer coding.
    std::optional<qint64> streamLength;

    static LocalServeResponse text(int status, QByteArray body, QByteArray contentType = "text/plain");
};

class LocalServeServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<LocalServeResponse>(LocalServeRequest)>;

    explicit LocalServeServer(Handler handler, QObject *parent = nullptr);

    // Listens on address:port; false with the reason when that fails.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    // The address and port it listens on.
    QHostAddress address() const;
    quint16 port() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    Handler m_handler;
    QTcpServer *m_tcp = nullptr;
};
