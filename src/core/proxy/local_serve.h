#pragma once
// The local ad-filtering proxy. The player (and the DLNA caster) fetch an on-line HLS playlist
// through it: a playlist address is answered with the playlist rewritten by ParserM3u8
// (advertisement segments dropped, absolute segment and key addresses), anything else is fetched
// from upstream and passed on. It listens on the machine's LAN IPv4 address (or the deployment's
// `proxyBindAddress`), port 7777.
//
// The proxy is a capability: its root address carries a random token made once per run
// ("http://ADDR:7777/<token>/"), and requests outside that root get 404. Callers append the
// upstream address to `adLocalServeUrl` (the player with the marker "mivoVideoApp" in between).
// Only GET and HEAD are served (any other method gets 405 inside the root); only http and https
// upstream addresses are fetched, always with GET. The token never goes to the log.

#include "core/proxy/local_serve_server.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class LocalServe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString adLocalServeUrl READ adLocalServeUrl NOTIFY adLocalServeUrlChanged)

public:
    static constexpr quint16 port = 7777;
    // Put by the player between the proxy root and the upstream address; removed by the handler.
    static const QString marker; // "mivoVideoApp"

    // The one instance, created on first use (start-up creates it, not started).
    static LocalServe &instance();

    // The machine's LAN IPv4 address (a Wi-Fi interface first, then wired, then any other that
    // is up), or nullopt without one.
    QCoro::Task<std::optional<QString>> getLocalIP();

    // The proxy root, "http://" + bound address + ":7777/" + token + "/"; "" while not running.
    QString adLocalServeUrl() const;
    bool isRunning() const { return m_running; }

    // ---- AD: start, close and the request handler ----

    // (Re)starts the server: closes a running one, binds the deployment's proxyBindAddress (the
    // LAN address when that is ""), port 7777. True when it runs afterwards.
    QCoro::Task<bool> startADFilterLocalServe();
    // Stops the server when one runs; the port is free when this returns.
    QCoro::Task<void> closeADFilterLocalServe();
    // Answers one request (see the class comment).
    QCoro::Task<LocalServeResponse> _adHandleRequest(LocalServeRequest request);

Q_SIGNALS:
    void adLocalServeUrlChanged();

private:
    LocalServe();
    bool hasToken(const QByteArray &target) const;
    // With `client` (LocalServeRequest::client), the upstream request is aborted once it is gone.
    QCoro::Task<LocalServeResponse> passThrough(QString upstream, std::optional<QPointer<QObject>> client);

    const QByteArray m_token;
    LocalServeServer *m_server = nullptr;
    bool m_running = false;
    QString m_root; // the root address while running
};
