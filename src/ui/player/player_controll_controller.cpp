/*
 * Turns raw pointer input, keys and button presses into calls on a StreamPlayerAdapter and into
 * the property state the overlay draws. Pointer events go through a small state machine in
 * m_gesture, with a long-press timer and a double-tap timer deciding what a press was. Keys first
 * pass the button-mode check, then the player's own key map. One speed timer serves either the HUD
 * blink or a deferred rate apply, chosen by m_speedTimerUse. A drag, the slider or a held arrow
 * sets the seek target; their release seeks to it and sets it back to 0. Adapter signals are
 * forwarded as change notifications for the derived texts.
 */
#include "player_controll_controller.h"

#include "player/duration_text.h"
#include "player/player_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

// A press that moves farther than this is a drag, not a tap or a long press.
constexpr double kDragSlop = 8;
// Points of finger travel per unit: long-press speed (1x), brightness (full range), volume.
constexpr double kPressSpeedStep = 15;
// 150 points of upward travel take brightness from 0 to 1.
constexpr double kBrightnessTravel = 150;
// 300 points of upward travel take volume from 0 to 1.
constexpr double kVolumeTravel = 300;
// Height of the cancel strip at the top of the fullscreen page.
constexpr double kCancelZoneHeight = 100;

// Example: 3.14 becomes 3.1. It also keeps repeated 0.1 and 0.2 steps from collecting binary
// drift.
double roundTenth(double v) { return std::round(v * 10.0) / 10.0; }

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

} // namespace

// The auto-hide always reports that it elapsed, but hides only while playing and outside button
// mode. The long-press timer acts only if the press is still pending. Expiry of the double-tap
// timer is what makes a lone tap count. refreshBar fills the clock, skip step and battery before
// the panels first show.
PlayerControllController::PlayerControllController(QObject *parent) : QObject(parent) {
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        Q_EMIT autoHideElapsed();
        if (!m_isPaused && !m_buttonMode) hideControlls();
    });
    connect(&m_speedTimer, &QTimer::timeout, this, &PlayerControllController::onSpeedTimer);
    connect(&m_keyRepeatTimer, &QTimer::timeout, this, &PlayerControllController::onKeyRepeat);
    m_longPressTimer.setSingleShot(true);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        if (m_gesture != Gesture::pending) return;
        m_gesture = Gesture::longPress;
        onLongPressStart(m_pressY);
        onLongPress();
    });
    m_doubleTapTimer.setSingleShot(true);
    connect(&m_doubleTapTimer, &QTimer::timeout, this, &PlayerControllController::onTap);
    refreshBar();
}

PlayerControllController::~PlayerControllController() {
    m_hideTimer.stop();
    m_speedTimer.stop();
    for (const auto &c : m_subscriptions)
        disconnect(c);
    m_keyRepeatTimer.stop();
}

QString PlayerControllController::toStringShort(qint64 ms) { return ::toStringShort(ms); }

// ---- adapter ----

void PlayerControllController::setAdapter(StreamPlayerAdapter *adapter) {
    // Subscriptions are dropped before the switch. m_lastCompleted is seeded from the new adapter,
    // and every derived notification fires even for null, so the view reads zero values then.
    if (m_adapter == adapter) return;
    for (const auto &c : m_subscriptions)
        disconnect(c);
    m_subscriptions.clear();
    m_adapter = adapter;
    if (adapter) {
        m_subscriptions << connect(adapter, &StreamPlayerAdapter::playingStream, this,
                                   [this](bool playing) { setIsPaused(!playing); });
        m_subscriptions << connect(adapter, &StreamPlayerAdapter::completedStream, this,
                                   [this](bool completed) { m_lastCompleted = completed; });
        m_subscriptions << connect(adapter, &StreamPlayerAdapter::error, this,
                                   [this](const QString &text) { m_lastError = text; });
        m_lastCompleted = adapter->completed();
        const auto times = [this] {
            Q_EMIT timesChanged();
            Q_EMIT sliderChanged();
        };
        m_subscriptions << connect(adapter, &StreamPlayerAdapter::positionChanged, this, times);
        m_subscriptions << connect(adapter, &StreamPlayerAdapter::durationChanged, this, [this, times] {
            times();
            Q_EMIT seekTextChanged();
        });
        m_subscriptions << connect(adapter, &StreamPlayerAdapter::rateChanged, this, &PlayerControllController::rateTextChanged);
    }
    Q_EMIT adapterChanged();
    Q_EMIT timesChanged();
    Q_EMIT sliderChanged();
    Q_EMIT seekTextChanged();
    Q_EMIT rateTextChanged();
}

// The adapter's milliseconds, as seconds; 0 without an adapter.
double PlayerControllController::positionSeconds() const { return m_adapter ? m_adapter->position() / 1000.0 : 0; }
double PlayerControllController::durationSeconds() const { return m_adapter ? m_adapter->duration() / 1000.0 : 0; }

// Seconds to the adapter's milliseconds.
void PlayerControllController::seekSeconds(qint64 seconds) {
    if (m_adapter) m_adapter->seekTo(seconds * 1000);
}

void PlayerControllController::setRate(double rate) {
    if (!m_adapter) return;
    m_adapter->setRateValue(rate);
}

// ---- state setters ----

void PlayerControllController::setIsLocked(bool locked) {
    if (m_isLocked == locked) return;
    m_isLocked = locked;
    Q_EMIT isLockedChanged();
}

void PlayerControllController::setSeekTarget(double seconds) {
    if (m_seekTarget == seconds) return;
    m_seekTarget = seconds;
    Q_EMIT seekTargetChanged();
    Q_EMIT seekTextChanged();
    Q_EMIT sliderChanged();
}

void PlayerControllController::setShowControls(bool show) {
    if (m_showControls == show) return;
    m_showControls = show;
    // The clock, skip step and battery are read again each time the panels appear.
    if (show) refreshBar();
    Q_EMIT showControlsChanged();
}

void PlayerControllController::setShowLock(bool show) {
    if (m_showLock == show) return;
    m_showLock = show;
    Q_EMIT showLockChanged();
}

void PlayerControllController::setShowSpeedHud(bool show) {
    if (m_showSpeedHud == show) return;
    m_showSpeedHud = show;
    Q_EMIT showSpeedHudChanged();
}

void PlayerControllController::setPressSpeed(double speed) {
    if (m_pressSpeed == speed) return;
    m_pressSpeed = speed;
    Q_EMIT pressSpeedChanged();
}

void PlayerControllController::setSpeedHudOpacity(double opacity) {
    if (m_speedHudOpacity == opacity) return;
    m_speedHudOpacity = opacity;
    Q_EMIT speedHudOpacityChanged();
}

void PlayerControllController::setSpeedHudBlink(bool blink) {
    if (m_speedHudBlink == blink) return;
    m_speedHudBlink = blink;
    Q_EMIT speedHudBlinkChanged();
}

void PlayerControllController::setIsPaused(bool paused) {
    if (m_isPaused == paused) return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged();
}

// ---- derived texts ----

QString PlayerControllController::positionText() const {
    // Elapsed, then remaining. Example: position 65000 ms and duration 300000 ms give "01:05 /
    // 03:55".
    const qint64 pos = m_adapter ? m_adapter->position() : 0;
    const qint64 dur = m_adapter ? m_adapter->duration() : 0;
    return toStringShort(pos) + QStringLiteral(" / ") + toStringShort(dur - pos);
}

QString PlayerControllController::seekText() const {
    return toStringShort(qint64(m_seekTarget * 1000)) + QStringLiteral(" / ") +
           toStringShort(m_adapter ? m_adapter->duration() : 0);
}

double PlayerControllController::sliderValue() const {
    // While a target is being chosen the slider follows it; otherwise it shows the whole seconds
    // played.
    return m_seekTarget > 0 ? m_seekTarget : std::floor(positionSeconds());
}

double PlayerControllController::sliderMax() const { return std::floor(durationSeconds()); }

// False when the value passes the floored duration, as when the duration is still 0 but the
// position is not.
bool PlayerControllController::sliderVisible() const {
    const double v = sliderValue();
    return v >= 0 && v <= sliderMax();
}

QString PlayerControllController::rateText() const {
    return QStringLiteral("x ") + oneDecimal(m_adapter ? m_adapter->rate() : 1.0);
}

QString PlayerControllController::speedHudText() const {
    return QStringLiteral("倍速 x") + oneDecimal(m_adapter ? m_adapter->rate() : 1.0);
}

QString PlayerControllController::pressSpeedText() const { return QStringLiteral("  ") + oneDecimal(m_pressSpeed); }

QString PlayerControllController::skipText() const { return QString::number(m_fastForwardTime) + QLatin1Char('s'); }

// ---- top bar values ----

void PlayerControllController::refreshBar() {
    const QString clock = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    if (clock != m_clockText) {
        m_clockText = clock;
        Q_EMIT clockTextChanged();
    }
    // A negative setting counts as 0. Each value is emitted only when it changed.
    const int fft = std::max(0, PlayerSettings::fastForwardTime());
    if (fft != m_fastForwardTime) {
        m_fastForwardTime = fft;
        Q_EMIT fastForwardTimeChanged();
    }
    readBattery();
}

// Asynchronous, with a 2000 ms timeout. The watcher is parented to this object and deleted in its
// own finished handler. Example: 57.6 percent becomes 58; the result is clamped to 0..100, and an
// unchanged level emits nothing.
void PlayerControllController::readBattery() {
    // UPower's display device sums up every battery; without a system bus (or without UPower)
    // the level stays 0.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.UPower.Device") << QStringLiteral("Percentage");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) return;
        bool ok = false;
        const double percent = reply.value().variant().toDouble(&ok);
        if (!ok) return;
        const int level = std::clamp(int(std::lround(percent)), 0, 100);
        if (level == m_batteryLevel) return;
        m_batteryLevel = level;
        Q_EMIT batteryLevelChanged();
    });
}

// ---- panels ----

void PlayerControllController::holdControlls() {
    // Restarts the countdown from the full delay, so every interaction postpones the hide.
    m_hideTimer.stop();
    m_hideTimer.start(m_hideDelay);
}

void PlayerControllController::hideControlls() { closeCenterHud(); }

void PlayerControllController::closeCenterHud() {
    // Leaving button mode here also emits focusRequested, giving the keys back to the player.
    if (m_buttonMode) leaveButtonMode();
    setShowControls(false);
    setShowSpeedHud(false);
    setShowLock(false);
}

// Traces: unlocked and hidden, the panels show and the lock button is forced on; unlocked and
// shown, both hide; locked, the panels stay hidden and only the lock button toggles.
void PlayerControllController::onTap() {
    if (m_isLocked)
        setShowControls(false);
    else
        setShowControls(!m_showControls);
    setShowLock(!m_showLock);
    if (m_showControls) setShowLock(true);
    holdControlls();
}

void PlayerControllController::onDoubleTap() {
    if (m_adapter) m_adapter->togglePlay();
    setShowControls(true);
    setShowLock(true);
    holdControlls();
}

void PlayerControllController::toggleLock() {
    // The tap rules then run under the new lock state.
    setIsLocked(!m_isLocked);
    onTap();
}

// ---- long press ----

void PlayerControllController::onLongPressStart(double y) {
    // Each long press starts at 3x, and y becomes the baseline for the speed drag.
    setPressSpeed(3.0);
    m_pressStartY = y;
}

void PlayerControllController::onLongPress() {
    // Only during playback. The blink repeats every blinkInterval until the press ends, with the
    // HUD at 0.7 opacity.
    if (!m_adapter || !m_adapter->playing()) return;
    m_adapter->changeRate(m_pressSpeed);
    setSpeedHudBlink(true);
    m_speedTimer.stop();
    setSpeedHudOpacity(0.7);
    m_speedTimerUse = SpeedTimerUse::blink;
    m_speedTimer.setSingleShot(false);
    m_speedTimer.start(m_blinkInterval);
}

void PlayerControllController::onLongPressMoveUpdate(double y) {
    // Moving up by 15 points adds 1x.
    const double speed = roundTenth(std::clamp(3.0 + (m_pressStartY - y) / kPressSpeedStep, 3.0, 16.0));
    setPressSpeed(speed);
    if (m_adapter) m_adapter->changeRate(speed);
}

void PlayerControllController::onLongPressEnd() {
    // Calls changeRate with the adapter's rate(), the value that setRate sets, in place of the
    // press speed, then hides the HUD.
    if (m_adapter) m_adapter->changeRate(m_adapter->rate());
    m_speedTimer.stop();
    m_speedTimerUse = SpeedTimerUse::none;
    setSpeedHudOpacity(0);
    setSpeedHudBlink(false);
}

void PlayerControllController::onSpeedTimer() {
    switch (m_speedTimerUse) {
    case SpeedTimerUse::blink: setSpeedHudBlink(!m_speedHudBlink); break;
    // A one-shot use that clears itself, so a late tick does nothing.
    case SpeedTimerUse::applyRate:
        m_speedTimerUse = SpeedTimerUse::none;
        if (m_adapter) m_adapter->changeRate(m_adapter->rate());
        break;
    case SpeedTimerUse::none: break;
    }
}

// ---- buttons ----

void PlayerControllController::changeSpeed(bool up) {
    holdControlls();
    if (!m_adapter) return;
    // Steps of 0.2 within 0.2..4.0. Example: three presses up from 1.0 set 1.6, and changeRate
    // gets 1.6 once the presses stop for speedApplyDelay. Restarting the timer for this use ends a
    // running blink.
    setRate(std::clamp(roundTenth(m_adapter->rate() + (up ? 0.2 : -0.2)), 0.2, 4.0));
    // Presses within the delay reach the engine once, with the last rate.
    m_speedTimer.stop();
    m_speedTimerUse = SpeedTimerUse::applyRate;
    m_speedTimer.setSingleShot(true);
    m_speedTimer.start(m_speedApplyDelay);
}

void PlayerControllController::playOrPauseClick() {
    if (m_adapter) m_adapter->togglePlay();
}

void PlayerControllController::skip(bool forward) {
    holdControlls();
    if (!m_adapter) return;
    // Example: skip step 10 at position 42.7 s seeks to 52 s.
    const qint64 now = qint64(std::floor(positionSeconds()));
    seekSeconds(forward ? now + m_fastForwardTime : now - m_fastForwardTime);
}

void PlayerControllController::toggleFullscreen() {
    if (m_adapter) m_adapter->fullscreen();
}

void PlayerControllController::rotate() {
    const std::optional<Qt::ScreenOrientation> o = PlayerSettings::orientation();
    // Flips only between the two landscape orientations; any other or unset orientation is left as
    // it is.
    if (o == Qt::LandscapeOrientation)
        PlayerSettings::changeOrientations(Qt::InvertedLandscapeOrientation);
    else if (o == Qt::InvertedLandscapeOrientation)
        PlayerSettings::changeOrientations(Qt::LandscapeOrientation);
}

void PlayerControllController::openSettings() {
    // The panels close before the settings, episode or source request is made.
    hideControlls();
    Q_EMIT settingsRequested();
}

void PlayerControllController::openEpisodes() {
    hideControlls();
    if (m_adapter) m_adapter->requestEpisodes();
}

void PlayerControllController::openSources() {
    hideControlls();
    if (m_adapter) m_adapter->requestSources();
}

// ---- drags ----

void PlayerControllController::dragStart(double x) {
    if (m_isLocked || !m_adapter) return;
    // The starting position in milliseconds and the x the offsets are measured from.
    m_dragStartPosition = m_adapter->position();
    m_dragStartX = x;
}

void PlayerControllController::dragUpdate(double x, double y) {
    if (m_isLocked || !m_adapter) return;
    // The cancel strip applies only in fullscreen; the signal fires only on crossing it.
    const bool cancel = y < kCancelZoneHeight && m_adapter->isFullscreen();
    if (cancel != m_inCancelZone) {
        m_inCancelZone = cancel;
        Q_EMIT inCancelZoneChanged();
    }
    // Each point of movement is two seconds; the target stays 6 s short of the end.
    double target = std::floor(m_dragStartPosition / 1000.0 + (x - m_dragStartX) * 2);
    const double dur = durationSeconds();
    if (target <= 0) target = 0;
    if (target >= dur - 5) target = std::max(0.0, dur - 6);
    setSeekTarget(target);
    holdControlls();
}

void PlayerControllController::dragEnd() {
    // Locked or released in the cancel strip, nothing seeks, but the target and the strip state
    // are cleared either way.
    if (!m_isLocked && !m_inCancelZone) seekSeconds(qint64(m_seekTarget));
    setSeekTarget(0);
    if (m_inCancelZone) {
        m_inCancelZone = false;
        Q_EMIT inCancelZoneChanged();
    }
}

void PlayerControllController::dragCancel() { setSeekTarget(0); }

void PlayerControllController::verticalDragStart(double y, bool brightness) {
    if (!m_adapter) return;
    m_vDragBrightness = brightness;
    // The value is read once here, so updates add to it rather than to the adapter's changing
    // value.
    m_vDragStartValue = brightness ? m_adapter->brightness() : m_adapter->volume();
    m_vDragStartY = y;
}

// Example: volume 0.5 at the start, with the finger 60 points higher, becomes 0.5 + 60/300 = 0.7,
// held within 0..1.
void PlayerControllController::verticalDragUpdate(double y) {
    if (m_isLocked || !m_adapter) return;
    if (m_vDragBrightness)
        m_adapter->changeBrightness(std::clamp(m_vDragStartValue + (m_vDragStartY - y) / kBrightnessTravel, 0.0, 1.0));
    else
        m_adapter->changeVolume(std::clamp(m_vDragStartValue + (m_vDragStartY - y) / kVolumeTravel, 0.0, 1.0));
}

// ---- slider ----

void PlayerControllController::sliderMoved(double seconds) {
    if (m_isLocked) return;
    setSeekTarget(seconds);
    holdControlls();
}

// Seeks to the slider's value, not to the kept target, then ends the choosing.
void PlayerControllController::sliderReleased(double seconds) {
    if (m_isLocked) return;
    seekSeconds(qint64(seconds));
    setSeekTarget(0);
}

// ---- pointer gestures ----

void PlayerControllController::pointerPressed(double x, double y, double areaWidth) {
    // Every press starts pending and arms the long press; a move past the slop or a release stops
    // it.
    m_gesture = Gesture::pending;
    m_pressX = x;
    m_pressY = y;
    m_areaWidth = areaWidth;
    m_longPressTimer.start(m_longPressDelay);
}

void PlayerControllController::pointerMoved(double x, double y) {
    switch (m_gesture) {
    case Gesture::none: return;
    case Gesture::pending: {
        const double dx = x - m_pressX, dy = y - m_pressY;
        // Example: dx 5 and dy 6 give 7.8 points, still a tap or long press.
        if (std::hypot(dx, dy) < kDragSlop) return;
        m_longPressTimer.stop();
        // The larger axis decides, and a tie counts as horizontal. The drag starts from the press
        // point, so the movement inside the slop is not lost.
        if (std::abs(dx) >= std::abs(dy)) {
            m_gesture = Gesture::horizontal;
            dragStart(m_pressX);
            dragUpdate(x, y);
        } else {
            m_gesture = Gesture::vertical;
            // Left half of the area is brightness, right half is volume.
            verticalDragStart(m_pressY, m_pressX < m_areaWidth / 2);
            verticalDragUpdate(y);
        }
        return;
    }
    case Gesture::longPress: onLongPressMoveUpdate(y); return;
    case Gesture::horizontal: dragUpdate(x, y); return;
    case Gesture::vertical: verticalDragUpdate(y); return;
    }
}

void PlayerControllController::pointerReleased() {
    const Gesture g = m_gesture;
    // The gesture is cleared before dispatch, so moves that arrive late are ignored.
    m_gesture = Gesture::none;
    m_longPressTimer.stop();
    switch (g) {
    case Gesture::none:
    // A vertical drag has already applied its value, so its release does nothing.
    case Gesture::vertical: return;
    case Gesture::pending:
        // A second tap within the interval is a double tap; a lone tap counts once it has passed.
        if (m_doubleTapTimer.isActive()) {
            m_doubleTapTimer.stop();
            onDoubleTap();
        } else {
            m_doubleTapTimer.start(m_doubleTapInterval);
        }
        return;
    case Gesture::longPress: onLongPressEnd(); return;
    case Gesture::horizontal: dragEnd(); return;
    }
}

void PlayerControllController::pointerCanceled() {
    const Gesture g = m_gesture;
    m_gesture = Gesture::none;
    m_longPressTimer.stop();
    // A pending press ends with no tap, and a horizontal drag drops its target without seeking.
    if (g == Gesture::longPress) onLongPressEnd();
    if (g == Gesture::horizontal) dragCancel();
}

// ---- keys ----

namespace {
bool isPlayKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space ||
           key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay || key == Qt::Key_MediaPause;
}
} // namespace

void PlayerControllController::leaveButtonMode(bool refocus) {
    // Repeat calls do nothing, so the signals fire once per mode change.
    if (!m_buttonMode) return;
    m_buttonMode = false;
    Q_EMIT buttonModeChanged();
    holdControlls();
    if (refocus) Q_EMIT focusRequested();
}

bool PlayerControllController::keyPressed(int key, bool autoRepeat) {
    const bool fullscreen = m_adapter && m_adapter->isFullscreen();
    // In button mode the focused button and the focus navigator have the keys; Escape ends it.
    if (m_buttonMode) {
        // In button mode only Escape and Back are taken, and an auto-repeat of them does not end
        // the mode again.
        if (key != Qt::Key_Escape && key != Qt::Key_Back) return false;
        if (!autoRepeat) leaveButtonMode();
        return true;
    }
    // Entering button mode stops the auto-hide; the panels stay hidden while locked, and the lock
    // button shows only in fullscreen.
    if (key == Qt::Key_Menu || key == Qt::Key_Tab) {
        if (autoRepeat) return true;
        m_buttonMode = true;
        Q_EMIT buttonModeChanged();
        m_hideTimer.stop();
        setShowControls(!m_isLocked);
        setShowLock(fullscreen);
        Q_EMIT buttonFocusRequested();
        return true;
    }
    // Escape is left to others outside fullscreen.
    const bool taken = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
                       isPlayKey(key) || key == Qt::Key_F || key == Qt::Key_M || (key == Qt::Key_Escape && fullscreen);
    if (!taken) return false;
    // A held key repeats: the first press did the work, and the arrows' own timer goes on.
    if (!autoRepeat) {
        closeCenterHud();
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (m_adapter) {
                // Example: Up at 1.0 sets 1.1 and applies it at once. Up is capped at 16 and Down
                // floored at 0.1.
                const double rate = roundTenth(m_adapter->rate() + (key == Qt::Key_Up ? 0.1 : -0.1));
                setRate(key == Qt::Key_Up ? std::min(rate, 16.0) : std::max(rate, 0.1));
                setShowSpeedHud(true);
                m_adapter->changeRate(m_adapter->rate());
            }
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // A held arrow continues from the current target and otherwise starts from the whole
            // seconds played. The timer repeats until the real release.
            if (m_seekTarget == 0) setSeekTarget(std::floor(positionSeconds()));
            m_seekKey = key;
            m_keyRepeatStep = key == Qt::Key_Left ? -3 : 3;
            m_keyRepeatTimer.stop();
            m_keyRepeatTimer.start(m_keyRepeatInterval);
            setShowControls(true);
            holdControlls();
            break;
        case Qt::Key_F: toggleFullscreen(); break;
        case Qt::Key_Escape: toggleFullscreen(); break;
        case Qt::Key_M:
            if (m_adapter) {
                // Mute keeps the level to come back to.
                if (m_adapter->volume() > 0) {
                    m_volumeBeforeMute = m_adapter->volume();
                    m_adapter->changeVolume(0);
                } else {
                    m_adapter->changeVolume(m_volumeBeforeMute > 0 ? m_volumeBeforeMute : 1.0);
                }
            }
            break;
        default:
            setShowControls(true);
            playOrPauseClick();
            break;
        }
    }
    holdControlls();
    Q_EMIT focusRequested();
    return true;
}

// Button mode takes the releases of the same keys its presses took.
bool PlayerControllController::keyReleased(int key, bool autoRepeat) {
    const bool fullscreen = m_adapter && m_adapter->isFullscreen();
    if (m_buttonMode) return key == Qt::Key_Escape || key == Qt::Key_Back;
    const bool taken = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right ||
                       isPlayKey(key) || key == Qt::Key_F || key == Qt::Key_M || (key == Qt::Key_Escape && fullscreen);
    if (!taken) return false;
    // The releases between auto-repeated presses are not the real one: the key is still held.
    if (!autoRepeat) {
        m_keyRepeatTimer.stop();
        // Only the release of the arrow that started the hold seeks, and it seeks to the target it
        // built.
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && key == m_seekKey) {
            m_seekKey = 0;
            setShowControls(true);
            seekSeconds(qint64(m_seekTarget));
            setSeekTarget(0);
        }
    }
    holdControlls();
    Q_EMIT focusRequested();
    return true;
}

void PlayerControllController::onKeyRepeat() {
    // Called every keyRepeatInterval while an arrow is held. Example: target 100 with step 3
    // becomes 103 on each tick. Going back, anything at 1 or below becomes 0. Going forward with a
    // 300 s duration, any target from 298 on becomes 295.
    double target = m_seekTarget + m_keyRepeatStep;
    if (m_keyRepeatStep < 0) {
        if (target <= 1) target = 0;
    } else {
        const double dur = durationSeconds();
        if (target >= dur - 2) target = std::max(0.0, dur - 5);
    }
    setSeekTarget(target);
}
