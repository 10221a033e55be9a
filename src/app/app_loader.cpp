#include "base/ui/app_loader.h"

#include "base/controller_registry.h"
#include "base/ui/controller_factories.h"
#include "base/ui/image_cache_factory.h"
#include "base/ui/spatial_navigator.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace AppLoader {

QQuickWindow *load(QQmlApplicationEngine &engine) {
    registerControllerFactories();
    // Controllers created while a screen is current close when it leaves the navigation stack.
    ControllerRegistry::instance().setScreenBinding(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.setNetworkAccessManagerFactory(new ImageCacheFactory());
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Mivo/MyApp.qml")));
    if (engine.rootObjects().isEmpty()) return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // The remote's select key (and Return/Enter) activates the focused control; arrows move the focus.
    if (window) SpatialNavigator::install(window);
    return window;
}

} // namespace AppLoader
