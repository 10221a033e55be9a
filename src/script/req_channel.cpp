#include "script/req_channel.h"

#include "core/net/http.h"
#include "core/runtime/errors.h"

QCoro::Task<Json> ReqChannel::handle(const Json &message) {
    auto url = message.is_object() ? message.find("url") : message.end();
    if (!message.is_object() || url == message.end() || !url->is_string())
        throw MivoError(QStringLiteral("req: the message needs \"url\" as text"));
    const QString address = json::toQString(url->get<std::string>());
    // A wrong kind inside "options" fails the request (the script's promise is rejected).
    auto options = message.find("options");
    std::optional<HttpOptions> httpOptions = options == message.end() ? std::nullopt : Http::optFromMap(*options);

    // Http fetches http and https only, also after redirects: a script cannot read local files.
    const HttpResult result = co_await Http::share().request(address, false, std::move(httpOptions));

    Json answer = Json::object();
    answer["data"] = result.response && result.response->hasData() ? result.response->data : Json("null");
    answer["error"] = result.error && !result.error->message.isEmpty() ? json::str(result.error->message) : Json("null");
    co_return answer;
}
