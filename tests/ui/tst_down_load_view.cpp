// The download screen in the real window against the demo site, driven with keys only: the tasks
// with their remaining count and state buttons, progress changing a row in place, pause and
// start again, start all, the finished downloads without the "" entries, offline play in the
// floating player, deletion refused while the download plays and done once it does not, and the
// screen pushed with its back arrow. MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/hls/parser_m3u8.h"
#include "core/net/download_manager.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/download/down_load_controller.h"
#include "features/download/download_boxes.h"
#include "features/download/download_layout.h"
#include "features/download/download_list_models.h"
#include "features/home/home_controller.h"
#include "features/home/home_tab_model.h"
#include "features/setting/setting_box.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QTest>

namespace {

// A task over the demo site's plain program (segments seg000…seg005; later ones answer 404).
TaskInfo plainTask(const QString &tag, const QString &name, int segments) {
    const QString url = DemoSite::shared().url(QStringLiteral("/hls/plain/%1/index.m3u8").arg(tag));
    TaskInfo t(segments, QString(), url, name);
    for (int i = 0; i < segments; ++i) {
        const QString file = QStringLiteral("seg%1").arg(i, 3, 10, QChar(u'0'));
        t.waitList.append(TSInfo{ParserM3u8::getFrontTrueUrl(url) + file + QStringLiteral(".ts"), std::nullopt, file});
    }
    return t;
}

class DownLoadView : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        DownloadManager::initialise();
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    // Opens the app on its download page, once the folder check at start is over.
    void open() {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        activate();
        downloads = getOrPutController<DownLoadController>();
        home = getOrPutController<HomeController>();
        ASSERT_TRUE(ui::waitShown(window, QStringLiteral("tab_下载")));
        HomeTabModel *tabs = home->tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->data(tabs->index(i), HomeTabModel::ScreenRole).toString() == QStringLiteral("DownLoadView")) home->setTabIndex(i);
        ASSERT_TRUE(ui::waitShown(window, "downLoadView"));
        // The shell leaves the focus where it was when it switches pages: start on the first tab.
        ui::find(window, "downLoadTab_0")->forceActiveFocus();
        ASSERT_EQ(focus(), "downLoadTab_0");
    }
    // Every known download gets its folder, so the folder check at start finds nothing to mend
    // (and shows no busy panel over the screen).
    static void makeFolders(const QList<std::pair<QString, QString>> &nameAndUrl) {
        for (const auto &[name, url] : nameAndUrl)
            ASSERT_TRUE(QDir().mkpath(DownloadLayout::dataFolder(AppPaths::documentsDir() + QStringLiteral("/video"), name, url)));
    }
    // Keys reach a window only while it is the active one; another view test's window on the
    // same display may have taken that over.
    void activate() {
        if (window->isActive()) return;
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void key(int k) {
        activate();
        ui::key(window, k);
    }
    std::string focus() const { return ui::focusName(window).toStdString(); }
    QString text(const QString &name) const {
        QQuickItem *item = ui::find(window, name);
        return item ? item->property("text").toString() : QString();
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }
    bool reach(const char *name, int key, int presses = 8) {
        for (int i = 0; i < presses && ui::focusName(window) != QLatin1String(name); ++i) this->key(key);
        return ui::focusName(window) == QLatin1String(name);
    }
    // Until no popup (the busy panel while it fades out included) holds the keys.
    bool popupsGone() const {
        return waitUntil([&] {
            for (QQuickItem *layer : window->contentItem()->childItems())
                if (layer->inherits("QQuickOverlay"))
                    for (QQuickItem *popup : layer->childItems())
                        if (popup->isVisible() && popup->inherits("QQuickPopupItem")) return false;
            return true;
        });
    }
    // Plays the focused cell's download and waits until the floating player has it.
    void playFocused(const QString &url) {
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return home->floatVideo() && home->floatVideo()->url == url; }, 5000));
        ASSERT_TRUE(popupsGone());
    }
    QString lastToast() const { return Toast::instance()->history().isEmpty() ? QString() : Toast::instance()->history().last().text; }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    DownLoadController *downloads = nullptr;
    HomeController *home = nullptr;
};

TEST_F(DownLoadView, TasksShowTheirCountAndAreStartedPausedAndDeletedByKeys) {
    // Three stored tasks, not started (as after a restart): a slow one of 6 segments, one of 10
    // whose last 4 do not exist, and a second slow one.
    const TaskInfo a = plainTask(QStringLiteral("slow250-a"), QStringLiteral("演示片 第01集"), 6);
    const TaskInfo b = plainTask(QStringLiteral("b"), QStringLiteral("演示片 第02集"), 10);
    const TaskInfo c = plainTask(QStringLiteral("slow250-c"), QStringLiteral("演示片 第03集"), 6);
    FStrorage::videoWaitBox().replaceAllRecords(QList<TaskInfo>{a, b, c});
    makeFolders({{a.name, a.m3u8Url}, {b.name, b.m3u8Url}, {c.name, c.m3u8Url}});
    open();

    // Every task with "剩余任务点：" and its list's length plus one, and "点击下载".
    ASSERT_TRUE(ui::waitShown(window, "taskCell_2"));
    EXPECT_EQ(text("taskName_0"), a.name);
    EXPECT_EQ(text("taskRemaining_0"), QStringLiteral("剩余任务点：7"));
    EXPECT_EQ(text("taskRemaining_1"), QStringLiteral("剩余任务点：11"));
    for (const char *label : {"taskStateLabel_0", "taskStateLabel_1", "taskStateLabel_2"}) EXPECT_EQ(text(label), QStringLiteral("点击下载"));

    // Down into the first task, Right to its state button, Return starts it.
    key(Qt::Key_Down);
    ASSERT_EQ(focus(), "taskCell_0");
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), "taskState_0");
    QQuickItem *rowA = ui::find(window, "taskCell_0");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return text("taskStateLabel_0") == QStringLiteral("下载中"); })) << text("taskStateLabel_0").toStdString();
    // Its progress changes the same row: the cell stays the same item while the count goes down.
    ASSERT_TRUE(waitUntil([&] { return text("taskRemaining_0") == QStringLiteral("剩余任务点：5"); }, 8000))
        << text("taskRemaining_0").toStdString();
    EXPECT_EQ(ui::find(window, "taskCell_0"), rowA);
    EXPECT_GT(ui::find(window, "taskProgress_0")->property("value").toDouble(), 0.0);
    shot("downloads_progress");

    // Return again pauses it: "已暂停", at the end of the queue, still focused.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const TaskInfoPtr t = downloads->findTask(a.m3u8Url);
        return t->state == TaskInfoState::pause && !t->currentTS; // the transfer's paused event is in
    }));
    ASSERT_TRUE(waitUntil([&] { return text("taskStateLabel_2") == QStringLiteral("已暂停"); }));
    EXPECT_EQ(text("taskName_2"), a.name);
    EXPECT_EQ(ui::find(window, "taskCell_2"), rowA) << "the paused row moves, it is not rebuilt";
    EXPECT_EQ(focus(), "taskState_2");
    const int left = int(downloads->findTask(a.m3u8Url)->waitList.size());
    EXPECT_EQ(text("taskRemaining_2"), QStringLiteral("剩余任务点：%1").arg(left + 1));
    shot("downloads_paused");

    // And once more: the paused task starts again and runs to its end, then is listed as finished.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const TaskInfoPtr t = downloads->findTask(a.m3u8Url);
        return !t || t->state == TaskInfoState::downloading;
    }));
    ASSERT_TRUE(waitUntil([&] { return downloads->allLoadValue(a.m3u8Url) == a.name; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return text("taskName_0") == b.name && !ui::find(window, "taskCell_2"); }));
    EXPECT_TRUE(ui::focusName(window).startsWith(QStringLiteral("task"))) << "the focus stays in the list: " << focus();

    // "全部开始" starts both others: the one with missing segments ends in "下载失败" with its
    // 4 missing segments left, the other finishes.
    ASSERT_TRUE(reach("startAllButton", Qt::Key_Up) || reach("startAllButton", Qt::Key_Right)) << focus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return downloads->allLoadValue(c.m3u8Url) == c.name; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return text("taskStateLabel_0") == QStringLiteral("下载失败"); }, 10000));
    EXPECT_EQ(text("taskRemaining_0"), QStringLiteral("剩余任务点：5"));
    EXPECT_EQ(DownLoadScreens::instance()->tasks()->count(), 1);

    // Playing the failed task's segments so far, then deleting it is refused while it plays.
    key(Qt::Key_Down);
    ASSERT_TRUE(reach("taskCell_0", Qt::Key_Left)) << focus();
    Toast::instance()->clearHistory();
    playFocused(b.m3u8Url);
    EXPECT_TRUE(home->floatVideo()->localUrl.endsWith(QStringLiteral("/index.m3u8")));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), "taskDelete_0");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lastToast() == QStringLiteral("当前视频播放中，不能删除"); })) << lastToast().toStdString();
    EXPECT_TRUE(downloads->findTask(b.m3u8Url));
    EXPECT_TRUE(ui::shown(ui::find(window, "taskCell_0")));
    EXPECT_EQ(focus(), "taskState_0") << "the action closes and gives the focus back";

    // Closed, the same keys delete it; the empty list gives the focus to the tabs.
    home->setFloatVideo(std::nullopt);
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), "taskDelete_0");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !downloads->findTask(b.m3u8Url) && !ui::find(window, "taskCell_0"); }));
    EXPECT_FALSE(downloads->allLoadValue(b.m3u8Url).has_value());
    ASSERT_TRUE(waitUntil([&] { return focus() == "downLoadTab_0"; })) << focus();
    // The deletion's busy panel closes once the folder is gone.
    ASSERT_TRUE(waitUntil([] { return !Toast::instance()->hudShown(); }));
    ASSERT_TRUE(popupsGone());
}

TEST_F(DownLoadView, FinishedDownloadsPlayAndDeleteAndThePushedScreenGoesBack) {
    // Two finished downloads with their folders, and a task not finished: its entry in the map
    // is "", and such an entry is not listed.
    const QString u1 = DemoSite::shared().url(QStringLiteral("/hls/plain/f1/index.m3u8"));
    const QString u2 = DemoSite::shared().url(QStringLiteral("/hls/plain/f2/index.m3u8"));
    const TaskInfo unfinished = plainTask(QStringLiteral("f3"), QStringLiteral("丙剧 第3集"), 6);
    Json map = Json::object();
    map[u1.toStdString()] = "乙剧 第2集";
    map[u2.toStdString()] = "甲剧 第1集";
    FStrorage::allLoadBox().add(map);
    FStrorage::videoWaitBox().replaceAllRecords(QList<TaskInfo>{unfinished});
    makeFolders({{QStringLiteral("乙剧 第2集"), u1}, {QStringLiteral("甲剧 第1集"), u2}, {unfinished.name, unfinished.m3u8Url}});
    open();

    // The second tab by keys: the two finished ones by name in text order, the unfinished one not
    // at all.
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), "downLoadTab_1");
    key(Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "finishedCell_1"));
    EXPECT_EQ(ui::findAll(window, "finishedCell_").size(), 2);
    EXPECT_EQ(text("finishedName_0"), QStringLiteral("乙剧 第2集"));
    EXPECT_EQ(text("finishedName_1"), QStringLiteral("甲剧 第1集"));
    EXPECT_EQ(downloads->allLoadValue(unfinished.m3u8Url), QString());
    shot("downloads_finished");

    // Return plays it offline in the floating player; deleting it is then refused.
    key(Qt::Key_Down);
    ASSERT_EQ(focus(), "finishedCell_0");
    Toast::instance()->clearHistory();
    playFocused(u1);
    EXPECT_EQ(home->floatVideo()->localUrl, downloads->getVideoLocalM3u8Url(QStringLiteral("乙剧 第2集"), u1));
    EXPECT_FALSE(home->floatVideo()->isLive);
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), "finishedDelete_0");
    shot("downloads_finished_delete");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lastToast() == QStringLiteral("当前视频播放中，不能删除"); })) << lastToast().toStdString();
    EXPECT_EQ(downloads->allLoadValue(u1), QStringLiteral("乙剧 第2集"));
    EXPECT_EQ(focus(), "finishedCell_0");
    // Left on the uncovered action closes it again without deleting.
    key(Qt::Key_Right);
    ASSERT_EQ(focus(), "finishedDelete_0");
    key(Qt::Key_Left);
    EXPECT_EQ(focus(), "finishedCell_0");

    // The other one (not playing) is deleted with its folder; the focus moves to the row left.
    const QString folder = downloads->getVideoDataPathByNameUrl(QStringLiteral("甲剧 第1集"), u2);
    ASSERT_TRUE(QDir(folder).exists());
    key(Qt::Key_Down);
    ASSERT_EQ(focus(), "finishedCell_1");
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ui::findAll(window, "finishedCell_").size() == 1 && !QDir(folder).exists(); }));
    EXPECT_FALSE(downloads->allLoadValue(u2).has_value());
    ASSERT_TRUE(waitUntil([&] { return focus() == "finishedCell_0"; })) << focus();
    ASSERT_TRUE(popupsGone()); // the busy panel "删除中"

    // The warning icon's toast, shown for 2.5 seconds.
    ASSERT_TRUE(reach("downLoadTip", Qt::Key_Up) || reach("downLoadTip", Qt::Key_Right)) << focus();
    key(Qt::Key_Return);
    ASSERT_FALSE(Toast::instance()->history().isEmpty());
    EXPECT_EQ(Toast::instance()->history().last().text, QStringLiteral("如出现黑屏，请关闭后重试，多试几次～"));
    EXPECT_EQ(Toast::instance()->history().last().milliseconds, 2500);

    // Pushed (as from the episode panel) the screen has a back arrow, which closes it.
    home->setFloatVideo(std::nullopt);
    Router::instance()->push(QStringLiteral("/down-load"), {{QStringLiteral("showBack"), true}});
    QQuickItem *stack = ui::find(window, "navigationStack");
    ASSERT_TRUE(waitUntil([&] {
        return focus() == "downLoadTab_0" && Router::instance()->currentRoute() == QStringLiteral("/down-load") &&
               !stack->property("busy").toBool();
    })) << focus();
    key(Qt::Key_Left);
    ASSERT_EQ(focus(), "downLoadBack");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return Router::instance()->currentRoute() == QStringLiteral("/home"); }));
}

} // namespace
