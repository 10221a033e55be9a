// mivo-cli sources and settings, each run a new process on the same data directory.

#include "support/cli_test.h"
#include "support/demo_site.h"

#include <QFile>

namespace {
// The fixture adds nothing of its own. The helpers ok, cli and names and the folder m_dir all come
// from CliTest.
class CliSources : public CliTest {};
} // namespace

// The steps run in order on one data directory, and each step sees what the earlier runs stored.
// The list starts with six entries.
TEST_F(CliSources, ListAddMoveToggleCurrent) {
    const Json first = ok({"sources", "list"});
    ASSERT_EQ(first.size(), 6u);
    // The record is compared as dumped text, so key order counts: "name" must come before "api".
    EXPECT_TRUE(json::dump(first[0]).startsWith(R"({"name":"演示影院","api":"http)")) << "keys in record order";
    // With --first the new source goes to index 0, which the next line checks.
    ok({"sources", "add", "新源", "http://127.0.0.1:9/api", "--first"});
    EXPECT_EQ(names(ok({"sources", "list"})).first(), "新源");
    // FROM 0 goes to TO 3, counted after its removal.
    const Json moved = ok({"sources", "move", "0", "3"});
    EXPECT_EQ(names(moved)[3], "新源");
    // Index 99 is past the seven-entry list, so the move is refused with exit code 1.
    EXPECT_EQ(cli({"sources", "move", "0", "99"}).code, 1);
    // After a bare toggle the first entry's isShow reads false. The second toggle below flips it
    // back before the current-source checks.
    const Json toggled = ok({"sources", "toggle"});
    EXPECT_FALSE(toggled[0]["isShow"].get<bool>());
    ok({"sources", "toggle"});
    // The api is taken from the list read before the add and the move, so it names one of the six
    // starting sources, which are still present.
    const QString api = json::toQString(first[2]["api"].get<std::string>());
    EXPECT_EQ(ok({"sources", "current", api})["api"], json::str(api));
    // This run gives no argument, so the api can only come from what the previous process stored.
    EXPECT_EQ(ok({"sources", "current"})["api"], json::str(api)) << "kept across runs";
    // An api that matches no source fails the run, with exactly one line on stderr.
    const CliRun bad = cli({"sources", "current", "http://nowhere"});
    EXPECT_NE(bad.code, 0);
    EXPECT_EQ(bad.err.count('\n'), 1) << bad.err.toStdString();
}

// Each settings run prints the whole settings object, so a set's result can be read straight from
// its own output. fastForwardTime starts at 10.
TEST_F(CliSources, SettingsShowAndSet) {
    const Json shown = ok({"settings", "show"});
    EXPECT_EQ(shown["fastForwardTime"], 10);
    EXPECT_EQ(ok({"settings", "set", "fastForwardTime", "30"})["fastForwardTime"], 30);
    EXPECT_EQ(ok({"settings", "set", "isShowTV", "false"})["isShowTV"], false);
    const Json again = ok({"settings", "show"});
    EXPECT_EQ(again["fastForwardTime"], 30);
    EXPECT_EQ(again["isShowTV"], false);
    // Three refused sets: a non-boolean text for a boolean key, the key volume, and a negative
    // fastForwardTime. Each must fail with a single error line.
    for (const QStringList &bad : {QStringList{"settings", "set", "isShowTV", "maybe"}, QStringList{"settings", "set", "volume", "3"},
                                   QStringList{"settings", "set", "fastForwardTime", "-1"}}) {
        const CliRun r = cli(bad);
        EXPECT_NE(r.code, 0) << bad.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}

TEST_F(CliSources, ImportExportDeleteAndTestedAdd) {
    const DemoSite &site = DemoSite::shared();
    // The link import: duplicates of the default sources dropped, the rest checked, passed ones added.
    const Json imported = ok({"sources", "import", site.url("/sources/list.json"), "--add", "all"});
    // 60 and the other counts below read together: six entries in list.json repeat the starting
    // sources and are skipped. Of the two left, one passes the check and is added, and the other
    // is reported as an error.
    ASSERT_EQ(imported["importList"].size(), 2u) << imported.dump();
    EXPECT_EQ(imported["importList"][0]["source"]["instance"], "demoScript");
    EXPECT_EQ(imported["importList"][0]["state"], "add");
    EXPECT_EQ(imported["importList"][1]["state"], "error");
    EXPECT_EQ(imported["successCount"], 1);
    EXPECT_EQ(imported["errorCount"], 1);
    EXPECT_EQ(imported["repeatCount"], 6);
    EXPECT_EQ(imported["addCount"], 1);
    const Json list = ok({"sources", "list"});
    ASSERT_EQ(list.size(), 7u);
    // The passed source is appended at index 6 and is stored exactly as the import reported it.
    EXPECT_EQ(list[6], imported["importList"][0]["source"]);
    const QString scriptApi = json::toQString(list[6]["api"].get<std::string>());

    // Without --add nothing is added; a list that is not an array changes nothing.
    const Json checked = ok({"sources", "import", site.url("/sources/scripts.json")});
    ASSERT_EQ(checked["importList"].size(), 3u) << "demo.js is already a source";
    EXPECT_EQ(checked["addCount"], 0);
    // Three failing imports: a list that is not an array, a local file that does not exist, and an
    // ftp address. Each exits 1 and prints nothing on stdout.
    for (const QString &bad : {site.url("/sources/bad.json"), m_dir.filePath("missing.json"), QStringLiteral("ftp://127.0.0.1/x.json")}) {
        const CliRun r = cli({"sources", "import", bad});
        EXPECT_EQ(r.code, 1) << bad.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Equality with the earlier list shows that neither the check-only import nor the failed ones
    // changed the sources.
    EXPECT_EQ(ok({"sources", "list"}), list);

    // Export: every displayed source by default, or the ones named; the file holds their JSON.
    const QString all = m_dir.filePath("all.json");
    EXPECT_EQ(ok({"sources", "export", all})["count"], 7);
    QFile f(all);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // With no api named, the file holds exactly the dump of the seven-entry list.
    EXPECT_EQ(f.readAll(), json::dump(list));
    const QString one = m_dir.filePath("one.json");
    EXPECT_EQ(ok({"sources", "export", one, scriptApi})["count"], 1);
    // An api that names no source fails the export instead of writing an empty list.
    EXPECT_EQ(cli({"sources", "export", one, "http://127.0.0.1:9/none"}).code, 1);

    // Delete the script source; importing the exported file brings it back as a new entry.
    EXPECT_EQ(ok({"sources", "delete", scriptApi}).size(), 6u);
    EXPECT_EQ(cli({"sources", "delete", scriptApi}).code, 1) << "no longer there";
    // one.json holds only the deleted script source, so importing it with --add all adds it back.
    const Json again = ok({"sources", "import", one, "--add", "all"});
    EXPECT_EQ(again["addCount"], 1);
    EXPECT_EQ(ok({"sources", "list"}).size(), 7u);

    // The tested add.
    const CliRun refused = cli({"sources", "add", "无分类", site.url("/vod/nocat/api.php/provide/vod"), "--test"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("资源测试失败，添加失败～"));
    const QString fresh = site.url("/vod/delay1-5/api.php/provide/vod");
    // This endpoint passes the check. With --first the new source is stored at index 0, equal to
    // the record the add printed.
    const Json added = ok({"sources", "add", "新源", fresh, "--first", "--test"});
    EXPECT_EQ(added["api"], json::str(fresh));
    EXPECT_EQ(ok({"sources", "list"})[0], added);
}

// A damaged deployment file ends the run with the one line naming the file, nothing more.
TEST_F(CliSources, ADamagedDeploymentFileEndsWithOneLine) {
    // Each case overwrites deployment.json with the damaged text and then runs an ordinary sources
    // list.
    const QString file = m_dir.filePath("deployment.json");
    const struct {
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"{\"videoSources\": [{\"name\": \"a\"", "not a JSON object"},
        {QByteArray("\x00\xff\xfe garbage", 12), "not a JSON object"},
        {"{\"videoSources\": 3}", "\"videoSources\" must be an array of 6 objects"},
    };
    for (const auto &c : cases) {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(c.text);
        damaged.close();
        const CliRun r = cli({"sources", "list"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.isEmpty());
        // The whole of stderr is compared: the prefix, the deployment file's path, the reason and
        // one newline.
        EXPECT_EQ(QString::fromUtf8(r.err), "mivo-cli: deployment file " + file + ": " + c.reason + "\n");
    }
}
