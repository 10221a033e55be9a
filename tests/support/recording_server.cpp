/*
 * A loopback TCP server that records the head of each request. It answers with one response built
 * once in the constructor, then closes the connection.
 */
#include "support/recording_server.h"

#include <QTcpSocket>

RecordingServer::RecordingServer(QByteArray body, QByteArray extraHeaders, QByteArray status) {
    m_response = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" + extraHeaders +
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    m_server.listen(QHostAddress::LocalHost);
    // Each socket buffers its bytes in m_pending until the blank line that ends the head arrives;
    // any request body is not waited for.
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_pending[socket] += socket->readAll();
                const qsizetype end = m_pending[socket].indexOf("\r\n\r\n");
                if (end < 0) return;
                heads << m_pending.take(socket).left(end);
                socket->write(m_response);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString RecordingServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

QStringList RecordingServer::targets() const {
    QStringList out;
    // The target is the second space-separated field of the request line: "GET /a?b=1 HTTP/1.1"
    // gives "/a?b=1", and a line without one gives an empty string.
    for (const QByteArray &head : heads) out << QString::fromLatin1(head.left(head.indexOf("\r\n")).split(' ').value(1));
    return out;
}
