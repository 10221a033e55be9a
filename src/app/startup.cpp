#include "app/startup.h"

#include "base/app_paths.h"
#include "base/deployment.h"
#include "base/errors.h"
#include "base/f_strorage.h"
#include "base/controller_registry.h"
#include "base/ui/controller_factories.h"
#include "base/ui/image_cache_factory.h"
#include "base/ui/spatial_navigator.h"
#include "js/jsruntime_controller.h"
#include "modules/home/home_controller.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

QCoro::Task<void> Startup::run() {
    // Deployment constants first: a bad file given by the user ends start-up with its name.
    Deployment::initialise(m_options.deploymentFile);

    // The documents directory becomes the store's directory; no box opens before this.
    initialiseStore();

    // The script engine: base scripts evaluated and the "req" bridge installed before any screen.
    co_await getOrPutController<JSRuntimeController>()->launchJSRuntime();

    // Stored record types.
    HomeController::registerRecordTypes();

    // The remote's select key (and Return/Enter) activates the focused control; the arrow keys move
    // the focus. Installed on the root window as soon as it exists.
    // The application root.
    runRoot();
    co_return;
}

void Startup::initialiseStore() {
    const QString dir = AppPaths::initialise(m_options.dataDir);
    FDatabase::instance().setDefaultDirectory(dir);
}

void Startup::runRoot() {
    registerControllerFactories();
    m_engine = new QQmlApplicationEngine(qApp);
    m_engine->setNetworkAccessManagerFactory(new ImageCacheFactory());
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Mivo/MyApp.qml")));
    if (m_engine->rootObjects().isEmpty()) throw MivoError(QStringLiteral("the application root could not be created"));
    if (auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first())) SpatialNavigator::install(window);
    reportFirstFrame();
}

void Startup::reportFirstFrame() {
    // For start-up measurements: MIVO_REPORT_FIRST_FRAME=1 prints "first-frame" on standard output
    // when the window has shown its first frame; "exit" also quits then.
    const QByteArray mode = qgetenv("MIVO_REPORT_FIRST_FRAME");
    if (mode.isEmpty()) return;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (!window) return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [connection, mode] {
        QObject::disconnect(*connection);
        std::fputs("first-frame\n", stdout);
        std::fflush(stdout);
        if (mode == "exit") QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
}
