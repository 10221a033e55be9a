/*
 * Turns key events into the text the key tester shows, and builds the screen-size line.
 */
#include "features/setting_view/tv_key_board_listen_controller.h"

#include "core/runtime/extension_convert.h"

#include <QMetaEnum>

QString TVKeyBoardListenController::keyText(int key, quint32 nativeScanCode) {
    // Qt::Key_unknown and values with no Qt::Key name both become "未知按键".
    const char *name = key != Qt::Key_unknown ? QMetaEnum::fromType<Qt::Key>().valueToKey(key) : nullptr;
    QString text;
    if (name) {
        // "Key_Up" → "Up"
        QString n = QString::fromLatin1(name);
        if (n.startsWith(QLatin1String("Key_"))) n.remove(0, 4);
        // Example: Qt::Key_Up (0x01000013) gives "Up (0x01000013)"; the code is padded to eight
        // hex digits.
        text = QStringLiteral("%1 (0x%2)").arg(n).arg(uint(key), 8, 16, QLatin1Char('0'));
    } else {
        text = QStringLiteral("未知按键");
    }
    // A scan code of 0 is left out; 36 adds " 扫描码 36".
    if (nativeScanCode != 0) text += QStringLiteral(" 扫描码 %1").arg(nativeScanCode);
    return text;
}

void TVKeyBoardListenController::keyDown(int key, quint32 nativeScanCode) {
    const QString text = keyText(key, nativeScanCode);
    // Repeating the same key does not emit currentKeyChanged again.
    if (text == m_currentKey) return;
    m_currentKey = text;
    Q_EMIT currentKeyChanged();
}

QString TVKeyBoardListenController::screenText(double width, double height) {
    return QStringLiteral("如需为该按键添加功能，请联系我们进行反馈\n屏幕： ") + shortestDoubleText(width) + QStringLiteral(" x ") +
           shortestDoubleText(height);
}
