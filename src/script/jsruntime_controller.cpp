#include "script/jsruntime_controller.h"

#include "core/runtime/async.h"
#include "core/runtime/config.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/error_zone.h"
#include "core/runtime/errors.h"
#include "script/jsc_util.h"
#include "script/req_channel.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>
#include <limits>

// An evaluation waiting for its promise to settle.
struct JSRuntimeController::Pending {
    quint64 id = 0;
    // A function call (callForJson) can start again in a new engine; an evaluation cannot.
    bool isCall = false;
    QString functionSource;
    QByteArray argumentJson;
    bool done = false;
    bool ok = false;
    QByteArray json;
    QString error;
    std::coroutine_handle<> waiter;
};

struct JSRuntimeController::PendingAwaiter {
    std::shared_ptr<Pending> pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

struct JSRuntimeController::Timer {
    QTimer *timer = nullptr;
    JSObjectRef function = nullptr;
    std::vector<JSValueRef> arguments;
    quint64 owner = 0;
};

// A script's message waiting for its host handler; the promise's resolve and reject functions are
// protected from the collector until it is answered.
struct JSRuntimeController::Request {
    JSObjectRef resolve = nullptr;
    JSObjectRef reject = nullptr;
    quint64 owner = 0;
};

namespace {
// CPU time of this thread: the engine's time limit counts the same clock.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
// Resident memory of the process.
qint64 residentBytes() {
    static const long page = sysconf(_SC_PAGESIZE);
    char text[64] = {};
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    long size = 0, resident = 0;
    if (std::sscanf(text, "%ld %ld", &size, &resident) != 2) return 0;
    return qint64(resident) * page;
}

// How often, in CPU seconds inside one entry, the budget is looked at.
constexpr double checkSlice = 0.05;
} // namespace

// One entry from the host into the engine. The outermost entry checks, when it ends, whether the
// time limit stopped a script and resumes the evaluations that settled meanwhile.
class JSRuntimeController::EntryScope {
public:
    EntryScope(JSRuntimeController *rt, quint64 owner) : m_rt(rt), m_savedOwner(rt->m_owner) {
        rt->m_owner = owner;
        if (++rt->m_entryDepth == 1) {
            rt->m_entryOwner = owner;
            rt->m_entryCpuStart = m_cpuStart = threadCpuSeconds();
            rt->m_entryResidentBase = 0; // read at the first check, which most entries never reach
        }
    }
    ~EntryScope() {
        const quint64 owner = m_rt->m_owner;
        m_rt->m_owner = m_savedOwner;
        if (--m_rt->m_entryDepth == 0) {
            m_rt->m_spent[owner] += threadCpuSeconds() - m_cpuStart;
            m_rt->afterEntry(owner);
        }
    }
    EntryScope(const EntryScope &) = delete;
    EntryScope &operator=(const EntryScope &) = delete;

private:
    JSRuntimeController *m_rt;
    quint64 m_savedOwner;
    double m_cpuStart = 0;
};

namespace {
QString stoppedMessage(double seconds) {
    return QStringLiteral("the script was stopped: it ran longer than %1 s").arg(seconds);
}
const QString releasedMessage = QStringLiteral("the script engine is not running");
const QString restartedMessage = QStringLiteral("the script engine was restarted after a script ran too long");
} // namespace

JSRuntimeController::JSRuntimeController(QString assetDir) : m_assetDir(std::move(assetDir)) { createEngine(); }

void JSRuntimeController::createEngine() {
    ++m_generation;
    m_group = JSContextGroupCreate();
    m_engineLimit = std::min(checkSlice, m_timeLimit);
    JSContextGroupSetExecutionTimeLimit(m_group, m_engineLimit, &JSRuntimeController::shouldTerminate, this);
    m_ctx = JSGlobalContextCreateInGroup(m_group, nullptr);
    m_jobs = std::make_unique<jsc::PromiseJobs>(m_group);
    // The outermost entry runs its work and then the promise jobs, inside this one native call,
    // so the engine's time limit covers both.
    m_enter = jsc::makeFunction(m_ctx, [this](JSContextRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef *) -> JSValueRef {
        std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        if (work) work();
        if (!m_terminated && m_jobs) m_jobs->run();
        return nullptr;
    });
    JSValueProtect(m_ctx, m_enter);
    installGlobals();
    installSettlement();
}

JSRuntimeController::~JSRuntimeController() { release(); }

JSRuntimeController *JSRuntimeController::shared() {
    auto *runtime = getOrPutController<JSRuntimeController>();
    runtime->launch();
    return runtime;
}

bool JSRuntimeController::shouldTerminate(JSContextRef, void *self) { return static_cast<JSRuntimeController *>(self)->overBudget(); }

// Called by the engine each time a slice of CPU time has passed inside one entry: stops the script
// when its owner's time is spent or the entry has grown the process by more than memoryLimitBytes;
// otherwise arms the next slice.
bool JSRuntimeController::overBudget() {
    // Promise jobs a stopped script left behind run when the engine is let go; none may go on.
    if (m_tearingDown) return true;
    const double left = m_timeLimit - (m_spent[m_entryOwner] + threadCpuSeconds() - m_entryCpuStart);
    const qint64 resident = residentBytes();
    if (m_entryResidentBase == 0) m_entryResidentBase = resident;
    if (left <= 0) {
        m_stopText = stoppedMessage(m_timeLimit);
    } else if (resident - m_entryResidentBase > memoryLimitBytes) {
        m_stopText = QStringLiteral("the script was stopped: it took more than %1 MB of memory").arg(memoryLimitBytes >> 20);
    } else {
        m_engineLimit = std::min(checkSlice, left);
        JSContextGroupSetExecutionTimeLimit(m_group, m_engineLimit, &JSRuntimeController::shouldTerminate, this);
        return false;
    }
    m_terminated = true;
    return true;
}

void JSRuntimeController::setExecutionTimeLimit(double seconds) { m_timeLimit = seconds; }

void JSRuntimeController::enter(quint64 owner, std::function<void()> work) {
    if (m_entryDepth > 0) {
        // Already inside an entry (a native function called by a script): the outer entry's
        // limit and job run cover this work.
        EntryScope scope(this, owner);
        work();
        return;
    }
    // The limit of this entry is what is left of its owner's budget.
    const double left = m_timeLimit - m_spent[owner];
    if (left <= 0) {
        // Spent already: handled as if the limit had stopped it now.
        m_terminated = true;
        m_stopText = stoppedMessage(m_timeLimit);
        EntryScope scope(this, owner);
        return;
    }
    if (std::min(checkSlice, left) != m_engineLimit) {
        m_engineLimit = std::min(checkSlice, left);
        JSContextGroupSetExecutionTimeLimit(m_group, m_engineLimit, &JSRuntimeController::shouldTerminate, this);
    }
    EntryScope scope(this, owner);
    m_work = std::move(work);
    JSObjectCallAsFunction(m_ctx, m_enter, nullptr, 0, nullptr, nullptr);
    m_work = nullptr;
}

// ---- start-up ----

QString JSRuntimeController::readBaseScript(const QString &fileName) const {
    QFile file(m_assetDir + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly)) throw MivoError(QStringLiteral("the base script jsbox/core/%1 is missing").arg(fileName));
    return QString::fromUtf8(file.readAll());
}

QCoro::Task<void> JSRuntimeController::launchJSRuntime() {
    launch();
    co_return;
}

void JSRuntimeController::launch() {
    if (m_launched) return;
    if (!m_ctx) throw MivoError(releasedMessage);
    const QString core = readBaseScript(QStringLiteral("mivoCode.js"));
    const QString cat = readBaseScript(QStringLiteral("cat.js"));
    // An exception inside a base script does not stop the launch; its text is only printed.
    const Evaluation first = evaluate(core, QStringLiteral("jsbox/core/mivoCode.js"));
    const Evaluation second = evaluate(cat, QStringLiteral("jsbox/core/cat.js"));
    // fetch and XMLHttpRequest come with the base scripts (over the "req" channel); without them
    // every source that uses them would fail later, so a build that lost them fails here.
    const Evaluation check = evaluate(QStringLiteral("typeof fetch === 'function' && typeof XMLHttpRequest === 'function'"));
    if (check.text != QLatin1String("true")) throw MivoError(QStringLiteral("the base scripts did not install fetch and XMLHttpRequest"));
    registerChannel(QStringLiteral("req"), &ReqChannel::handle);
    if (Config::isDebug) mivoPrint(QStringLiteral("-- jsRuntime launch --") + first.text + QStringLiteral("  ") + second.text);
    m_launched = true;
}

void JSRuntimeController::registerChannel(const QString &name, ChannelHandler handler) {
    m_channels.insert(name, std::move(handler));
}

// ---- globals ----

void JSRuntimeController::installGlobals() {
    JSObjectRef global = JSContextGetGlobalObject(m_ctx);
    installConsole(global);
    installTimers(global);
    installChannel(global);
}

// One console line: the arguments joined by blanks; plain objects and arrays as JSON, everything
// else (text, numbers, errors, dates) as its string form.
static QString consoleText(JSContextRef ctx, size_t argc, const JSValueRef argv[]) {
    QStringList parts;
    for (size_t i = 0; i < argc; ++i) {
        JSObjectRef object = jsc::asObject(ctx, argv[i]);
        const QString text = jsc::toQString(ctx, argv[i]);
        if (object && !JSObjectIsFunction(ctx, object) && (JSValueIsArray(ctx, argv[i]) || text.startsWith(QLatin1String("[object")))) {
            if (auto jsonText = jsc::toJsonText(ctx, argv[i])) {
                parts << QString::fromUtf8(*jsonText);
                continue;
            }
        }
        parts << text;
    }
    return parts.join(u' ');
}

void JSRuntimeController::installConsole(JSObjectRef global) {
    JSObjectRef console = JSObjectMake(m_ctx, nullptr, nullptr);
    for (const char *level : {"log", "info", "warn", "error", "debug"}) {
        const QString levelName = QString::fromLatin1(level);
        auto print = [this, levelName](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *) -> JSValueRef {
            const QString text = consoleText(ctx, argc, argv);
            if (m_consoleSink) m_consoleSink(levelName, text);
            else if (Config::isDebug) mivoPrint(QStringLiteral("[js %1] %2").arg(levelName, text));
            return nullptr;
        };
        jsc::setProperty(m_ctx, console, level, jsc::makeFunction(m_ctx, print));
    }
    jsc::setProperty(m_ctx, global, "console", console);
}

void JSRuntimeController::installTimers(JSObjectRef global) {
    auto add = [this](bool repeat) {
        return jsc::makeFunction(m_ctx, [this, repeat](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *exception) {
            return addTimer(ctx, argc, argv, exception, repeat);
        });
    };
    auto clear = [this] {
        return jsc::makeFunction(m_ctx, [this](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *) -> JSValueRef {
            if (argc > 0 && JSValueIsNumber(ctx, argv[0])) clearTimer(int(JSValueToNumber(ctx, argv[0], nullptr)));
            return nullptr;
        });
    };
    jsc::setProperty(m_ctx, global, "setTimeout", add(false));
    jsc::setProperty(m_ctx, global, "setInterval", add(true));
    // Timer ids are shared, so either clear function clears either kind (as in browsers).
    jsc::setProperty(m_ctx, global, "clearTimeout", clear());
    jsc::setProperty(m_ctx, global, "clearInterval", clear());
}

JSValueRef JSRuntimeController::addTimer(JSContextRef ctx, size_t argc, const JSValueRef argv[], JSValueRef *exception, bool repeat) {
    JSObjectRef function = argc > 0 ? jsc::asObject(ctx, argv[0]) : nullptr;
    if (!function || !JSObjectIsFunction(ctx, function))
        return jsc::throwTypeError(ctx, exception, QStringLiteral("%1 needs a function").arg(repeat ? "setInterval" : "setTimeout"));
    if (m_timers.size() >= maxTimers)
        return jsc::throwTypeError(ctx, exception, QStringLiteral("too many timers (at most %1 at once)").arg(maxTimers));
    double ms = argc > 1 ? JSValueToNumber(ctx, argv[1], nullptr) : 0;
    if (!std::isfinite(ms) || ms < 0) ms = 0;
    ms = std::min(ms, double(std::numeric_limits<int>::max()));
    // An interval of 0 would spin the loop; browsers clamp it too.
    if (repeat && ms < 1) ms = 1;

    auto timer = std::make_unique<Timer>();
    const int id = m_nextTimerId++;
    timer->function = function;
    timer->owner = m_owner;
    JSValueProtect(ctx, function);
    for (size_t i = 2; i < argc; ++i) {
        JSValueProtect(ctx, argv[i]);
        timer->arguments.push_back(argv[i]);
    }
    timer->timer = new QTimer(this);
    timer->timer->setSingleShot(!repeat);
    timer->timer->setTimerType(Qt::PreciseTimer);
    connect(timer->timer, &QTimer::timeout, this, [this, id] { fireTimer(id); });
    timer->timer->start(int(ms));
    m_timers.emplace(id, std::move(timer));
    return JSValueMakeNumber(ctx, id);
}

void JSRuntimeController::fireTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || !m_ctx) return;
    Timer *timer = it->second.get();
    const bool repeat = !timer->timer->isSingleShot();
    JSObjectRef function = timer->function;
    std::vector<JSValueRef> arguments = timer->arguments;
    const quint64 owner = timer->owner;
    // Keep the values alive through the call even when the callback clears its own timer.
    JSValueProtect(m_ctx, function);
    for (JSValueRef a : arguments) JSValueProtect(m_ctx, a);
    if (!repeat) clearTimer(id);
    JSGlobalContextRef ctx = m_ctx;
    const int generation = m_generation;
    enter(owner, [&] {
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(ctx, function, nullptr, arguments.size(), arguments.data(), &exception);
        if (exception && !m_terminated && Config::isDebug) mivoPrint(QStringLiteral("-- timer error -- ") + jsc::exceptionText(ctx, exception));
    });
    // A restarted engine released these values with the old context.
    if (m_generation != generation || !m_ctx) return;
    JSValueUnprotect(m_ctx, function);
    for (JSValueRef a : arguments) JSValueUnprotect(m_ctx, a);
}

void JSRuntimeController::clearTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    std::unique_ptr<Timer> timer = std::move(it->second);
    m_timers.erase(it);
    timer->timer->stop();
    timer->timer->deleteLater(); // may be inside its own timeout signal
    if (m_ctx) {
        JSValueUnprotect(m_ctx, timer->function);
        for (JSValueRef a : timer->arguments) JSValueUnprotect(m_ctx, a);
    }
}

// ---- the channel function ----

void JSRuntimeController::installChannel(JSObjectRef global) {
    jsc::setProperty(m_ctx, global, "sendMessage",
                     jsc::makeFunction(m_ctx, [this](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *exception) {
                         return sendMessage(ctx, argc, argv, exception);
                     }));
}

JSValueRef JSRuntimeController::sendMessage(JSContextRef ctx, size_t argc, const JSValueRef argv[], JSValueRef *exception) {
    JSObjectRef resolve = nullptr, reject = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, exception);
    if (!promise) return nullptr;
    JSValueProtect(ctx, resolve);
    JSValueProtect(ctx, reject);
    const quint64 id = m_nextId++;
    m_requests.emplace(id, Request{resolve, reject, m_owner});

    const QString channel = argc > 0 ? jsc::toQString(ctx, argv[0]) : QString();
    auto handler = m_channels.constFind(channel);
    Json message;
    if (m_requests.size() > maxRequests) {
        settleRequest(id, false, {}, QStringLiteral("too many host requests (at most %1 at once)").arg(maxRequests));
    } else if (handler == m_channels.constEnd()) {
        settleRequest(id, false, {}, QStringLiteral("no host handler for channel \"%1\"").arg(channel));
    } else if (argc < 2 || !JSValueIsString(ctx, argv[1]) || !json::tryParse(jsc::toUtf8(ctx, argv[1]), message)) {
        settleRequest(id, false, {}, QStringLiteral("the message on channel \"%1\" is not JSON text").arg(channel));
    } else {
        // runRequest catches everything it meets, so it runs detached without the error zone's
        // wrapper; the task ends on its own when the handler answers.
        runRequest(id, *handler, std::move(message));
    }
    return promise;
}

QCoro::Task<void> JSRuntimeController::runRequest(quint64 requestId, ChannelHandler handler, Json message) {
    QPointer<JSRuntimeController> self(this);
    Json result;
    QString error;
    bool ok = false;
    try {
        result = co_await handler(message);
        ok = true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("the host handler failed");
    }
    if (self) self->settleRequest(requestId, ok, result, error);
}

void JSRuntimeController::settleRequest(quint64 requestId, bool ok, const Json &result, const QString &error) {
    auto it = m_requests.find(requestId);
    if (it == m_requests.end()) return;
    const Request request = it->second;
    m_requests.erase(it);
    if (!m_ctx) return;
    JSGlobalContextRef ctx = m_ctx;
    const int generation = m_generation;
    enter(request.owner, [&] {
        JSValueRef value = ok ? jsc::fromJsonText(ctx, json::dump(result)) : jsc::makeString(ctx, error);
        if (!value) value = JSValueMakeNull(ctx);
        JSObjectCallAsFunction(ctx, ok ? request.resolve : request.reject, nullptr, 1, &value, nullptr);
    });
    if (m_generation != generation || !m_ctx) return;
    JSValueUnprotect(m_ctx, request.resolve);
    JSValueUnprotect(m_ctx, request.reject);
}

// ---- evaluation ----

JSValueRef JSRuntimeController::evaluateScript(const QString &code, const QString &sourceName, JSValueRef *exception) {
    jsc::String script(code);
    std::optional<jsc::String> url;
    if (!sourceName.isEmpty()) url.emplace(sourceName);
    return JSEvaluateScript(m_ctx, script, nullptr, url ? url->get() : nullptr, 1, exception);
}

JSRuntimeController::Evaluation JSRuntimeController::evaluate(const QString &code, const QString &sourceName) {
    if (!m_ctx) return {false, releasedMessage};
    Evaluation out;
    // Each evaluation is a call of its own, with its own budget.
    const quint64 owner = m_entryDepth > 0 ? m_owner : m_nextId++;
    enter(owner, [&] {
        JSValueRef exception = nullptr;
        JSValueRef value = evaluateScript(code, sourceName, &exception);
        if (exception || !value) {
            out.text = m_terminated ? m_stopText : jsc::exceptionText(m_ctx, exception);
        } else {
            out.ok = true;
            out.text = jsc::toQString(m_ctx, value);
        }
    });
    // A stop may also come from the promise jobs the code queued, after the value was read.
    if (m_stoppedOwner == owner) out = {false, m_stopText, true};
    forgetOwnerIfDone(owner);
    return out;
}

JSRuntimeController::Evaluation JSRuntimeController::loadScript(const QString &code, const QString &sourceName) {
    Evaluation out = evaluate(code, sourceName);
    auto known = std::find_if(m_scripts.begin(), m_scripts.end(), [&](const auto &s) { return s.first == sourceName; });
    if (known != m_scripts.end()) m_scripts.erase(known);
    if (!out.stopped) m_scripts.emplace_back(sourceName, code);
    return out;
}

// The settlement helpers. A value that is a promise (any thenable) reports when it settles; any
// other value at once. A throw from `fn` (or from a thenable's "then") is a failure.
static const char *kSettleCall = R"JS((function (fn, arg, id, done) {
    var value;
    try { value = fn(arg); } catch (e) { done(id, false, e); return; }
    if (value !== null && (typeof value === "object" || typeof value === "function")) {
        var then;
        try { then = value.then; } catch (e) { done(id, false, e); return; }
        if (typeof then === "function") {
            try { then.call(value, function (v) { done(id, true, v); }, function (e) { done(id, false, e); }); }
            catch (e) { done(id, false, e); }
            return;
        }
    }
    done(id, true, value);
}))JS";

void JSRuntimeController::installSettlement() {
    jsc::String call(kSettleCall);
    m_settleCall = jsc::asObject(m_ctx, JSEvaluateScript(m_ctx, call, nullptr, nullptr, 1, nullptr));
    jsc::String identity("(function (v) { return v; })");
    m_identity = jsc::asObject(m_ctx, JSEvaluateScript(m_ctx, identity, nullptr, nullptr, 1, nullptr));
    m_done = jsc::makeFunction(m_ctx, [this](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef *) {
        return settled(ctx, argc, argv);
    });
    JSValueProtect(m_ctx, m_settleCall);
    JSValueProtect(m_ctx, m_identity);
    JSValueProtect(m_ctx, m_done);
}

JSValueRef JSRuntimeController::settled(JSContextRef ctx, size_t argc, const JSValueRef argv[]) {
    if (argc < 3) return nullptr;
    auto it = m_pending.find(quint64(JSValueToNumber(ctx, argv[0], nullptr)));
    if (it == m_pending.end()) return nullptr; // already failed (stopped, released)
    const std::shared_ptr<Pending> pending = it->second;
    if (!JSValueToBoolean(ctx, argv[1])) {
        settle(pending, false, {}, jsc::exceptionText(ctx, argv[2]));
    } else if (auto text = jsc::toJsonText(ctx, argv[2])) {
        settle(pending, true, std::move(*text), {});
    } else {
        settle(pending, false, {}, QStringLiteral("the script's result has no JSON form"));
    }
    return nullptr;
}

std::shared_ptr<JSRuntimeController::Pending> JSRuntimeController::newPending() {
    auto pending = std::make_shared<Pending>();
    pending->id = m_nextId++;
    m_pending.emplace(pending->id, pending);
    return pending;
}

QCoro::Task<QByteArray> JSRuntimeController::waitFor(std::shared_ptr<Pending> pending) {
    if (!pending->done) {
        PendingAwaiter awaiter{pending};
        co_await awaiter;
    }
    if (!pending->ok) throw MivoError(pending->error);
    QByteArray result = std::move(pending->json);
    co_return result;
}

QCoro::Task<QByteArray> JSRuntimeController::evaluateForJson(QString code, QString sourceName) {
    if (!m_ctx) throw MivoError(releasedMessage);
    auto pending = newPending();
    enter(pending->id, [&] {
        JSValueRef exception = nullptr;
        JSValueRef value = evaluateScript(code, sourceName, &exception);
        if (exception || !value) {
            settle(pending, false, {}, m_terminated ? m_stopText : jsc::exceptionText(m_ctx, exception));
        } else {
            JSValueRef args[] = {m_identity, value, JSValueMakeNumber(m_ctx, double(pending->id)), m_done};
            JSObjectCallAsFunction(m_ctx, m_settleCall, nullptr, 4, args, nullptr);
        }
    });
    QByteArray result = co_await waitFor(pending);
    co_return result;
}

JSObjectRef JSRuntimeController::compiledFunction(const QString &source, QString *error) {
    if (JSObjectRef f = m_functions.value(source)) return f;
    jsc::String script(source);
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(m_ctx, script, nullptr, nullptr, 1, &exception);
    JSObjectRef function = jsc::asObject(m_ctx, value);
    if (exception || !function || !JSObjectIsFunction(m_ctx, function)) {
        *error = exception ? jsc::exceptionText(m_ctx, exception) : QStringLiteral("not a function: %1").arg(source);
        return nullptr;
    }
    JSValueProtect(m_ctx, function);
    m_functions.insert(source, function);
    return function;
}

QCoro::Task<QByteArray> JSRuntimeController::callForJson(QString functionSource, QByteArray argumentJson) {
    if (!m_ctx) throw MivoError(releasedMessage);
    auto pending = newPending();
    pending->isCall = true;
    pending->functionSource = std::move(functionSource);
    pending->argumentJson = std::move(argumentJson);
    startCall(pending);
    QByteArray result = co_await waitFor(pending);
    co_return result;
}

void JSRuntimeController::startCall(const std::shared_ptr<Pending> &pending) {
    enter(pending->id, [&] {
        QString error;
        JSObjectRef function = compiledFunction(pending->functionSource, &error);
        JSValueRef argument = function ? jsc::fromJsonText(m_ctx, pending->argumentJson) : nullptr;
        if (!function) {
            settle(pending, false, {}, error);
        } else if (!argument) {
            settle(pending, false, {}, QStringLiteral("the call's argument is not JSON text"));
        } else {
            JSValueRef args[] = {function, argument, JSValueMakeNumber(m_ctx, double(pending->id)), m_done};
            JSValueRef exception = nullptr;
            JSObjectCallAsFunction(m_ctx, m_settleCall, nullptr, 4, args, &exception);
            // Only a stop by the time limit escapes the helper.
            if (exception) settle(pending, false, {}, m_terminated ? m_stopText : jsc::exceptionText(m_ctx, exception));
        }
    });
}

void JSRuntimeController::settle(const std::shared_ptr<Pending> &pending, bool ok, QByteArray json, QString error) {
    if (pending->done) return;
    pending->done = true;
    pending->ok = ok;
    pending->json = std::move(json);
    pending->error = std::move(error);
    m_pending.erase(pending->id);
    // The waiter resumes when the outermost entry has left the engine, never inside a script.
    m_settled.push_back(pending);
}

void JSRuntimeController::failOwner(quint64 owner, const QString &error) {
    auto it = m_pending.find(owner);
    if (it != m_pending.end()) settle(std::shared_ptr<Pending>(it->second), false, {}, error);
}

// Cancels the timers and forgets the requests an owner left behind.
void JSRuntimeController::dropOwnerWork(quint64 owner) {
    std::vector<int> timers;
    for (const auto &[id, timer] : m_timers)
        if (timer->owner == owner) timers.push_back(id);
    for (int id : timers) clearTimer(id);
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->second.owner != owner) {
            ++it;
            continue;
        }
        if (m_ctx) {
            JSValueUnprotect(m_ctx, it->second.resolve);
            JSValueUnprotect(m_ctx, it->second.reject);
        }
        it = m_requests.erase(it);
    }
}

// An owner's spent time is kept while anything of it can still enter the engine.
void JSRuntimeController::forgetOwnerIfDone(quint64 owner) {
    if (m_pending.count(owner)) return;
    for (const auto &[id, timer] : m_timers)
        if (timer->owner == owner) return;
    for (const auto &[id, request] : m_requests)
        if (request.owner == owner) return;
    m_spent.erase(owner);
}

void JSRuntimeController::afterEntry(quint64 owner) {
    if (m_terminated && m_ctx) {
        m_terminated = false;
        m_stoppedOwner = owner;
        if (Config::isDebug) mivoPrint(QStringLiteral("-- script stopped -- ") + m_stopText);
        failOwner(owner, m_stopText);
        dropOwnerWork(owner);
        if (m_restarting) m_restartAgain = true;
        else restartEngine();
    } else if (m_pending.count(owner) == 0) {
        forgetOwnerIfDone(owner);
    }
    QPointer<JSRuntimeController> self(this);
    while (self && !m_settled.empty()) {
        std::vector<std::shared_ptr<Pending>> ready;
        ready.swap(m_settled);
        for (const auto &p : ready) {
            if (auto h = std::exchange(p->waiter, nullptr)) h.resume();
        }
    }
}

// A stopped script may have left promise jobs, timers and whatever it built in the engine. The
// engine goes, with all of that, and a new one takes its place: the base scripts and every source
// script are loaded again (a script that is stopped while loading is left out), and the calls of
// other owners that were still waiting start again. Evaluations cannot start again and fail.
void JSRuntimeController::restartEngine() {
    ++m_restarts;
    m_restarting = true;
    const bool launched = m_launched;
    do {
        m_restartAgain = false;
        destroyEngine();
        createEngine();
        m_launched = false;
        if (launched) {
            try {
                launch();
            } catch (const std::exception &e) {
                mivoPrint(QStringLiteral("-- jsRuntime restart -- ") + QString::fromUtf8(e.what()));
            }
        }
        const auto scripts = m_scripts;
        for (const auto &script : scripts) {
            if (m_restartAgain) break;
            if (evaluate(script.second, script.first).stopped)
                m_scripts.erase(std::find_if(m_scripts.begin(), m_scripts.end(), [&](const auto &s) { return s.first == script.first; }));
        }
    } while (m_restartAgain);
    m_restarting = false;
    m_spent.clear();
    std::vector<std::shared_ptr<Pending>> waiting;
    for (const auto &[id, p] : m_pending) waiting.push_back(p);
    std::sort(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) { return a->id < b->id; });
    for (const auto &p : waiting) {
        if (p->done) continue;
        if (p->isCall) startCall(p);
        else settle(p, false, {}, restartedMessage);
    }
}

// ---- release ----

void JSRuntimeController::onClose() { release(); }


void JSRuntimeController::release() {
    if (!m_ctx) return;
    destroyEngine();
    m_launched = false;
    // Evaluations still waiting fail now.
    std::vector<std::shared_ptr<Pending>> waiting;
    for (auto &[id, p] : m_pending) waiting.push_back(p);
    for (auto &p : waiting) settle(p, false, {}, releasedMessage);
    std::vector<std::shared_ptr<Pending>> ready;
    ready.swap(m_settled);
    for (const auto &p : ready) {
        if (auto h = std::exchange(p->waiter, nullptr)) h.resume();
    }
}

// Frees the engine and everything the host holds in it; waiting evaluations are left alone.
void JSRuntimeController::destroyEngine() {
    if (!m_ctx) return;
    for (auto &[id, timer] : m_timers) {
        timer->timer->stop();
        timer->timer->deleteLater(); // may be inside its own timeout signal
        JSValueUnprotect(m_ctx, timer->function);
        for (JSValueRef a : timer->arguments) JSValueUnprotect(m_ctx, a);
    }
    m_timers.clear();
    for (auto &[id, request] : m_requests) {
        JSValueUnprotect(m_ctx, request.resolve);
        JSValueUnprotect(m_ctx, request.reject);
    }
    m_requests.clear();
    for (JSObjectRef f : std::as_const(m_functions)) JSValueUnprotect(m_ctx, f);
    m_functions.clear();
    for (JSObjectRef f : {m_settleCall, m_identity, m_done, m_enter}) JSValueUnprotect(m_ctx, f);
    m_settleCall = m_identity = m_done = m_enter = nullptr;
    // Ending the hold runs whatever jobs are still queued (a stopped chain of promises can leave
    // one); each is stopped at once.
    m_tearingDown = true;
    JSContextGroupSetExecutionTimeLimit(m_group, 0.001, &JSRuntimeController::shouldTerminate, this);
    m_jobs.reset();
    JSGlobalContextRelease(m_ctx);
    m_ctx = nullptr;
    JSContextGroupRelease(m_group);
    m_group = nullptr;
    m_tearingDown = false;
}
