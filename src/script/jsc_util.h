#pragma once
// Small helpers over JavaScriptCore's C API: owned strings, conversions between JS values and Qt
// text or JSON text, and native functions that carry a C++ callable.

#include <JavaScriptCore/JavaScript.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Exported by JavaScriptCore but missing from its public headers. The limit is CPU time per entry
// into the engine; when it passes, `callback` decides (true = stop the script with an uncatchable
// exception). A null callback always stops.
extern "C" void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                    bool (*callback)(JSContextRef ctx, void *context),
                                                    void *context);
extern "C" void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);

// Two members of the engine's VM (a context group is its VM), exported by JavaScriptCore but
// missing from its public headers. While a DrainMicrotaskDelayScope lives, the engine does not run
// promise jobs when its lock is released; its end (the last one) runs them at once. Declared here
// exactly as the library exports them; nothing else of the class is used.
namespace JSC {
class VM {
public:
    class DrainMicrotaskDelayScope {
    public:
        explicit DrainMicrotaskDelayScope(VM &vm);
        ~DrainMicrotaskDelayScope();

    private:
        VM *m_vm; // a RefPtr<VM> in the library: one pointer
    };
};
} // namespace JSC

namespace jsc {

// The promise jobs of one context group, run only when the host asks. The engine by itself runs
// them when its lock is released after an API call, each job as a fresh entry with a fresh time
// limit, so an endless chain of jobs (an `await` in a loop, a promise that re-queues itself) would
// never be stopped. Holding them back and running them from inside a host entry puts every job
// under that entry's one time limit.
class PromiseJobs {
public:
    explicit PromiseJobs(JSContextGroupRef group);
    // Runs what is still queued (nothing, when every entry ran its jobs).
    ~PromiseJobs();
    PromiseJobs(const PromiseJobs &) = delete;
    PromiseJobs &operator=(const PromiseJobs &) = delete;
    // Runs every queued job, and the jobs they queue, now. Call it from inside an entry into the
    // engine; a stop by the time limit ends it early.
    void run();

private:
    JSC::VM &m_vm;
    alignas(JSC::VM::DrainMicrotaskDelayScope) unsigned char m_hold[sizeof(JSC::VM::DrainMicrotaskDelayScope)];
};

// An owned JSStringRef.
class String {
public:
    explicit String(const QString &text);
    explicit String(const char *utf8);
    explicit String(JSStringRef adopted) : m_ref(adopted) {}
    ~String();
    String(const String &) = delete;
    String &operator=(const String &) = delete;
    JSStringRef get() const { return m_ref; }
    operator JSStringRef() const { return m_ref; }

private:
    JSStringRef m_ref = nullptr;
};

QString toQString(JSStringRef s);
// ToString of any value (as the script's String(v) would give); exceptions give "".
QString toQString(JSContextRef ctx, JSValueRef value);
JSValueRef makeString(JSContextRef ctx, const QString &text);
// UTF-8 of a string value (ToString for other values), without a detour through QString.
QByteArray toUtf8(JSContextRef ctx, JSValueRef value);

// The JSON text of a value (JSON.stringify); std::nullopt when the value has none (undefined, a
// function) or stringifying throws (a cycle).
std::optional<QByteArray> toJsonText(JSContextRef ctx, JSValueRef value);
// Parses JSON text into a JS value; null on malformed text.
JSValueRef fromJsonText(JSContextRef ctx, const QByteArray &text);

// Text of a thrown value: an Error gives "Name: message", anything else its string form.
QString exceptionText(JSContextRef ctx, JSValueRef exception);

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char *name);
void setProperty(JSContextRef ctx, JSObjectRef object, const char *name, JSValueRef value);
// The value as an object when it is one; null otherwise.
JSObjectRef asObject(JSContextRef ctx, JSValueRef value);
// True for an object with a callable "then" (a promise or any thenable).
bool isThenable(JSContextRef ctx, JSValueRef value);

// A native function: the callable receives (ctx, this, arguments, exception out) and returns a value
// (null means undefined). The callable lives as long as the function object.
using NativeCallable = std::function<JSValueRef(JSContextRef ctx, JSObjectRef self, size_t argc,
                                                const JSValueRef argv[], JSValueRef *exception)>;
JSObjectRef makeFunction(JSContextRef ctx, NativeCallable callable);

// Throws a TypeError with `message` into the script (through the exception out-parameter).
JSValueRef throwTypeError(JSContextRef ctx, JSValueRef *exception, const QString &message);

} // namespace jsc
