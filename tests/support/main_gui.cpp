// Test entry for tests that load the interface.

#include "base/deployment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MivoCorePlugin)
Q_IMPORT_QML_PLUGIN(MivoPlugin)

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    Deployment::initialise();
    return RUN_ALL_TESTS();
}
