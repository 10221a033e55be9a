#pragma once
// The one JavaScript engine of the client (JavaScriptCore): a single global scope shared by the
// base scripts and every source script, with promises, timers on the UI event loop, a console, a
// channel function through which scripts call host handlers, and fetch/XMLHttpRequest performed by
// the host over the "req" channel.
//
// Scripts reach the host with `sendMessage(channel, jsonText)`, which returns a promise that
// resolves with the handler's result (converted from JSON) or rejects with its error text.
//
// A script cannot freeze the client. Every entry from the host into the engine (a call, a timer, a
// promise settled by the host) runs the promise jobs it causes before it returns, under one CPU
// time limit, and everything one call makes the engine do (its jobs, its timers, the answers to its
// requests) counts against that call's budget. A call that exceeds it fails alone; the engine is
// then torn down, which gives back whatever the script built, and made anew with the base scripts
// and every source script loaded again, and the calls of other sources still waiting start again
// in the new engine.

#include "core/json/json.h"
#include "core/runtime/controller.h"

#include "script/jsc_util.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTimer;

class JSRuntimeController : public FController {
    Q_OBJECT
public:
    // A host handler for one channel: receives the decoded message, answers with a JSON value or
    // throws (the script's promise is rejected with the error text).
    using ChannelHandler = std::function<QCoro::Task<Json>(const Json &message)>;
    // Receives console lines: level ("log", "info", "warn", "error", "debug") and text.
    using ConsoleSink = std::function<void(const QString &level, const QString &text)>;

    // `assetDir` holds the base scripts mivoCode.js and cat.js (the compiled-in assets by default).
    explicit JSRuntimeController(QString assetDir = QStringLiteral(":/assets/jsbox/core"));
    ~JSRuntimeController() override;

    // The runtime of the process, created and launched on first use.
    static JSRuntimeController *shared();

    // Evaluates the two base scripts and installs the "req" bridge. Throws MivoError when a base
    // script is missing. A second launch does nothing.
    QCoro::Task<void> launchJSRuntime();
    void launch();
    bool isLaunched() const { return m_launched; }

    // Handlers by channel name; registering a name again replaces its handler.
    void registerChannel(const QString &name, ChannelHandler handler);
    void removeChannel(const QString &name) { m_channels.remove(name); }

    // Result of a plain evaluation: ok with the value's text, or the exception's text.
    struct Evaluation {
        bool ok = false;
        QString text;
        bool stopped = false; // the time limit stopped it
    };
    // Evaluates code in the global scope; the value is ignored apart from its text.
    Evaluation evaluate(const QString &code, const QString &sourceName = {});
    // Evaluates a source's script like `evaluate` and keeps it, so a new engine loads it again. A
    // script stopped while loading is not kept. Loading a name again replaces its script.
    Evaluation loadScript(const QString &code, const QString &sourceName);

    // Evaluates code in the global scope; when the value is a promise (any thenable), waits until it
    // settles without blocking the loop. Returns the JSON text of the value. Throws MivoError when
    // the code throws, the promise is rejected, the script is stopped by the time limit, or the
    // value has no JSON form (undefined, a function).
    QCoro::Task<QByteArray> evaluateForJson(QString code, QString sourceName = {});

    // Calls the function that `functionSource` (a function expression such as
    // "(function (p) { return x.f(p); })") evaluates to, with one argument decoded from
    // `argumentJson`, and waits like evaluateForJson. The function is compiled once and kept, so
    // a call costs no parsing; the call and the wait for its promise are one entry into the engine.
    QCoro::Task<QByteArray> callForJson(QString functionSource, QByteArray argumentJson);

    // CPU time one host call may make the engine spend, its promise jobs, timers and answers
    // included (5 s by default).
    void setExecutionTimeLimit(double seconds);
    double executionTimeLimit() const { return m_timeLimit; }

    // Timers and host requests (each a network request, for "req") scripts may have at once; past
    // that, setTimeout/setInterval throw and the message's promise is rejected.
    static constexpr std::size_t maxTimers = 10000;
    static constexpr std::size_t maxRequests = 1000;

    // Memory one entry into the engine may add to the process before its script is stopped.
    static constexpr qint64 memoryLimitBytes = qint64(256) << 20;

    // Console lines go to the host's print in debug builds; a sink replaces that.
    void setConsoleSink(ConsoleSink sink) { m_consoleSink = std::move(sink); }

    // Timers and host requests the engine is waiting for (for tests and diagnostics).
    int activeTimerCount() const { return int(m_timers.size()); }
    int pendingRequestCount() const { return int(m_requests.size()); }
    // How many times the engine was made anew after a stopped script (for tests and diagnostics).
    int restartCount() const { return m_restarts; }

    // Releases the engine: timers stop, waiting evaluations fail, later calls fail.
    void onClose() override;
    void release();

private:
    struct Pending;
    struct Timer;
    struct Request;
    class EntryScope;
    struct PendingAwaiter;

    void createEngine();
    void destroyEngine();
    void restartEngine();
    // Runs `work` as one entry into the engine for `owner`, with the promise jobs it queues.
    void enter(quint64 owner, std::function<void()> work);
    void startCall(const std::shared_ptr<Pending> &pending);
    // JSEvaluateScript of `code` named `sourceName` (none when empty), inside an entry.
    JSValueRef evaluateScript(const QString &code, const QString &sourceName, JSValueRef *exception);
    void forgetOwnerIfDone(quint64 owner);
    void installGlobals();
    void installConsole(JSObjectRef global);
    void installTimers(JSObjectRef global);
    void installChannel(JSObjectRef global);
    JSValueRef addTimer(JSContextRef ctx, size_t argc, const JSValueRef argv[], JSValueRef *exception, bool repeat);
    void fireTimer(int id);
    void clearTimer(int id);
    JSValueRef sendMessage(JSContextRef ctx, size_t argc, const JSValueRef argv[], JSValueRef *exception);
    QCoro::Task<void> runRequest(quint64 requestId, ChannelHandler handler, Json message);
    void settleRequest(quint64 requestId, bool ok, const Json &result, const QString &error);
    void installSettlement();
    std::shared_ptr<Pending> newPending();
    QCoro::Task<QByteArray> waitFor(std::shared_ptr<Pending> pending);
    JSValueRef settled(JSContextRef ctx, size_t argc, const JSValueRef argv[]);
    JSObjectRef compiledFunction(const QString &source, QString *error);
    void settle(const std::shared_ptr<Pending> &pending, bool ok, QByteArray json, QString error);
    void afterEntry(quint64 owner);
    void failOwner(quint64 owner, const QString &error);
    void dropOwnerWork(quint64 owner);
    QString readBaseScript(const QString &fileName) const;
    static bool shouldTerminate(JSContextRef ctx, void *self);
    bool overBudget();

    QString m_assetDir;
    JSContextGroupRef m_group = nullptr;
    JSGlobalContextRef m_ctx = nullptr;
    std::unique_ptr<jsc::PromiseJobs> m_jobs;
    JSObjectRef m_enter = nullptr;    // the native function every outermost entry runs inside
    std::function<void()> m_work;     // what that entry does
    bool m_launched = false;
    int m_generation = 0; // counts engines made, so work that outlived one can tell
    // Source scripts to load again in a new engine, by source name, in load order.
    std::vector<std::pair<QString, QString>> m_scripts;
    bool m_restarting = false;
    bool m_tearingDown = false;
    bool m_restartAgain = false;
    int m_restarts = 0;
    // CPU seconds each owner has made the engine spend so far, and the limit the engine is set to.
    std::unordered_map<quint64, double> m_spent;
    double m_engineLimit = 0;
    double m_timeLimit = 5.0;
    ConsoleSink m_consoleSink;
    QHash<QString, ChannelHandler> m_channels;

    // Entries from the host into the engine, and the host call each one works for ("owner"), so a
    // stopped script fails the call it belongs to. Requests and timers inherit the owner of the
    // entry that created them.
    int m_entryDepth = 0;
    quint64 m_owner = 0;
    bool m_terminated = false;
    quint64 m_stoppedOwner = 0; // the owner of the last entry the time limit stopped
    QString m_stopText;         // why it was stopped
    // The outermost entry under way: its owner, the thread's CPU time and the process's resident
    // memory when it began (memory is read at the entry's first budget check).
    quint64 m_entryOwner = 0;
    double m_entryCpuStart = 0;
    qint64 m_entryResidentBase = 0;
    quint64 m_nextId = 1;

    // Host helpers, kept out of the global scope so scripts cannot replace them: settleCall(fn, arg,
    // id, done) reports fn(arg) (a value, or a promise when it settles) to `done`.
    JSObjectRef m_settleCall = nullptr;
    JSObjectRef m_identity = nullptr;
    JSObjectRef m_done = nullptr;
    QHash<QString, JSObjectRef> m_functions; // compiled callers by source text

    std::unordered_map<quint64, std::shared_ptr<Pending>> m_pending; // evaluations waiting for a promise
    std::vector<std::shared_ptr<Pending>> m_settled;                  // settled, waiter not yet resumed
    std::unordered_map<int, std::unique_ptr<Timer>> m_timers;
    int m_nextTimerId = 1;
    std::unordered_map<quint64, Request> m_requests;
};
