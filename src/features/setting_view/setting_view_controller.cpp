/*
 * Carries out the settings page's actions that reach beyond the record. It removes controllers for
 * the main-source switch, orders the tab index around the TV switch, and opens the deployment's
 * addresses. Both addresses are read once, when the controller is built.
 */
#include "features/setting_view/setting_view_controller.h"

#include "core/runtime/deployment.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "features/class_main/class_main_controller.h"
#include "features/home/home_controller.h"
#include "features/search/search_main_controller.h"
#include "features/setting/external_url.h"
#include "features/setting/setting_controller.h"

#include <QClipboard>
#include <QGuiApplication>

SettingViewController::SettingViewController()
    : m_ipv6TestUrl(Deployment::current().ipv6TestUrl), m_feedbackUrl(Deployment::current().feedbackUrl) {}

void SettingViewController::switchMainSource(bool on) {
    ControllerRegistry &registry = ControllerRegistry::instance();
    // The category home's sub-controllers go before the home itself is removed, while it can still
    // reach them.
    if (registry.isRegistered<ClassMainController>()) registry.find<ClassMainController>()->deleteSubController();
    if (registry.isRegistered<SearchMainController>()) registry.remove<SearchMainController>();
    if (registry.isRegistered<ClassMainController>()) registry.remove<ClassMainController>();
    SettingController::updateSetting({.isMainSource = on});
}

void SettingViewController::switchShowTV(bool on) {
    HomeController *home = getOrPutController<HomeController>();
    if (on) {
        // With the TV tab, the settings page moves from index 3 to 4 before the tab appears.
        home->setTabIndex(4);
        SettingController::updateSetting({.isShowTV = true});
    } else {
        SettingController::updateSetting({.isShowTV = false});
        home->setTabIndex(3);
    }
}

void SettingViewController::feedback() {
    // Without a clipboard the copy is skipped, but the toast still shows and the address still
    // opens.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(m_feedbackUrl);
    Toast::showTopToast(QStringLiteral("复制成功"));
    ExternalUrl::open(m_feedbackUrl);
}

// The pushed route receives the address under "url".
void SettingViewController::openIpv6Test() { Router::instance()->push(QStringLiteral("/mivo-web-view"), {{QStringLiteral("url"), m_ipv6TestUrl}}); }

void SettingViewController::clearImageCache() { getOrPutController<SettingController>()->clearImageCache(); }

void SettingViewController::checkUpdate() { getOrPutController<SettingController>()->checkUpdate(); }
