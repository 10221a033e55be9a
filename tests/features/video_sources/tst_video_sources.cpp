// Source import, checks, selection, adding, deleting and export against the demo site; the single
// add with its test request; the live add.

#include "script/script_test_support.h"
#include "support/demo_site.h"
#include "support/source_fixtures.h"
#include "support/recording_server.h"

#include "catalogue/api.h"
#include "core/net/http.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/event_bus.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_boxes.h"
#include "features/home/home_controller.h"
#include "features/live/live_boxes.h"
#include "features/live/live_controller.h"
#include "features/video_sources/add_source_controller.h"
#include "features/video_sources/video_sources_controller.h"
#include "features/video_sources/video_sources_screens.h"
#include "script/code_box.h"
#include "script/jsruntime_controller.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

using scripttest::finish;

namespace {

using sourcefix::plain;
using sourcefix::site;
using sourcefix::vod;

VideoHostSource script(const QString &name, const QString &file, const QString &instance) {
    VideoHostSource s = plain(name, site(QStringLiteral("/script/") + file));
    s.instance = instance;
    s.webSite = vod(QStringLiteral("c"));
    return s;
}

// Serialises the sources into a JSON array in list order, the form praserList takes, so tests can
// feed hand-built lists through the same parse path as a real import.
Json listJson(const QList<VideoHostSource> &list) {
    Json a = Json::array();
    for (const auto &s : list) a.push_back(s.toJson());
    return a;
}

// "name:state" per import entry.
QStringList states(VideoSourcesController *c) {
    QStringList out;
    // Entries come out in import-list order, so tests can compare whole lists, for example
    // {"新:success", "脚本:error"}.
    for (const ImportEntry &e : c->importList()->entries()) out << e.source.displayName() + u':' + videoSourceStateName(e.state);
    return out;
}

// Keeps only the texts of records whose kind matches, so a "hud" busy panel or a "dismiss" record
// never counts as a toast.
QStringList toastTexts(const QString &kind) {
    QStringList out;
    for (const auto &r : Toast::instance()->history())
        if (r.kind == kind) out << r.text;
    return out;
}

// Every record of the toast history as "kind:text".
QStringList toastLog() {
    QStringList out;
    for (const auto &r : Toast::instance()->history()) out << r.kind + u':' + r.text;
    return out;
}

QString storedScript(const QString &instance) {
    // An absent key and a non-string value both give an empty QString, so an empty result cannot
    // tell "never stored" from "stored as something else".
    const Json v = FStrorage::codeBox().get(instance, Json());
    return v.is_string() ? json::toQString(v.get<std::string>()) : QString();
}

QString fetchText(const QString &url) {
    // finish blocks until the request completes. A failed fetch is recorded against the URL but
    // still returns an empty string, which is why callers assert the text is non-empty.
    const HttpResult r = finish(Http::share().get(url, false));
    EXPECT_TRUE(r.ok()) << url.toStdString();
    return r.ok() ? QString::fromUtf8(r.response->body) : QString();
}

class VideoSourcesTest : public StoreTest {
protected:
    void SetUp() override {
        // The demo site is set up before either controller is fetched. The home controller's
        // default sources are what every import is compared against as already known.
        DemoSite::shared().useAsDeployment();
        home = getOrPutController<HomeController>(); // the six default sources, all displayed
        controller = getOrPutController<VideoSourcesController>();
    }
    void waitChecked(int ms = 20000) {
        // On timeout the failure message lists every entry's state. Because ASSERT only returns
        // from this helper, the calling test goes on running after the failure.
        ASSERT_TRUE(waitUntil([this] { return controller->checkComplete(); }, ms)) << states(controller).join(' ').toStdString();
    }
    void import(const QList<VideoHostSource> &list) {
        // Parses the list and then blocks until every entry has left the checking state.
        controller->praserList(listJson(list));
        waitChecked();
    }

    HomeController *home = nullptr;
    VideoSourcesController *controller = nullptr;
};

TEST_F(VideoSourcesTest, DuplicatesOfDisplayedSourcesAndOfEarlierEntriesAreDropped) {
    // A hidden source does not count as known: only displayed sources do.
    home->addSource(plain(QStringLiteral("隐藏"), vod(QStringLiteral("nocat")), false));
    // Counts how often the import panel is asked for; one import should request it exactly once.
    QSignalSpy panel(controller, &VideoSourcesController::importPanelRequested);
    const QString fresh = vod(QStringLiteral("delay1-1"));
    import({
        plain(QStringLiteral("大写"), site(QStringLiteral("/VOD/A/API.PHP/provide/vod"))), // a displayed source, other case
        plain(QStringLiteral("斜杠"), vod(QStringLiteral("b")) + u'/'),                      // with a trailing "/"
        plain(QStringLiteral("隐藏源"), vod(QStringLiteral("nocat"))),
        plain(QStringLiteral("新"), fresh),
        plain(QStringLiteral("新大写斜杠"), fresh.toUpper() + u'/'), // the first of equal entries stays
        plain(QStringLiteral("新重复"), fresh),
        script(QStringLiteral("脚本"), QStringLiteral("demo.js"), QStringLiteral("demoScript")),
    });
    // 隐藏源 passes because the hidden 隐藏 is not a known source. Of the three fresh-URL entries only
    // 新 survives, since later equal entries are dropped.
    EXPECT_EQ(states(controller), (QStringList{"隐藏源:success", "新:success", "脚本:success"}));
    // The four dropped entries are 大写 (case twin of a), 斜杠 (b plus "/"), 新大写斜杠 and 新重复 (twins of
    // the earlier 新).
    EXPECT_EQ(controller->repeatCount(), 4);
    EXPECT_EQ(controller->successCount(), 3);
    EXPECT_EQ(controller->errorCount(), 0);
    EXPECT_EQ(controller->addCount(), 0);
    EXPECT_EQ(panel.count(), 1);
    // A check that passes or fails stays silent; only the counters and the states change.
    EXPECT_EQ(toastTexts(QStringLiteral("toast")), QStringList()) << "checks never toast";
}

TEST_F(VideoSourcesTest, LinkImportChecksAndAddsAScriptSource) {
    // Fetches the list by link and imports it; finish yields a truthy result when the fetch and
    // parse succeed.
    ASSERT_TRUE(finish(controller->addGroupSources(site(QStringLiteral("/sources/list.json")))));
    waitChecked();
    // a, b, c, d and their case and "/" twins are the displayed defaults: only the script source
    // and the dead one are left.
    EXPECT_EQ(states(controller), (QStringList{"脚本演示源:success", "失效源:error"}));
    // Six entries of the linked list match displayed defaults, leaving two to check.
    EXPECT_EQ(controller->repeatCount(), 6);
    // The link import shows its busy panel and closes it before anything else appears in the
    // history.
    EXPECT_EQ(toastLog().mid(0, 2), (QStringList{"hud:解析中...", "dismiss:"}));

    const QString text = fetchText(site(QStringLiteral("/script/demo.js")));
    ASSERT_FALSE(text.isEmpty());
    // The check keeps the fetched script body under the entry's instance name, byte for byte the
    // same as a direct fetch.
    EXPECT_EQ(controller->scriptTexts().value("demoScript"), text);

    // Entry 1 is in the error state, so this tap leaves addCount at 0; only the tap on entry 0
    // raises it to 1.
    controller->tapImportEntry(1); // a failed entry cannot be chosen
    controller->tapImportEntry(0);
    EXPECT_EQ(controller->addCount(), 1);
    const int before = int(home->sources().size());
    // addSources appends the chosen entries to the home list and also writes the script text to
    // the code box and the record to the host box.
    controller->addSources();
    ASSERT_EQ(home->sources().size(), before + 1);
    const VideoHostSource added = home->sources().last();
    EXPECT_EQ(added.instanceName(), "demoScript");
    EXPECT_EQ(storedScript("demoScript"), text);
    // The new record sits at the old length in storage, so the stored order matches the home list.
    EXPECT_EQ(FStrorage::videoHostBox().recordAt<VideoHostSource>(before), added);

    // The added script source serves the catalogue through its script.
    JSRuntimeController::shared();
    // A non-empty class list shows the catalogue data came from running the stored script.
    const auto index = finish(API::getIndexData(added));
    ASSERT_TRUE(index.has_value());
    EXPECT_FALSE(index->classes.isEmpty());
}

TEST_F(VideoSourcesTest, ScriptSourcesPassOnlyWithScriptText) {
    // The file import reads the list as text.
    QTemporaryDir dir;
    const QString path = dir.filePath("scripts.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fetchText(site(QStringLiteral("/sources/scripts.json"))).toUtf8());
    f.close();
    // The list goes through a temporary file and a file: URL, which exercises the text-reading
    // import path rather than praserList.
    ASSERT_TRUE(controller->importFile(QUrl::fromLocalFile(path).toString()));
    waitChecked();
    const QStringList st = states(controller);
    // Four scripts in the file; none duplicates a displayed source.
    ASSERT_EQ(st.size(), 4);
    // demo and the broken-but-present scripts pass; an empty body does not.
    const QList<std::pair<QString, QString>> expected{{"demoScript", "success"}, {"emptyScript", "error"},
                                                      {"throwsScript", "success"}, {"loopScript", "success"}};
    // A script whose body throws or loops still passes the check; only an empty body fails.
    for (int i = 0; i < 4; ++i) {
        const ImportEntry &e = controller->importList()->at(i);
        EXPECT_EQ(e.source.instanceName(), expected[i].first);
        EXPECT_EQ(videoSourceStateName(e.state), expected[i].second) << e.source.api.toStdString();
    }
    // A failed script's text is not kept, so nothing for it can reach the code box.
    EXPECT_FALSE(controller->scriptTexts().contains("emptyScript"));

    // Selects every passed entry (three here) before adding them all.
    controller->addSouresChangeAllState();
    controller->addSources();
    EXPECT_FALSE(FStrorage::codeBox().containsKey("emptyScript"));
    for (const char *instance : {"demoScript", "throwsScript", "loopScript"})
        EXPECT_EQ(storedScript(instance), controller->scriptTexts().value(instance)) << instance;

    // A script that throws while it loads is added, and its calls fail cleanly later.
    JSRuntimeController::shared();
    // Adding keeps import order and skips the failed entry, so demo, throws and loop are appended
    // last and throwsScript sits second from the end.
    const VideoHostSource throws = home->sources()[int(home->sources().size()) - 2];
    ASSERT_EQ(throws.instanceName(), "throwsScript");
    // The call reports an error instead of yielding data, even though the source was added.
    EXPECT_FALSE(scripttest::errorOf(API::getIndexData(throws)).isEmpty());
}

TEST_F(VideoSourcesTest, ScriptSourcesWhoseNameCannotBeCalledAreRefused) {
    import({script(QStringLiteral("好名"), QStringLiteral("demo.js?n=1"), QStringLiteral("demoScript")),
            script(QStringLiteral("语句"), QStringLiteral("demo.js?n=2"), QStringLiteral("a;globalThis.hacked=1;a")),
            script(QStringLiteral("数字开头"), QStringLiteral("demo.js?n=3"), QStringLiteral("1abc")),
            script(QStringLiteral("属性"), QStringLiteral("demo.js?n=4"), QStringLiteral("demoScript.x"))});
    // Only a plain identifier passes. A statement list, a name starting with a digit and a dotted
    // property path are all refused.
    EXPECT_EQ(states(controller), (QStringList{"好名:success", "语句:error", "数字开头:error", "属性:error"}));
    // Refused entries keep no script text; only the one accepted instance has a key.
    EXPECT_EQ(controller->scriptTexts().keys(), QStringList{QStringLiteral("demoScript")});
}

TEST_F(VideoSourcesTest, SelectAllSelectsThenDeselectsThePassedEntries) {
    import({plain("一", vod("delay1-1")), plain("二", vod("delay1-2")), plain("三", vod("delay1-3")),
            plain("坏", vod("dead"))});
    ASSERT_EQ(controller->successCount(), 3);
    // With one entry chosen, the first select-all below selects all three passed entries rather
    // than clearing the one already chosen.
    controller->tapImportEntry(1);
    EXPECT_EQ(controller->addCount(), 1);
    controller->addSouresChangeAllState();
    EXPECT_EQ(states(controller), (QStringList{"一:add", "二:add", "三:add", "坏:error"}));
    EXPECT_EQ(controller->addCount(), 3);
    // The second call finds every passed entry selected and returns them all to success.
    controller->addSouresChangeAllState();
    EXPECT_EQ(states(controller), (QStringList{"一:success", "二:success", "三:success", "坏:error"}));
    EXPECT_EQ(controller->addCount(), 0);
    // An error entry ignores taps in both directions.
    controller->tapImportEntry(3);
    EXPECT_EQ(states(controller).last(), "坏:error");
}

// RecordingServer logs each request target in arrival order, so a test can see which entries a
// check actually requested.
TEST_F(VideoSourcesTest, SecondCheckRequestsOnlyTheFailedEntries) {
    // Every answer of this server is a JSON object: a plain source passes, a script source fails
    // (no script text).
    RecordingServer server;
    // The instance makes this a script source; the server's JSON answer is not script text, so it
    // fails.
    VideoHostSource s = plain("脚本", server.base() + "/s.js");
    s.instance = QStringLiteral("sScript");
    import({plain("一", server.base() + "/one"), plain("二", server.base() + "/two"), s});
    EXPECT_EQ(states(controller), (QStringList{"一:success", "二:success", "脚本:error"}));
    controller->tapImportEntry(0);
    const int requests = int(server.targets().size());
    // One request per entry on the first check; the tap on entry 0 sends nothing.
    EXPECT_EQ(requests, 3);

    // A re-check requests only the failed entry. Entry 0 keeps its add state and entry 1 keeps its
    // success state, so the counts stay at 2 and 1.
    controller->checkSource();
    EXPECT_TRUE(waitUntil([&] { return controller->checkComplete(); }));
    EXPECT_EQ(server.targets().mid(requests), QStringList{"/s.js"});
    EXPECT_EQ(states(controller), (QStringList{"一:add", "二:success", "脚本:error"}));
    EXPECT_EQ(controller->successCount(), 2);
    EXPECT_EQ(controller->errorCount(), 1);
}

TEST_F(VideoSourcesTest, HostsThatNeverAnswerFailAfterTheTimeoutsAndTheCheckCompletes) {
    // Accepts connections and never answers.
    QTcpServer silent;
    // The listening socket accepts connections but never writes, so each check can end only by its
    // timeout.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    QList<VideoHostSource> list;
    for (int i = 0; i < 100; ++i) list << plain(QStringLiteral("演示%1").arg(i), vod(QStringLiteral("delay1-%1").arg(i)));
    for (int i = 0; i < 100; ++i) list << plain(QStringLiteral("无响应%1").arg(i), base + QStringLiteral("/n%1").arg(i));
    controller->praserList(listJson(list));
    // Read right after praserList returns, before the event loop runs, all 200 entries are already
    // checking, so the checks start together rather than in batches.
    EXPECT_EQ(controller->importList()->countOf(VideoSourceState::checking), 200) << "all requests at once";
    // The longer wait covers the timeouts of the silent hosts.
    waitChecked(30000);
    EXPECT_EQ(controller->successCount(), 100);
    EXPECT_EQ(controller->errorCount(), 100);
    // Entries 100–199 are the silent-host ones, in list order.
    for (int i = 100; i < 200; ++i) EXPECT_EQ(controller->importList()->at(i).state, VideoSourceState::error);
    // Timed-out checks do not toast either.
    EXPECT_EQ(toastTexts(QStringLiteral("toast")), QStringList());
}

TEST_F(VideoSourcesTest, ManySlowButHealthySourcesOnOneHostAllPass) {
    // A published list of 100 sources on one site that answers each check in 250 ms: more checks
    // than the client sends to a host at once, and every one within its own 3 seconds.
    const HttpResult list = QCoro::waitFor(Http::share().get(site("/hostile/slow-sources.json?n=100&ms=250"), false));
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.response->data.size(), 100u);
    // The parsed response data is handed straight to praserList without going through listJson.
    controller->praserList(list.response->data);
    waitChecked(30000);
    EXPECT_EQ(controller->successCount(), 100);
    EXPECT_EQ(controller->errorCount(), 0);
}

TEST_F(VideoSourcesTest, TextThatIsNotAListOfSourcesChangesNothing) {
    import({plain("一", vod("delay1-1")), plain("坏", vod("dead"))});
    const QStringList before = states(controller);
    const struct {
        const char *text;
    } cases[] = {{R"({"name":"x","api":"y"})"}, {"[1,2]"}, {R"([{"api":5}])"}, {"不是 JSON"}, {R"([{"api":"z","isShow":"yes"}])"}};
    for (const auto &c : cases) {
        // Each text is passed as a JSON string holding the raw text, and praserList parses it.
        EXPECT_THROW(controller->praserList(json::str(QString::fromUtf8(c.text))), JsonKindError) << c.text;
        EXPECT_EQ(states(controller), before) << c.text;
        // The counters still reflect the baseline: 一 passed and 坏 failed.
        EXPECT_EQ(controller->successCount(), 1);
        EXPECT_EQ(controller->errorCount(), 1);
    }
    // Through a link: an object, a failed fetch, an address that is not http. A failed fetch
    // first shows its own failure (the controller asked for it), then the parse failure.
    const struct {
        QString link;
        // An empty fetchFailure means only the parse-failure toast is expected.
        QString fetchFailure; // the start of the first toast; "" = none
    } links[] = {
        {site("/sources/bad.json"), ""},
        {site("/test/status/404"), "请求失败：服务器返回 404"},
        {"file:///etc/passwd", "不支持的地址（只支持 http 和 https）：file:///etc/passwd"},
    };
    for (const auto &l : links) {
        SCOPED_TRACE(l.link.toStdString());
        // Clearing per link means each toast count covers this link alone.
        Toast::instance()->clearHistory();
        EXPECT_FALSE(finish(controller->addGroupSources(l.link)));
        const QStringList toasts = toastTexts(QStringLiteral("toast"));
        // A failed fetch adds its own toast before the parse failure, so two are expected instead
        // of one.
        ASSERT_EQ(toasts.size(), l.fetchFailure.isEmpty() ? 1 : 2) << toasts.join(" | ").toStdString();
        if (!l.fetchFailure.isEmpty()) EXPECT_TRUE(toasts.first().startsWith(l.fetchFailure)) << toasts.first().toStdString();
        EXPECT_EQ(toasts.last(), "解析失败～");
        EXPECT_EQ(states(controller), before);
    }
}

TEST_F(VideoSourcesTest, DeletingRemovesSourcesAndScriptsNoSourceUsesAnyMore) {
    // Three script sources: demo with its own script, and two that share sharedScript but differ
    // in name and webSite, so both can be added.
    const VideoHostSource demo = script("演示", "demo.js", "demoScript");
    VideoHostSource shared1 = script("共用一", "demo.js", "sharedScript");
    VideoHostSource shared2 = shared1;
    shared2.name = QStringLiteral("共用二");
    shared2.webSite = vod("a");
    home->addListSource({demo, shared1, shared2});
    scripttest::storeScript("demoScript", "var demoScript = {};");
    scripttest::storeScript("sharedScript", "var sharedScript = {};");
    // The first default source, a plain one, is included to show a non-script source is deleted
    // too.
    const VideoHostSource a = home->sources().first();

    controller->setManagerState(VideoSourceManagerState::delete_);
    controller->setSelectedSources({demo, shared1, a});
    // demoScript's last user is deleted, so its script goes. sharedScript is still used by 共用二, so
    // it stays.
    controller->deleteSources();
    EXPECT_FALSE(home->sources().contains(demo));
    EXPECT_FALSE(home->sources().contains(shared1));
    EXPECT_FALSE(home->sources().contains(a));
    EXPECT_TRUE(home->sources().contains(shared2));
    EXPECT_FALSE(FStrorage::codeBox().containsKey("demoScript"));
    EXPECT_TRUE(FStrorage::codeBox().containsKey("sharedScript")) << "still used by 共用二";
    EXPECT_TRUE(controller->selectedSources().isEmpty());
    // Deleting clears the selection but keeps the delete mode.
    EXPECT_EQ(controller->managerState(), VideoSourceManagerState::delete_);

    controller->setSelectedSources({shared2});
    controller->deleteSources();
    // With its last user gone, the shared script is removed as well.
    EXPECT_FALSE(FStrorage::codeBox().containsKey("sharedScript"));
    // Six defaults plus three added, minus three and then one, leaves five records.
    EXPECT_EQ(FStrorage::videoHostBox().length(), 5);
}

TEST_F(VideoSourcesTest, ExportWritesTheSelectedSourcesAsJson) {
    QTemporaryDir dir;
    VideoHostSource demo = script("脚本演示源", "demo.js", "demoScript");
    demo.remark = QStringLiteral("备注");
    const VideoHostSource a = home->sources().first();
    controller->setManagerState(VideoSourceManagerState::export_);
    // demo was never added to the home list; export writes whatever is selected.
    controller->setSelectedSources({a, demo});
    const QString path = dir.filePath("sources.json");
    ASSERT_TRUE(controller->exportSources(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString base = DemoSite::shared().base();
    // The expected text fixes the key order and the null for each unset field. The demo site base
    // fills each %1.
    const QString expected = QStringLiteral(R"([{"name":"演示影院","api":"%1/vod/a/api.php/provide/vod","isShow":true,)"
                                            R"("instance":null,"webSite":null,"remark":null},)"
                                            R"({"name":"脚本演示源","api":"%1/script/demo.js","isShow":true,)"
                                            R"("instance":"demoScript","webSite":"%1/vod/c/api.php/provide/vod","remark":"备注"}])")
                                 .arg(base);
    EXPECT_EQ(QString::fromUtf8(f.readAll()), expected);

    // Names with a quote, a backslash or a line break still read back as the same sources.
    const QList<VideoHostSource> odd{plain("引号\"反斜杠\\换行\n", "http://127.0.0.1:9/x\\y", false)};
    // Round trip: exportText's output parsed by listFromJson must equal the original, which shows
    // the quote, backslash and newline are escaped.
    EXPECT_EQ(VideoHostSource::listFromJson(json::str(QString::fromUtf8(VideoSourcesController::exportText(odd)))), odd);

    // A path in a directory that does not exist fails, and the failure is reported as a toast
    // starting with 导出失败.
    EXPECT_FALSE(controller->exportSources(dir.filePath("missing/dir/sources.json")));
    EXPECT_TRUE(toastTexts(QStringLiteral("toast")).last().startsWith("导出失败")) << toastLog().join(' ').toStdString();
}

TEST_F(VideoSourcesTest, SelectionModesAndRowTaps) {
    // Five sources, two of them hidden.
    home->setSources({plain("1", "u1"), plain("2", "u2", false), plain("3", "u3"), plain("4", "u4", false), plain("5", "u5")});
    // Saved so the stored records match the five sources the later taps change.
    home->saveSources();
    controller->setManagerState(VideoSourceManagerState::delete_);
    // In delete mode, select-all takes only the three displayed sources.
    controller->toggleSelectAll();
    EXPECT_EQ(controller->selectedSources(), HomeController::displaySourcesList());
    EXPECT_EQ(controller->selectedSources().size(), 3);
    EXPECT_TRUE(controller->allSelected());
    // tapSource indices are positions in the full list: 0 is "1", and 1 is the hidden "2".
    controller->tapSource(0); // deselects 1
    EXPECT_FALSE(controller->isSelected(0));
    EXPECT_FALSE(controller->allSelected());
    controller->tapSource(1); // a hidden one may be picked by hand
    EXPECT_TRUE(controller->isSelected(1));
    controller->setManagerState(VideoSourceManagerState::export_);
    // Switching to another selection mode discards the earlier selection.
    EXPECT_TRUE(controller->selectedSources().isEmpty()) << "a selection mode starts empty";

    // Normal mode: a tap shows or hides the source and redraws the rows.
    controller->setManagerState(VideoSourceManagerState::none);
    // refreshTick is a bool, so any redraw flips it.
    const bool tick = controller->refreshTick();
    controller->tapSource(1);
    EXPECT_TRUE(home->sources()[1].isShow);
    EXPECT_NE(controller->refreshTick(), tick);
    // Showing a source by tap is persisted at the same index.
    EXPECT_TRUE(FStrorage::videoHostBox().recordAt<VideoHostSource>(1).isShow);
    controller->toggleDisplay();
    EXPECT_EQ(HomeController::displaySourcesList().size(), 1);
    // Back at its earlier value, the bool shows that toggleDisplay flipped it once more, while the
    // displayed count dropped from four to one.
    EXPECT_EQ(controller->refreshTick(), tick);
}

// ---- the single add ----

class AddSourceTest : public StoreTest {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        home = getOrPutController<HomeController>();
    }
    HomeController *home = nullptr;
};

// A video source is added only if its test request returns an answer with categories. Empty, bad,
// mistyped, forbidden, object-only and non-http answers are all refused.
TEST_F(AddSourceTest, VideoSourceIsAddedOnlyWhenItsAnswerHasCategories) {
    const struct {
        const char *name;
        QString address;
        bool first;
        bool added;
    } cases[] = {
        {"", vod("a"), false, false},
        {"名", "  ", false, false},
        {"新源", vod("delay1-7"), true, true},
        {"末尾", vod("delay1-8") + "\n", false, true},
        {"无分类", vod("nocat"), false, false},
        {"坏JSON", vod("badjson"), false, false},
        {"空", vod("empty"), false, false},
        {"错类型", vod("wrongkinds"), false, false},
        {"禁止", vod("forbidden"), false, false},
        {"对象", site("/test/json"), false, false},
        {"文件", "file:///etc/passwd", false, false},
    };
    // Each case runs with a fresh controller that is registered before the save and removed after,
    // so no input carries over between cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Toast::instance()->clearHistory();
        // The constructor's true makes a video-source controller here.
        auto *add = new AddSourceController(true);
        ControllerRegistry::instance().put(add);
        add->setName(QString::fromUtf8(c.name));
        add->setAddress(c.address);
        add->setInsertFirst(c.first);
        const QList<VideoHostSource> before = home->sources();
        EXPECT_EQ(finish(add->saveSource()), c.added);
        ControllerRegistry::instance().remove<AddSourceController>();
        // Completeness is judged on the trimmed address, so the "  " case counts as missing input.
        if (QString::fromUtf8(c.name).isEmpty() || c.address.trimmed().isEmpty()) {
            EXPECT_EQ(toastLog(), QStringList{"toast:请输入完整信息"});
            EXPECT_EQ(home->sources(), before);
            continue;
        }
        const QString result = c.added ? "toast:资源测试成功，添加成功！" : "toast:资源测试失败，添加失败～";
        // The busy panel always closes before the result, and the test itself never toasts.
        EXPECT_EQ(toastLog(), (QStringList{"hud:资源测试中...", "dismiss:", result}));
        if (!c.added) {
            EXPECT_EQ(home->sources(), before);
            continue;
        }
        const VideoHostSource s = c.first ? home->sources().first() : home->sources().last();
        // The stored address is trimmed: "末尾" is kept without its trailing newline.
        EXPECT_EQ(s, plain(QString::fromUtf8(c.name), c.address.trimmed()));
        EXPECT_EQ(home->sources().size(), before.size() + 1);
    }
    // 新源 is the only case added with insertFirst, so it is stored at index 0.
    EXPECT_EQ(FStrorage::videoHostBox().recordAt<VideoHostSource>(0).displayName(), "新源");
}

TEST_F(AddSourceTest, LiveSourceIsAddedWithoutARequestAndCloseReleasesTheInputs) {
    auto *live = getOrPutController<LiveController>();
    for (bool first : {true, false}) {
        Toast::instance()->clearHistory();
        // false makes a live-source controller, registered under the live tag.
        auto *add = new AddSourceController(false);
        ControllerRegistry::instance().put(add, AddSourceController::liveTag);
        add->setName(first ? "首位直播" : "末尾直播");
        // Nothing listens on port 9; the save succeeds without requesting the address.
        add->setAddress("http://127.0.0.1:9/never-requested.m3u");
        add->setInsertFirst(first);
        EXPECT_TRUE(finish(add->saveSource()));
        const LiveSource s = first ? live->liveSourceList().first() : live->liveSourceList().last();
        // The third field of the stored live source is left empty.
        EXPECT_EQ(s, (LiveSource{add->name(), add->address(), QString()}));
        EXPECT_EQ(toastLog(), QStringList{"toast:添加成功！"});

        // A listener is registered so the removal below can be seen to drop it.
        EventBus::instance().on("addOneVideoSourceEvent", [](const QVariant &) {});
        QSignalSpy cleared(add, &AddSourceController::nameChanged);
        ControllerRegistry::instance().remove<AddSourceController>(AddSourceController::liveTag);
        // Removing the controller clears its inputs, which emits nameChanged once, and drops the
        // listener.
        EXPECT_EQ(cleared.count(), 1);
        EXPECT_EQ(EventBus::instance().listenerCount("addOneVideoSourceEvent"), 0);
    }
    // The insertFirst pass put 首位直播 at stored index 0.
    EXPECT_EQ(FStrorage::liveSourceBox().getAt(0)["name"], "首位直播");
}

} // namespace

TEST_F(AddSourceTest, ScreensGetOneControllerPerKind) {
    VideoSourcesScreens *screens = VideoSourcesScreens::instance();
    // The screens' flag is the reverse of the constructor's: false gives the video controller and
    // true the live one.
    AddSourceController *video = screens->addSource(false);
    AddSourceController *live = screens->addSource(true);
    EXPECT_TRUE(video->isVideo());
    EXPECT_FALSE(live->isVideo());
    // A second request for the same kind returns the existing controller.
    EXPECT_EQ(screens->addSource(true), live);
    EXPECT_EQ(ControllerRegistry::instance().find<AddSourceController>(AddSourceController::liveTag), live);
    EXPECT_EQ(ControllerRegistry::instance().find<AddSourceController>(), video);
    VideoSourcesController *sources = screens->videoSources();
    EXPECT_EQ(screens->videoSources(), sources);
    for (QObject *o : {static_cast<QObject *>(video), static_cast<QObject *>(live), static_cast<QObject *>(sources)})
        EXPECT_EQ(QJSEngine::objectOwnership(o), QJSEngine::CppOwnership);
}

namespace {

// A dragged row dropped into a gap: the gap before row `drop` (the row count for the end).
TEST_F(VideoSourcesTest, DroppedRowsLandInTheGapTheyWereDroppedIn) {
    struct Case {
        int from, drop;
        QList<int> order; // the earlier positions, in their new order
    };
    // Trace of {0,3}: row 0 is lifted and put before old row 3, which lands it at index 2.
    // Dropping a row into either gap next to itself, as in {2,2} or {2,3}, changes nothing.
    const QList<Case> cases{
        {0, 3, {1, 2, 0, 3, 4, 5}}, // the first row below the third: index 2
        {0, 6, {1, 2, 3, 4, 5, 0}}, // to the end
        {5, 0, {5, 0, 1, 2, 3, 4}}, // the last to the top
        {2, 2, {0, 1, 2, 3, 4, 5}}, // the gap just above itself: stays
        {2, 3, {0, 1, 2, 3, 4, 5}}, // the gap just below itself: stays
        {3, 1, {0, 3, 1, 2, 4, 5}},
    };
    const QList<VideoHostSource> start = home->sources();
    ASSERT_EQ(start.size(), 6);
    for (const Case &c : cases) {
        // Each case starts from the same stored order.
        home->setSources(start);
        home->saveSources();
        controller->dropSource(c.from, c.drop);
        QList<VideoHostSource> expected;
        for (int i : c.order) expected << start[i];
        EXPECT_EQ(home->sources(), expected) << "from " << c.from << " dropped at " << c.drop;
        // The last stored record matches the new order, so each drop is persisted.
        EXPECT_EQ(FStrorage::videoHostBox().recordAt<VideoHostSource>(5), expected[5]);
    }
}

// The import panel's tools: select all waits for the end of the check; "添加" adds, says so and
// closes the panel even with nothing selected.
TEST_F(VideoSourcesTest, PanelSelectAllWaitsForTheCheckAndAddCloses) {
    // One entry answers after 800 ms and the other almost at once, so one success arrives well
    // before the check is complete.
    controller->praserList(listJson({plain(QStringLiteral("慢"), vod(QStringLiteral("delay800-7"))),
                                     plain(QStringLiteral("快"), vod(QStringLiteral("delay1-8")))}));
    ASSERT_TRUE(waitUntil([&] { return controller->successCount() == 1; }));
    // Tapped while the slow entry is still checking, select-all changes nothing.
    controller->tapImportSelectAll();
    EXPECT_EQ(controller->addCount(), 0) << "select all acts only once the check is complete";
    waitChecked();
    const int before = int(home->sources().size());
    Toast::instance()->clearHistory();
    // With nothing selected, addAndClose adds nothing but still reports success and closes the
    // panel.
    controller->addAndClose();
    EXPECT_EQ(home->sources().size(), before);
    // Two dismiss records: one closes the busy panel and the last one closes the import panel.
    EXPECT_EQ(toastLog(), (QStringList{"hud:添加中...", "dismiss:", "toast:添加成功", "dismiss:"}));
    EXPECT_EQ(Toast::instance()->history().last().tag, QStringLiteral("AddVideoSourcesListView"));
    // Once the check is complete, select-all picks both passed entries.
    controller->tapImportSelectAll();
    EXPECT_EQ(controller->addCount(), 2);
}

} // namespace
