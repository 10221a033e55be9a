#pragma once
// The remote-key tester: the text of the last key pressed, as material for a feedback report.

#include "core/runtime/controller.h"

#include <QQmlEngine>

class TVKeyBoardListenController : public FController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from SettingScreens")
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY currentKeyChanged)
public:
    QString currentKey() const { return m_currentKey; }
    // A key went down (auto-repeats included).
    Q_INVOKABLE void keyDown(int key, quint32 nativeScanCode);

    // Qt's name of the key and its code, "Up (0x01000013)", or "未知按键" for a key Qt cannot
    // name; followed by " 扫描码 N" when the platform reported a scan code.
    static QString keyText(int key, quint32 nativeScanCode);

    // "如需为该按键添加功能，请联系我们进行反馈\n屏幕： 1280.0 x 720.0" for a window of that size
    // (logical pixels as real numbers).
    Q_INVOKABLE static QString screenText(double width, double height);

Q_SIGNALS:
    void currentKeyChanged();

private:
    QString m_currentKey;
};
