#pragma once
// One libmpv player instance, used only from the UI thread. mpv's events arrive through its wakeup
// callback, which only queues a drain of the event queue onto the UI thread; observed properties
// become the signals below, and mpv stays the one source of truth (setters send to mpv, the
// observed change comes back as a signal).
//
// Times are milliseconds. "playing" means a file is loaded, not paused and not at its end.

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct mpv_handle;
struct mpv_event;

// The mpv core, shared by the engine and the video controller that renders it: the render
// context must be freed before the core is destroyed, and it may outlive the engine by a frame.
//
// With the "libmpv" video output mpv draws only into a render context that a view creates when it
// first draws; a file opened before that gets no picture at all. The renderer therefore reports
// here when its context exists (from the render thread), and the engine holds an open until then.
class MpvCore {
public:
    explicit MpvCore(mpv_handle *handle) : m_handle(handle) {}
    ~MpvCore();
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;
    mpv_handle *handle() const { return m_handle; }

    bool renderAttached() const { return m_renderAttached; }
    // Called by the renderer (any thread) when its context was created or freed.
    void setRenderAttached(bool attached);
    // What runs when a render context appears (set by the engine; cleared when it goes).
    void onRenderAttached(std::function<void()> action);

private:
    mpv_handle *m_handle;
    std::atomic<bool> m_renderAttached = false;
    std::mutex m_mutex;
    std::function<void()> m_onAttached;
};

class MpvEngine : public QObject {
    Q_OBJECT
public:
    // Start-up: sets the C numeric locale that mpv requires. The library itself is opened by
    // MpvLibrary (the first player starts that); the first engine waits for it and
    // throws MivoError when it is missing or too old.
    static void initialise();
    // Video and audio outputs of the engines created afterwards ("libmpv" renders into the
    // interface; tests and headless tools use "null").
    static void setOutputs(const QString &videoOutput, const QString &audioOutput);
    static QString videoOutput();

    explicit MpvEngine(QObject *parent = nullptr);
    ~MpvEngine() override;

    // Opens a media item (a URL or a local path, nothing else) and plays it.
    void open(const QString &urlOrPath);
    void play();
    void pause();
    void playOrPause();
    void stop();
    void seek(qint64 ms);
    void setRate(double rate);
    // Sets a property by name and text value; a refusal by mpv is ignored.
    void setProperty(const QString &name, const QString &value);
    // Stops playback and lets go of the core (the renderer may hold it a moment longer).
    void dispose();
    bool isDisposed() const { return !m_core; }
    // A file is held until a view's render context exists ("libmpv" output only).
    bool isWaitingForView() const { return m_pendingOpen.has_value(); }

    std::shared_ptr<MpvCore> core() const { return m_core; }

    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool playing() const { return m_playing; }
    QSize videoSize() const { return QSize(int(m_width), int(m_height)); }
    double volume() const { return m_volume; }         // mpv's 0..100
    double brightness() const { return m_brightness; } // mpv's -100..100

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void bufferChanged(qint64 ms);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void completedChanged(bool completed);
    // A file could not be played: the engine's error lines of that file, joined by spaces.
    void errorOccurred(const QString &text);
    void volumeChanged(double volume);
    void brightnessChanged(double brightness);
    // The first frame of the file (or after a seek) is shown.
    void playbackRestarted();

private:
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void updatePlaying();
    void command(const QStringList &args);

    std::shared_ptr<MpvCore> m_core;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    qint64 m_width = 0;
    qint64 m_height = 0;
    double m_volume = 100;
    double m_brightness = 0;
    bool m_pause = false;
    bool m_loaded = false;
    bool m_playing = false;
    bool m_completed = false;
    QStringList m_errorLines; // error lines of the file being opened or played
    bool m_failed = false;    // a file failed; reported when the event queue is drained
    QString m_failure;        // mpv's own text for that failure
    bool m_needsView = false;             // "libmpv" output: a file waits for the view's render context
    std::optional<QString> m_pendingOpen; // the file held until then
};
