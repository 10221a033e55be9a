// The reference for start-up: the smallest Qt Quick window on the OpenGL scene graph, printing
// "first-frame" after its first frame like the client does.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 720; visible: true; color: 'white' }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        static bool done = false;
        if (done) return;
        done = true;
        std::puts("first-frame");
        std::fflush(stdout);
        // MINIMAL_STAY keeps the window up (for memory readings); otherwise it quits.
        if (!qEnvironmentVariableIsSet("MINIMAL_STAY")) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    return app.exec();
}
