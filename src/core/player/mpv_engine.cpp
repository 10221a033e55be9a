/*
 * Drives one libmpv handle for playback. The constructor sets fixed options from the process-wide
 * outputs, observes properties and routes mpv's wakeups onto the engine's thread, where
 * drainEvents turns the event queue into cached state and Qt signals. Commands and property writes
 * go out asynchronously and do nothing once dispose has dropped the core. With the libmpv video
 * output, open holds the file until the render side attaches, and MpvCore's attach action then
 * loads it. A failed file's error log lines are collected and reported once, at the end of a
 * drain.
 */
#include "core/player/mpv_engine.h"

#include "core/player/mpv_library.h"
#include "core/runtime/errors.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <QPointer>

#include <clocale>
#include <cmath>

namespace {

// Tags given to mpv_observe_property and read back as the reply_userdata of each property change,
// to tell which property changed.
enum Observed : uint64_t { TimePos = 1, Duration, CacheTime, Pause, PausedForCache, Width, Height, Volume, Brightness };

// Read by each engine's constructor, so setOutputs only affects engines made afterwards; an empty
// audio output leaves "ao" unset.
QString g_videoOutput = QStringLiteral("null");
QString g_audioOutput;

void setOption(mpv_handle *h, const char *name, const QString &value) {
    mpv_set_option_string(h, name, value.toUtf8().constData());
}

// Seconds to whole milliseconds, rounded: 12.3456 s gives 12346 ms; NaN or infinity gives 0.
qint64 toMs(double seconds) { return std::isfinite(seconds) ? qint64(std::llround(seconds * 1000.0)) : 0; }

} // namespace

// The core is held through a shared pointer, so the handle is terminated when its last holder lets
// go.
MpvCore::~MpvCore() {
    if (m_handle) mpv_terminate_destroy(m_handle);
}

// The attach action runs while the lock is held, so onRenderAttached (which dispose uses to clear
// it) waits until the action returns.
void MpvCore::setRenderAttached(bool attached) {
    m_renderAttached = attached;
    if (!attached) return;
    std::lock_guard lock(m_mutex);
    if (m_onAttached) m_onAttached();
}

void MpvCore::onRenderAttached(std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_onAttached = std::move(action);
}

// Sets the C numeric locale so mpv reads numbers with a decimal point; the constructor sets it
// again.
void MpvEngine::initialise() {
    std::setlocale(LC_NUMERIC, "C");
}

void MpvEngine::setOutputs(const QString &videoOutput, const QString &audioOutput) {
    g_videoOutput = videoOutput;
    g_audioOutput = audioOutput;
}

QString MpvEngine::videoOutput() { return g_videoOutput; }

MpvEngine::MpvEngine(QObject *parent) : QObject(parent) {
    // mpv parses numbers with the C library and refuses to start under a locale with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    MpvLibrary::require();
    mpv_handle *h = mpv_create();
    if (!h) throw MivoError(QStringLiteral("the video engine could not be created"));
    m_core = std::make_shared<MpvCore>(h);
    // Only the libmpv video output draws into a view; with any other output, files load at once.
    m_needsView = g_videoOutput == QLatin1String("libmpv");
    if (m_needsView) {
        // Runs on the render thread: the held file is opened on this engine's thread.
        m_core->onRenderAttached([this] {
            // Queued onto the engine's thread; the check drops the call when open or stop already
            // took the held file, or when the engine was disposed.
            QMetaObject::invokeMethod(this, [this] {
                if (!m_pendingOpen || !m_core) return;
                // std::exchange takes the held address and clears it, so a later attach does not
                // load it again.
                const QString url = *std::exchange(m_pendingOpen, std::nullopt);
                command({QStringLiteral("loadfile"), url, QStringLiteral("replace")});
            }, Qt::QueuedConnection);
        });
    }

    // No config files, terminal output, scripts, ytdl, on-screen controller or built-in key
    // bindings, so only this engine's commands drive mpv.
    setOption(h, "config", QStringLiteral("no"));
    setOption(h, "terminal", QStringLiteral("no"));
    setOption(h, "load-scripts", QStringLiteral("no"));
    setOption(h, "ytdl", QStringLiteral("no"));
    setOption(h, "osc", QStringLiteral("no"));
    setOption(h, "input-default-bindings", QStringLiteral("no"));
    setOption(h, "input-vo-keyboard", QStringLiteral("no"));
    // idle keeps mpv running with no file, and keep-open "no" lets a finished file end, so
    // END_FILE with EOF arrives and marks completion.
    setOption(h, "idle", QStringLiteral("yes"));
    setOption(h, "keep-open", QStringLiteral("no"));
    setOption(h, "hwdec", QStringLiteral("no"));
    setOption(h, "vo", g_videoOutput);
    if (!g_audioOutput.isEmpty()) setOption(h, "ao", g_audioOutput);
    // The view sizes the picture itself (fit modes), so mpv fills whatever it is given.
    setOption(h, "keepaspect", QStringLiteral("no"));
    // Subtitles: white text of size 32, regular weight, on black at alpha 0xAA, centred, 16 from
    // the sides and 24 above the bottom.
    setOption(h, "sub-color", QStringLiteral("#FFFFFFFF"));
    setOption(h, "sub-font-size", QStringLiteral("32"));
    setOption(h, "sub-bold", QStringLiteral("no"));
    setOption(h, "sub-spacing", QStringLiteral("0"));
    setOption(h, "sub-back-color", QStringLiteral("#AA000000"));
    setOption(h, "sub-border-size", QStringLiteral("0"));
    setOption(h, "sub-shadow-offset", QStringLiteral("0"));
    setOption(h, "sub-align-x", QStringLiteral("center"));
    setOption(h, "sub-margin-x", QStringLiteral("16"));
    setOption(h, "sub-margin-y", QStringLiteral("24"));
    setOption(h, "sub-use-margins", QStringLiteral("yes"));

    // m_core already owns the handle, so when this throws, the core's destructor still terminates
    // it.
    if (mpv_initialize(h) < 0) throw MivoError(QStringLiteral("the video engine could not be initialised"));

    // Each change arrives as MPV_EVENT_PROPERTY_CHANGE tagged with its Observed value; the formats
    // here (double, flag as int, int64) match the casts in handleEvent.
    mpv_observe_property(h, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, CacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(h, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(h, Width, "width", MPV_FORMAT_INT64);
    mpv_observe_property(h, Height, "height", MPV_FORMAT_INT64);
    mpv_observe_property(h, Volume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, Brightness, "brightness", MPV_FORMAT_DOUBLE);
    // Verbose level, because the HTTP status of a failed open is only reported there.
    mpv_request_log_messages(h, "v");

    // Called on an mpv thread: only queue a drain onto the UI thread.
    mpv_set_wakeup_callback(
        h,
        [](void *ctx) {
            auto *self = static_cast<MpvEngine *>(ctx);
            // Several wakeups may queue several drains; an extra drain finds MPV_EVENT_NONE at
            // once.
            QMetaObject::invokeMethod(self, &MpvEngine::drainEvents, Qt::QueuedConnection);
        },
        this);
}

MpvEngine::~MpvEngine() { dispose(); }

// A second call returns at once. The wakeup callback and the attach action are cleared before the
// core is released, so mpv and the render side schedule no further calls into this engine.
void MpvEngine::dispose() {
    if (!m_core) return;
    mpv_handle *h = m_core->handle();
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    m_core->onRenderAttached({});
    m_pendingOpen.reset();
    const char *stop[] = {"stop", nullptr};
    mpv_command(h, stop);
    // The handle is terminated here only if nothing else shares the core.
    m_core.reset();
}

// argv points into the byte arrays in bytes, which stay alive for the whole call; mpv needs the
// closing null entry.
void MpvEngine::command(const QStringList &args) {
    if (!m_core) return;
    QList<QByteArray> bytes;
    for (const QString &a : args)
        bytes.append(a.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    argv.push_back(nullptr);
    mpv_command_async(m_core->handle(), 0, argv.data());
}

void MpvEngine::setProperty(const QString &name, const QString &value) {
    if (!m_core) return;
    const QByteArray n = name.toUtf8();
    QByteArray v = value.toUtf8();
    // For MPV_FORMAT_STRING, mpv takes the address of a char pointer; v holds the text for the
    // duration of the call.
    char *data = v.data();
    mpv_set_property_async(m_core->handle(), 0, n.constData(), MPV_FORMAT_STRING, &data);
}

// The previous file's error lines are dropped and pause is cleared first, so a file opened while
// paused starts playing.
void MpvEngine::open(const QString &urlOrPath) {
    m_errorLines.clear();
    setProperty(QStringLiteral("pause"), QStringLiteral("no"));
    if (m_needsView && m_core && !m_core->renderAttached()) {
        m_pendingOpen = urlOrPath; // opened when the view's render context exists
        return;
    }
    m_pendingOpen.reset();
    command({QStringLiteral("loadfile"), urlOrPath, QStringLiteral("replace")});
}

void MpvEngine::play() { setProperty(QStringLiteral("pause"), QStringLiteral("no")); }
void MpvEngine::pause() { setProperty(QStringLiteral("pause"), QStringLiteral("yes")); }
void MpvEngine::playOrPause() { command({QStringLiteral("cycle"), QStringLiteral("pause")}); }
void MpvEngine::stop() {
    m_pendingOpen.reset();
    command({QStringLiteral("stop")});
}

// Milliseconds to seconds with three decimals: 90500 ms is sent as "90.500".
void MpvEngine::seek(qint64 ms) {
    command({QStringLiteral("seek"), QString::number(double(ms) / 1000.0, 'f', 3), QStringLiteral("absolute")});
}

// Six significant digits: a rate of 1.25 is sent as "1.25".
void MpvEngine::setRate(double rate) { setProperty(QStringLiteral("speed"), QString::number(rate, 'g', 6)); }

// A timeout of 0 makes mpv_wait_event return at once, and MPV_EVENT_NONE marks the queue as empty.
// m_core is checked each round because a slot reached from a signal may dispose the engine.
void MpvEngine::drainEvents() {
    while (m_core) {
        mpv_event *event = mpv_wait_event(m_core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
    // mpv hands out log lines after the events queued with them, so the error of a failed file
    // is reported once the queue is empty and the lines that led to it have arrived.
    if (m_failed) {
        m_failed = false;
        QStringList lines = m_errorLines;
        // With no matching log line, the text comes from mpv_error_string of the END_FILE error.
        if (lines.isEmpty()) lines << m_failure;
        m_errorLines.clear();
        Q_EMIT errorOccurred(lines.join(QLatin1Char(' ')));
    }
}

// Playing means loaded, unpaused and not at the end; playingChanged is emitted only when this
// value changes.
void MpvEngine::updatePlaying() {
    const bool playing = m_loaded && !m_pause && !m_completed;
    if (playing == m_playing) return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

void MpvEngine::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *p = static_cast<mpv_event_property *>(event.data);
        // A property that is unavailable (for example with no file or no video) arrives with
        // format NONE or without data.
        const bool has = p->format != MPV_FORMAT_NONE && p->data;
        switch (event.reply_userdata) {
        case TimePos:
            if (!has) break;
            m_position = toMs(*static_cast<double *>(p->data));
            Q_EMIT positionChanged(m_position);
            break;
        case Duration:
            if (!has) break;
            m_duration = toMs(*static_cast<double *>(p->data));
            Q_EMIT durationChanged(m_duration);
            break;
        case CacheTime:
            if (has) Q_EMIT bufferChanged(toMs(*static_cast<double *>(p->data)));
            break;
        case Pause:
            if (!has) break;
            m_pause = *static_cast<int *>(p->data) != 0;
            updatePlaying();
            break;
        case PausedForCache:
            // An unavailable value counts as not buffering.
            Q_EMIT bufferingChanged(has && *static_cast<int *>(p->data) != 0);
            break;
        case Width:
            // Width and height fall back to 0 when unavailable and are stored without a signal.
            m_width = has ? *static_cast<int64_t *>(p->data) : 0;
            break;
        case Height:
            m_height = has ? *static_cast<int64_t *>(p->data) : 0;
            break;
        case Volume:
            if (!has) break;
            m_volume = *static_cast<double *>(p->data);
            Q_EMIT volumeChanged(m_volume);
            break;
        case Brightness:
            if (!has) break;
            m_brightness = *static_cast<double *>(p->data);
            Q_EMIT brightnessChanged(m_brightness);
            break;
        }
        break;
    }
    case MPV_EVENT_START_FILE:
        // Until FILE_LOADED the new file counts as not loaded, so playing stays false.
        m_loaded = false;
        // A new file starts at zero with its duration unknown.
        m_position = 0;
        m_duration = 0;
        Q_EMIT positionChanged(0);
        Q_EMIT durationChanged(0);
        if (m_completed) {
            m_completed = false;
            Q_EMIT completedChanged(false);
        }
        updatePlaying();
        break;
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        updatePlaying();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        Q_EMIT playbackRestarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        m_loaded = false;
        // Only an EOF end marks completion; any other end leaves it unset.
        if (end->reason == MPV_END_FILE_REASON_EOF) {
            // The position of a finished video is its end.
            if (m_duration > 0 && m_position != m_duration) {
                m_position = m_duration;
                Q_EMIT positionChanged(m_position);
            }
            m_completed = true;
            Q_EMIT completedChanged(true);
        }
        updatePlaying();
        // An error is reported at the end of the drain. Any other end drops the collected lines,
        // so a stop reports no earlier log errors.
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            m_failed = true;
            m_failure = QString::fromUtf8(mpv_error_string(end->error));
        } else {
            m_errorLines.clear();
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<mpv_event_log_message *>(event.data);
        const QString text = QString::fromUtf8(msg->text).trimmed();
        // Error lines, and the HTTP status that mpv reports only at verbose level.
        if (msg->log_level <= MPV_LOG_LEVEL_ERROR || text.contains(QLatin1String("HTTP error"))) {
            if (m_errorLines.size() < 20) m_errorLines << text;
        }
        break;
    }
    default:
        break;
    }
}
