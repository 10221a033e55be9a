/*
 * Answers a script's "req" message: a message that is not an object with a text "url" throws
 * MivoError, and without base/http.h every other message throws as well.
 */
#include "js/req_channel.h"

#include "base/errors.h"

#if __has_include("base/http.h")
#include "base/http.h"
#define MIVO_HAVE_HTTP 1
#endif

QCoro::Task<Json> ReqChannel::handle(const Json &message) {
    if (!message.is_object() || !message.contains("url") || !message["url"].is_string())
        throw MivoError(QStringLiteral("req: \"url\" must be text"));
#ifdef MIVO_HAVE_HTTP
#error TODO
#else
    throw MivoError(QStringLiteral("req: no HTTP client"));
#endif
    co_return Json();
}
