#pragma once
// The application object of the interface benches: the client's OpenGL scene graph and native text
// rendering (set before the application exists, as the client does) and the client's version.

#include "features/setting_view/web_engine_setup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

class UiBenchApp : public QGuiApplication {
public:
    UiBenchApp(int &argc, char **argv) : QGuiApplication((prepare(), argc), argv) {
        setApplicationVersion(QStringLiteral(MIVO_VERSION));
    }

private:
    static void prepare() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
        WebEngineSetup::beforeApplication();
    }
};
