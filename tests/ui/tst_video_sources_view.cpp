// The source screens driven with the keys only, against the demo site and the real store: an
// import from a file with repeats, a failure and a slow source (states and counters while the
// check runs), export then import again, the single add refusing sources without categories,
// the live add, and moving a row to the end surviving a restart. MIVO_SHOT_DIR=dir saves
// screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/source_fixtures.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_boxes.h"
#include "features/home/home_controller.h"
#include "features/live/live_controller.h"
#include "features/setting/setting_box.h"
#include "features/video_sources/video_sources_controller.h"
#include "script/code_box.h"
#include "ui/files/file_picker_model.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTest>

namespace {

using sourcefix::plain;
using sourcefix::site;
using sourcefix::vod;

using sourcefix::names;

// Walks the toast history backwards and returns the text of the newest entry whose kind is
// "toast", skipping other kinds, or an empty string if there is none; with a history of 3 the loop
// visits indexes 2, 1 and 0 and stops, so the unsigned index never goes below zero.
QString lastToast() {
    const auto &h = Toast::instance()->history();
    for (auto i = h.size(); i-- > 0;)
        if (h[i].kind == QLatin1String("toast")) return h[i].text;
    return {};
}

// Each test runs against the demo site with a fresh TestEnv, a temporary folder as the file
// picker's start folder and an empty toast history; seed writes the sources before start opens the
// app, which then reads them from the store.
class VideoSourcesView : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        // The temporary folder must exist before it becomes the picker's start folder, since
        // writeFile puts the import files there and the export is saved there.
        ASSERT_TRUE(files.isValid());
        FilePickerModel::setStartFolder(files.path());
        Toast::instance()->clearHistory();
    }
    void TearDown() override {
        // The app goes before the environment, so its engine and router are gone before the store
        // they use is reset.
        stop();
        env.reset();
    }
    void seed(const QList<VideoHostSource> &sources) {
        // Sources go through the home controller and are saved, so the store already holds them
        // when the app starts; call before start.
        auto *home = getOrPutController<HomeController>();
        home->setSources(sources);
        home->saveSources();
    }
    void start() {
        // Every test begins with the sources screen fully slid in and the focus on the first row,
        // which the key sequences below count from.
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
        Router::instance()->push(QStringLiteral("/video-sources"));
        ASSERT_TRUE(settled("videoSourcesView", "classMainView"));
        ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QLatin1String("sourceRow_0"); })) << ui::focusName(window).toStdString();
    }
    void stop() {
        // Drops the engine, clears the router and forgets the window, which belonged to that
        // engine, so start can run again after a restart.
        engine.reset();
        Router::instance()->clear();
        window = nullptr;
    }
    // The screen `name` is shown and the push or pop that showed it is over (keys pressed during
    // the slide could reach the screen that leaves).
    bool settled(const char *name, const char *leaving) {
        // Both waits are needed: the new screen shown is not enough, since keys pressed while the
        // leaving screen is still visible during the slide could reach it.
        return ui::waitShown(window, name) && waitUntil([&] { return !ui::shown(ui::find(window, leaving)); });
    }
    HomeController *home() { return getOrPutController<HomeController>(); }
    VideoSourcesController *controller() { return getOrPutController<VideoSourcesController>(); }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }
    QString focus() { return ui::focusName(window); }
    // Presses `key` until the item named `name` has the focus (at most a few presses).
    bool reach(const char *name, int key, int presses = 8) {
        // Stops as soon as the focus is on name, so no extra press overshoots it; returns whether
        // it got there within presses tries.
        for (int i = 0; i < presses && focus() != QLatin1String(name); ++i) ui::key(window, key);
        return focus() == QLatin1String(name);
    }
    // From a source row: up to the title bar, right to "more", open it and go down to `entry`.
    void menuEntry(const char *entry) {
        // One Up from a row is tried first; if that does not land on "more", Right is pressed from
        // wherever the focus then is, up to eight times.
        ASSERT_TRUE(reach("moreButton", Qt::Key_Up, 1) || reach("moreButton", Qt::Key_Right)) << focus().toStdString();
        ui::key(window, Qt::Key_Return);
        ASSERT_TRUE(ui::waitPopupOpened(window, "moreMenu"));
        ASSERT_TRUE(reach(entry, Qt::Key_Down)) << focus().toStdString();
        ui::key(window, Qt::Key_Return);
    }
    void typeText(const QString &text) {
        // Key code 0 with text makes the focused field insert the whole string in one event,
        // Chinese included, without a key code per character.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &release);
    }
    // Replaces the focused field's text.
    void retype(const QString &text) {
        // Ctrl+A then Delete empties the field first; with empty text it stays empty, which the
        // refusal for a missing name relies on.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        if (!text.isEmpty()) typeText(text);
    }
    QString text(const char *name) {
        QQuickItem *item = ui::find(window, name);
        return item ? item->property("text").toString() : QString();
    }
    QString icon(const char *name) {
        QQuickItem *item = ui::find(window, name);
        // Reads the icon item's "name" property, so an item with no icon or a missing item both
        // read as an empty string.
        return item ? item->property("name").toString() : QString();
    }
    void writeFile(const QString &name, const QByteArray &data) {
        QFile f(files.filePath(name));
        // The file must be written before start, so the picker lists it when it opens.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The import panel after a pick in the file picker: Return on the file the picker starts on.
    void pickFile(const char *row) {
        // The picker must already have its focus on the file's row, which is asserted; Return then
        // picks it and the import panel opens.
        ASSERT_TRUE(ui::waitPopupOpened(window, "filePicker"));
        ASSERT_EQ(focus(), QLatin1String(row));
        ui::key(window, Qt::Key_Return);
        ASSERT_TRUE(ui::waitPopupOpened(window, "present_AddVideoSourcesListView"));
    }

    QTemporaryDir files;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(VideoSourcesView, FileImportShowsStatesAndCountersWhileTheCheckRuns) {
    // Only a is seeded; the file's entries are then judged against it and against each other.
    const VideoHostSource a = plain(QStringLiteral("演示影院"), vod(QStringLiteral("a")));
    seed({a});
    // Two repeats (a displayed source in capitals, an earlier entry with a "/"), a source slower
    // than the check's timeouts, a dead one, a plain and a script source.
    Json list = Json::array();
    auto add = [&](const QString &name, const QString &api) { list.push_back({{"name", json::str(name)}, {"api", json::str(api)}}); };
    // a's address in capitals with a trailing "/" counts as a repeat of the seeded a, and the
    // second b with a trailing "/" as a repeat of the earlier b.
    add(QStringLiteral("大写重复"), a.api.toUpper() + u'/');
    // This source answers only after 20000 ms, longer than the check waits, so it stays in the
    // checking state mid-test and fails at the end.
    add(QStringLiteral("慢源"), site(QStringLiteral("/hostile/slow-source?ms=20000&id=1")));
    add(QStringLiteral("失效源"), vod(QStringLiteral("dead")));
    add(QStringLiteral("演示影视"), vod(QStringLiteral("b")));
    add(QStringLiteral("演示影视（斜杠重复）"), vod(QStringLiteral("b")) + u'/');
    // A script source carries an instance key; after it is added the code box holds an entry under
    // that key.
    list.push_back({{"name", "脚本演示源"}, {"api", json::str(site(QStringLiteral("/script/demo.js")))}, {"instance", "demoScript"},
                    {"remark", "脚本源，数据同演示资源"}});
    writeFile(QStringLiteral("sources.json"), json::dump(list));
    start();

    menuEntry("menuImportFile");
    pickFile("fileRow_sources.json");
    auto *c = controller();
    // Mid-check: the slow source spins, the dead one is crossed out, the ring shows 3 of 4.
    ASSERT_TRUE(waitUntil([&] { return c->successCount() == 2 && c->errorCount() == 1; }, 8000));
    ASSERT_FALSE(c->checkComplete());
    EXPECT_EQ(text("importCounters"), QStringLiteral("成功:2个，选中0个\n重复:2个，错误:1个"));
    EXPECT_TRUE(ui::shown(ui::find(window, "importSpinner_0")));
    // Rows 0 to 2 are the slow, the dead and b's source: a cross for the failed one, an empty box
    // for one that passed but is not selected.
    EXPECT_EQ(icon("importMark_1"), QStringLiteral("close"));
    EXPECT_EQ(icon("importMark_2"), QStringLiteral("check_box_outline_blank"));
    ASSERT_TRUE(ui::shown(ui::find(window, "importProgress")));
    EXPECT_DOUBLE_EQ(ui::find(window, "importProgress")->property("value").toDouble(), 0.75);
    EXPECT_FALSE(ui::shown(ui::find(window, "importRefresh")));
    EXPECT_EQ(focus(), QStringLiteral("importRow_0"));
    shot("import_panel_checking");
    // Rows still under test or failed do not react; select all waits for the end of the check.
    ui::key(window, Qt::Key_Return);
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(c->importList()->at(0).state, VideoSourceState::checking);
    EXPECT_EQ(c->importList()->at(1).state, VideoSourceState::error);

    // The refresh button appears only when the check is over, which takes up to the slow source's
    // timeout, hence the long wait.
    ASSERT_TRUE(ui::waitShown(window, "importRefresh", 10000));
    EXPECT_FALSE(ui::shown(ui::find(window, "importProgress")));
    // The slow source failed at the check's timeouts.
    EXPECT_EQ(text("importCounters"), QStringLiteral("成功:2个，选中0个\n重复:2个，错误:2个"));
    EXPECT_EQ(icon("importMark_0"), QStringLiteral("close"));
    ui::key(window, Qt::Key_Down);
    EXPECT_EQ(focus(), QStringLiteral("importRow_2"));
    // Row 2 passed, so Return ticks it and the selected count goes to 1.
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(icon("importMark_2"), QStringLiteral("check_box"));
    EXPECT_EQ(text("importCounters"), QStringLiteral("成功:2个，选中1个\n重复:2个，错误:2个"));
    // Up to the header: select all, then "添加".
    ASSERT_TRUE(reach("importRow_0", Qt::Key_Up));
    ui::key(window, Qt::Key_Up);
    ASSERT_TRUE(reach("importSelectAll", Qt::Key_Left) || reach("importSelectAll", Qt::Key_Right)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    // Select all ticks only the rows that passed, b and the script, so the count is 2, b being
    // kept ticked and not toggled off.
    EXPECT_EQ(c->addCount(), 2);
    shot("import_panel_done");
    ASSERT_TRUE(reach("importAdd", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "addVideoSourcesListView")); }));
    EXPECT_EQ(lastToast(), QStringLiteral("添加成功"));
    // The seeded source stays first, and the two added ones follow in the file's order; the store
    // and the code box hold the same result.
    EXPECT_EQ(names(home()->sources()), (QStringList{"演示影院", "演示影视", "脚本演示源"}));
    EXPECT_EQ(FStrorage::videoHostBox().length(), 3);
    EXPECT_TRUE(FStrorage::codeBox().containsKey(QStringLiteral("demoScript")));
    EXPECT_TRUE(waitUntil([&] { return focus() == QLatin1String("moreButton"); })) << "the focus goes back to the menu button";
    shot("video_sources");
}

// Same import through a link typed into the input dialog; the list at that address includes a, its
// capitals twin, b's "/" twin and a dead source, as counted below.
TEST_F(VideoSourcesView, LinkImportThroughTheDialog) {
    seed({plain(QStringLiteral("演示影院"), vod(QStringLiteral("a")))});
    start();
    menuEntry("menuAddList");
    ASSERT_TRUE(ui::waitPopupOpened(window, "inputDialog"));
    ASSERT_EQ(focus(), QStringLiteral("inputField"));
    typeText(site(QStringLiteral("/sources/list.json")));
    ASSERT_TRUE(reach("inputOk", Qt::Key_Down) || reach("inputOk", Qt::Key_Right)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_AddVideoSourcesListView"));
    auto *c = controller();
    ASSERT_TRUE(waitUntil([&] { return c->checkComplete(); }, 10000));
    // a (displayed), its capitals twin and b's "/" twin are repeats; b, c, d and the script pass,
    // the dead source fails.
    EXPECT_EQ(text("importCounters"), QStringLiteral("成功:4个，选中0个\n重复:3个，错误:1个"));
    // Escape closes the panel without adding anything.
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "addVideoSourcesListView")); }));
    EXPECT_EQ(home()->sources().size(), 1);
    EXPECT_EQ(Router::instance()->currentRoute(), QStringLiteral("/video-sources"));
}

TEST_F(VideoSourcesView, ExportedSourcesImportAgainAfterDeletion) {
    const VideoHostSource a = plain(QStringLiteral("演示影院"), vod(QStringLiteral("a")));
    // The false argument makes b a hidden source; the export's select all skips it.
    const VideoHostSource b = plain(QStringLiteral("演示影视"), vod(QStringLiteral("b")), false);
    const VideoHostSource c = plain(QStringLiteral("演示资源"), vod(QStringLiteral("c")));
    seed({a, b, c});
    start();

    // Export: select all takes the displayed sources only (the hidden one stays unticked).
    menuEntry("menuExportFile");
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("selectAllButton"); })) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    // Select all in export mode takes the displayed sources only, and allSelected is still true
    // with the hidden one unticked.
    EXPECT_EQ(names(controller()->selectedSources()), (QStringList{"演示影院", "演示资源"}));
    EXPECT_TRUE(controller()->allSelected());
    EXPECT_EQ(icon("sourceMark_0"), QStringLiteral("check_box"));
    EXPECT_EQ(icon("sourceMark_1"), QStringLiteral("check_box_outline_blank"));
    shot("video_sources_export");
    ASSERT_TRUE(reach("actionButton", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    // The save picker opens with a default file name in the start folder; Down leaves the name
    // field and Right reaches the save button.
    ASSERT_TRUE(ui::waitPopupOpened(window, "filePicker"));
    EXPECT_EQ(text("filePickerName"), QStringLiteral("mivo_sources.json"));
    ui::key(window, Qt::Key_Down);
    ASSERT_TRUE(reach("filePickerSave", Qt::Key_Right)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    const QString exported = files.filePath(QStringLiteral("mivo_sources.json"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(exported); }));
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("已导出到"))) << lastToast().toStdString();
    {
        QFile f(exported);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file's text parses back into exactly the two exported sources, in list order.
        EXPECT_EQ(VideoHostSource::listFromJson(json::str(QString::fromUtf8(f.readAll()))), (QList<VideoHostSource>{a, c}));
    }
    EXPECT_EQ(controller()->managerState(), VideoSourceManagerState::export_) << "the mode stays after the export";
    ASSERT_TRUE(reach("closeSelection", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(controller()->managerState(), VideoSourceManagerState::none);

    // Delete the displayed ones: "管理", select all, delete.
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("moreButton"); })) << focus().toStdString();
    // The menu opens with its focus on "管理", so Return enters manage mode directly.
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "moreMenu"));
    ASSERT_EQ(focus(), QStringLiteral("menuManage"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("selectAllButton"); })) << focus().toStdString();
    // In manage mode select all plus the action button deletes the displayed sources, so only the
    // hidden b remains, in memory and in the store.
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(reach("actionButton", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(home()->sources(), (QList<VideoHostSource>{b}));
    EXPECT_EQ(FStrorage::videoHostBox().length(), 1);
    ASSERT_TRUE(reach("closeSelection", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);

    // Import the exported file: both pass and come back at the end, as they were.
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("moreButton"); }));
    menuEntry("menuImportFile");
    pickFile("fileRow_mivo_sources.json");
    ASSERT_TRUE(waitUntil([&] { return controller()->checkComplete(); }, 10000));
    // Neither exported source is a repeat any more, since both were deleted, and both pass the
    // check.
    EXPECT_EQ(text("importCounters"), QStringLiteral("成功:2个，选中0个\n重复:0个，错误:0个"));
    ui::key(window, Qt::Key_Up);
    ASSERT_TRUE(reach("importSelectAll", Qt::Key_Left) || reach("importSelectAll", Qt::Key_Right)) << focus().toStdString();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(reach("importAdd", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "addVideoSourcesListView")); }));
    // The imported sources come back after b, in the exported order, as they were saved.
    EXPECT_EQ(home()->sources(), (QList<VideoHostSource>{b, a, c}));
}

TEST_F(VideoSourcesView, SingleAddRefusesWhatItCannotUseAndAddsFirstWhenAsked) {
    // Two sources are seeded so that both a refused add and a successful one can be told apart by
    // the count.
    seed({plain(QStringLiteral("演示影院"), vod(QStringLiteral("a"))), plain(QStringLiteral("演示影视"), vod(QStringLiteral("b")))});
    start();
    menuEntry("menuAddOne");
    ASSERT_TRUE(settled("addSourceView", "videoSourcesView"));
    EXPECT_EQ(text("addSourceTitle"), QStringLiteral("添加视频源"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("nameField"); })) << focus().toStdString();

    // Fill both fields, then down to "添加" and Return.
    auto submit = [&](const QString &name, const QString &address) {
        if (focus() != QLatin1String("nameField")) {
            ASSERT_TRUE(reach("nameField", Qt::Key_Up)) << focus().toStdString();
        }
        retype(name);
        ui::key(window, Qt::Key_Down);
        ASSERT_EQ(focus(), QStringLiteral("addressField"));
        retype(address);
        ui::key(window, Qt::Key_Down);
        ASSERT_EQ(focus(), QStringLiteral("insertFirst"));
        ui::key(window, Qt::Key_Down);
        ASSERT_EQ(focus(), QStringLiteral("addButton"));
        Toast::instance()->clearHistory();
        ui::key(window, Qt::Key_Return);
    };
    struct Refusal {
        QString name, address, toast;
    };
    // A missing name is refused before any check; a source whose answer cannot be parsed and one
    // without categories both fail the resource test.
    const QList<Refusal> refusals{
        {QString(), vod(QStringLiteral("c")), QStringLiteral("请输入完整信息")},
        {QStringLiteral("坏数据源"), vod(QStringLiteral("badjson")), QStringLiteral("资源测试失败，添加失败～")},
        {QStringLiteral("无分类源"), vod(QStringLiteral("nocat")), QStringLiteral("资源测试失败，添加失败～")},
    };
    for (const Refusal &r : refusals) {
        submit(r.name, r.address);
        ASSERT_TRUE(waitUntil([&] { return !lastToast().isEmpty(); })) << r.address.toStdString();
        EXPECT_EQ(lastToast(), r.toast) << r.address.toStdString();
        // The refusal leaves the busy panel hidden, but its fade-out still blocks keys, so the
        // next attempt waits until its item is no longer visible.
        EXPECT_FALSE(Toast::instance()->hudShown());
        // The busy panel is modal while it fades out: keys wait for it.
        QObject *hud = window->findChild<QObject *>(QStringLiteral("hud"));
        ASSERT_TRUE(hud);
        ASSERT_TRUE(waitUntil([&] { return !hud->property("visible").toBool(); }));
        // A refusal keeps the add screen open and adds nothing.
        EXPECT_EQ(Router::instance()->currentRoute(), QStringLiteral("/add-source"));
        EXPECT_EQ(home()->sources().size(), 2);
    }
    shot("add_source_refused");

    // A source with categories, put first.
    submit(QStringLiteral("演示资源"), vod(QStringLiteral("c")));
    ASSERT_TRUE(waitUntil([&] { return lastToast() == QStringLiteral("资源测试成功，添加成功！"); })) << lastToast().toStdString();
    EXPECT_EQ(home()->sources().size(), 3);
    EXPECT_EQ(home()->sources().last().displayName(), QStringLiteral("演示资源")) << "not put first";
    ASSERT_TRUE(waitUntil([&] { return Router::instance()->currentRoute() == QLatin1String("/video-sources"); }));
    ASSERT_TRUE(settled("videoSourcesView", "addSourceView"));

    menuEntry("menuAddOne");
    ASSERT_TRUE(settled("addSourceView", "videoSourcesView"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("nameField"); }));
    retype(QStringLiteral("演示剧场"));
    ui::key(window, Qt::Key_Down);
    retype(vod(QStringLiteral("d")));
    ui::key(window, Qt::Key_Down);
    // Return on "放入首位" ticks it, shown by the check box icon, and the source then added goes
    // first.
    ui::key(window, Qt::Key_Return); // "放入首位"
    EXPECT_EQ(icon("insertFirstBox"), QStringLiteral("check_box"));
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return Router::instance()->currentRoute() == QLatin1String("/video-sources"); }));
    EXPECT_EQ(names(home()->sources()), (QStringList{"演示剧场", "演示影院", "演示影视", "演示资源"}));
    ASSERT_TRUE(settled("videoSourcesView", "addSourceView"));

    // The live add makes no request and needs no categories.
    Router::instance()->push(QStringLiteral("/add-source"), {{QStringLiteral("isVideo"), false}});
    ASSERT_TRUE(settled("addSourceView", "videoSourcesView"));
    EXPECT_EQ(text("addSourceTitle"), QStringLiteral("添加直播源"));
    ASSERT_TRUE(waitUntil([&] { return focus() == QLatin1String("nameField"); }));
    const int liveBefore = int(getOrPutController<LiveController>()->liveSourceList().size());
    submit(QStringLiteral("本地直播"), QStringLiteral("http://127.0.0.1:9/none.m3u"));
    ASSERT_TRUE(waitUntil([&] { return Router::instance()->currentRoute() == QLatin1String("/video-sources"); }));
    EXPECT_EQ(lastToast(), QStringLiteral("添加成功！"));
    ASSERT_EQ(getOrPutController<LiveController>()->liveSourceList().size(), liveBefore + 1);
    EXPECT_EQ(getOrPutController<LiveController>()->liveSourceList().last().name, QStringLiteral("本地直播"));
}

TEST_F(VideoSourcesView, RowsToggleAndTheFirstMovedToTheEndStaysThereAfterARestart) {
    const QStringList order{"演示影院", "演示影视", "演示资源", "演示剧场"};
    const QStringList keys{"a", "b", "c", "d"};
    QList<VideoHostSource> sources;
    for (int i = 0; i < 4; ++i) sources << plain(order[i], vod(keys[i]));
    seed(sources);
    start();

    // Return on a row hides its source, again shows it.
    ui::key(window, Qt::Key_Return);
    EXPECT_FALSE(home()->sources()[0].isShow);
    EXPECT_EQ(icon("sourceMark_0"), QString());
    EXPECT_EQ(HomeController::displaySourcesList().size(), 3);
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(home()->sources()[0].isShow);
    EXPECT_EQ(icon("sourceMark_0"), QStringLiteral("check"));

    // The handle: Return starts the move, Down three times, Return ends it.
    ui::key(window, Qt::Key_Left);
    ASSERT_EQ(focus(), QStringLiteral("moveHandle_0"));
    ui::key(window, Qt::Key_Return);
    // While moving, each Down carries the row down one place and the focus follows it, ending on
    // the last row's handle.
    for (int i = 0; i < 3; ++i) ui::key(window, Qt::Key_Down);
    EXPECT_EQ(focus(), QStringLiteral("moveHandle_3"));
    shot("video_sources_moving");
    ui::key(window, Qt::Key_Return);
    // The move has ended, so this Down has no row to carry the source to and the order stays as it
    // was after three moves.
    ui::key(window, Qt::Key_Down); // no longer moving: nothing below the last row
    EXPECT_EQ(names(home()->sources()), (QStringList{"演示影视", "演示资源", "演示剧场", "演示影院"}));

    // The app is closed and the environment restarted, so the order read here comes from the
    // store, and the screen opened again shows it.
    stop();
    env->restart();
    EXPECT_EQ(names(getOrPutController<HomeController>()->sources()), (QStringList{"演示影视", "演示资源", "演示剧场", "演示影院"}));
    start();
    EXPECT_EQ(text("sourceName_0"), QStringLiteral("演示影视"));
    EXPECT_EQ(text("sourceName_3"), QStringLiteral("演示影院"));
}

} // namespace
