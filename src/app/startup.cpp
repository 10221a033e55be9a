#include "app/startup.h"

#include "base/app_paths.h"
#include "base/deployment.h"
#include "base/errors.h"
#include "base/f_strorage.h"
#include "base/controller_registry.h"
#include "js/jsruntime_controller.h"
#include "modules/home/home_controller.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

QCoro::Task<void> Startup::run() {
    // Deployment constants first: a bad file given by the user ends start-up with its name.
    Deployment::initialise(m_options.deploymentFile);

    // The documents directory becomes the store's directory; no box opens before this.
    initialiseStore();

    // The script engine: base scripts evaluated and the "req" bridge installed before any screen.
    co_await getOrPutController<JSRuntimeController>()->launchJSRuntime();

    // Stored record types.
    HomeController::registerRecordTypes();

    // The application root.
    runRoot();
    co_return;
}

void Startup::initialiseStore() {
    const QString dir = AppPaths::initialise(m_options.dataDir);
    FDatabase::instance().setDefaultDirectory(dir);
}

void Startup::runRoot() {
    m_engine = new QQmlApplicationEngine(qApp);
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Mivo/MyApp.qml")));
    if (m_engine->rootObjects().isEmpty()) throw MivoError(QStringLiteral("the application root could not be created"));
}
