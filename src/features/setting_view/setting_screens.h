#pragma once
// How the tool screens get their controllers from QML: typed, from the registry, owned by it
// (see forQml in core/runtime/controller_registry.h).

#include "features/setting_view/mivo_web_view_controller.h"
#include "features/setting_view/tv_key_board_listen_controller.h"

#include <QObject>
#include <QQmlEngine>

class SettingScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SettingScreens *instance();
    static SettingScreens *create(QQmlEngine *, QJSEngine *);

    // A new key tester's controller (replaces one registered before).
    Q_INVOKABLE TVKeyBoardListenController *keyBoardListen();
    // A new web page view's controller for `url` (replaces one registered before).
    Q_INVOKABLE MivoWebViewController *webView(const QString &url);
    // Readies Qt WebEngine to load; the web page screen calls it before it imports the engine.
    Q_INVOKABLE void prepareWebEngine();

private:
    SettingScreens() = default;
};
