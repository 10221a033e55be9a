#pragma once
// The host side of the scripts' "req" channel: one HTTP request through the client's shared HTTP
// client, answered as {"data": ..., "error": ...} where a missing value is the text "null".

#include "core/json/json.h"

#include <QCoroTask>

class ReqChannel {
public:
    // message: {"url": text, "options": {"method", "headers", "responseType"} or absent}.
    // Throws MivoError when "url" is not text (the script's promise is rejected).
    static QCoro::Task<Json> handle(const Json &message);
};
