// The detail page against the demo site and the real engine: the landscape layout driven with keys
// only (play, the episode panel with reverse and download selection, the play-line panel, the
// favourite, back), and the portrait layout's poster and play button. MIVO_SHOT_DIR=dir saves
// screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "catalogue/api.h"
#include "core/runtime/config.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "player/player_boxes.h"
#include "features/download/down_load_controller.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"
#include "features/video_detail/video_detail_controller.h"
#include "core/player/mpv_engine.h"
#include "player/player_adapter.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace {

VideoHostSource plain(const QString &key, const QString &name) {
    VideoHostSource s;
    s.api = DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(key));
    s.name = name;
    return s;
}

class DetailView : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        MpvEngine::setOutputs("libmpv", "null");
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    // Opens the app, then the detail page of 雾港谜案 from the first demo matching source.
    void open(const QSize &size) {
        const VideoHostSource m = plain("m", QStringLiteral("演示对照")), n = plain("n", QStringLiteral("演示对照二"));
        auto *home = getOrPutController<HomeController>();
        home->setSources({m, n});
        home->saveSources();
        const auto found = QCoro::waitFor(API::getSearchData(QStringLiteral("雾港谜案"), 1, m));
        ASSERT_TRUE(found && !found->list.isEmpty());
        video = found->list.first();
        for (const VideoDetailModel &v : found->list)
            if (v.vod_name == QStringLiteral("雾港谜案")) video = v;
        video.host = m;

        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine, size);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
        Router::instance()->push(QStringLiteral("/video-detail"), {{QStringLiteral("video"), QVariant::fromValue(video)}});
        ASSERT_TRUE(ui::waitShown(window, "detailTitle", 15000));
        controller = ControllerRegistry::instance().find<VideoDetailController>(video.type_id);
        ASSERT_NE(controller, nullptr);
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 400); }
    // Presses `key` until the item named `name` has the focus (at most a few presses).
    bool reach(const char *name, int key, int presses = 6) {
        for (int i = 0; i < presses && ui::focusName(window) != QLatin1String(name); ++i) ui::key(window, key);
        return ui::focusName(window) == QLatin1String(name);
    }
    std::string focus() { return ui::focusName(window).toStdString(); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    VideoDetailModel video;
    VideoDetailController *controller = nullptr;
};

TEST_F(DetailView, LandscapeWithKeysOnly) {
    FStrorage::timeSectionBox().put("雾港谜案", Json::array({Json::array({60, 90})}));
    open({1280, 720});
    ASSERT_TRUE(Config::isLandscape());
    EXPECT_EQ(controller->timeSections(), (QList<QList<int>>{{60, 90}}));
    EXPECT_EQ(ui::find(window, "detailTitle")->property("text").toString(), QStringLiteral("雾港谜案"));
    // Rows only for values that say something.
    EXPECT_TRUE(ui::shown(ui::find(window, "infoRow_vod_director")));
    ASSERT_TRUE(waitUntil([&] { return controller->sourceList()->rowCount() >= 2; }, 15000));
    EXPECT_EQ(focus(), "playButton");
    shot("detail_landscape");

    // Play: the poster gives way to the player.
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return controller->isPlay() && controller->playerAdapter()->playing(); }, 15000));
    EXPECT_TRUE(ui::waitShown(window, "mpvVideo"));
    EXPECT_FALSE(ui::shown(ui::find(window, "detailPoster")));
    shot("detail_landscape_playing");

    // The episode panel opens with the playing episode focused; Right and Return play the next.
    ui::key(window, Qt::Key_Up);
    ASSERT_TRUE(reach("episodeButton", Qt::Key_Right)) << focus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_episodes"));
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("episode_0"); })) << focus();
    shot("detail_episodes");
    ui::key(window, Qt::Key_Right);
    EXPECT_EQ(focus(), "episode_1");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return controller->playIndex() == 1; })) << controller->playIndex() << " " << focus();
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "videoListView")); }));

    // Again: the tools beside the grid reverse it (the playing tile stays focused) and switch on
    // download selection.
    ASSERT_TRUE(reach("episodeButton", Qt::Key_Up) || reach("episodeButton", Qt::Key_Right)) << focus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_episodes"));
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("episode_1"); })) << focus();
    ASSERT_TRUE(reach("closeEpisodes", Qt::Key_Right, 20)) << focus();
    ASSERT_TRUE(reach("reverseButton", Qt::Key_Down)) << focus();
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(controller->isReverse());
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("episode_1"); })) << focus();
    shot("detail_episodes_reversed");
    ASSERT_TRUE(reach("closeEpisodes", Qt::Key_Right, 20)) << focus();
    ASSERT_TRUE(reach("downloadSwitch", Qt::Key_Down)) << focus();
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(getOrPutController<DownLoadController>()->isDownloadMode());
    EXPECT_TRUE(ui::waitShown(window, "downloadManager"));
    EXPECT_TRUE(ui::shown(ui::find(window, "downloadMark_0")));
    shot("detail_episodes_download");
    // In download selection a tile adds its episode for download and the panel stays; the same
    // tile again only says it was added.
    auto *downloads = getOrPutController<DownLoadController>();
    ui::key(window, Qt::Key_Left);
    const QString tile = ui::focusName(window);
    ASSERT_TRUE(tile.startsWith(QStringLiteral("episode_"))) << focus();
    const QString url = controller->playList().at(tile.mid(8).toInt()).url;
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return downloads->allLoadValue(url).has_value(); }));
    EXPECT_TRUE(ui::shown(ui::find(window, "videoListView")));
    Toast::instance()->clearHistory();
    const int added = int(downloads->allLoadMap().size());
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !Toast::instance()->history().isEmpty(); }));
    EXPECT_EQ(Toast::instance()->history().last().text, QStringLiteral("已添加..."));
    EXPECT_EQ(int(downloads->allLoadMap().size()), added);
    downloads->setIsDownloadMode(false);
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "videoListView")); }));

    // The play-line panel lists every matched line, the one in use highlighted; choosing another
    // switches to it.
    // The focus is back on the episode button that opened the panel.
    EXPECT_EQ(focus(), "episodeButton");
    ui::key(window, Qt::Key_Left);
    ASSERT_EQ(focus(), "sourceButton");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_sources"));
    ASSERT_TRUE(ui::waitShown(window, "sourceLine_1"));
    shot("detail_sources");
    ASSERT_TRUE(reach("sourceLine_1", Qt::Key_Down)) << focus();
    const QString before = controller->playSourceName();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "sourcesView")); }));
    EXPECT_TRUE(controller->sourceList()->data(controller->sourceList()->index(1), MatchedLineModel::InUseRole).toBool());
    (void)before;

    // The favourite button.
    ASSERT_TRUE(reach("favoriteButton", Qt::Key_Down) || reach("favoriteButton", Qt::Key_Right, 10)) << focus();
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(controller->isFavorite());
    EXPECT_TRUE(getOrPutController<FavoriteListController>()->isFavorite(video));

    // The skip-section panel shows the video's stored sections; deleting one there stores the rest
    // under the video's name.
    ASSERT_TRUE(reach("timeSectionButton", Qt::Key_Left)) << focus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_timeSections"));
    ASSERT_TRUE(ui::waitShown(window, "sectionStart_0"));
    EXPECT_EQ(ui::find(window, "sectionStart_0")->property("text").toString(), QStringLiteral("01:00"));
    shot("detail_time_sections");
    ASSERT_TRUE(reach("deleteSection_0", Qt::Key_Down) || reach("deleteSection_0", Qt::Key_Right)) << focus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return controller->timeSections().isEmpty(); }));
    EXPECT_EQ(FStrorage::timeSectionBox().get(QStringLiteral("雾港谜案")), Json::array());
    ASSERT_TRUE(reach("addSectionButton", Qt::Key_Up)) << focus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "timePicker"));
    shot("detail_time_sections_add");
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "videoTimeSectonView")); }));
    EXPECT_EQ(focus(), "timeSectionButton");

    // Escape leaves the page and closes its controller.
    const int depth = Router::instance()->depth();
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return Router::instance()->depth() < depth; }));
    EXPECT_TRUE(waitUntil([&] { return !ControllerRegistry::instance().isRegistered<VideoDetailController>(video.type_id); }));
}

TEST_F(DetailView, PortraitPosterThenPlayer) {
    open({420, 860});
    ASSERT_FALSE(Config::isLandscape());
    ASSERT_TRUE(ui::waitShown(window, "posterPlayButton"));
    ASSERT_TRUE(ui::waitShown(window, "episodeButton"));
    shot("detail_portrait");
    ui::find(window, "posterPlayButton")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return controller->isPlay(); }, 15000));
    EXPECT_TRUE(ui::waitShown(window, "mpvVideo"));
    EXPECT_FALSE(ui::shown(ui::find(window, "posterPlayButton")));
    shot("detail_portrait_playing");
    ui::find(window, "episodeButton")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_episodes"));
    EXPECT_TRUE(ui::waitShown(window, "reverseButton"));
    shot("detail_portrait_episodes");
}

} // namespace
