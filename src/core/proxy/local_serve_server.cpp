#include "core/proxy/local_serve_server.h"

#include "core/runtime/async.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A streamed body is read from upstream only while less than this waits to go out to the client.
constexpr qint64 kHighWater = 1 << 20;
// Bytes taken from the upstream reply per read.
constexpr qint64 kReadChunk = 256 * 1024;
// What a client may send towards one request: a request line and headers (Qt's HTTP parser refuses
// headers over 80 KB). Qt keeps a request's bytes, body included, until the request is complete;
// the proxy never reads a body, so a client that sends more is cut off instead of being held in
// memory however much it sends.
constexpr qint64 kMaxRequestBytes = 256 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// One client connection (a child of its socket, so it goes when the socket goes): requests wait
// in a queue and are answered one after the other, in order.
class ProxyConnection : public QObject {
public:
    // Found again among the socket's children by this name (the class has no meta-object of its own).
    static constexpr const char *objectNameText = "mivoProxyConnection";

    ProxyConnection(QTcpSocket *socket, const LocalServeServer::Handler &handler)
        : QObject(socket), m_socket(socket), m_handler(handler) {
        setObjectName(QLatin1String(objectNameText));
        m_client = new QObject(this);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { clientLeft(); });
    }

    void enqueue(LocalServeRequest request, bool closeAfter) {
        request.client = m_client;
        m_queue.enqueue({std::move(request), closeAfter});
        if (!m_busy) next();
    }

private:
    struct Pending {
        LocalServeRequest request;
        bool closeAfter;
    };

    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // The client hung up: nothing more is sent to it, and what was fetched for it stops now, so
    // its upstream connections are free for other requests (Qt keeps only a few per host).
    // The socket may be in its destructor (the server went): it is let go first, before the
    // aborts below resume a handler that would otherwise ask it for its state.
    void clientLeft() {
        m_socket = nullptr;
        m_queue.clear();
        m_stream.reset(); // aborts the upstream transfer
        delete m_client;  // aborts the upstream requests of the handler still at work
    }

    void next() {
        if (m_queue.isEmpty() || !connected()) return;
        m_busy = true;
        spawn(serve(m_queue.dequeue()));
    }

    QCoro::Task<void> serve(Pending pending) {
        QPointer<ProxyConnection> self(this);
        const bool head = pending.request.method == "HEAD";
        LocalServeResponse response;
        try {
            response = co_await m_handler(std::move(pending.request));
        } catch (const std::exception &) {
            // A handler that fails still answers, so the client is not left waiting.
            response = LocalServeResponse::text(400, "Bad Request");
        }
        if (!self || !connected()) co_return; // the client hung up meanwhile; the stream is dropped
        m_closeAfter = pending.closeAfter;
        writeHead(response, head);
        if (head) response.stream.reset();
        if (response.stream) {
            m_stream = std::move(response.stream);
            QNetworkReply *reply = m_stream->reply.get();
            connect(reply, &QNetworkReply::readyRead, this, [this] { pump(); });
            connect(reply, &QNetworkReply::finished, this, [this] { pump(); });
            pump();
        } else {
            finishResponse();
        }
    }

    void writeHead(const LocalServeResponse &r, bool head) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        if (!r.contentType.isEmpty()) out += "Content-Type: " + r.contentType + "\r\n";
        for (const auto &[name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        m_chunked = false;
        m_remaining = -1;
        if (!r.stream) {
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        } else if (r.streamLength) {
            out += "Content-Length: " + QByteArray::number(*r.streamLength) + "\r\n";
            m_remaining = *r.streamLength - r.body.size();
        } else {
            out += "Transfer-Encoding: chunked\r\n";
            m_chunked = true;
        }
        if (m_closeAfter) out += "Connection: close\r\n";
        out += "\r\n";
        if (!head) out += m_chunked ? chunk(r.body) : r.body;
        m_socket->write(out);
    }

    static QByteArray chunk(const QByteArray &data) {
        if (data.isEmpty()) return {};
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    // Moves what the upstream has delivered to the client while the client keeps up.
    void pump() {
        if (!m_stream) return;
        if (!connected()) {
            m_stream.reset();
            return;
        }
        QNetworkReply *reply = m_stream->reply.get();
        while (m_socket->bytesToWrite() < kHighWater && reply->bytesAvailable() > 0) {
            const QByteArray data = reply->read(kReadChunk);
            if (m_remaining >= 0) {
                if (data.size() > m_remaining) return fail(); // more than announced
                m_remaining -= data.size();
            }
            m_socket->write(m_chunked ? chunk(data) : data);
        }
        if (!reply->isFinished() || reply->bytesAvailable() > 0) return;
        // The upstream is done: a failure or a short body must not look like a complete answer.
        if (reply->error() != QNetworkReply::NoError || m_remaining > 0) return fail();
        if (m_chunked) m_socket->write("0\r\n\r\n");
        m_stream.reset();
        finishResponse();
    }

    // The status line is out already: closing the connection is the only way left to tell the
    // client that the body is incomplete.
    void fail() {
        m_stream.reset();
        m_queue.clear();
        if (m_socket) m_socket->abort();
    }

    void finishResponse() {
        m_busy = false;
        if (m_closeAfter) {
            m_queue.clear();
            m_socket->disconnectFromHost();
            return;
        }
        next();
    }

    QPointer<QTcpSocket> m_socket;
    const LocalServeServer::Handler &m_handler;
    QQueue<Pending> m_queue;
    bool m_busy = false;
    bool m_closeAfter = false;
    QPointer<QObject> m_client; // see LocalServeRequest::client; gone once the client left
    std::optional<HttpStream> m_stream;
    bool m_chunked = false;
    qint64 m_remaining = -1;
};

// Counts what a client sends between two complete requests (a child of its socket, hearing its
// data before the HTTP server does) and cuts the connection past kMaxRequestBytes.
class RequestSizeGuard : public QObject {
public:
    static constexpr const char *objectNameText = "mivoProxyRequestGuard";

    explicit RequestSizeGuard(QTcpSocket *socket) : QObject(socket) {
        setObjectName(QLatin1String(objectNameText));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_received += socket->bytesAvailable(); // the server has read everything before
            if (m_received > kMaxRequestBytes) socket->abort();
        });
    }
    // A request is complete: the count starts again for the next one.
    void requestDone() { m_received = 0; }

private:
    qint64 m_received = 0;
};

// A listening socket whose connections get a RequestSizeGuard before the HTTP server sees them.
class GuardedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new RequestSizeGuard(socket);
        addPendingConnection(socket);
    }
};

} // namespace

LocalServeResponse LocalServeResponse::text(int status, QByteArray body, QByteArray contentType) {
    LocalServeResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

LocalServeServer::LocalServeServer(Handler handler, QObject *parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)) {}

bool LocalServeServer::listen(const QHostAddress &address, quint16 port, QString *error) {
    auto *tcp = new GuardedTcpServer(this);
    if (!tcp->listen(address, port)) {
        if (error) *error = tcp->errorString();
        delete tcp;
        return false;
    }
    bind(tcp);
    m_tcp = tcp;
    return true;
}

QHostAddress LocalServeServer::address() const { return m_tcp ? m_tcp->serverAddress() : QHostAddress(); }

quint16 LocalServeServer::port() const { return m_tcp ? m_tcp->serverPort() : 0; }

bool LocalServeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    // The request object is reused for the connection's next request: copy what the handler needs.
    LocalServeRequest r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
    r.target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery()) r.target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const bool closeAfter = request.value("connection").trimmed().toLower() == "close";
    if (auto *guard = static_cast<RequestSizeGuard *>(
            socket->findChild<QObject *>(QLatin1String(RequestSizeGuard::objectNameText), Qt::FindDirectChildrenOnly)))
        guard->requestDone();

    auto *connection = static_cast<ProxyConnection *>(
        socket->findChild<QObject *>(QLatin1String(ProxyConnection::objectNameText), Qt::FindDirectChildrenOnly));
    if (!connection) connection = new ProxyConnection(socket, m_handler);
    connection->enqueue(std::move(r), closeAfter);
    return true;
}
