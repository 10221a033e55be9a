#pragma once
// A loopback HTTP server for tests that must see a request exactly as it came over the wire (the
// request line with its raw query, the header lines). It answers every request with one fixed
// response and closes the connection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class RecordingServer {
public:
    // `extraHeaders`: more response header lines, each ending in "\r\n"; `status`: the status
    // line's code and reason ("302 Found" with a Location header answers every request with a
    // redirect).
    explicit RecordingServer(QByteArray body = R"({"code":1,"list":[],"class":[],"total":0})",
                             QByteArray extraHeaders = {}, QByteArray status = "200 OK");
    QString base() const; // "http://127.0.0.1:PORT"

    // The request heads received so far (request line and header lines, without the blank line).
    QList<QByteArray> heads;
    // The request target of each request ("/path?query").
    QStringList targets() const;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QByteArray m_response;
};
