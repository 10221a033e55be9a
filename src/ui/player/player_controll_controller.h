#pragma once
// The state and rules of the player's control overlay (PlayerControllView.qml draws it): which
// panels and displays show, the auto-hide, taps, long press, drags, the speed buttons, the skip
// buttons and the keyboard / TV-remote keys, all turned into calls on one StreamPlayerAdapter.
//
// Pointer input arrives raw (press, move, release) and is sorted here into tap, double tap, long
// press, horizontal drag (seek) and vertical drags (brightness on the left half, volume on the
// right). Every timer's interval is a property, so tests can shorten them.
//
// Seek targets are whole or fractional seconds (0 = no seek being chosen); the adapter's position
// and duration are milliseconds.

#include "player/player_adapter.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

class PlayerControllController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StreamPlayerAdapter *adapter READ adapter WRITE setAdapter NOTIFY adapterChanged)

    Q_PROPERTY(bool isLocked READ isLocked WRITE setIsLocked NOTIFY isLockedChanged)
    Q_PROPERTY(double seekTarget READ seekTarget NOTIFY seekTargetChanged)
    Q_PROPERTY(bool showControls READ showControls WRITE setShowControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool showLock READ showLock NOTIFY showLockChanged)
    // The remote's way to the panels' buttons: Menu (or Tab) shows the panels and moves the focus to
    // their buttons, the arrows then move between them and Return presses one; Escape goes back to
    // the player's own keys.
    Q_PROPERTY(bool buttonMode READ buttonMode NOTIFY buttonModeChanged)
    Q_PROPERTY(bool showSpeedHud READ showSpeedHud NOTIFY showSpeedHudChanged)
    Q_PROPERTY(double pressSpeed READ pressSpeed NOTIFY pressSpeedChanged)
    Q_PROPERTY(double speedHudOpacity READ speedHudOpacity NOTIFY speedHudOpacityChanged)
    Q_PROPERTY(bool speedHudBlink READ speedHudBlink NOTIFY speedHudBlinkChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool inCancelZone READ inCancelZone NOTIFY inCancelZoneChanged)
    // Skip step in seconds (the user setting, read each time the panels show); 0 hides the buttons.
    Q_PROPERTY(int fastForwardTime READ fastForwardTime NOTIFY fastForwardTimeChanged)
    // Top bar: battery percent (0 until the system battery service answers) and "HH:mm", both
    // taken each time the panels show.
    Q_PROPERTY(int batteryLevel READ batteryLevel NOTIFY batteryLevelChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockTextChanged)

    // Texts and slider values derived from the state and the adapter.
    Q_PROPERTY(QString positionText READ positionText NOTIFY timesChanged)
    Q_PROPERTY(QString seekText READ seekText NOTIFY seekTextChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderChanged)
    Q_PROPERTY(double sliderMax READ sliderMax NOTIFY sliderChanged)
    Q_PROPERTY(bool sliderVisible READ sliderVisible NOTIFY sliderChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY rateTextChanged)
    Q_PROPERTY(QString speedHudText READ speedHudText NOTIFY rateTextChanged)
    Q_PROPERTY(QString pressSpeedText READ pressSpeedText NOTIFY pressSpeedChanged)
    Q_PROPERTY(QString skipText READ skipText NOTIFY fastForwardTimeChanged)

    // Timer intervals in milliseconds.
    Q_PROPERTY(int hideDelay MEMBER m_hideDelay NOTIFY timingChanged)
    Q_PROPERTY(int keyRepeatInterval MEMBER m_keyRepeatInterval NOTIFY timingChanged)
    Q_PROPERTY(int blinkInterval MEMBER m_blinkInterval NOTIFY timingChanged)
    Q_PROPERTY(int speedApplyDelay MEMBER m_speedApplyDelay NOTIFY timingChanged)
    Q_PROPERTY(int longPressDelay MEMBER m_longPressDelay NOTIFY timingChanged)
    Q_PROPERTY(int doubleTapInterval MEMBER m_doubleTapInterval NOTIFY timingChanged)

public:
    explicit PlayerControllController(QObject *parent = nullptr);
    ~PlayerControllController() override;

    // "05:30" under an hour (the sign of a negative value dropped), "1:05:30" from an hour on;
    // fractions of a second are cut off.
    Q_INVOKABLE static QString toStringShort(qint64 ms);

    StreamPlayerAdapter *adapter() const { return m_adapter; }
    void setAdapter(StreamPlayerAdapter *adapter);

    bool isLocked() const { return m_isLocked; }
    void setIsLocked(bool locked);
    double seekTarget() const { return m_seekTarget; }
    bool showControls() const { return m_showControls; }
    void setShowControls(bool show);
    bool showLock() const { return m_showLock; }
    bool showSpeedHud() const { return m_showSpeedHud; }
    double pressSpeed() const { return m_pressSpeed; }
    double speedHudOpacity() const { return m_speedHudOpacity; }
    bool speedHudBlink() const { return m_speedHudBlink; }
    bool isPaused() const { return m_isPaused; }
    bool inCancelZone() const { return m_inCancelZone; }
    int fastForwardTime() const { return m_fastForwardTime; }
    int batteryLevel() const { return m_batteryLevel; }
    QString clockText() const { return m_clockText; }
    // The last values of the engine's completed and error streams (kept, not shown).
    bool lastCompleted() const { return m_lastCompleted; }
    QString lastError() const { return m_lastError; }

    QString positionText() const;
    QString seekText() const;
    double sliderValue() const;
    double sliderMax() const;
    bool sliderVisible() const;
    QString rateText() const;
    QString speedHudText() const;
    QString pressSpeedText() const;
    QString skipText() const;

    // Panels.
    Q_INVOKABLE void holdControlls();
    Q_INVOKABLE void hideControlls();
    Q_INVOKABLE void closeCenterHud();
    Q_INVOKABLE void onTap();
    Q_INVOKABLE void onDoubleTap();
    Q_INVOKABLE void toggleLock();

    // Long press: fast playback while held.
    Q_INVOKABLE void onLongPressStart(double y);
    Q_INVOKABLE void onLongPress();
    Q_INVOKABLE void onLongPressMoveUpdate(double y);
    Q_INVOKABLE void onLongPressEnd();

    // Buttons.
    Q_INVOKABLE void changeSpeed(bool up);
    Q_INVOKABLE void playOrPauseClick();
    Q_INVOKABLE void skip(bool forward);
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void rotate();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openEpisodes();
    Q_INVOKABLE void openSources();

    // Horizontal drag (seek by swiping).
    Q_INVOKABLE void dragStart(double x);
    Q_INVOKABLE void dragUpdate(double x, double y);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();
    // Vertical drags: brightness (left half) or volume (right half).
    Q_INVOKABLE void verticalDragStart(double y, bool brightness);
    Q_INVOKABLE void verticalDragUpdate(double y);

    // The fullscreen slider.
    Q_INVOKABLE void sliderMoved(double seconds);
    Q_INVOKABLE void sliderReleased(double seconds);

    // Raw pointer input over the video, sorted into the gestures above.
    Q_INVOKABLE void pointerPressed(double x, double y, double areaWidth);
    Q_INVOKABLE void pointerMoved(double x, double y);
    Q_INVOKABLE void pointerReleased();
    Q_INVOKABLE void pointerCanceled();

    // Keys; each returns whether the key was taken (unknown keys travel on to the navigator).
    Q_INVOKABLE bool keyPressed(int key, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, bool autoRepeat);

    bool buttonMode() const { return m_buttonMode; }
    // Ends button mode; `refocus` gives the keys back to the player.
    Q_INVOKABLE void leaveButtonMode(bool refocus = true);

Q_SIGNALS:
    void buttonModeChanged();
    // Button mode began: the view focuses the first button.
    void buttonFocusRequested();
    void adapterChanged();
    void isLockedChanged();
    void seekTargetChanged();
    void showControlsChanged();
    void showLockChanged();
    void showSpeedHudChanged();
    void pressSpeedChanged();
    void speedHudOpacityChanged();
    void speedHudBlinkChanged();
    void isPausedChanged();
    void inCancelZoneChanged();
    void fastForwardTimeChanged();
    void batteryLevelChanged();
    void clockTextChanged();
    void timesChanged();
    void seekTextChanged();
    void sliderChanged();
    void rateTextChanged();
    void timingChanged();
    // The view takes the keyboard focus again.
    void focusRequested();
    // "设置" was pressed: the player settings panel opens at the right edge.
    void settingsRequested();
    // The auto-hide timer ran out (the panels hide unless the video is paused).
    void autoHideElapsed();

private:
    enum class Gesture { none, pending, longPress, horizontal, vertical };
    enum class SpeedTimerUse { none, blink, applyRate };

    void setSeekTarget(double seconds);
    void setShowLock(bool show);
    void setShowSpeedHud(bool show);
    void setPressSpeed(double speed);
    void setSpeedHudOpacity(double opacity);
    void setSpeedHudBlink(bool blink);
    void setIsPaused(bool paused);
    void setRate(double rate);
    void refreshBar();
    void readBattery();
    void onSpeedTimer();
    void onKeyRepeat();
    void seekSeconds(qint64 seconds);
    double positionSeconds() const;
    double durationSeconds() const;

    QPointer<StreamPlayerAdapter> m_adapter;
    QList<QMetaObject::Connection> m_subscriptions;

    bool m_isLocked = false;
    double m_seekTarget = 0;
    bool m_showControls = false;
    bool m_showLock = false;
    bool m_showSpeedHud = false;
    double m_pressSpeed = 3.0;
    double m_speedHudOpacity = 0;
    bool m_speedHudBlink = false;
    bool m_isPaused = false;
    double m_pressStartY = 0;
    qint64 m_dragStartPosition = 0;
    double m_dragStartX = 0;
    bool m_inCancelZone = false;
    double m_vDragStartValue = 0;
    double m_vDragStartY = 0;
    bool m_vDragBrightness = false;
    int m_fastForwardTime = 0;
    int m_batteryLevel = 0;
    QString m_clockText;
    bool m_lastCompleted = false;
    QString m_lastError;
    double m_volumeBeforeMute = 1.0;

    QTimer m_hideTimer;
    bool m_buttonMode = false;
    QTimer m_speedTimer;
    SpeedTimerUse m_speedTimerUse = SpeedTimerUse::none;
    QTimer m_keyRepeatTimer;
    int m_keyRepeatStep = 0; // -3 or +3 seconds per tick
    int m_seekKey = 0;       // the arrow key whose release seeks
    QTimer m_longPressTimer;
    QTimer m_doubleTapTimer;

    Gesture m_gesture = Gesture::none;
    double m_pressX = 0;
    double m_pressY = 0;
    double m_areaWidth = 0;

    int m_hideDelay = 3500;
    int m_keyRepeatInterval = 50;
    int m_blinkInterval = 100;
    int m_speedApplyDelay = 500;
    int m_longPressDelay = 500;
    int m_doubleTapInterval = 300;
};
