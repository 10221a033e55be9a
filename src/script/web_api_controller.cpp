/*
 * Turns a source's stored script into an object in the shared engine, and each client request into
 * one call on that object. The constructor only checks the instance name and takes the process
 * runtime; onInit loads the stored text with its ignored regions stripped. Each public call builds
 * a parameter object, runs the method through callForJson and decodes the returned text. A failed
 * or empty load does not stop later calls, which still go to the engine.
 */
#include "script/web_api_controller.h"

#include "core/runtime/config.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/error_zone.h"
#include "core/runtime/errors.h"
#include "core/store/f_strorage.h"
#include "script/code_box.h"
#include "script/jsruntime_controller.h"

#include <QRegularExpression>

// The instance name goes into the call text, so it must be a plain script name; anything else
// (an operator, a second statement) fails the call instead of running as code.
bool WebApiController::isScriptName(const QString &name) {
    // The first character must be a letter, a letter number, "_" or "$"; later ones may also be
    // marks, digits or connector punctuation. So "source_1" passes, while "a.b", "x;y" and ""
    // fail.
    static const QRegularExpression re(QStringLiteral(R"(^[\p{L}\p{Nl}_$][\p{L}\p{Nl}\p{Mn}\p{Mc}\p{Nd}\p{Pc}_$]*$)"));
    return re.match(name).hasMatch();
}

// The check runs once, because the instance name never changes; call consults the stored flag
// before building any script text.
WebApiController::WebApiController(QString instance)
    : m_instance(std::move(instance)), m_isScriptName(isScriptName(m_instance)), m_runtime(JSRuntimeController::shared()) {}

WebApiController *WebApiController::forInstance(const QString &instance) {
    return getOrPutController<WebApiController>([&] { return new WebApiController(instance); }, instance);
}

void WebApiController::onInit() { runCode(); }

QString WebApiController::removeIgnoredRegions(const QString &code) {
    // The lazy match ends each region at the next marker, and [\s\S] spans line breaks. For "a //
    // ignore b // ignore c // ignore d" the result is "a  c // ignore d": the unpaired last marker
    // and the text after it stay.
    static const QRegularExpression re(QStringLiteral(R"(// ignore([\s\S]*?)// ignore)"));
    QString out = code;
    return out.remove(re);
}

void WebApiController::runCode() {
    const Json stored = FStrorage::codeBox().get(m_instance, Json());
    const QString code = stored.is_string() ? json::toQString(stored.get<std::string>()) : QString();
    // An empty or non-text entry loads nothing and prints nothing.
    if (code.isEmpty()) return;
    // The source name "<instance>.js" is the key under which the runtime keeps the script, so
    // running this again for the same instance replaces the kept text.
    const auto result = m_runtime->loadScript(removeIgnoredRegions(code), m_instance + QStringLiteral(".js"));
    if (Config::isDebug) mivoPrint(QStringLiteral("-- run class code -- ") + result.text);
}

QString WebApiController::getParmars(const QString &url, int page, const QString &searchWord) {
    // JSON object text is also a script object literal; JSON string escaping keeps quotes,
    // backslashes and line breaks inside the strings.
    Json parameters = Json::object();
    parameters["url"] = json::str(url);
    parameters["page"] = page;
    parameters["searchWord"] = json::str(searchWord);
    // For the url a"b the text holds "a\"b", so a quote in the input cannot end the literal early.
    return QString::fromUtf8(json::dump(parameters));
}

Json WebApiController::decodeString(const QByteArray &text) {
    Json value;
    if (!json::tryParse(text, value)) throw MivoError(QStringLiteral("the script's result is not JSON text"));
    // A script that returns JSON.stringify(obj) yields text that parses to a string, so it is
    // parsed once more. A value stringified twice fails the object check below.
    if (value.is_string()) {
        const std::string inner = value.get<std::string>();
        if (!json::tryParse(QByteArray::fromStdString(inner), value))
            throw MivoError(QStringLiteral("the script's result is text that is not JSON"));
    }
    if (!value.is_object()) throw MivoError(QStringLiteral("the script's result is not a JSON object"));
    return value;
}

QCoro::Task<Json> WebApiController::call(const char *method, QString parameters) {
    // Checked before any engine work, because the name is pasted into code.
    if (!m_isScriptName)
        throw MivoError(QStringLiteral("\"%1\" is not the name of a script object").arg(m_instance));
    // The call "<instance>.<method>(<parameters>);", as a caller compiled once per method and then
    // called with the parameter object.
    const QString caller = QStringLiteral("(function (p) { return %1.%2(p); })").arg(m_instance, QLatin1String(method));
    JSRuntimeController *runtime = m_runtime;
    const QByteArray text = co_await runtime->callForJson(caller, parameters.toUtf8());
    // This controller may be gone by now: only locals from here on.
    Json result = decodeString(text);
    if (Config::isDebug) mivoPrint(QString::fromUtf8(json::dump(result)));
    co_return result;
}

QCoro::Task<Json> WebApiController::getClassList(std::optional<QString> url) {
    if (!url || url->isEmpty()) co_return Json::object();
    Json result = co_await call("getClassList", getParmars(*url));
    co_return result;
}

QCoro::Task<Json> WebApiController::getVideoList(QString url, int page) {
    if (url.isEmpty()) co_return Json::object();
    Json result = co_await call("getVideoList", getParmars(url, page));
    co_return result;
}

QCoro::Task<Json> WebApiController::searchVideo(QString searchWord, int page) {
    // Unlike the other calls there is no empty check, so an empty search word still runs the
    // script.
    Json result = co_await call("searchVideo", getParmars(QString(), page, searchWord));
    co_return result;
}

QCoro::Task<Json> WebApiController::getVideoDetail(QString url) {
    if (url.isEmpty()) co_return Json::object();
    Json result = co_await call("getVideoDetail", getParmars(url));
    co_return result;
}

QCoro::Task<Json> WebApiController::getVideoPlayUrl(std::optional<QString> url) {
    if (!url || url->isEmpty()) co_return Json::object();
    Json result = co_await call("getVideoPlayUrl", getParmars(*url));
    co_return result;
}
