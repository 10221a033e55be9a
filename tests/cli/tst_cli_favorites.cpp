// mivo-cli favorites and history against the demo site: add (fetching the detail), list after a
// restart with update times null, one update pass printed line by line (also for a source no longer
// in the list),
// remove without a request, and history visits.

#include "support/cli_test.h"
#include "support/demo_site.h"

namespace {

class CliFavorites : public CliTest {};

QString vod(const char *key) { return DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(QLatin1String(key))); }

TEST_F(CliFavorites, AddListCheckRemove) {
    // A real video id of source a, and the same video on a second source serving a's catalogue.
    const Json index = ok({"browse", "classes", "--source", vod("a")});
    const QString id = QString::fromStdString(index["list"][0]["vod_id"].get<std::string>());
    ok({"sources", "add", "延迟", vod("delay1-2")});

    ok({"favorites", "add", id, "--source", vod("delay1-2")});
    const Json added = ok({"favorites", "add", id, "--source", vod("a")});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]["host"]["api"], vod("a").toStdString());
    EXPECT_FALSE(added[0]["vod_time"].is_null());
    // A detail that cannot be fetched: exit 1 with one line, nothing added.
    const CliRun bad = cli({"favorites", "add", id, "--source", "http://127.0.0.1:1/api.php/provide/vod"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err.trimmed().count('\n'), 0) << bad.err.toStdString();

    // After a restart: newest first, update times null.
    const Json listed = ok({"favorites", "list"});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0]["vod_time"].is_null());
    EXPECT_EQ(listed[1]["host"]["api"], vod("delay1-2").toStdString());

    // One pass: a line per favourite as it answers, then the counts.
    const CliRun pass = cli({"favorites", "check"});
    ASSERT_EQ(pass.code, 0) << pass.err.toStdString();
    const QList<QByteArray> lines = pass.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    QSet<int> indexes;
    for (int i = 0; i < 2; ++i) {
        const Json line = parse(lines[i]);
        EXPECT_EQ(line["state"], "updated") << lines[i].toStdString();
        EXPECT_EQ(line["vodId"], id.toStdString());
        EXPECT_FALSE(line["vodTime"].is_null());
        indexes.insert(line["index"].get<int>());
    }
    EXPECT_EQ(indexes, (QSet<int>{0, 1}));
    EXPECT_EQ(parse(lines[2]), Json::parse(R"({"updateCount": 2, "failCount": 0})"));

    // Removing needs no request; the other source's favourite stays.
    const Json left = ok({"favorites", "remove", id, "--source", vod("a")});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["host"]["api"], vod("delay1-2").toStdString());
}

TEST_F(CliFavorites, ARemovedSourceIsStillCheckedFromTheStoredHost) {
    const Json index = ok({"browse", "classes", "--source", vod("a")});
    const QString id = QString::fromStdString(index["list"][0]["vod_id"].get<std::string>());
    ok({"favorites", "add", id, "--source", vod("a")});
    // The source leaves the list after the favourite was kept.
    ok({"sources", "add", "延迟", vod("delay1-1")});
    ok({"favorites", "add", id, "--source", vod("delay1-1")});
    ok({"sources", "delete", vod("delay1-1")});
    const CliRun pass = cli({"favorites", "check"});
    ASSERT_EQ(pass.code, 0) << pass.err.toStdString();
    const QList<QByteArray> lines = pass.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(parse(lines[2]), Json::parse(R"({"updateCount": 2, "failCount": 0})")) << "a removed source is still fetched from the stored host";
}

TEST_F(CliFavorites, HistoryVisits) {
    const Json index = ok({"browse", "classes", "--source", vod("a")});
    const QString first = QString::fromStdString(index["list"][0]["vod_id"].get<std::string>());
    const QString second = QString::fromStdString(index["list"][1]["vod_id"].get<std::string>());
    ok({"history", "add", first, "--source", vod("a")});
    ok({"history", "add", second, "--source", vod("a")});
    const Json again = ok({"history", "add", first, "--source", vod("a")});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["vod_id"], first.toStdString());
    EXPECT_EQ(QString::fromStdString(again[0]["vod_time"].get<std::string>()).size(), 23);
    const Json listed = ok({"history", "list"});
    EXPECT_EQ(listed, again);
    const Json removed = ok({"history", "remove", first, "--source", vod("a")});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["vod_id"], second.toStdString());
}

TEST_F(CliFavorites, SearchRecordsItsWordWhenAsked) {
    ok({"search-history"});
    ASSERT_EQ(cli({"search", "长夜"}).code, 0);
    EXPECT_EQ(ok({"search-history"}), Json::array());
    ASSERT_EQ(cli({"search", "长夜", "--history"}).code, 0);
    ASSERT_EQ(cli({"search", "行动", "--history"}).code, 0);
    ASSERT_EQ(cli({"search", "长夜", "--history"}).code, 0);
    EXPECT_EQ(ok({"search-history"}), Json::parse(R"(["长夜", "行动"])"));
}

} // namespace
