#pragma once
// The demo site's HTTP server: parses each request into a SiteRequest, routes it, and writes the
// SiteReply at once or after its delay. A delayed reply waits on a timer, so other requests are
// served meanwhile; a client that hangs up before the answer is simply forgotten.

#include "hls_world.h"
#include "site_reply.h"
#include "vod_catalog.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHostAddress>

#include <memory>

class DemoServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit DemoServer(int slowMs, QObject *parent = nullptr);

    // Listens on host:port (0 = a free port); returns false with a reason when that fails.
    bool start(const QHostAddress &host, quint16 port, QString *error);
    // Also answers on another loopback address at the same port (benchmarks that need many hosts).
    bool listenAlso(const QHostAddress &host, QString *error);
    quint16 port() const { return m_port; }
    // Appends "METHOD TARGET" (the path and query as sent) to `path` for every request, as it
    // arrives; tests read it to see what a client fetched. False when the file cannot be opened.
    bool logRequestsTo(const QString &path);
    QString base() const { return m_base; }

    // The routing, without the network: used by the server for every request.
    SiteReply route(const SiteRequest &request) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    SiteReply vod(const SiteRequest &request, const QString &name) const;
    SiteReply testKnob(const SiteRequest &request, const QString &what) const;
    SiteReply script(const SiteRequest &request, const QString &file) const;
    SiteReply sourceList(const QString &file) const;
    SiteReply update(const QString &file) const;
    static SiteReply longPage();
    SiteReply poster(const QString &file) const;

    int m_slowMs;
    std::unique_ptr<QFile> m_requestLog;
    QString m_base;
    quint16 m_port = 0;
    std::unique_ptr<HlsWorld> m_hls;
    std::unique_ptr<VodCatalog> m_catalog;
};
