/*
 * Builds oversized JSON bodies to test a reader's limits: arrays nested n levels deep, or one
 * object with n keys, with n taken from the "n" query.
 */
#include "hostile_json.h"

namespace {
// A missing, non-numeric, zero or negative n gives the fallback; larger values are capped at
// 2,000,000.
int countOption(const SiteRequest &request, int fallback) {
    bool ok = false;
    const int n = request.query("n").toInt(&ok);
    return ok && n > 0 ? qMin(n, 2000000) : fallback;
}
} // namespace

SiteReply hostileJson(const SiteRequest &request, const QString &what) {
    if (what == "deep") {
        const int n = countOption(request, 60000);
        // Fills 2n bytes with '[' and turns the second half into ']': n=3 gives "[[[]]]".
        QByteArray body(qsizetype(n) * 2, '[');
        std::fill(body.begin() + n, body.end(), ']');
        return {200, "application/json; charset=utf-8", body, {}, 0};
    }
    if (what == "wide") {
        const int n = countOption(request, 100000);
        QByteArray body = "{";
        body.reserve(qsizetype(n) * 16);
        for (int i = 0; i < n; ++i) {
            if (i) body += ',';
            // Example: n=2 gives {"key0":0,"key1":1}.
            body += "\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i);
        }
        body += '}';
        return {200, "application/json; charset=utf-8", body, {}, 0};
    }
    return SiteReply::notFound();
}
