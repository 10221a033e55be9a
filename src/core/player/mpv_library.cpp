/*
 * Opens libmpv at run time and gives the program the mpv C functions it calls, each defined here
 * as a forwarder to a pointer resolved from the loaded library. startLoading runs load once on a
 * worker thread and keeps its shared future; require waits on that future and rethrows the load's
 * MivoError. Every forwarder goes through api(), which calls require until g_ready is set, so
 * callers need no start-up order: the first mpv call loads the library if nothing else did. After
 * a failed load the future keeps the exception, and each later mpv call rethrows the same error.
 */
#include "core/player/mpv_library.h"

#include "core/runtime/errors.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <dlfcn.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>

// The functions the client calls, in one list: each gets a pointer in Api and a forwarding
// definition below.
#define MPV_FUNCTIONS(X)                                                                                               \
    X(mpv_client_api_version)                                                                                          \
    X(mpv_error_string)                                                                                                \
    X(mpv_free)                                                                                                        \
    X(mpv_create)                                                                                                      \
    X(mpv_initialize)                                                                                                  \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_command)                                                                                                     \
    X(mpv_command_async)                                                                                               \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_get_property_string)                                                                                         \
    X(mpv_observe_property)                                                                                            \
    X(mpv_request_log_messages)                                                                                        \
    X(mpv_wait_event)                                                                                                  \
    X(mpv_set_wakeup_callback)                                                                                         \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_set_update_callback)                                                                          \
    X(mpv_render_context_render)                                                                                       \
    X(mpv_render_context_report_swap)                                                                                  \
    X(mpv_render_context_free)

namespace {

// One pointer per listed function, typed as decltype(&::name) so each has exactly the signature
// the mpv header declares; all stay null until load resolves them.
struct Api {
#define MPV_POINTER(name) decltype(&::name) name = nullptr;
    MPV_FUNCTIONS(MPV_POINTER)
#undef MPV_POINTER
};

// Written only by load on the worker thread; readers see it after waiting on the future, or after
// the acquire of g_ready that pairs with the release in require.
Api g_api;
// Guards only the creation of g_loaded, so two first callers cannot both launch a load.
std::mutex g_mutex;
// Invalid until the first startLoading; afterwards it holds the load's outcome for every waiter.
std::shared_future<void> g_loaded;
// Set once the load has succeeded: every later call (one per rendered frame and per event) skips
// the lock and the future.
std::atomic<bool> g_ready{false};

// Runs on the worker thread; any throw here is stored in the future rather than reaching a caller
// directly.
void load() {
    void *lib = nullptr;
    std::string errors;
    // The versioned name comes first and the unversioned one is the fallback; the first that opens
    // wins.
    for (const char *name : {"libmpv.so.2", "libmpv.so"}) {
        // RTLD_NOW resolves all of the library's own references at open, so an unusable install
        // fails here instead of at a later call.
        lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib) break;
        // dlerror may return null; the separator goes only between texts, e.g. "a" and "b" become
        // "a; b".
        if (const char *e = dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
    }
    if (!lib) throw MivoError(QStringLiteral("libmpv could not be opened: %1").arg(QString::fromStdString(errors)));
// A missing symbol throws naming that function; pointers resolved before it stay set, but g_ready
// never becomes true.
#define MPV_RESOLVE(name)                                                                                              \
    g_api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                               \
    if (!g_api.name) throw MivoError(QStringLiteral("libmpv lacks %1").arg(QLatin1String(#name)));
    // The version check after this calls through g_api directly: going through api() would wait on
    // the very future this load is running under. MPV_MAKE_VERSION keeps the major in the upper 16
    // bits, so the shift reports the major alone, e.g. (1 << 16) | 109 gives 1.
    MPV_FUNCTIONS(MPV_RESOLVE)
#undef MPV_RESOLVE
    // The render API and the options the engine sets need client API 2.0 (mpv 0.35).
    if (g_api.mpv_client_api_version() < MPV_MAKE_VERSION(2, 0))
        throw MivoError(QStringLiteral("libmpv is too old (client API %1)").arg(g_api.mpv_client_api_version() >> 16));
}

// Once ready, this costs one atomic load; before that, every call waits in require.
const Api &api() {
    if (!g_ready.load(std::memory_order_acquire)) MpvLibrary::require();
    return g_api;
}

} // namespace

void MpvLibrary::startLoading() {
    std::lock_guard lock(g_mutex);
    // std::launch::async forces a new thread; share() lets any number of threads wait on the same
    // result.
    if (!g_loaded.valid()) g_loaded = std::async(std::launch::async, load).share();
}

void MpvLibrary::require() {
    // Starting here too means a require with no earlier start still loads.
    startLoading();
    // get() runs outside the lock, so waiters do not block a concurrent startLoading.
    g_loaded.get(); // rethrows the load's error
    g_ready.store(true, std::memory_order_release);
}

// ---- forwarding definitions (the declarations come from the mpv headers) ----

extern "C" {

// Declared extern "C" under the header's names, so the program's mpv calls link to these
// definitions instead of to libmpv; the first of them may block until the load finishes.
unsigned long mpv_client_api_version(void) { return api().mpv_client_api_version(); }
const char *mpv_error_string(int error) { return api().mpv_error_string(error); }
void mpv_free(void *data) { api().mpv_free(data); }
mpv_handle *mpv_create(void) { return api().mpv_create(); }
int mpv_initialize(mpv_handle *ctx) { return api().mpv_initialize(ctx); }
void mpv_terminate_destroy(mpv_handle *ctx) { api().mpv_terminate_destroy(ctx); }
int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data) {
    return api().mpv_set_option_string(ctx, name, data);
}
int mpv_command(mpv_handle *ctx, const char **args) { return api().mpv_command(ctx, args); }
int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args) {
    return api().mpv_command_async(ctx, reply_userdata, args);
}
int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data) {
    return api().mpv_set_property_async(ctx, reply_userdata, name, format, data);
}
char *mpv_get_property_string(mpv_handle *ctx, const char *name) { return api().mpv_get_property_string(ctx, name); }
int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format) {
    return api().mpv_observe_property(mpv, reply_userdata, name, format);
}
int mpv_request_log_messages(mpv_handle *ctx, const char *min_level) {
    return api().mpv_request_log_messages(ctx, min_level);
}
mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout) { return api().mpv_wait_event(ctx, timeout); }
void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d) { api().mpv_set_wakeup_callback(ctx, cb, d); }
int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params) {
    return api().mpv_render_context_create(res, mpv, params);
}
void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback, void *callback_ctx) {
    api().mpv_render_context_set_update_callback(ctx, callback, callback_ctx);
}
int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params) {
    return api().mpv_render_context_render(ctx, params);
}
void mpv_render_context_report_swap(mpv_render_context *ctx) { api().mpv_render_context_report_swap(ctx); }
void mpv_render_context_free(mpv_render_context *ctx) { api().mpv_render_context_free(ctx); }

} // extern "C"
