// Script sources against the demo site: the "req" bridge and the fetch/XMLHttpRequest shims over
// real HTTP (and what they refuse to read), the demo script source through the catalogue facade,
// the demo site's broken scripts, and mivo-cli play-url.

#include "script/script_test_support.h"
#include "support/demo_site.h"

#include "catalogue/api.h"
#include "core/net/http.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "features/home/home_controller.h"
#include "script/jsruntime_controller.h"
#include "script/web_api_controller.h"

#include <QProcess>
#include <QTemporaryDir>

using scripttest::errorOf;
using scripttest::finish;
using scripttest::storeScript;

namespace {

QString site(const QString &path) { return DemoSite::shared().url(path); }

VideoHostSource scriptSource(const QString &file, const QString &instance) {
    VideoHostSource s;
    s.api = site(QStringLiteral("/script/") + file);
    s.name = instance;
    s.instance = instance;
    s.webSite = site(QStringLiteral("/vod/c/api.php/provide/vod"));
    return s;
}

VideoHostSource plainC() {
    VideoHostSource s;
    s.api = site(QStringLiteral("/vod/c/api.php/provide/vod"));
    return s;
}

// The script text as the demo site serves it.
QString demoScriptText(const QString &file) {
    const HttpResult r = finish(Http::share().get(site(QStringLiteral("/script/") + file), false));
    EXPECT_TRUE(r.ok()) << file.toStdString();
    return r.ok() ? QString::fromUtf8(r.response->body) : QString();
}

// The play token of the first episode of the first video (in the index) that has episodes, read
// through the demo script source.
QString firstPlayToken(const VideoHostSource &demo) {
    const auto index = finish(API::getIndexData(demo));
    if (!index) return {};
    for (const auto &v : index->list) {
        const auto detail = finish(API::getDetailData(v.vod_id, demo));
        if (detail && detail->vod_play_url.contains(u'$')) return detail->vod_play_url.section(u'#', 0, 0).section(u'$', 1);
    }
    return {};
}

QStringList ids(const QList<VideoDetailModel> &list) {
    QStringList out;
    for (const auto &v : list) out << v.vod_id;
    return out;
}

class ScriptSourcesTest : public StoreTest {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        runtime = JSRuntimeController::shared();
    }
    // Evaluates a script expression (a promise is awaited) and decodes its JSON value.
    Json js(const QString &code) { return json::parse(finish(runtime->evaluateForJson(code))); }
    QString quoted(const QString &text) { return QString::fromUtf8(json::dump(json::str(text))); }

    JSRuntimeController *runtime = nullptr;
};

TEST_F(ScriptSourcesTest, ReqAnswersWithDataAndErrorTexts) {
    const QString notFound = site(QStringLiteral("/test/status/404"));
    const HttpResult direct = finish(Http::share().get(notFound, false));
    ASSERT_TRUE(direct.error);
    // A failure: "data" is the text "null", "error" the client's failure text.
    EXPECT_EQ(js(QStringLiteral("req(%1)").arg(quoted(notFound))), (Json{{"data", "null"}, {"error", json::str(direct.error->message)}}));
    // A JSON answer arrives decoded, a text answer as text.
    const Json ok = js(QStringLiteral("req(%1).then(r => [typeof r.data, r.error, Object.keys(r).join()])").arg(quoted(site(QStringLiteral("/test/json")))));
    EXPECT_EQ(ok, Json::parse(R"(["object","null","data,error"])"));
    const Json text = js(QStringLiteral("req(%1)").arg(quoted(site(QStringLiteral("/test/text")))));
    EXPECT_TRUE(text["data"].is_string());
    EXPECT_EQ(text["error"], "null");
    // Method and headers reach the server; a message without "url" rejects the script's promise.
    const Json echo = js(QStringLiteral("req(%1, {method: 'PUT', headers: {'X-Mivo-Test': 'yes'}}).then(r => r.data)").arg(quoted(site(QStringLiteral("/test/echo")))));
    EXPECT_EQ(echo["method"], "PUT") << echo.dump();
    EXPECT_NE(echo.dump().find("yes"), std::string::npos) << echo.dump();
    EXPECT_EQ(js(QStringLiteral("sendMessage('req', '{\"options\": {}}').then(() => 'resolved', e => 'rejected')")), "rejected");
    EXPECT_EQ(js(QStringLiteral("sendMessage('req', JSON.stringify({url: %1, options: {headers: 'bad'}})).then(() => 'resolved', e => 'rejected')")
                     .arg(quoted(site(QStringLiteral("/test/json"))))),
              "rejected");
}

TEST_F(ScriptSourcesTest, ScriptsCannotReadLocalFilesOrResources) {
    const QString targets[] = {
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("qrc:/assets/jsbox/core/cat.js"),
        QStringLiteral(":/assets/jsbox/core/cat.js"),
        QStringLiteral("/etc/hostname"),
        QStringLiteral("data:text/plain,hello"),
        site(QStringLiteral("/test/redirect?to=file:///etc/hostname")),
        site(QStringLiteral("/test/redirect?to=qrc:/assets/jsbox/core/cat.js")),
    };
    for (const QString &t : targets) {
        const QString u = quoted(t);
        // req: an error and no data.
        const Json r = js(QStringLiteral("req(%1)").arg(u));
        EXPECT_EQ(r["data"], "null") << t.toStdString();
        EXPECT_NE(r["error"], "null") << t.toStdString();
        // fetch rejects, XMLHttpRequest reports an error.
        EXPECT_EQ(js(QStringLiteral("fetch(%1).then(r => 'read: ' + r.status, e => e.name)").arg(u)), "TypeError") << t.toStdString();
        EXPECT_EQ(js(QStringLiteral("new Promise(done => { const x = new XMLHttpRequest(); x.open('GET', %1);"
                                    " x.onload = () => done('read: ' + x.responseText.length); x.onerror = () => done('error ' + x.status); x.send(); })")
                         .arg(u)),
                  "error 0")
            << t.toStdString();
    }
    // An http redirect to http is followed.
    EXPECT_EQ(js(QStringLiteral("req(%1).then(r => r.error)").arg(quoted(site(QStringLiteral("/test/redirect?to=") + site(QStringLiteral("/test/json")))))), "null");
}

TEST_F(ScriptSourcesTest, FetchAndXmlHttpRequestOverTheBridge) {
    const QString json = quoted(site(QStringLiteral("/test/json")));
    const QString missing = quoted(site(QStringLiteral("/test/status/404")));
    EXPECT_EQ(js(QStringLiteral("fetch(%1).then(async r => [r.ok, r.status, typeof (await r.json()), (await r.text()).charAt(0)])").arg(json)),
              Json::parse(R"([true,200,"object","{"])"));
    EXPECT_EQ(js(QStringLiteral("fetch(%1).then(r => [r.ok, r.status])").arg(missing)), Json::parse("[false,404]"));
    EXPECT_EQ(js(QStringLiteral("fetch(%1, {method: 'delete', headers: new Headers({'X-Mivo-Test': 'h'})}).then(r => r.json())")
                     .arg(quoted(site(QStringLiteral("/test/echo")))))["method"],
              "DELETE");
    EXPECT_EQ(js(QStringLiteral("new Promise(done => { const x = new XMLHttpRequest(); const states = []; x.responseType = 'json';"
                                " x.onreadystatechange = () => states.push(x.readyState); x.open('GET', %1);"
                                " x.addEventListener('load', () => done([x.status, typeof x.response, states.join()])); x.send(); })")
                     .arg(json)),
              Json::parse(R"([200,"object","1,4"])"));
    EXPECT_EQ(js(QStringLiteral("new Promise(done => { const x = new XMLHttpRequest(); x.open('GET', %1);"
                                " x.onload = () => done(['load', x.status]); x.onerror = () => done(['error', x.status]); x.send(); })")
                     .arg(missing)),
              Json::parse(R"(["load",404])"));
}

TEST_F(ScriptSourcesTest, DemoScriptSourceThroughTheFacade) {
    storeScript(QStringLiteral("demoScript"), demoScriptText(QStringLiteral("demo.js")));
    const VideoHostSource demo = scriptSource(QStringLiteral("demo.js"), QStringLiteral("demoScript"));

    // Categories and latest videos: the same as plain source c.
    const auto index = finish(API::getIndexData(demo));
    const auto plainIndex = finish(API::getIndexData(plainC()));
    ASSERT_TRUE(index && plainIndex);
    ASSERT_FALSE(index->classes.isEmpty());
    EXPECT_EQ(index->classes, plainIndex->classes);
    EXPECT_EQ(ids(index->list), ids(plainIndex->list));

    // A category page.
    const QString typeId = index->classes.first().type_id;
    const auto page = finish(API::getListDetailData(typeId, 1, demo));
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->isEmpty());
    EXPECT_EQ(ids(*page), ids(*finish(API::getListDetailData(typeId, 1, plainC()))));

    // Search, also with quotes, a backslash and a line break in the words.
    const QString title = page->first().vod_name;
    for (const QString &word : {title.left(2), QStringLiteral("\"") + title.left(2) + QStringLiteral("\\\n")}) {
        const auto found = finish(API::getSearchData(word, 1, demo));
        const auto plainFound = finish(API::getSearchData(word, 1, plainC()));
        ASSERT_TRUE(found && plainFound) << word.toStdString();
        EXPECT_EQ(ids(found->list), ids(plainFound->list)) << word.toStdString();
        EXPECT_EQ(found->total, plainFound->total);
    }

    // The detail carries the source as its host and play tokens that the script resolves.
    const auto detail = finish(API::getDetailData(page->first().vod_id, demo));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->vod_name, title);
    EXPECT_EQ(detail->host, demo);
    const QString token = firstPlayToken(demo);
    ASSERT_FALSE(token.isEmpty());
    const Json play = finish(WebApiController::forInstance(QStringLiteral("demoScript"))->getVideoPlayUrl(token));
    ASSERT_EQ(play["error"], "null") << play.dump();
    const QString address = json::toQString(play["data"].get<std::string>());
    EXPECT_TRUE(address.startsWith(DemoSite::shared().base())) << address.toStdString();
    const HttpResult playlist = finish(Http::share().get(address, false));
    ASSERT_TRUE(playlist.ok()) << address.toStdString();
    EXPECT_TRUE(playlist.response->body.startsWith("#EXTM3U"));
    // A token the site does not know: the script's own error text, which the detail screen shows.
    const Json unknown = finish(WebApiController::forInstance(QStringLiteral("demoScript"))->getVideoPlayUrl(QStringLiteral("nothing")));
    EXPECT_NE(unknown["error"], "null");
    EXPECT_TRUE(unknown["error"].is_string());
}

TEST_F(ScriptSourcesTest, ResultErrorDecidesAbsent) {
    // Only the text "null" is success: JSON null, a message, or no "error" at all give nothing.
    storeScript(QStringLiteral("verdicts"), QStringLiteral(
        "var verdicts = { async getClassList(p) { return {error: p.url === 'ok' ? 'null' : p.url === 'nullValue' ? null : p.url === 'missing' ? undefined : p.url,"
        " data: [{type_id: 1, type_name: '电影'}], list: [{vod_id: 5, vod_name: 'x'}], total: '7'}; },"
        " async getVideoDetail(p) { return {error: 'null', data: {vod_id: p.url, vod_name: 'n', host: {api: 'elsewhere'}}}; } };"));
    VideoHostSource src = scriptSource(QStringLiteral("verdicts.js"), QStringLiteral("verdicts"));
    struct Case {
        const char *webSite;
        bool present;
    } cases[] = {{"ok", true}, {"nullValue", false}, {"missing", false}, {"站点维护中", false}, {"", false}};
    for (const auto &c : cases) {
        src.webSite = QString::fromUtf8(c.webSite);
        const auto index = finish(API::getIndexData(src));
        EXPECT_EQ(index.has_value(), c.present) << c.webSite;
        if (index && c.present) {
            ASSERT_EQ(index->classes.size(), 1);
            EXPECT_EQ(index->classes.first().type_id, "1");
            EXPECT_EQ(ids(index->list), QStringList{"5"});
            EXPECT_EQ(index->total, 7);
        }
    }
    // The caller's source becomes the host of a detail, whatever the script says.
    const auto detail = finish(API::getDetailData(QStringLiteral("42"), src));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->vod_id, "42");
    EXPECT_EQ(detail->host, src);
}

TEST_F(ScriptSourcesTest, BrokenDemoScriptsFailTheirCallsAndTheOthersGoOn) {
    runtime->setExecutionTimeLimit(0.5);
    for (const char *file : {"demo.js", "empty.js", "throws.js", "loop.js"}) {
        const QString name = QString::fromLatin1(file).section(u'.', 0, 0) + QStringLiteral("Script");
        storeScript(name, demoScriptText(QString::fromLatin1(file)));
    }
    const VideoHostSource demo = scriptSource(QStringLiteral("demo.js"), QStringLiteral("demoScript"));
    const VideoHostSource broken[] = {scriptSource(QStringLiteral("empty.js"), QStringLiteral("emptyScript")),
                                      scriptSource(QStringLiteral("throws.js"), QStringLiteral("throwsScript")),
                                      scriptSource(QStringLiteral("loop.js"), QStringLiteral("loopScript"))};
    for (const auto &source : broken) {
        // The error reaches the caller; the facade does not turn it into nothing.
        EXPECT_NE(errorOf(API::getIndexData(source)), QString()) << source.instanceName().toStdString();
        // The next call to another source works.
        const auto index = finish(API::getIndexData(demo));
        ASSERT_TRUE(index) << source.instanceName().toStdString();
        EXPECT_FALSE(index->classes.isEmpty());
    }
    EXPECT_TRUE(errorOf(API::getIndexData(broken[2])).contains(QStringLiteral("stopped")));
    // The looping source's other methods still answer.
    const auto list = finish(API::getListDetailData(QStringLiteral("1"), 1, broken[2]));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
}

TEST_F(ScriptSourcesTest, HostileJsonAnswersFailTheRequestNotTheClient) {
    // Thousands of nested arrays: the answer is refused as unreadable, and the script goes on.
    const Json deep = js(QStringLiteral("req(%1).then(r => [r.data, typeof r.error])").arg(quoted(site(QStringLiteral("/hostile-json/deep?n=60000")))));
    EXPECT_EQ(deep, Json::parse(R"(["null", "string"])")) << deep.dump();
    // An object with a hundred thousand keys arrives whole.
    const Json wide = js(QStringLiteral("req(%1).then(r => [Object.keys(r.data).length, r.data.key99999])").arg(quoted(site(QStringLiteral("/hostile-json/wide?n=100000")))));
    EXPECT_EQ(wide, Json::parse("[100000, 99999]"));
}

TEST(ScriptSourcesCli, PlayUrlPrintsTheScriptsResult) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QString token;
    {
        // The user's data: the demo script source in the source list and its stored text.
        TestEnv env;
        FDatabase::instance().close();
        FDatabase::instance().setDefaultDirectory(AppPaths::initialise(data));
        DemoSite::shared().useAsDeployment();
        const VideoHostSource demo = scriptSource(QStringLiteral("demo.js"), QStringLiteral("demoScript"));
        getOrPutController<HomeController>()->addSource(demo);
        storeScript(QStringLiteral("demoScript"), demoScriptText(QStringLiteral("demo.js")));
        token = firstPlayToken(demo);
        ASSERT_FALSE(token.isEmpty());
    }
    QFile deployment(dir.filePath(QStringLiteral("deployment.json")));
    ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
    deployment.write(DemoSite::shared().deploymentJson());
    deployment.close();

    auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"),
                QStringList{"--data-dir", data, "--deployment", deployment.fileName()} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_tuple(p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError());
    };
    const QString api = site(QStringLiteral("/script/demo.js"));
    auto [code, out, err] = run({"play-url", token, "--source", api});
    ASSERT_EQ(code, 0) << err.toStdString();
    const Json result = json::parse(out);
    EXPECT_EQ(result["error"], "null") << out.toStdString();
    EXPECT_TRUE(json::toQString(result["data"].get<std::string>()).startsWith(DemoSite::shared().base()));
    // The script's own failure is printed too, with exit code 1.
    auto [codeUnknown, outUnknown, errUnknown] = run({"play-url", "nothing", "--source", api});
    EXPECT_EQ(codeUnknown, 1);
    EXPECT_NE(json::parse(outUnknown)["error"], "null");
    // The catalogue commands reach the script source as well.
    auto [codeClasses, outClasses, errClasses] = run({"browse", "classes", "--source", api});
    ASSERT_EQ(codeClasses, 0) << errClasses.toStdString();
    EXPECT_NE(outClasses.indexOf("type_id"), -1) << outClasses.toStdString();
    // A source that is not a script source, and one that is not in the list.
    auto [code2, out2, err2] = run({"play-url", "x", "--source", site(QStringLiteral("/vod/a/api.php/provide/vod"))});
    EXPECT_EQ(code2, 1);
    EXPECT_TRUE(err2.contains("not a script source")) << err2.toStdString();
    auto [code3, out3, err3] = run({"play-url", "x", "--source", "http://127.0.0.1:1/nowhere.js"});
    EXPECT_EQ(code3, 1);
    EXPECT_TRUE(err3.contains("no source")) << err3.toStdString();
}

TEST(ScriptSourcesCli, SearchAnswersForEverySourceWhenOneScriptSpinsInPromiseJobs) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    int sourceCount = 0;
    {
        TestEnv env;
        FDatabase::instance().close();
        FDatabase::instance().setDefaultDirectory(AppPaths::initialise(data));
        DemoSite::shared().useAsDeployment();
        auto *home = getOrPutController<HomeController>();
        home->addSource(scriptSource(QStringLiteral("spin.js"), QStringLiteral("spinScript")));
        storeScript(QStringLiteral("spinScript"), demoScriptText(QStringLiteral("spin.js")));
        sourceCount = int(HomeController::displaySourcesList().size());
    }
    QFile deployment(dir.filePath(QStringLiteral("deployment.json")));
    ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
    deployment.write(DemoSite::shared().deploymentJson());
    deployment.close();

    QProcess p;
    p.start(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"),
            QStringList{"--data-dir", data, "--deployment", deployment.fileName(), "search", QStringLiteral("天")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // One line per source; the spinning one answers with an empty list, the others with theirs.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), sourceCount);
    int withResults = 0;
    for (const QByteArray &line : lines) {
        const Json j = json::parse(line);
        if (j["source"]["instance"] == "spinScript") EXPECT_TRUE(j["list"].empty());
        else withResults += j["list"].empty() ? 0 : 1;
    }
    EXPECT_GT(withResults, 0);
}

} // namespace
