#pragma once
// The calls into one script source: the object named `instance` in the engine's global scope. One
// controller per instance name (the registry tag); creating it loads the source's stored script.
//
// Each call runs "<instance>.<method>(<parameter object>)", waits for the promise without
// blocking the loop, and decodes the settled value into a JSON object (the script result object
// {"error": "null", "data": ...}). Script exceptions, rejected promises, a stopped script, a missing
// object and results that are not JSON objects make the call throw MivoError.

#include "core/json/json.h"
#include "core/runtime/controller.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class JSRuntimeController;

class WebApiController : public FController {
    Q_OBJECT
public:
    explicit WebApiController(QString instance);

    // The controller for a source's instance name, created (and its script loaded) on first use.
    static WebApiController *forInstance(const QString &instance);

    const QString &instance() const { return m_instance; }
    JSRuntimeController *jsRuntimeController() const { return m_runtime; }

    // Runs `runCode`.
    void onInit() override;
    // Loads the script stored under the instance name in box "jsCode" into the engine. Errors while
    // evaluating are swallowed; the calls fail later.
    void runCode();

    // The five calls. An empty (or absent) url gives an empty map instead of a call.
    QCoro::Task<Json> getClassList(std::optional<QString> url);
    QCoro::Task<Json> getVideoList(QString url, int page);
    QCoro::Task<Json> searchVideo(QString searchWord, int page);
    QCoro::Task<Json> getVideoDetail(QString url);
    QCoro::Task<Json> getVideoPlayUrl(std::optional<QString> url);

    // True for a name a script can define and the client can call: a plain script identifier.
    static bool isScriptName(const QString &name);

    // The parameter object as text: {"url": "...", "page": N, "searchWord": "..."} (JSON string escaping).
    static QString getParmars(const QString &url = {}, int page = 1, const QString &searchWord = {});
    // JSON text → object; a string result is decoded once more. Throws MivoError otherwise.
    static Json decodeString(const QByteArray &text);
    // The stored script text with every "// ignore ... // ignore" region removed.
    static QString removeIgnoredRegions(const QString &code);

private:
    QCoro::Task<Json> call(const char *method, QString parameters);

    QString m_instance;
    bool m_isScriptName = false;
    JSRuntimeController *m_runtime = nullptr;
};
