#pragma once
// The player settings panel opened from the overlay's "设置": the main page with the picture mode
// ("画面:" 默认 / 铺满 / 拉伸, cycling) and the skip step ("快进快退:" N s), and the skip-step page
// with a wheel of 0..300 seconds (0 hides the skip buttons), "返回" and "确定".

#include "player/player_adapter.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class PlayerControllSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StreamPlayerAdapter *adapter READ adapter WRITE setAdapter NOTIFY adapterChanged)
    // 0: the main page, 1: the skip-step page.
    Q_PROPERTY(int settingType READ settingType NOTIFY settingTypeChanged)
    Q_PROPERTY(int pendingSeconds READ pendingSeconds WRITE setPendingSeconds NOTIFY pendingSecondsChanged)
    Q_PROPERTY(int fastForwardTime READ fastForwardTime NOTIFY fastForwardTimeChanged)
    Q_PROPERTY(QString fitText READ fitText NOTIFY fitTextChanged)
    // The wheel's rows: 0..maxSeconds.
    Q_PROPERTY(int rowCount READ rowCount CONSTANT)
public:
    static constexpr int maxSeconds = 300;

    explicit PlayerControllSetting(QObject *parent = nullptr);

    StreamPlayerAdapter *adapter() const { return m_adapter; }
    void setAdapter(StreamPlayerAdapter *adapter);
    int rowCount() const { return maxSeconds + 1; }
    int settingType() const { return m_settingType; }
    int pendingSeconds() const { return m_pendingSeconds; }
    void setPendingSeconds(int seconds);
    int fastForwardTime() const;
    // "默认", "铺满" or "拉伸" for the adapter's fit.
    QString fitText() const;

    // contain → cover → fill → contain.
    Q_INVOKABLE void cycleFit();
    // The skip-step page, starting on the current step.
    Q_INVOKABLE void openFastForward();
    Q_INVOKABLE void back();
    // Stores the wheel's step as the setting.
    Q_INVOKABLE void confirm();
    // A wheel row's text: "关闭，不展示" for 0, else "N s".
    Q_INVOKABLE static QString rowText(int seconds);

Q_SIGNALS:
    void adapterChanged();
    void settingTypeChanged();
    void pendingSecondsChanged();
    void fastForwardTimeChanged();
    void fitTextChanged();

private:
    QPointer<StreamPlayerAdapter> m_adapter;
    int m_settingType = 0;
    int m_pendingSeconds = 0;
};
