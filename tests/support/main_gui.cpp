// Test entry for tests that load the interface.

#include "app/qml_plugins.h"
#include "core/runtime/deployment.h"
#include "features/setting_view/web_engine_setup.h"

#include "support/private_network.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>


int main(int argc, char **argv) {
#ifdef MIVO_TEST_PRIVATE_NETWORK
    // Before anything opens a socket or starts a thread.
    private_network::enter();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    WebEngineSetup::beforeApplication();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    Deployment::initialise();
    return RUN_ALL_TESTS();
}
