#pragma once
// StreamPlayerAdapter: the one object through which the client plays video. It owns one mpv
// engine, created by the first play (the video library starts loading in the background when the
// adapter is made, and that play waits for it), turns its events into the observable values views bind to, and adds the client's
// playback rules: a downloaded copy first, HLS through the local ad filter, resume of the last
// position, the user's skip sections and the outro, user messages for engine errors, fullscreen.
//
// Durations (position, duration, buffer) are milliseconds; stored positions and skip sections are
// whole seconds.

#include "core/player/mpv_engine.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class PlayerVideoController;

class StreamPlayerAdapter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(qint64 buffer READ buffer NOTIFY bufferChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(double rate READ rate WRITE setRateValue NOTIFY rateChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(double brightness READ brightness NOTIFY brightnessChanged)
    Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY isFullscreenChanged)
    Q_PROPERTY(QString positionKey READ positionKey NOTIFY positionKeyChanged)
    // FitMode as an int (QML cannot name lower-case enum values).
    Q_PROPERTY(int fit READ fitValue WRITE setFitValue NOTIFY fitChanged)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY videoSizeChanged)
    // The detail page's controller of this player (null elsewhere); the control overlay reads its
    // episode and play-line lists from it.
    Q_PROPERTY(QObject *detailController READ detailController WRITE setDetailController NOTIFY detailControllerChanged)
    // Set by the page that owns episode and source lists for this video; the control overlay
    // then offers its episode and source buttons, which call requestEpisodes/requestSources.
    Q_PROPERTY(bool hasEpisodes READ hasEpisodes WRITE setHasEpisodes NOTIFY hasEpisodesChanged)
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName NOTIFY sourceNameChanged)
    // Set by the page that owns the episode list: whether playNext/playPrevious have an episode to
    // go to (media keys and desktop media controls offer them then).
    Q_PROPERTY(bool canGoNext READ canGoNext WRITE setCanGoNext NOTIFY canGoNextChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious WRITE setCanGoPrevious NOTIFY canGoPreviousChanged)
    // The poster of the video playing, when its page knows one ("" otherwise).
    Q_PROPERTY(QString posterUrl READ posterUrl WRITE setPosterUrl NOTIFY posterUrlChanged)

public:
    enum class FitMode { contain, cover, fill };
    Q_ENUM(FitMode)

    // Where a finished download of an address lies (its local playlist path), or nothing. The
    // downloads feature installs its lookup here; until then no address has a downloaded copy.
    using LocalVideoLookup = std::function<QCoro::Task<std::optional<QString>>(QString url)>;
    static void setLocalVideoLookup(LocalVideoLookup lookup);
    static QCoro::Task<std::optional<QString>> getLocalVideoPathByUrl(const QString &url);
    // Whether the user's ad-filter setting is on, and where a requested screen orientation goes.
    // The settings feature installs both; until then the filter is off and orientations go nowhere.
    using AdFilterSetting = std::function<bool()>;
    using OrientationSink = std::function<void(Qt::ScreenOrientation)>;
    static void setAdFilterSetting(AdFilterSetting setting);
    static void setOrientationSink(OrientationSink sink);

    explicit StreamPlayerAdapter(QObject *parent = nullptr);
    ~StreamPlayerAdapter() override;

    // Opens a video, or toggles pause when the same address is already open. The skip sections are
    // read under `sectionKey`; without one, under the part of the title before its first space.
    QCoro::Task<void> play(bool allowAdFilter, bool isLive, std::optional<QString> localUrl, std::optional<QString> url,
                           std::optional<QString> title, std::optional<QString> sectionKey = std::nullopt);
    QCoro::Task<void> stop();
    QCoro::Task<void> playOrPause();
    QCoro::Task<void> seek(qint64 targetMs);
    QCoro::Task<void> setRate(double rate);
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> setBrightness(double value);
    QCoro::Task<void> toggleFullscreen();
    QCoro::Task<void> readVideoPosition();
    void saveVideoPosition();
    void sectionSkip();
    QCoro::Task<void> release();

    // The error rule for one error text of the engine.
    void _onError(const QString &text);

    // QML entry points (empty texts stand for absent arguments).
    Q_INVOKABLE void playFromView(bool allowAdFilter, bool isLive, const QString &localUrl, const QString &url,
                                  const QString &title);
    Q_INVOKABLE void stopFromView();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekTo(qint64 targetMs);
    Q_INVOKABLE void changeRate(double rate);
    Q_INVOKABLE void changeVolume(double volume);
    Q_INVOKABLE void changeBrightness(double value);
    Q_INVOKABLE void fullscreen();
    Q_INVOKABLE void releaseFromView();
    // Explicit pause and resume (a no-op when already in that state), for remote controls that
    // must not toggle twice.
    Q_INVOKABLE void pausePlayback();
    Q_INVOKABLE void resumePlayback();

    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    qint64 buffer() const { return m_buffer; }
    bool buffering() const { return m_buffering; }
    bool playing() const { return m_playing; }
    bool completed() const { return m_completed; }
    double rate() const { return m_rate; }
    void setRateValue(double rate);
    double volume() const { return m_volume; }
    double brightness() const { return m_brightness; }
    bool isFullscreen() const { return m_isFullscreen; }
    QString positionKey() const { return m_positionKey; }
    FitMode fit() const { return m_fit; }
    int fitValue() const { return int(m_fit); }
    void setFit(FitMode fit);
    void setFitValue(int fit);
    QSize videoSize() const { return m_videoSize; }
    bool hasEpisodes() const { return m_hasEpisodes; }
    void setHasEpisodes(bool has);
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &name);
    // The overlay's episode and source buttons: they only announce the request; the page that
    // set hasEpisodes opens its lists.
    Q_INVOKABLE void requestEpisodes();
    Q_INVOKABLE void requestSources();
    bool canGoNext() const { return m_canGoNext; }
    void setCanGoNext(bool can);
    bool canGoPrevious() const { return m_canGoPrevious; }
    void setCanGoPrevious(bool can);
    // Announce nextRequested/previousRequested when there is an episode to go to; the page that
    // owns the episode list plays it.
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void playPrevious();
    QString posterUrl() const { return m_posterUrl; }
    void setPosterUrl(const QString &url);

    QString playUrl() const { return m_playUrl; }
    QString localUrl() const { return m_localUrl; }
    QString sectionKey() const { return m_sectionKey; }
    // What the engine was last asked to open: the local copy, the proxy address or the address itself.
    QString openedAddress() const { return m_openedAddress; }
    // The title given with the last play.
    QString title() const { return m_title; }
    // Whether a video is open (from its play until stop or completion).
    bool hasVideo() const { return !m_playUrl.isEmpty() || !m_localUrl.isEmpty(); }
    // A number unique in the process for each video opened (0 before the first).
    quint64 mediaId() const { return m_mediaId; }
    QObject *detailController() const { return m_detailController; }
    void setDetailController(QObject *controller);
    QList<QList<int>> sections() const { return m_sections; }
    bool isLive() const { return m_isLive; }
    bool resumePending() const { return m_resumePending; }
    // The engine (null before the first play and after release).
    MpvEngine *player() const { return m_player.get(); }
    // What the video views render from; created on first use once the engine exists.
    std::shared_ptr<PlayerVideoController> controller();
    Q_INVOKABLE QObject *videoController();

Q_SIGNALS:
    void positionChanged();
    void durationChanged();
    void bufferChanged();
    void bufferingChanged();
    void playingChanged();
    void completedChanged();
    void rateChanged();
    void volumeChanged();
    void brightnessChanged();
    void isFullscreenChanged();
    void positionKeyChanged();
    void fitChanged();
    void videoSizeChanged();
    void detailControllerChanged();
    void hasEpisodesChanged();
    void sourceNameChanged();
    void episodesRequested();
    void sourcesRequested();
    void canGoNextChanged();
    void canGoPreviousChanged();
    void nextRequested();
    void previousRequested();
    void posterUrlChanged();
    // A video was opened or stopped (mediaId, title and hasVideo may have changed).
    void mediaChanged();
    // A seek has been carried out (the first frame at the new position is ready), whoever asked
    // for it: the user, the resume of the last position or a skipped section.
    void seeked(qint64 ms);
    // The engine's streams, for the control overlay.
    void playingStream(bool playing);
    void completedStream(bool completed);
    void error(const QString &text);
    // Volume or brightness was set by the user: views show their level indicator.
    void levelIndicatorRequested(const QString &kind, double value);
    // The first frame of an opened video (or after a seek) is shown.
    void frameShown();
    // The engine was created: video views take its renderer.
    void engineChanged();

private:
    // The engine, created once the video library is loaded (false when it cannot be, or after
    // release).
    QCoro::Task<bool> ensureEngine();
    void _addListener();
    void open(const QString &urlOrPath);
    void setPosition(qint64 ms);
    void cancelResume();

    std::unique_ptr<MpvEngine> m_player;
    bool m_released = false;
    // Each play request's number: a request that waited (for the engine, a lookup) while a newer
    // one was made gives way to it, so the last address asked for is the one that plays.
    quint64 m_playRequest = 0;
    std::shared_ptr<PlayerVideoController> m_controller;
    std::optional<Qt::ScreenOrientation> _orientation;
    QString m_playUrl;
    QString m_localUrl;
    QString m_sectionKey;
    QString m_openedAddress;
    QString m_title;
    QPointer<QObject> m_detailController;
    QList<QList<int>> m_sections;
    bool m_isLive = false;
    bool m_resumePending = true;
    QList<QMetaObject::Connection> m_subscriptions; // brightness, volume, then the engine's seven
    QTimer *m_resumeTimer = nullptr;
    QString m_fullscreenRoute; // the fullscreen page's id while it is open

    qint64 m_position = 0;
    qint64 m_duration = 0;
    qint64 m_buffer = 0;
    bool m_buffering = false;
    bool m_playing = false;
    bool m_completed = false;
    double m_rate = 1.0;
    double m_volume = 1.0;     // mpv's full volume
    double m_brightness = 0.5; // mpv's neutral brightness
    double m_engineRate = 1.0; // the speed last asked of the engine (kept for an engine made later)
    bool m_isFullscreen = false;
    QString m_positionKey;
    FitMode m_fit = FitMode::contain;
    QSize m_videoSize;
    bool m_hasEpisodes = false;
    QString m_sourceName;
    bool m_canGoNext = false;
    bool m_canGoPrevious = false;
    QString m_posterUrl;
    quint64 m_mediaId = 0;
    std::optional<qint64> m_pendingSeek; // the target of a seek the engine has not finished yet
};
