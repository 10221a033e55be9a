// mivo_video: the desktop client.

#include "app/qml_plugins.h"
#include "app/startup.h"
#include "core/runtime/async.h"
#include "core/runtime/error_zone.h"
#include "core/runtime/memory_tuning.h"
#include "core/runtime/process_exit.h"
#include "features/setting_view/web_engine_setup.h"
#include "ui/graphics/scene_graph_setup.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>

#include <clocale>


namespace {
QCoro::Task<void> startupZone(Startup &startup) {
    try {
        co_await startup.run();
    } catch (...) {
        // A failing step ends start-up: print it and leave without a window.
        ErrorZone::reportUncaught(std::current_exception());
        QCoreApplication::exit(1);
    }
}
} // namespace

int main(int argc, char *argv[]) {
    tuneMemoryAllocator();
    ErrorZone::install();

    // Interface bindings: OpenGL with a GPU, Qt Quick's software renderer without one.
    const auto renderer = SceneGraphSetup::beforeApplication();
    // The web page view's engine is loaded later, when that screen opens; it needs this first.
    WebEngineSetup::beforeApplication(renderer == SceneGraphSetup::Renderer::OpenGL);
    // The platform plugin takes "-title"/"--title" for itself, so --title is read before it sees
    // the arguments.
    QString playTitle;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--title") == 0 || qstrcmp(argv[i], "-title") == 0) {
            playTitle = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("mivo_video"));
    QGuiApplication::setOrganizationName(QStringLiteral("mivo"));
    QGuiApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    std::setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("mivo影视: a video-aggregation client"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Keep boxes, image cache and downloads in DIR."), QStringLiteral("DIR"));
    QCommandLineOption deployment(QStringLiteral("deployment"), QStringLiteral("Use the deployment constants of FILE."), QStringLiteral("FILE"));
    QCommandLineOption play(QStringLiteral("play"), QStringLiteral("Open with URL playing."), QStringLiteral("URL"));
    QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Title shown for --play."), QStringLiteral("T"));
    parser.addOptions({dataDir, deployment, play, title});
    parser.process(app);

    Startup startup({parser.value(dataDir), parser.value(deployment), parser.value(play), playTitle.isEmpty() ? parser.value(title) : playTitle});
    // The start-up body runs inside the event loop, so a failing step can end it.
    QTimer::singleShot(0, &app, [&startup] { startupZone(startup); });
    leaveProcess(app.exec());
}
