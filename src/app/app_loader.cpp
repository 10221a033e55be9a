#include "app/app_loader.h"

#include "core/runtime/controller_registry.h"
#include "features/setting/setting_controller.h"
#include "player/mpris/mpris_publisher.h"
#include "ui/images/image_cache_factory.h"
#include "ui/incubation/slice_incubation_controller.h"
#include "ui/navigation/spatial_navigator.h"
#include "ui/theme/app_root.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QPointer>
#include <QQuickWindow>

namespace AppLoader {

QQuickWindow *load(QQmlApplicationEngine &engine) {
    // The root's theme follows the theme settings.
    AppRoot::setThemeSource([] {
        const auto [mode, color] = SettingController::themeIndexes();
        return ThemeController::Setting{mode, color};
    });
    // Controllers created while a screen is current close when it leaves the navigation stack.
    ControllerRegistry::instance().setScreenBinding(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The engine does not own its factory; one stateless factory serves every engine.
    static ImageCacheFactory imageCache;
    engine.setNetworkAccessManagerFactory(&imageCache);
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Cards and pages built asynchronously are built in short slices, so keys are not held up.
    SliceIncubationController::install(engine);
    engine.load(QUrl(QStringLiteral("qrc:/MivoApp/MyApp.qml")));
    if (engine.rootObjects().isEmpty()) return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // The remote's select key (and Return/Enter) activates the focused control; arrows move the focus.
    if (window) SpatialNavigator::install(window);
    // The desktop's media controls can bring the window to the front and end the application.
    MprisPublisher::setRaiseHook([w = QPointer<QQuickWindow>(window)] {
        if (!w) return;
        w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->requestActivate();
    });
    MprisPublisher::setQuitHook([] { QCoreApplication::quit(); });
    return window;
}

} // namespace AppLoader
