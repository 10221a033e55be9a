#include "player/mpris/mpris_adaptors.h"

#include "player/mpris/mpris_publisher.h"
#include "player/player_adapter.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
} // namespace

// ---- org.mpris.MediaPlayer2 ----

MprisRootAdaptor::MprisRootAdaptor(QObject *object, MprisPublisher *publisher)
    : QDBusAbstractAdaptor(object), m_publisher(publisher) {}

bool MprisRootAdaptor::canQuit() const { return m_publisher->canQuit(); }
bool MprisRootAdaptor::canRaise() const { return m_publisher->canRaise(); }
QString MprisRootAdaptor::identity() const { return QStringLiteral("mivo影视"); }
QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("mivo_video"); }

QVariantMap MprisRootAdaptor::announced() const {
    return {{QStringLiteral("CanQuit"), canQuit()},
            {QStringLiteral("CanRaise"), canRaise()},
            {QStringLiteral("HasTrackList"), hasTrackList()},
            {QStringLiteral("Identity"), identity()},
            {QStringLiteral("DesktopEntry"), desktopEntry()},
            {QStringLiteral("SupportedUriSchemes"), supportedUriSchemes()},
            {QStringLiteral("SupportedMimeTypes"), supportedMimeTypes()}};
}

void MprisRootAdaptor::Raise() { m_publisher->raise(); }
void MprisRootAdaptor::Quit() { m_publisher->quit(); }

// ---- org.mpris.MediaPlayer2.Player ----

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *object, MprisPublisher *publisher)
    : QDBusAbstractAdaptor(object), m_publisher(publisher) {}

StreamPlayerAdapter *MprisPlayerAdaptor::adapter() const { return m_publisher->current(); }

QString MprisPlayerAdaptor::playbackStatus() const {
    const StreamPlayerAdapter *a = adapter();
    // Stopped, or played to the end (completion closes the video as stop does).
    if (!a || !a->hasVideo()) return QStringLiteral("Stopped");
    return a->playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

double MprisPlayerAdaptor::rate() const {
    // The speed chosen by the user; a long press's temporary speed never reaches this value.
    const StreamPlayerAdapter *a = adapter();
    return a ? a->rate() : 1.0;
}

void MprisPlayerAdaptor::setRate(double rate) {
    StreamPlayerAdapter *a = adapter();
    if (!a || !std::isfinite(rate) || rate < 0) return;
    if (rate == 0) {
        // MPRIS: a rate of 0 acts as Pause.
        a->pausePlayback();
        return;
    }
    // As the overlay's speed choice does: the chosen value, then the engine.
    rate = std::clamp(rate, kMinimumRate, kMaximumRate);
    a->setRateValue(rate);
    a->changeRate(rate);
}

QDBusObjectPath MprisPlayerAdaptor::trackId() const {
    const StreamPlayerAdapter *a = adapter();
    if (!a || a->mediaId() == 0) return QDBusObjectPath(kNoTrack);
    return QDBusObjectPath(QStringLiteral("/org/mivo_video/track/%1").arg(a->mediaId()));
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    QVariantMap m{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    const StreamPlayerAdapter *a = adapter();
    if (!a || a->mediaId() == 0) return m;
    if (!a->title().isEmpty()) m.insert(QStringLiteral("xesam:title"), a->title());
    if (!a->isLive() && a->duration() > 0) m.insert(QStringLiteral("mpris:length"), qlonglong(a->duration()) * 1000);
    // The desktop fetches the picture itself: only web addresses are handed on, never a local
    // path that a catalogue entry might name.
    const QUrl poster(a->posterUrl());
    if (poster.isValid() && (poster.scheme() == QLatin1String("http") || poster.scheme() == QLatin1String("https")))
        m.insert(QStringLiteral("mpris:artUrl"), poster.toString(QUrl::FullyEncoded));
    return m;
}

double MprisPlayerAdaptor::volume() const {
    const StreamPlayerAdapter *a = adapter();
    return a ? a->volume() : 0;
}

void MprisPlayerAdaptor::setVolume(double volume) {
    StreamPlayerAdapter *a = adapter();
    if (!a || !std::isfinite(volume)) return;
    // The player's volume spans 0..1; MPRIS allows louder than full, which it does not have.
    a->changeVolume(std::clamp(volume, 0.0, 1.0));
}

qlonglong MprisPlayerAdaptor::position() const {
    const StreamPlayerAdapter *a = adapter();
    return a ? qlonglong(a->position()) * 1000 : 0;
}

bool MprisPlayerAdaptor::canGoNext() const {
    const StreamPlayerAdapter *a = adapter();
    return a && a->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    const StreamPlayerAdapter *a = adapter();
    return a && a->canGoPrevious();
}

bool MprisPlayerAdaptor::canSeek() const {
    const StreamPlayerAdapter *a = adapter();
    return a && !a->isLive();
}

QVariantMap MprisPlayerAdaptor::announced() const {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Rate"), rate()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("Volume"), volume()},
            {QStringLiteral("MinimumRate"), minimumRate()},
            {QStringLiteral("MaximumRate"), maximumRate()},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()},
            {QStringLiteral("CanPlay"), canControl()},
            {QStringLiteral("CanPause"), canControl()},
            {QStringLiteral("CanSeek"), canSeek()},
            {QStringLiteral("CanControl"), canControl()}};
}

void MprisPlayerAdaptor::Next() {
    if (StreamPlayerAdapter *a = adapter()) a->playNext();
}

void MprisPlayerAdaptor::Previous() {
    if (StreamPlayerAdapter *a = adapter()) a->playPrevious();
}

void MprisPlayerAdaptor::Pause() {
    if (StreamPlayerAdapter *a = adapter()) a->pausePlayback();
}

void MprisPlayerAdaptor::Play() {
    if (StreamPlayerAdapter *a = adapter()) a->resumePlayback();
}

void MprisPlayerAdaptor::PlayPause() {
    // Decided by the state the desktop was shown, so two quick presses cannot cancel each other
    // before the engine has answered the first.
    if (playbackStatus() == QLatin1String("Playing"))
        Pause();
    else
        Play();
}

void MprisPlayerAdaptor::Stop() {
    if (StreamPlayerAdapter *a = adapter()) a->stopFromView();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    StreamPlayerAdapter *a = adapter();
    if (!a || !canSeek()) return;
    // The adapter clamps the target into the video.
    a->seekTo(a->position() + offset / 1000);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position) {
    StreamPlayerAdapter *a = adapter();
    if (!a || !canSeek() || trackId != this->trackId()) return;
    if (position < 0 || position > qlonglong(a->duration()) * 1000) return;
    a->seekTo(position / 1000);
}

void MprisPlayerAdaptor::OpenUri(const QString &) {
    // Not offered (SupportedUriSchemes is empty).
}
