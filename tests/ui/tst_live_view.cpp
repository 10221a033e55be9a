// The live screens driven with the keys only, against the demo site's channel lists, the real
// store and the real player: the "TV" tab's groups and channels, a channel started in the floating
// player and pressed again, the source picker, hiding every group and showing one again, a local
// list file added through the file picker, and the source list reordered and pruned, surviving a
// restart, and the "/live" route. MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/live/live_controller.h"
#include "features/setting/setting_box.h"
#include "ui/files/file_picker_model.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList sourceNames(const QList<LiveSource> &list) {
    QStringList out;
    for (const LiveSource &s : list) out << s.name;
    return out;
}

class LiveView : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("libmpv", "null");
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        ASSERT_TRUE(files.isValid());
        FilePickerModel::setStartFolder(files.path());
        Toast::instance()->clearHistory();
    }
    void TearDown() override {
        stop();
        env.reset();
    }
    void start() {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
    }
    void stop() {
        engine.reset();
        Router::instance()->clear();
        window = nullptr;
    }
    // The "TV" tab pressed on the bottom bar, then Up into the page until its header.
    void openTvTab() {
        ASSERT_TRUE(ui::waitShown(window, "tab_TV"));
        ui::find(window, "tab_TV")->forceActiveFocus();
        ui::key(window, Qt::Key_Return);
        ASSERT_TRUE(ui::waitShown(window, "liveView"));
        ASSERT_TRUE(waitUntil([&] { return live()->loadState() == LoadStateEnum::success; }, 8000));
        for (int i = 0; i < 6 && focus() != QLatin1String("liveSourceButton"); ++i)
            ui::key(window, focus() == QLatin1String("liveCategoryButton") ? Qt::Key_Left : Qt::Key_Up);
        ASSERT_EQ(focus(), QStringLiteral("liveSourceButton"));
    }
    LiveController *live() { return getOrPutController<LiveController>(); }
    HomeController *home() { return getOrPutController<HomeController>(); }
    QString focus() { return ui::focusName(window); }
    // Presses `key` until the item named `name` has the focus (at most `presses` times).
    bool reach(const char *name, int key, int presses = 8) {
        const QString wanted = QString::fromUtf8(name);
        for (int i = 0; i < presses && focus() != wanted; ++i) ui::key(window, key);
        return focus() == wanted;
    }
    QString text(const char *name) {
        QQuickItem *item = ui::find(window, name);
        return item ? item->property("text").toString() : QString();
    }
    // The shown tab labels, in order.
    QStringList tabs() {
        QStringList out;
        for (int i = 0;; ++i) {
            QQuickItem *tab = ui::find(window, QStringLiteral("liveTab_%1").arg(i).toUtf8().constData());
            if (!tab || !ui::shown(tab)) return out;
            out << tab->property("text").toString();
        }
    }
    int hudsShown() {
        int n = 0;
        for (const auto &t : Toast::instance()->history())
            if (t.kind == QLatin1String("hud") && t.text == QStringLiteral("准备中...")) ++n;
        return n;
    }
    QString floatUrl() {
        const QVariant v = home()->property("floatVideo");
        return v.isValid() ? v.value<FloatVideoModel>().url : QString();
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }

    QTemporaryDir files;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(LiveView, ChannelsPlayInTheFloatingPlayerAndGroupsHideAndShow) {
    start();
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<LiveController>()) << "the live page is built when first shown";
    openTvTab();
    EXPECT_EQ(text("liveSourceName"), QStringLiteral("演示直播"));
    EXPECT_EQ(tabs(), (QStringList{"新闻", "体育", "电影", "其他", "综艺"}));

    // Down from the header to the tabs, then into the first group's channels.
    ASSERT_TRUE(reach("liveTab_0", Qt::Key_Down, 2)) << focus().toStdString();
    ui::key(window, Qt::Key_Down);
    ASSERT_EQ(focus(), QStringLiteral("liveChannel_0"));
    ui::key(window, Qt::Key_Right);
    ASSERT_EQ(focus(), QStringLiteral("liveChannel_1"));
    // An empty tvg-name: the channel is called after the text behind its line's last comma.
    EXPECT_EQ(ui::find(window, "liveChannel_1")->parentItem()->property("label").toString(), QStringLiteral("新闻二台"));
    const QString news2 = DemoSite::shared().url("/live/ch/news2/index.m3u8");
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(hudsShown(), 1);
    ASSERT_TRUE(waitUntil([&] { return floatUrl() == news2; }, 3000));
    ASSERT_TRUE(ui::waitShown(window, "floatVideoView"));
    const FloatVideoModel playing = home()->property("floatVideo").value<FloatVideoModel>();
    EXPECT_EQ(playing.title, QStringLiteral("新闻二台"));
    EXPECT_TRUE(playing.isLive);
    EXPECT_TRUE(playing.localUrl.isEmpty());
    QQuickItem *video = ui::findIn(ui::find(window, "floatVideo"), "mpvVideo");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(waitUntil([&] { return video->property("framesRendered").toInt() > 3; }, 10000));
    EXPECT_TRUE(ui::find(window, "liveChannel_1")->parentItem()->property("playing").toBool());
    // The card starts over the first channels; dragged aside with the pointer, they show.
    {
        QQuickItem *card = ui::find(window, "floatVideoCard");
        const QPoint from = card->mapToScene(QPointF(card->width() / 2, 30)).toPoint();
        const QPoint to(window->width() - int(card->width() / 2) - 8, window->height() - int(card->height()) - 80);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, from + (to - from) * i / 10);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        EXPECT_GT(card->mapToScene(QPointF(0, 0)).y(), 200) << "the card moved down";
    }
    shot("live_playing");

    // The playing channel again: no busy panel, the same player.
    QObject *player = ui::find(window, "floatVideoView");
    ui::find(window, "liveChannel_1")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    QTest::qWait(0);
    EXPECT_EQ(hudsShown(), 1);
    EXPECT_EQ(ui::find(window, "floatVideoView"), player);

    // Another tab: Up to the tab above, Left to "体育" (each focused tab shows its group), Down
    // into its channel.
    ui::key(window, Qt::Key_Up);
    ASSERT_TRUE(focus().startsWith(QLatin1String("liveTab_"))) << focus().toStdString();
    ASSERT_TRUE(reach("liveTab_1", Qt::Key_Left, 4)) << focus().toStdString();
    ui::key(window, Qt::Key_Down);
    ASSERT_EQ(focus(), QStringLiteral("liveChannel_0"));
    EXPECT_EQ(ui::find(window, "liveChannel_0")->parentItem()->property("label").toString(), QStringLiteral("体育一台"));

    // The group panel: hiding every shown group leaves no tab; showing "电影" brings it back last.
    ui::key(window, Qt::Key_Up);
    ASSERT_TRUE(focus().startsWith(QLatin1String("liveTab_"))) << focus().toStdString();
    ui::key(window, Qt::Key_Up);
    ASSERT_EQ(focus(), QStringLiteral("liveSourceButton"));
    ui::key(window, Qt::Key_Right);
    ASSERT_EQ(focus(), QStringLiteral("liveCategoryButton"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "liveGroupPanel"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QStringLiteral("shownGroup_新闻"); })) << focus().toStdString();
    for (int i = 0; i < 5; ++i) ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return live()->showGroupList().isEmpty(); }));
    EXPECT_EQ(live()->hideGroupList().size(), 5);
    EXPECT_EQ(tabs(), QStringList());
    EXPECT_TRUE(ui::shown(ui::find(window, "liveTabBar")));
    ASSERT_TRUE(reach("hiddenGroup_电影", Qt::Key_Right, 4)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return live()->showGroupList().size() == 1; }));
    ui::key(window, Qt::Key_Right);
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return live()->showGroupList().size() == 2; }));
    shot("live_group_panel");
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "liveGroupPanel")); }));
    EXPECT_EQ(focus(), QStringLiteral("liveCategoryButton"));
    EXPECT_EQ(tabs().size(), 2);
    EXPECT_EQ(tabs().first(), QStringLiteral("电影"));

    // The source picker: the source in use is marked and focused; another one loads its list.
    ASSERT_TRUE(reach("liveSourceButton", Qt::Key_Left, 2));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("liveSourceRow_0"); })) << focus().toStdString();
    EXPECT_TRUE(ui::find(window, "liveSourceRow_0")->property("current").toBool());
    shot("live_source_picker");
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Down);
    ASSERT_EQ(focus(), QStringLiteral("liveSourceRow_3"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return live()->loadState() == LoadStateEnum::success && text("liveSourceName") == QStringLiteral("体育频道"); }, 8000));
    ASSERT_TRUE(waitUntil([&] { return tabs() == QStringList{"体育", "赛事"}; })) << tabs().join(',').toStdString();
    EXPECT_TRUE(waitUntil([&] { return focus() == QLatin1String("liveSourceButton"); })) << focus().toStdString();
    // The floating player outlives the change.
    EXPECT_EQ(floatUrl(), news2);
}

TEST_F(LiveView, SourceListReordersDeletesAndAddsALocalFileSurvivingARestart) {
    QFile list(files.filePath("list.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(("本地,#genre#\n本地一台," + DemoSite::shared().url("/live/ch/news1/index.m3u8") + "\n").toUtf8());
    list.close();
    QFile other(files.filePath("notes.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{}");
    other.close();
    start();
    Router::instance()->push(QStringLiteral("/live-source-settings"));
    ASSERT_TRUE(ui::waitShown(window, "liveSourcesView"));
    // The push is over (keys pressed during the slide could reach the home screen under it).
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "homeView")); }));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("addLiveSource"); })) << focus().toStdString();
    const QStringList d = sourceNames(live()->liveSourceList());
    ASSERT_EQ(d.size(), 4);

    // Move the first card to the last place: Return on its handle, Down three times, Return.
    ui::key(window, Qt::Key_Down);
    ASSERT_TRUE(reach("liveMoveHandle_0", Qt::Key_Left, 2)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(sourceNames(live()->liveSourceList()), (QStringList{d[1], d[2], d[3], d[0]}));
    EXPECT_EQ(focus(), QStringLiteral("liveMoveHandle_3"));
    EXPECT_EQ(text("liveSourceName_3"), d[0]);

    // Delete the (new) second card.
    ui::key(window, Qt::Key_Up);
    ui::key(window, Qt::Key_Up);
    ASSERT_TRUE(reach("liveDelete_1", Qt::Key_Right, 2)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(sourceNames(live()->liveSourceList()), (QStringList{d[1], d[3], d[0]}));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("liveDelete_1"); })) << focus().toStdString();

    // A local file through the picker: only .m3u and .txt files are offered.
    ASSERT_TRUE(reach("addLiveSource", Qt::Key_Up, 4)) << focus().toStdString();
    ui::key(window, Qt::Key_Right);
    ASSERT_EQ(focus(), QStringLiteral("openLiveFile"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "filePicker"));
    EXPECT_EQ(ui::find(window, "fileRow_notes.json"), nullptr);
    ASSERT_TRUE(reach("fileRow_list.txt", Qt::Key_Down, 4)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return live()->liveSourceList().size() == 4; }));
    EXPECT_EQ(text("liveSourceName_3"), QStringLiteral("list.txt"));
    EXPECT_EQ(text("liveSourceDetail_3"), QStringLiteral("本地文件"));
    EXPECT_EQ(focus(), QStringLiteral("openLiveFile"));
    shot("live_sources");

    // After a restart the order holds; choosing the local file loads its channels without a request.
    stop();
    env->restart();
    start();
    EXPECT_EQ(sourceNames(live()->liveSourceList()), (QStringList{d[1], d[3], d[0], "list.txt"}));
    // Loaded at once: a request would leave the page loading until its answer.
    LiveController::setCurrentSource(live()->liveSourceList().last());
    ASSERT_EQ(live()->loadState(), LoadStateEnum::success);
    EXPECT_EQ(live()->showGroupList().value(0).name, QStringLiteral("本地"));
    // The "/live" route shows the same page.
    Router::instance()->push(QStringLiteral("/live"));
    ASSERT_TRUE(ui::waitShown(window, "liveView"));
    ASSERT_TRUE(waitUntil([&] { return tabs() == QStringList{"本地"} && text("liveSourceName") == QStringLiteral("list.txt"); }))
        << tabs().join(',').toStdString();
}

} // namespace
