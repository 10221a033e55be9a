#pragma once
// What the settings page does beyond writing a setting: the main-source switch rebuilds the
// category home and the search home, the TV switch keeps the settings page in view while the TV
// tab comes or goes, the feedback item and the IPv6 test page.

#include "core/runtime/controller.h"
#include "core/runtime/controller_registry.h"

#include <QQmlEngine>

class SettingViewController : public FController {
    Q_OBJECT
    Q_PROPERTY(QString ipv6TestUrl READ ipv6TestUrl CONSTANT)
    Q_PROPERTY(QString feedbackUrl READ feedbackUrl CONSTANT)
public:
    SettingViewController();

    QString ipv6TestUrl() const { return m_ipv6TestUrl; }
    QString feedbackUrl() const { return m_feedbackUrl; }

    // Drops the category home's list controllers, then the search home's and the category home's
    // controllers, then writes isMainSource: the first tab is built again for the new mode.
    Q_INVOKABLE void switchMainSource(bool on);
    // Writes isShowTV with the home shell's tabIndex on the settings page (4 with the TV tab, 3
    // without). The order keeps every intermediate page the settings page: the index moves first
    // when the tab is added and last when it is taken away.
    Q_INVOKABLE void switchShowTV(bool on);
    // Copies the feedback address, shows "复制成功" and opens the address in the browser.
    Q_INVOKABLE void feedback();
    // Pushes the web page view with the IPv6 test page.
    Q_INVOKABLE void openIpv6Test();
    Q_INVOKABLE void clearImageCache();
    Q_INVOKABLE void checkUpdate();

private:
    QString m_ipv6TestUrl;
    QString m_feedbackUrl;
};

// The QML singleton SettingViewController is the registry's instance (see forQml), declared on a
// wrapper as Qt 6.4 needs.
struct SettingViewControllerSingleton {
    Q_GADGET
    QML_FOREIGN(SettingViewController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(SettingViewController)
public:
    static SettingViewController *create(QQmlEngine *, QJSEngine *) { return forQml(getOrPutController<SettingViewController>()); }
};
