#pragma once
// The web page view: the address it shows and the vertical offset its two buttons scroll to. The
// offset lives in the client only; scrolling inside the page by other means does not change it.

#include "core/runtime/controller.h"

#include <QQmlEngine>

class MivoWebViewController : public FController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from SettingScreens")
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
public:
    explicit MivoWebViewController(QString url) : m_url(std::move(url)) {}

    QString url() const { return m_url; }
    double offset() const { return m_offset; }

    // Down: 100 further. Up: 100 back, not below 0. Each then asks the view to run
    // "window.scrollTo(0, <offset as a real number>)" in the page (runScript).
    Q_INVOKABLE void scrollDown();
    Q_INVOKABLE void scrollUp();

    // The offset as the script writes it: "100.0", "0.0", "250.5".
    static QString scrollScript(double offset);

Q_SIGNALS:
    void offsetChanged();
    void runScript(const QString &script);

private:
    void scrollTo(double offset);
    QString m_url;
    double m_offset = 0;
};
