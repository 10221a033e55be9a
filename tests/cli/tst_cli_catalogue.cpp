// mivo-cli's catalogue commands run as a separate process against the demo site, in a fresh data
// directory: the JSON they print and the one-line failure.

#include "support/cli_test.h"
#include "support/demo_site.h"

#include "core/json/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Adds `api(name)`, the catalogue API URL of a named source on the shared demo site.
class CliCatalogue : public CliTest {
protected:
    QString api(const char *name) const { return DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(QLatin1String(name))); }

};

} // namespace

TEST_F(CliCatalogue, SearchPrintsOneLinePerDisplayedSource) {
    const CliRun r = cli({"search", "长夜"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // One line per displayed source, printed as each source answers.
    ASSERT_EQ(lines.size(), 6) << r.out.toStdString(); // the six default sources are displayed
    QStringList apis;
    for (const QByteArray &line : lines) {
        const Json j = parse(line);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j["page"], 1);
        const QString api = json::toQString(j["source"]["api"].get<std::string>());
        apis << api;
        // The forbidden source still prints a line, with an empty list and a total of 0, instead
        // of an error.
        if (api == this->api("forbidden")) {
            EXPECT_TRUE(j["list"].empty());
            EXPECT_EQ(j["total"], 0);
        } else {
            ASSERT_FALSE(j["list"].empty()) << api.toStdString();
            EXPECT_GT(j["total"].get<int>(), 0);
            // Each result carries the host it came from, so its `api` matches the line's source.
            EXPECT_EQ(j["list"][0]["host"]["api"], j["source"]["api"]);
        }
    }
    EXPECT_TRUE(apis.contains(api("a")) && apis.contains(api("slow")) && apis.contains(api("forbidden")));
    // Output follows answer order, so the slow source must come last.
    EXPECT_EQ(apis.last(), api("slow")) << "lines come in the order of the answers; the slow source is last";
    EXPECT_TRUE(r.err.isEmpty()) << "searches never toast: " << r.err.toStdString();
}

TEST_F(CliCatalogue, BrowseAndDetail) {
    const CliRun classes = cli({"browse", "classes", "--source", api("a")});
    ASSERT_EQ(classes.code, 0) << classes.err.toStdString();
    const Json index = parse(classes.out);
    EXPECT_FALSE(index["class"].empty());
    EXPECT_EQ(index["class"][0]["type_id"], "1");

    // Page 3 of type 1 returns a full page of 20 entries.
    const CliRun page = cli({"browse", "list", "1", "--page", "3", "--source", api("a")});
    ASSERT_EQ(page.code, 0) << page.err.toStdString();
    const Json list = parse(page.out);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0]["type_id"], "1");

    // With no `--source`, `detail` uses the current source, the first default.
    const CliRun detail = cli({"detail", "1001"}); // the current source is the first default: a
    ASSERT_EQ(detail.code, 0) << detail.err.toStdString();
    const Json video = parse(detail.out);
    EXPECT_EQ(video["vod_id"], "1001");
    ASSERT_TRUE(video["episodes"].is_array());
    ASSERT_FALSE(video["episodes"].empty());
    // Every episode carries the video's name and an m3u8 address.
    for (const Json &e : video["episodes"]) {
        EXPECT_EQ(e["vodName"], video["vod_name"]);
        EXPECT_NE(e["url"].get<std::string>().find("m3u8"), std::string::npos);
    }

    const CliRun suggest = cli({"suggest", "长夜"});
    ASSERT_EQ(suggest.code, 0) << suggest.err.toStdString();
    const Json names = parse(suggest.out);
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names[0].get<std::string>().find("长夜"), std::string::npos);
}

TEST_F(CliCatalogue, FailuresExitNonZeroWithOneLine) {
    struct Case {
        QStringList args;
        const char *mentions;
    };
    const Case cases[] = {
        {{"browse", "classes", "--source", api("forbidden")}, "当前源禁止您网络所在的地区访问，请换源～"},
        {{"detail", "999999"}, "999999"},
        {{"browse", "list", "1", "--source", "http://127.0.0.1:9/none"}, "no source with api"},
        {{"browse", "list", "1", "--page", "0"}, "--page"},
    };
    // Each failure exits non-zero with empty stdout and a single stderr line that contains the
    // expected text.
    for (const Case &c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_NE(r.code, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.mentions))) << r.err.toStdString();
    }
}
