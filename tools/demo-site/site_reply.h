#pragma once
// What a route hands back: status, content type, body, extra headers and an optional delay.
// The server writes it at once or, for a delayed reply, from a timer while other requests go on.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;

// One parsed request, as routes see it.
struct SiteRequest {
    QByteArray method;
    QString path;                               // percent-decoded path
    QList<QPair<QString, QString>> queryItems;  // decoded like PHP does ("+" is a space)
    QList<QPair<QByteArray, QByteArray>> headers;

    bool hasQuery(const QString &key) const;
    QString query(const QString &key, const QString &fallback = {}) const; // last value wins
    bool queryEmpty() const { return queryItems.isEmpty(); }
};

struct SiteReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;

    static SiteReply json(const Json &value, int status = 200);
    static SiteReply text(const QByteArray &body, int status = 200);
    static SiteReply html(const QString &title, const QString &bodyText, int status = 200);
    static SiteReply bytes(const QByteArray &body, const QByteArray &contentType);
    static SiteReply notFound();
};

// Compact JSON text, UTF-8 without escaping non-ASCII, as a PHP site with JSON_UNESCAPED_UNICODE.
QByteArray dumpJson(const Json &value);
inline std::string s(const QString &text) { return text.toStdString(); }
