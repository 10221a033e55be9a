// Test entry for tests that load the interface.

#include "app/qml_plugins.h"
#include "core/runtime/deployment.h"
#include "features/setting_view/web_engine_setup.h"

#include "support/private_network.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif


int main(int argc, char **argv) {
#ifdef MIVO_TEST_PRIVATE_NETWORK
    // Before anything opens a socket or starts a thread.
    private_network::enter();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // OpenGL, as the client draws with a GPU; MIVO_RENDERER=software runs a test on the software
    // scene graph the client uses without one.
    const bool software = qgetenv("MIVO_RENDERER") == "software";
    QQuickWindow::setGraphicsApi(software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    WebEngineSetup::beforeApplication(!software);
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
        Deployment::initialise();
        result = RUN_ALL_TESTS();
        releaseThreadsBeforeExit();
#if defined(__SANITIZE_ADDRESS__)
        // Mesa's GL driver is unloaded when the application's display closes, before the leak
        // checker's own run at exit, and what the driver's globals still hold would then read as
        // leaked. The check runs here, with the driver loaded.
        __lsan_do_leak_check();
#endif
    }
    return result;
}
