#pragma once
// The application object of the interface benches: the client's choice of scene graph renderer
// (MIVO_RENDERER or the machine's GPU) and native text rendering, set before the application
// exists as the client does, and the client's version.

#include "features/setting_view/web_engine_setup.h"
#include "ui/graphics/scene_graph_setup.h"

#include <cstdio>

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
        const auto renderer = SceneGraphSetup::beforeApplication();
        std::fprintf(stderr, "scene graph: %s\n", renderer == SceneGraphSetup::Renderer::OpenGL ? "OpenGL" : "software");
        WebEngineSetup::beforeApplication(renderer == SceneGraphSetup::Renderer::OpenGL);
    }
};
