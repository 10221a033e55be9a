/*
 * Wraps a lazily created MpvEngine for one player view and mirrors its state into properties and
 * change signals. play decides what to open: a local file, a downloaded copy, the address through
 * the local ad-filter proxy, or the address itself. It then restores the saved position with a
 * polling timer. While playing, each position update stores a resume point and applies skip
 * sections. Settings asked for before the engine exists are kept, and ensureEngine applies them
 * once it builds the engine. The QML entry points start the coroutines with spawn, and release
 * disposes of the engine for good, after which no new one is built.
 */
#include "player/player_adapter.h"

#include "core/proxy/local_serve.h"
#include "core/runtime/async.h"
#include "core/runtime/config.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "player/player_boxes.h"
#include "player/player_video_controller.h"

#include "core/player/mpv_library.h"
#include "core/runtime/errors.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QWindow>
#include <QtConcurrent>

#include <cstdio>

namespace {

// The outro entry of the skip sections: [99999999, outro length in seconds].
constexpr int kOutroMarker = 99999999;
// Positions within this many milliseconds of the end are not kept (the next play starts over).
constexpr qint64 kNearEndMs = 180 * 1000;
// Upper bound on saved positions in the box; beyond it, entries are removed from index 0.
constexpr int kMaxSavedPositions = 200;

// A process-wide hook that stays empty until setLocalVideoLookup runs; while it is empty, no
// address maps to a downloaded file.
StreamPlayerAdapter::LocalVideoLookup &localVideoLookup() {
    static StreamPlayerAdapter::LocalVideoLookup lookup;
    return lookup;
}

// Returns the first visible top-level window, or null when the application is not a
// QGuiApplication.
QWindow *mainWindow() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return nullptr;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows)
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

// ---- construction ----

void StreamPlayerAdapter::setLocalVideoLookup(LocalVideoLookup lookup) { localVideoLookup() = std::move(lookup); }

namespace {
StreamPlayerAdapter::AdFilterSetting &adFilterSetting() {
    static StreamPlayerAdapter::AdFilterSetting setting;
    return setting;
}
StreamPlayerAdapter::OrientationSink &orientationSink() {
    static StreamPlayerAdapter::OrientationSink sink;
    return sink;
}
// Orientation requests are dropped while no sink is installed.
void changeOrientations(Qt::ScreenOrientation orientation) {
    if (orientationSink()) orientationSink()(orientation);
}
} // namespace

void StreamPlayerAdapter::setAdFilterSetting(AdFilterSetting setting) { adFilterSetting() = std::move(setting); }
void StreamPlayerAdapter::setOrientationSink(OrientationSink sink) { orientationSink() = std::move(sink); }

QCoro::Task<std::optional<QString>> StreamPlayerAdapter::getLocalVideoPathByUrl(const QString &url) {
    if (!localVideoLookup()) co_return std::nullopt;
    co_return co_await localVideoLookup()(url);
}

StreamPlayerAdapter::StreamPlayerAdapter(QObject *parent) : QObject(parent) {
    // A player is wanted: the video library loads on a worker while the page fetches what to play.
    MpvLibrary::startLoading();
}

// The engine is built once, on first need. Concurrent plays both wait, and whichever resumes
// second finds m_player already set. After release, no engine is ever built.
QCoro::Task<bool> StreamPlayerAdapter::ensureEngine() {
    if (m_player) co_return true;
    if (m_released) co_return false;
    QPointer<StreamPlayerAdapter> self(this);
    QString failure;
    // The library check runs on a worker. Its error text is captured into failure rather than
    // thrown out of the worker.
    co_await QtConcurrent::run([&failure] {
        try {
            MpvLibrary::require();
        } catch (const MivoError &e) {
            failure = e.message();
        }
    });
    // The adapter may have been deleted or released while the worker ran; self guards against the
    // deleted case.
    if (!self || m_released) co_return false;
    if (m_player) co_return true; // another play made it meanwhile
    try {
        if (!failure.isEmpty()) throw MivoError(failure);
        m_player = std::make_unique<MpvEngine>();
    } catch (const MivoError &e) {
        // Told like an engine error: the library is missing or too old.
        Q_EMIT error(e.message());
        _onError(e.message());
        co_return false;
    }
    _addListener();
    // What was asked before the engine existed (a new engine has speed 1, volume 100, brightness 0).
    if (!qFuzzyCompare(m_engineRate, 1.0)) m_player->setRate(m_engineRate);
    if (!qFuzzyCompare(m_volume, 1.0)) m_player->setProperty(QStringLiteral("volume"), QString::number(m_volume * 100.0, 'f', 2));
    if (!qFuzzyCompare(m_brightness, 0.5))
        m_player->setProperty(QStringLiteral("brightness"), QString::number(qRound(m_brightness * 200.0 - 100.0)));
    Q_EMIT engineChanged();
    co_return true;
}

StreamPlayerAdapter::~StreamPlayerAdapter() {
    for (const auto &c : m_subscriptions)
        disconnect(c);
}

std::shared_ptr<PlayerVideoController> StreamPlayerAdapter::controller() {
    if (!m_controller && m_player) {
        // Deleted on the UI thread whichever thread lets go of it last.
        m_controller = std::shared_ptr<PlayerVideoController>(new PlayerVideoController(m_player->core()),
                                                              [](PlayerVideoController *c) { c->deleteLater(); });
    }
    return m_controller;
}

QObject *StreamPlayerAdapter::videoController() { return controller().get(); }

void StreamPlayerAdapter::_addListener() {
    MpvEngine *p = m_player.get();
    // Volume and brightness: on this desktop the player's own output volume (0..100) and video
    // brightness (-100..100), both shown as 0..1.
    m_subscriptions << connect(p, &MpvEngine::brightnessChanged, this, [this](double b) {
        // Engine brightness from -100 to 100 maps onto 0..1: -100 gives 0, 0 gives 0.5 and 100
        // gives 1.
        m_brightness = (b + 100.0) / 200.0;
        Q_EMIT brightnessChanged();
    });
    m_subscriptions << connect(p, &MpvEngine::volumeChanged, this, [this](double v) {
        // Engine volume from 0 to 100 maps onto 0..1 by dividing by 100.
        m_volume = v / 100.0;
        Q_EMIT volumeChanged();
    });

    // On each position tick, the video size is checked, then a resume point is stored, then skip
    // sections are applied, in that order.
    m_subscriptions << connect(p, &MpvEngine::positionChanged, this, [this](qint64 ms) {
        setPosition(ms);
        if (m_player && m_player->videoSize() != m_videoSize) {
            m_videoSize = m_player->videoSize();
            Q_EMIT videoSizeChanged();
        }
        saveVideoPosition();
        sectionSkip();
    });
    // A new duration moves the near-end boundary, so the saved position is checked again.
    m_subscriptions << connect(p, &MpvEngine::durationChanged, this, [this](qint64 ms) {
        if (m_duration != ms) {
            m_duration = ms;
            Q_EMIT durationChanged();
        }
        saveVideoPosition();
    });
    m_subscriptions << connect(p, &MpvEngine::bufferChanged, this, [this](qint64 ms) {
        if (m_buffer == ms) return;
        m_buffer = ms;
        Q_EMIT bufferChanged();
    });
    m_subscriptions << connect(p, &MpvEngine::playingChanged, this, [this](bool playing) {
        m_playing = playing;
        Q_EMIT playingChanged();
        Q_EMIT playingStream(playing);
    });
    m_subscriptions << connect(p, &MpvEngine::bufferingChanged, this, [this](bool buffering) {
        if (m_buffering == buffering) return;
        m_buffering = buffering;
        Q_EMIT bufferingChanged();
    });
    m_subscriptions << connect(p, &MpvEngine::completedChanged, this, [this](bool completed) {
        m_completed = completed;
        if (completed) {
            // A later play of the same address opens it again instead of toggling pause. Cleared
            // before the news goes out: a listener may open the next video at once.
            m_playUrl.clear();
            m_localUrl.clear();
        }
        Q_EMIT completedChanged();
        Q_EMIT completedStream(completed);
    });
    m_subscriptions << connect(p, &MpvEngine::errorOccurred, this, [this](const QString &text) {
        Q_EMIT error(text);
        _onError(text);
    });
    // seeked fires only for seeks started through seek(), and it carries the clamped target that
    // was asked for.
    connect(p, &MpvEngine::playbackRestarted, this, [this] {
        // The engine restarts playback once a seek is done (and when a file starts).
        if (m_pendingSeek) {
            const qint64 target = *m_pendingSeek;
            m_pendingSeek.reset();
            Q_EMIT seeked(target);
        }
        Q_EMIT frameShown();
    });
}

void StreamPlayerAdapter::setPosition(qint64 ms) {
    if (m_position == ms) return;
    m_position = ms;
    Q_EMIT positionChanged();
}

void StreamPlayerAdapter::open(const QString &urlOrPath) {
    // One counter is shared by all adapters and starts at 1, so m_mediaId stays 0 only until the
    // first open.
    static quint64 lastMediaId = 0;
    m_openedAddress = urlOrPath;
    m_mediaId = ++lastMediaId;
    // Without this reset, a seek still pending for the previous address would announce seeked for
    // the new one.
    m_pendingSeek.reset();
    // Without an engine, the address is only recorded.
    if (m_player) m_player->open(urlOrPath);
    Q_EMIT mediaChanged();
}

void StreamPlayerAdapter::setDetailController(QObject *controller) {
    if (m_detailController == controller) return;
    m_detailController = controller;
    Q_EMIT detailControllerChanged();
}

// ---- play ----

QCoro::Task<void> StreamPlayerAdapter::play(bool allowAdFilter, bool isLive, std::optional<QString> localUrl,
                                            std::optional<QString> url, std::optional<QString> title,
                                            std::optional<QString> sectionKey) {
    QPointer<StreamPlayerAdapter> self(this);
    // Each play takes a ticket. After any await, a newer play or the adapter's destruction makes
    // this one return.
    const quint64 request = ++m_playRequest;
    const auto superseded = [&] { return !self || request != m_playRequest; };
    try {
        if (!co_await ensureEngine() || superseded()) co_return;
        const QString t = title.value_or(QString());
        m_title = t;
        // Without an explicit key, skip sections are looked up by the title's first word; for
        // example, "Show 12" uses "Show".
        m_sectionKey = sectionKey ? *sectionKey : t.section(QLatin1Char(' '), 0, 0);
        m_sections = readTimeSections(m_sectionKey);
        // Resume positions are keyed by the whole title with spaces removed, so "Show 12" becomes
        // "Show12".
        const QString key = QString(t).remove(QLatin1Char(' '));
        if (key != m_positionKey) {
            m_positionKey = key;
            Q_EMIT positionKeyChanged();
        }
        m_isLive = isLive;

        if (localUrl) {
            // Playing the same local file again only toggles pause instead of reopening it.
            if (*localUrl == m_localUrl) {
                co_await playOrPause();
                co_return;
            }
            co_await stop();
            // m_resumePending blocks saveVideoPosition until the saved position has been restored,
            // so early ticks cannot overwrite it.
            m_resumePending = true;
            open(*localUrl);
        } else if (!url) {
            // Nothing to load: this ends up as a plain stop.
            co_await stop();
            m_resumePending = true;
            if (m_player) m_player->play();
        } else {
            if (*url == m_playUrl) {
                co_await playOrPause();
                co_return;
            }
            co_await stop();
            // Pitch-preserving tempo up to 8x.
            if (m_player) m_player->setProperty(QStringLiteral("af"), QStringLiteral("scaletempo2=max-speed=8"));
            // A downloaded copy of the address is preferred over streaming.
            const std::optional<QString> downloaded = co_await getLocalVideoPathByUrl(*url);
            if (superseded()) co_return;
            m_resumePending = true;
            if (downloaded) {
                // A downloaded copy never goes through the ad filter.
                open(*downloaded);
            } else if (allowAdFilter && adFilterSetting() && adFilterSetting()() && !isLive) {
                LocalServe &serve = LocalServe::instance();
                const bool started = co_await serve.startADFilterLocalServe();
                if (superseded()) co_return;
                if (started) {
                    // The proxy address is followed by LocalServe::marker and the original
                    // address; _onError uses that marker to report errors under the caller's
                    // address.
                    open(serve.adLocalServeUrl() + LocalServe::marker + *url);
                } else {
                    Toast::showTopToast(QStringLiteral("广告过滤开启失败～"));
                    open(*url);
                }
            } else {
                open(*url);
            }
        }
        // Recorded after opening so that a repeat play of the same address toggles pause. A local
        // play leaves m_playUrl empty, so readVideoPosition skips resuming for it.
        m_playUrl = url.value_or(QString());
        m_localUrl = localUrl.value_or(QString());
        co_await readVideoPosition();
        // The desktop has no automatic brightness reset to switch off: the brightness is the
        // player's own.
    } catch (...) {
        // Any failure ends play silently.
    }
}

QCoro::Task<void> StreamPlayerAdapter::stop() {
    // Clearing the addresses makes the next play reopen the media, even at the same address.
    m_playUrl.clear();
    m_localUrl.clear();
    m_resumePending = false;
    // A resume pending for the previous video must not seek the next one.
    cancelResume();
    m_pendingSeek.reset();
    if (m_player) m_player->stop();
    // mediaChanged fires without a new m_mediaId, so listeners such as the publisher only
    // re-evaluate.
    Q_EMIT mediaChanged();
    co_return;
}

QCoro::Task<void> StreamPlayerAdapter::playOrPause() {
    if (m_player) m_player->playOrPause();
    co_return;
}

QCoro::Task<void> StreamPlayerAdapter::seek(qint64 targetMs) {
    // The target is clamped into the video: anything beyond the end lands one second before it,
    // and with duration 0 the resulting -1000 becomes 0. For example, duration 600000 and target
    // 700000 give 599000.
    if (targetMs > m_duration) targetMs = m_duration - 1000;
    if (targetMs < 0) targetMs = 0;
    if (!m_player) co_return;
    // Recorded so that playbackRestarted can announce seeked with this target.
    m_pendingSeek = targetMs;
    m_player->seek(targetMs);
    co_return;
}

// m_engineRate is what ensureEngine applies to a new engine; the rate property itself changes only
// through setRateValue.
QCoro::Task<void> StreamPlayerAdapter::setRate(double rate) {
    m_engineRate = rate;
    if (m_player) m_player->setRate(rate);
    co_return;
}

void StreamPlayerAdapter::setRateValue(double rate) {
    if (qFuzzyCompare(m_rate, rate)) return;
    m_rate = rate;
    Q_EMIT rateChanged();
}

QCoro::Task<void> StreamPlayerAdapter::setVolume(double volume) {
    // Values outside 0..1 are ignored, and no level indicator is shown for them.
    if (volume < 0 || volume > 1) co_return;
    if (m_player) {
        // With an engine present, m_volume is updated later through the engine's volumeChanged.
        m_player->setProperty(QStringLiteral("volume"), QString::number(volume * 100.0, 'f', 2));
    } else if (!m_released) {
        // Kept for the engine the first play makes.
        m_volume = volume;
        Q_EMIT volumeChanged();
    }
    Q_EMIT levelIndicatorRequested(QStringLiteral("volume"), volume);
}

QCoro::Task<void> StreamPlayerAdapter::setBrightness(double value) {
    // A value outside 0..1 is refused.
    if (value < 0 || value > 1) co_return;
    if (m_player) {
        // 0..1 maps to -100..100 with rounding; for example, 0.3 gives -40.
        m_player->setProperty(QStringLiteral("brightness"), QString::number(qRound(value * 200.0 - 100.0)));
    } else if (!m_released) {
        m_brightness = value;
        Q_EMIT brightnessChanged();
    }
    Q_EMIT levelIndicatorRequested(QStringLiteral("brightness"), value);
}

void StreamPlayerAdapter::setFit(FitMode fit) {
    if (m_fit == fit) return;
    m_fit = fit;
    Q_EMIT fitChanged();
}

void StreamPlayerAdapter::setFitValue(int fit) {
    // Integers outside 0 to the fill value are ignored.
    if (fit < 0 || fit > int(FitMode::fill)) return;
    setFit(FitMode(fit));
}

// ---- episode and source lists (opened by the page that owns them) ----

void StreamPlayerAdapter::setHasEpisodes(bool has) {
    if (m_hasEpisodes == has) return;
    m_hasEpisodes = has;
    Q_EMIT hasEpisodesChanged();
}

void StreamPlayerAdapter::setSourceName(const QString &name) {
    if (m_sourceName == name) return;
    m_sourceName = name;
    Q_EMIT sourceNameChanged();
}

void StreamPlayerAdapter::requestEpisodes() { Q_EMIT episodesRequested(); }
void StreamPlayerAdapter::requestSources() { Q_EMIT sourcesRequested(); }

void StreamPlayerAdapter::setCanGoNext(bool can) {
    if (m_canGoNext == can) return;
    m_canGoNext = can;
    Q_EMIT canGoNextChanged();
}

void StreamPlayerAdapter::setCanGoPrevious(bool can) {
    if (m_canGoPrevious == can) return;
    m_canGoPrevious = can;
    Q_EMIT canGoPreviousChanged();
}

void StreamPlayerAdapter::playNext() {
    // The owning page opens the next episode; nothing happens while the flag is off.
    if (m_canGoNext) Q_EMIT nextRequested();
}

void StreamPlayerAdapter::playPrevious() {
    if (m_canGoPrevious) Q_EMIT previousRequested();
}

void StreamPlayerAdapter::setPosterUrl(const QString &url) {
    if (m_posterUrl == url) return;
    m_posterUrl = url;
    Q_EMIT posterUrlChanged();
}

// ---- resume ----

void StreamPlayerAdapter::cancelResume() {
    if (!m_resumeTimer) return;
    m_resumeTimer->stop();
    // deleteLater is used because cancelResume is also called from inside this timer's own timeout
    // handler.
    m_resumeTimer->deleteLater();
    m_resumeTimer = nullptr;
}

QCoro::Task<void> StreamPlayerAdapter::readVideoPosition() {
    // Only remote addresses resume. Local plays and plain stops clear the pending flag, so saving
    // starts at once.
    if (m_playUrl.isEmpty()) {
        m_resumePending = false;
        co_return;
    }
    // Positions are stored in whole seconds; 0 or an absent entry means starting from the
    // beginning.
    const int saved = int(FStrorage::videoPosBox().get(m_positionKey, Json(0)).get<qint64>());
    if (saved <= 0) {
        m_resumePending = false;
        co_return;
    }
    cancelResume();
    m_resumeTimer = new QTimer(this);
    m_resumeTimer->setInterval(1000);
    // Checked every second until playback is running with a positive position.
    connect(m_resumeTimer, &QTimer::timeout, this, [this, saved] {
        // Wait until playback has really started.
        if (!m_playing || m_position <= 0) return;
        Toast::showTopToast(QStringLiteral("即将跳转到上次播放位置..."));
        // Saved seconds become milliseconds; for example, 125 becomes 125000.
        spawn(seek(qint64(saved) * 1000));
        m_resumePending = false;
        cancelResume();
    });
    m_resumeTimer->start();
}

void StreamPlayerAdapter::saveVideoPosition() {
    // Nothing is saved while a resume is pending, for live streams, or when there is no title key.
    if (m_resumePending || m_isLive || m_positionKey.isEmpty()) return;
    FBox &box = FStrorage::videoPosBox();
    // Within three minutes of the end, the saved entry is removed; for example, duration 1500000
    // and position 1400000 leave 100000, which is under 180000. With duration 0 every tick lands
    // in this branch, so the duration check keeps entries from being deleted.
    if (m_duration - m_position < kNearEndMs) {
        // Watched to near its end: the next play starts from the beginning.
        if (m_duration != 0 && box.containsKey(m_positionKey)) box.deleteKey(m_positionKey);
        return;
    }
    // For example, position 65400 ms gives s = 65 and stores 63; the first three seconds store
    // nothing.
    const qint64 s = m_position / 1000;
    if (s - 2 > 0) {
        // The resume point lies two seconds before the last seen position.
        if (box.get(m_positionKey) != Json(s - 2)) box.put(m_positionKey, Json(s - 2));
        // Entries are removed from index 0 until at most kMaxSavedPositions remain.
        while (box.length() > kMaxSavedPositions)
            box.deleteAt(0);
    }
}

// ---- skip sections ----

void StreamPlayerAdapter::sectionSkip() {
    if (m_isLive) return;
    const qint64 s = m_position / 1000;
    if (s <= 0) return;
    // Each section fires only once, because it is removed from m_sections before the seek.
    for (int i = 0; i < m_sections.size(); ++i) {
        const QList<int> entry = m_sections.at(i);
        const qint64 start = entry.first();
        const qint64 end = entry.last();
        if (start == kOutroMarker) {
            // An outro entry fires once the remaining time is at most the outro length; for
            // example, a 90 s outro with duration 1500000 ms fires from position 1410000.
            if (end * 1000 + m_position >= m_duration) {
                m_sections.removeAt(i);
                Toast::showToast(QStringLiteral("跳过片尾"), Toast::TopCenter, 1);
                spawn(seek(m_duration - 1000));
                return;
            }
            continue;
        }
        // A normal section [start, end) in seconds fires while the current second falls inside it
        // and jumps to its end, capped at the duration; for example, [60, 90] at 75 s seeks to
        // 90000.
        if (s >= start && s < end) {
            m_sections.removeAt(i);
            Toast::showToast(QStringLiteral("跳过片段中"), Toast::TopCenter, 1);
            const qint64 durationSeconds = m_duration / 1000;
            spawn(seek((end > durationSeconds ? durationSeconds : end) * 1000));
            return;
        }
    }
}

// ---- errors ----

void StreamPlayerAdapter::_onError(const QString &errorText) {
    QString text = errorText;
    // Errors containing any of these texts produce no toast.
    static const QStringList ignored{QStringLiteral("ffurl_read returned 0xffffffc4"), QStringLiteral("Operation timed out"),
                                     QStringLiteral("Error decoding")};
    for (const QString &i : ignored)
        if (text.contains(i)) return;
    // The last marker is used, so the text after it is the address the caller gave.
    const int marker = text.lastIndexOf(LocalServe::marker);
    // An error about an address played through the ad filter names the address the caller gave.
    if (marker >= 0) text = QStringLiteral("出错 ") + text.mid(marker + LocalServe::marker.size());
    // Nothing is shown while a local playlist plays.
    if (!m_localUrl.isEmpty()) return;
    // An error mentioning 403 is replaced by a fixed message, and one mentioning Failed to open
    // shows a fixed message instead of its own text.
    if (text.contains(QLatin1String("403"))) text = QStringLiteral("当前源禁止您网络所在的地区访问，请换源～");
    if (text.contains(QLatin1String("Failed to open")))
        Toast::showTopToast(QStringLiteral("视频资源链接失败～"));
    else
        Toast::showTopToast(text);
}

// ---- fullscreen ----

QCoro::Task<void> StreamPlayerAdapter::toggleFullscreen() {
    QPointer<StreamPlayerAdapter> self(this);
    try {
        Router *router = Router::instance();
        // When leaving, the fullscreen page is popped only if it is on top. The rest of the
        // cleanup runs in the entering call once that call sees the pop.
        if (m_isFullscreen) {
            if (!m_fullscreenRoute.isEmpty() && router->currentId() == m_fullscreenRoute) router->pop();
            changeOrientations(_orientation == Qt::PortraitOrientation ? Qt::PortraitOrientation
                                                                                          : Qt::LandscapeOrientation);
            co_return;
        }
        QWindow *window = mainWindow();
        // The window's shape at entry decides which orientation is restored on leave.
        _orientation = window && window->width() > window->height() ? Qt::LandscapeOrientation : Qt::PortraitOrientation;
        // The fullscreen page builds its own control overlay for this adapter.
        const int h = m_videoSize.height();
        // An unknown 0x0 size becomes 0x1 and counts as landscape, while 1080x1920 stays portrait.
        const int w = m_videoSize.width() > 0 ? m_videoSize.width() : 1;
        if (h < w) changeOrientations(Qt::LandscapeOrientation);
        m_isFullscreen = true;
        Q_EMIT isFullscreenChanged();
        // Immersive mode on the desktop: the window goes full screen.
        if (window) window->showFullScreen();

        const QString id = router->push(QStringLiteral("/player-fullscreen"),
                                        {{QStringLiteral("adapter"), QVariant::fromValue<QObject *>(this)}});
        m_fullscreenRoute = id;
        // Back navigation is blocked on this page, so only toggleFullscreen's own pop closes it.
        router->setBackBlocked(id, true);
        // Wait until the page closes (only toggleFullscreen closes it).
        while (true) {
            // Every pop is checked until this page's id appears; an empty result also ends the
            // wait.
            const std::optional<QString> popped = co_await nextSignal(router, &Router::popped);
            if (!self) co_return;
            if (!popped || *popped == id) break;
        }
        m_fullscreenRoute.clear();
        m_isFullscreen = false;
        Q_EMIT isFullscreenChanged();
        if (QWindow *w2 = mainWindow()) w2->showNormal();
    } catch (...) {
    }
}

// ---- release ----

QCoro::Task<void> StreamPlayerAdapter::release() {
    try {
        // brightness, volume, position, duration, buffer, playing, buffering, completed, error
        for (const auto &c : m_subscriptions)
            disconnect(c);
        m_subscriptions.clear();
        cancelResume();
        // Set before disposing, so pending ensureEngine calls give up and setVolume and
        // setBrightness stop storing values.
        m_released = true;
        if (m_player) {
            m_player->dispose();
            m_player.reset();
        }
        // The ad-filter proxy is closed on every release, whether or not it was used.
        co_await LocalServe::instance().closeADFilterLocalServe();
    } catch (const std::exception &e) {
        if (Config::isDebug) std::fprintf(stderr, "%s%s\n", "播放器注销失败  ", e.what());
    }
}

// ---- QML entry points ----

namespace {
// Empty strings from QML mean the argument is absent.
std::optional<QString> given(const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); }
} // namespace

void StreamPlayerAdapter::playFromView(bool allowAdFilter, bool isLive, const QString &localUrl, const QString &url,
                                       const QString &title) {
    spawn(play(allowAdFilter, isLive, given(localUrl), given(url), given(title)));
}
void StreamPlayerAdapter::stopFromView() { spawn(stop()); }
void StreamPlayerAdapter::togglePlay() { spawn(playOrPause()); }
void StreamPlayerAdapter::pausePlayback() {
    if (m_player) m_player->pause();
}
void StreamPlayerAdapter::resumePlayback() {
    if (m_player) m_player->play();
}
void StreamPlayerAdapter::seekTo(qint64 targetMs) { spawn(seek(targetMs)); }
void StreamPlayerAdapter::changeRate(double rate) { spawn(setRate(rate)); }
void StreamPlayerAdapter::changeVolume(double volume) { spawn(setVolume(volume)); }
void StreamPlayerAdapter::changeBrightness(double value) { spawn(setBrightness(value)); }
void StreamPlayerAdapter::fullscreen() { spawn(toggleFullscreen()); }
void StreamPlayerAdapter::releaseFromView() { spawn(release()); }
