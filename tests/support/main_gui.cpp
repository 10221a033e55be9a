// Test entry for tests that load the interface.

#include "app/qml_plugins.h"
#include "core/runtime/deployment.h"
#include "features/setting_view/web_engine_setup.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>


int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    WebEngineSetup::beforeApplication();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    Deployment::initialise();
    return RUN_ALL_TESTS();
}
