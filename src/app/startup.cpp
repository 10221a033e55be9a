#include "app/records/record_types.h"
#include "app/startup.h"

#include "app/app_loader.h"
#include "core/net/download_manager.h"
#include "core/player/mpv_engine.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/errors.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/download/down_load_controller.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_controller.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

QCoro::Task<void> Startup::run() {
    // Deployment constants first: a bad file given by the user ends start-up with its name.
    Deployment::initialise(m_options.deploymentFile);

    // The documents directory becomes the store's directory; no box opens before this.
    initialiseStore();

    // The download manager (a second initialisation does nothing), with its logging off.
    DownloadManager::initialise(false, false);

    // The video playback engine: the library checked, and the engines render into the interface.
    MpvEngine::initialise();
    MpvEngine::setOutputs(QStringLiteral("libmpv"), QString());
    // A finished download is played from disk.
    DownLoadController::installPlayerLookup();
    // The player reads the ad-filter setting and sends orientation requests to the settings.
    SettingController::installPlayerSettings();

    // The script engine (~20 MiB) is made, with its base scripts and "req" bridge, when a script
    // source is first used (JSRuntimeController::shared), not here.

    // Stored record types.
    registerRecordTypes();

    // The local ad-filter proxy object: created here, started only when playback or casting asks.
    LocalServe::instance();

    // The application root, with the remote's select key bound to the focused control's activate
    // action (installed on the root window as soon as it exists).
    runRoot();
    co_return;
}

Startup::Startup(StartupOptions options) : m_options(std::move(options)) {}
Startup::~Startup() = default;

void Startup::initialiseStore() {
    const QString dir = AppPaths::initialise(m_options.dataDir);
    FDatabase::instance().setDefaultDirectory(dir);
    // A damaged store file replaced by a fresh one is told once: as a toast, once the interface
    // that shows it is up.
    FDatabase::instance().setDamageNotice([this](const QString &asideFile) {
        m_damageNotice = FDatabase::damageNoticeText(asideFile);
        if (m_engine && !m_engine->rootObjects().isEmpty()) showDamageNotice(); // else once the root is loaded
    });
    // Opened here, so a database that cannot be opened ends start-up at this step with its reason.
    FDatabase::instance().ensureOpen();
}

void Startup::runRoot() {
    m_engine = std::make_unique<QQmlApplicationEngine>();
    if (!AppLoader::load(*m_engine)) throw MivoError(QStringLiteral("the application root could not be created"));
    showDamageNotice();
    // The video library (~230 libraries, ~30 MiB) is not opened here: the first player made (a
    // video's page, the floating player, "--play") starts loading it on a worker, and its first
    // play waits for the load.
    // --play URL [--title T]: that address playing in the embedded view, above the home screen.
    if (!m_options.playUrl.isEmpty())
        Router::instance()->push(QStringLiteral("/play"), {{QStringLiteral("url"), m_options.playUrl},
                                                           {QStringLiteral("title"), m_options.playTitle}});
    reportFirstFrame();
}

void Startup::showDamageNotice() {
    if (m_damageNotice.isEmpty()) return;
    auto *window = m_engine && !m_engine->rootObjects().isEmpty() ? qobject_cast<QQuickWindow *>(m_engine->rootObjects().first()) : nullptr;
    if (!window || Toast::instance()->hasPresenter()) {
        Toast::showTopToast(std::exchange(m_damageNotice, QString()), kDamageNoticeSeconds);
        return;
    }
    // The toast layer attaches itself as the interface completes: the notice waits for it, frame
    // by frame.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [this, connection] {
        if (!Toast::instance()->hasPresenter()) return;
        QObject::disconnect(*connection);
        Toast::showTopToast(std::exchange(m_damageNotice, QString()), kDamageNoticeSeconds);
    });
}

static bool hasVisibleItem(QQuickItem *item, const QString &name) {
    if (!item->isVisible()) return false;
    if (item->objectName() == name) return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [&](QQuickItem *c) { return hasVisibleItem(c, name); });
}

void Startup::reportFirstFrame() {
    // For start-up measurements, MIVO_REPORT_FIRST_FRAME prints a line on standard output at the
    // first frame ("first-frame") or, with "grid" in its value, at the first frame that shows a
    // video card ("grid-frame"); with "exit" in its value the client quits right after.
    const QByteArray mode = qgetenv("MIVO_REPORT_FIRST_FRAME");
    if (mode.isEmpty()) return;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (!window) return;
    const bool grid = mode.contains("grid");
    const bool quit = mode.contains("exit");
    // Frames are reported from the render thread and queued here; only the first counts.
    auto done = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [done, window, grid, quit] {
        if (*done) return;
        if (grid) {
            // The card was in the scene graph of the frame just shown.
            if (!hasVisibleItem(window->contentItem(), QStringLiteral("videoCard_0"))) return;
        }
        *done = true;
        std::fputs(grid ? "grid-frame\n" : "first-frame\n", stdout);
        std::fflush(stdout);
        if (quit) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
}
