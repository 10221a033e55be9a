/*
 * Holds back and runs promise jobs, owns engine strings, converts JS values to and from Qt text,
 * UTF-8 and JSON, and backs native functions with C++ callables. PromiseJobs keeps one engine
 * delay scope alive in raw storage; run() ends it so the queue drains, then builds a new one. Each
 * conversion adopts the engine string it gets into a String, so the copy is released when the
 * helper returns. Every native function uses one shared class: its private data is a heap
 * NativeCallable that callNative invokes and finalizeNative deletes.
 */
#include "script/jsc_util.h"

#include <memory>
#include <new>

namespace jsc {

namespace {
// The opaque group handle is read as the engine's VM, as the header states a context group is.
// const_cast is needed because the ref type is const.
JSC::VM &vmOf(JSContextGroupRef group) { return *reinterpret_cast<JSC::VM *>(const_cast<OpaqueJSContextGroup *>(group)); }
} // namespace

// The scope is built in place in m_hold, so its lifetime is managed by hand. It lives from here
// until run() or the destructor ends it.
PromiseJobs::PromiseJobs(JSContextGroupRef group) : m_vm(vmOf(group)) { new (m_hold) JSC::VM::DrainMicrotaskDelayScope(m_vm); }

// std::launder is needed to reach the object placed in m_hold through a cast of the byte array.
PromiseJobs::~PromiseJobs() { std::launder(reinterpret_cast<JSC::VM::DrainMicrotaskDelayScope *>(m_hold))->~DrainMicrotaskDelayScope(); }

void PromiseJobs::run() {
    // Ending the only hold runs the queue; a new hold takes its place at once.
    std::launder(reinterpret_cast<JSC::VM::DrainMicrotaskDelayScope *>(m_hold))->~DrainMicrotaskDelayScope();
    // Rebuilt at once, so m_hold always holds a live scope between calls; the destructor relies on
    // that.
    new (m_hold) JSC::VM::DrainMicrotaskDelayScope(m_vm);
}

String::String(const QString &text)
    : m_ref(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size()))) {}

String::String(const char *utf8) : m_ref(JSStringCreateWithUTF8CString(utf8)) {}

String::~String() {
    // m_ref can be null, for example when a null ref is adopted, so the release is skipped then.
    if (m_ref) JSStringRelease(m_ref);
}

QString toQString(JSStringRef s) {
    if (!s) return {};
    // JSChar and QChar are both 16-bit UTF-16 units, so no conversion is needed. QString copies
    // the buffer, so s may be released afterwards.
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(s)), qsizetype(JSStringGetLength(s)));
}

QString toQString(JSContextRef ctx, JSValueRef value) {
    if (!value) return {};
    JSValueRef exception = nullptr;
    // The exception is caught but dropped: a throwing ToString gives a null string, and so "".
    JSStringRef s = JSValueToStringCopy(ctx, value, &exception);
    if (!s) return {};
    // Adopts the copy so it is released on return, after toQString has copied it.
    String owned(s);
    return toQString(s);
}

JSValueRef makeString(JSContextRef ctx, const QString &text) {
    String s(text);
    return JSValueMakeString(ctx, s);
}

namespace {
QByteArray utf8Of(JSStringRef s) {
    // The buffer starts at the engine's worst-case size. `written` counts the terminating zero:
    // "ab" writes 3 bytes and is truncated to 2.
    QByteArray utf8(qsizetype(JSStringGetMaximumUTF8CStringSize(s)), Qt::Uninitialized);
    const size_t written = JSStringGetUTF8CString(s, utf8.data(), size_t(utf8.size()));
    utf8.truncate(written > 0 ? qsizetype(written - 1) : 0); // without the terminating zero
    return utf8;
}
} // namespace

QByteArray toUtf8(JSContextRef ctx, JSValueRef value) {
    JSStringRef s = value ? JSValueToStringCopy(ctx, value, nullptr) : nullptr;
    if (!s) return {};
    String owned(s);
    return utf8Of(s);
}

std::optional<QByteArray> toJsonText(JSContextRef ctx, JSValueRef value) {
    JSValueRef exception = nullptr;
    JSStringRef s = JSValueCreateJSONString(ctx, value, 0, &exception);
    if (!s || exception) {
        // A string can come back together with an exception, so it is released before giving up. A
        // null string with no exception means the value has no JSON form.
        if (s) JSStringRelease(s);
        return std::nullopt;
    }
    String owned(s);
    return utf8Of(s);
}

JSValueRef fromJsonText(JSContextRef ctx, const QByteArray &text) {
    // JSON text holds no zero byte (a zero character is written as \u0000), so the C string is whole.
    if (text.contains('\0')) return nullptr;
    String s(text.constData());
    return JSValueMakeFromJSONString(ctx, s);
}

QString exceptionText(JSContextRef ctx, JSValueRef exception) {
    if (!exception) return {};
    // Error objects print as "Name: message" through their own toString.
    const QString text = toQString(ctx, exception);
    // An empty string form is replaced, so a real exception never gives an empty error text.
    return text.isEmpty() ? QStringLiteral("script error") : text;
}

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char *name) {
    String n(name);
    return JSObjectGetProperty(ctx, object, n, nullptr);
}

void setProperty(JSContextRef ctx, JSObjectRef object, const char *name, JSValueRef value) {
    String n(name);
    JSObjectSetProperty(ctx, object, n, value, kJSPropertyAttributeNone, nullptr);
}

JSObjectRef asObject(JSContextRef ctx, JSValueRef value) {
    if (!value || !JSValueIsObject(ctx, value)) return nullptr;
    return JSValueToObject(ctx, value, nullptr);
}

bool isThenable(JSContextRef ctx, JSValueRef value) {
    JSObjectRef object = asObject(ctx, value);
    if (!object) return false;
    // Any exception from reading "then" is not reported.
    JSObjectRef then = asObject(ctx, property(ctx, object, "then"));
    return then && JSObjectIsFunction(ctx, then);
}

namespace {
// One class for every native function: its private data is the C++ callable.
JSValueRef callNative(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                      const JSValueRef argv[], JSValueRef *exception) {
    auto *callable = static_cast<NativeCallable *>(JSObjectGetPrivate(function));
    if (!callable) return JSValueMakeUndefined(ctx);
    JSValueRef result = (*callable)(ctx, self, argc, argv, exception);
    // A null result from the callable becomes undefined, as the header's rule says.
    return result ? result : JSValueMakeUndefined(ctx);
}

// Runs when the collector finalizes the function object, which ties the callable's lifetime to it.
void finalizeNative(JSObjectRef function) { delete static_cast<NativeCallable *>(JSObjectGetPrivate(function)); }

JSClassRef nativeFunctionClass() {
    // The static local is initialized once; the class is never released.
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "NativeFunction";
        def.callAsFunction = callNative;
        def.finalize = finalizeNative;
        return JSClassCreate(&def);
    }();
    return cls;
}
} // namespace

JSObjectRef makeFunction(JSContextRef ctx, NativeCallable callable) {
    // The new NativeCallable belongs to the object from here on; finalizeNative deletes it.
    JSObjectRef function = JSObjectMake(ctx, nativeFunctionClass(), new NativeCallable(std::move(callable)));
    // Give it Function.prototype, so scripts can bind, call and apply it like any function.
    JSObjectRef functionCtor = asObject(ctx, property(ctx, JSContextGetGlobalObject(ctx), "Function"));
    // Without a global Function, the object keeps whatever prototype the engine gave it.
    if (functionCtor) JSObjectSetPrototype(ctx, function, property(ctx, functionCtor, "prototype"));
    return function;
}

JSValueRef throwTypeError(JSContextRef ctx, JSValueRef *exception, const QString &message) {
    JSValueRef args[] = {makeString(ctx, message)};
    JSObjectRef ctor = asObject(ctx, property(ctx, JSContextGetGlobalObject(ctx), "TypeError"));
    // Without a TypeError constructor, the message string itself is thrown. Returning null lets a
    // native function return this result directly.
    if (exception) *exception = ctor ? JSObjectCallAsConstructor(ctx, ctor, 1, args, nullptr) : args[0];
    return nullptr;
}

} // namespace jsc
