/*
 * Backs the player settings panel by showing the adapter's fit mode as a label and cycling it. It
 * also keeps a pending skip step that the wheel edits and confirm writes to PlayerSettings.
 * settingType switches between page 0 and page 1. openFastForward reloads the pending value from
 * storage before showing page 1, so a wheel change that was never confirmed is dropped when the
 * page is reopened.
 */
#include "ui/player/player_controll_setting.h"

#include "player/player_settings.h"

#include <algorithm>

// The pending step starts from the stored, clamped value, not from the member's zero default.
PlayerControllSetting::PlayerControllSetting(QObject *parent) : QObject(parent), m_pendingSeconds(fastForwardTime()) {}

void PlayerControllSetting::setAdapter(StreamPlayerAdapter *adapter) {
    if (m_adapter == adapter) return;
    // Dropping every connection from the old adapter stops a replaced adapter from still raising
    // fitTextChanged here.
    if (m_adapter) disconnect(m_adapter, nullptr, this, nullptr);
    m_adapter = adapter;
    if (m_adapter) connect(m_adapter, &StreamPlayerAdapter::fitChanged, this, &PlayerControllSetting::fitTextChanged);
    Q_EMIT adapterChanged();
    // Raised on every swap because fitText falls back to the contain label ("默认") while no adapter
    // is set.
    Q_EMIT fitTextChanged();
}

void PlayerControllSetting::setPendingSeconds(int seconds) {
    // Clamping happens before the comparison, so 400 becomes 300 and -5 becomes 0, and no signal
    // is raised when the clamped value equals the current one.
    seconds = std::clamp(seconds, 0, maxSeconds);
    if (seconds == m_pendingSeconds) return;
    m_pendingSeconds = seconds;
    Q_EMIT pendingSecondsChanged();
}

// A stored value outside 0..300 is clamped here, so the panel never shows it.
int PlayerControllSetting::fastForwardTime() const { return std::clamp(PlayerSettings::fastForwardTime(), 0, maxSeconds); }

QString PlayerControllSetting::fitText() const {
    switch (m_adapter ? m_adapter->fit() : StreamPlayerAdapter::FitMode::contain) {
    case StreamPlayerAdapter::FitMode::cover: return QStringLiteral("铺满");
    case StreamPlayerAdapter::FitMode::fill: return QStringLiteral("拉伸");
    default: return QStringLiteral("默认");
    }
}

void PlayerControllSetting::cycleFit() {
    if (!m_adapter) return;
    using Fit = StreamPlayerAdapter::FitMode;
    const Fit now = m_adapter->fit();
    // No signal is raised here; fitText refreshes only through the adapter's fitChanged connection
    // made in setAdapter.
    m_adapter->setFit(now == Fit::contain ? Fit::cover : now == Fit::cover ? Fit::fill : Fit::contain);
}

void PlayerControllSetting::openFastForward() {
    setPendingSeconds(fastForwardTime());
    if (m_settingType == 1) return;
    m_settingType = 1;
    Q_EMIT settingTypeChanged();
}

void PlayerControllSetting::back() {
    if (m_settingType == 0) return;
    m_settingType = 0;
    Q_EMIT settingTypeChanged();
}

void PlayerControllSetting::confirm() {
    // The page is not left on confirm; fastForwardTimeChanged makes bindings re-read the clamped
    // stored value.
    PlayerSettings::setFastForwardTime(m_pendingSeconds);
    Q_EMIT fastForwardTimeChanged();
}

QString PlayerControllSetting::rowText(int seconds) {
    return seconds == 0 ? QStringLiteral("关闭，不展示") : QStringLiteral("%1 s").arg(seconds);
}
