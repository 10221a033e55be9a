/*
 * A QML singleton that hands out the tool screens' controllers. Each request drops the registered
 * one first, so every opening starts from a new controller.
 */
#include "features/setting_view/setting_screens.h"

#include "core/runtime/controller_registry.h"
#include "features/setting_view/web_engine_setup.h"

SettingScreens *SettingScreens::instance() {
    static SettingScreens *screens = new SettingScreens();
    return screens;
}

SettingScreens *SettingScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

TVKeyBoardListenController *SettingScreens::keyBoardListen() {
    // Removing first means keys shown by an earlier tester are gone when the screen opens again.
    ControllerRegistry::instance().remove<TVKeyBoardListenController>();
    return forQml(getOrPutController<TVKeyBoardListenController>());
}

MivoWebViewController *SettingScreens::webView(const QString &url) {
    ControllerRegistry::instance().remove<MivoWebViewController>();
    return forQml(getOrPutController<MivoWebViewController>([&] { return new MivoWebViewController(url); }));
}

void SettingScreens::prepareWebEngine() { WebEngineSetup::beforeEngineLoads(); }
