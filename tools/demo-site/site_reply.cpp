/*
 * Query lookups over a request's decoded key/value pairs, and factory functions that build each
 * kind of reply. Each factory sets no extra headers and no delay; notFound is a plain-text 404.
 */
#include "site_reply.h"

bool SiteRequest::hasQuery(const QString &key) const {
    for (const auto &item : queryItems)
        if (item.first == key) return true;
    return false;
}

// The loop never stops early, so a repeated key gives its last value ("pg=1&pg=3" yields "3"); a
// missing key gives the fallback.
QString SiteRequest::query(const QString &key, const QString &fallback) const {
    QString value = fallback;
    for (const auto &item : queryItems)
        if (item.first == key) value = item.second;
    return value;
}

QByteArray dumpJson(const Json &value) {
    // An indent of -1 gives compact output, and ensure_ascii=false keeps non-ASCII characters as
    // raw UTF-8. The replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

SiteReply SiteReply::json(const Json &value, int status) {
    return {status, "application/json; charset=utf-8", dumpJson(value), {}, 0};
}

SiteReply SiteReply::text(const QByteArray &body, int status) {
    return {status, "text/plain; charset=utf-8", body, {}, 0};
}

SiteReply SiteReply::html(const QString &title, const QString &bodyText, int status) {
    // %1 appears twice, so the escaped title fills both <title> and <h1>. Both arguments are
    // HTML-escaped before substitution.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1><p>%2</p></body></html>\n")
                             .arg(title.toHtmlEscaped(), bodyText.toHtmlEscaped());
    return {status, "text/html; charset=utf-8", page.toUtf8(), {}, 0};
}

SiteReply SiteReply::bytes(const QByteArray &body, const QByteArray &contentType) {
    return {200, contentType, body, {}, 0};
}

SiteReply SiteReply::notFound() { return text("not found", 404); }
