// mivo-cli live ... as a separate process against the demo site, in a fresh data directory: the
// grouped JSON of a list, the source-list commands across runs, and the one-line failures.

#include "support/cli_test.h"
#include "support/demo_site.h"

#include "core/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The fixture adds nothing of its own: m_dir, ok, cli and names all come from CliTest.
class CliLive : public CliTest {};

} // namespace

TEST_F(CliLive, ParseAFileAndAnAddress) {
    QFile f(m_dir.filePath("list.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two forms of line: an #EXTINF header with its address on the next line, and a bare
    // "name,address" line; neither names a group, so both land in the one group 其他 with groupTitle
    // null, and the bare line gets null id and logo.
    f.write("#EXTINF:-1 tvg-id=\"7\" tvg-logo=\"L\",Seven\nhttp://h/7\nNoGroup,http://h/n\n");
    f.close();
    const Json fromFile = ok({"live", "parse", f.fileName()});
    EXPECT_EQ(json::dump(fromFile),
              R"([["其他",[{"tvgId":"7","tvgName":"Seven","tvgLogo":"L","groupTitle":null,"mediaDescription":null,"mediaUrl":"http://h/7"},)"
              R"({"tvgId":null,"tvgName":"NoGroup","tvgLogo":null,"groupTitle":null,"mediaDescription":null,"mediaUrl":"http://h/n"}]]])");

    // The site's list gives two groups: 体育 with two channels, and a second whose first channel has
    // tvgId sports3.
    const Json fromSite = ok({"live", "parse", DemoSite::shared().url("/live/sports.m3u")});
    ASSERT_EQ(fromSite.size(), 2u);
    EXPECT_EQ(fromSite[0][0], "体育");
    EXPECT_EQ(fromSite[0][1].size(), 2u);
    EXPECT_EQ(fromSite[1][1][0]["tvgId"], "sports3");

    const CliRun missing = cli({"live", "parse", DemoSite::shared().url("/live/missing.m3u")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.startsWith("mivo-cli: cannot fetch")) << missing.err.toStdString();
}

TEST_F(CliLive, SourceCommandsAndChannels) {
    const QStringList defaults = names(ok({"live", "sources"}));
    ASSERT_EQ(defaults.size(), 4);
    // --first puts the new source ahead of the four defaults, at index 0.
    EXPECT_EQ(names(ok({"live", "add", "首", DemoSite::shared().url("/live/sports.m3u"), "--first"})).first(), "首");
    QFile f(m_dir.filePath("本地.m3u"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A "name,#genre#" line opens a group; the file is kept as a source named after the file, with
    // an empty url, appended as index 5.
    f.write("本地组,#genre#\n本地台,http://127.0.0.1:1/l.m3u8\n");
    f.close();
    const Json added = ok({"live", "add-file", f.fileName()});
    ASSERT_EQ(added.size(), 6u);
    EXPECT_EQ(added[5]["name"], "本地.m3u");
    EXPECT_EQ(added[5]["url"], "");
    // Moving 5 to 1 lifts 本地.m3u in behind 首 and shifts the defaults down; deleting 2 then drops
    // defaults[0].
    EXPECT_EQ(names(ok({"live", "move", "5", "1"})), (QStringList{"首", "本地.m3u", defaults[0], defaults[1], defaults[2], defaults[3]}));
    EXPECT_EQ(names(ok({"live", "delete", "2"})), (QStringList{"首", "本地.m3u", defaults[1], defaults[2], defaults[3]}));
    EXPECT_EQ(names(ok({"live", "sources"})).size(), 5) << "the list is kept between runs";

    // The current source: the first default, then the local file, whose channels load offline.
    EXPECT_EQ(ok({"live", "current"})["name"], json::toStd(defaults[0]));
    // Index 1 selects the local file, whose one channel comes back under the group opened by its
    // #genre# line, with groupTitle set to it.
    EXPECT_EQ(ok({"live", "current", "1"})["name"], "本地.m3u");
    EXPECT_EQ(json::dump(ok({"live", "channels"})),
              R"([["本地组",[{"tvgId":null,"tvgName":"本地台","tvgLogo":null,"groupTitle":"本地组","mediaDescription":null,"mediaUrl":"http://127.0.0.1:1/l.m3u8"}]]])");
    ok({"live", "current", "0"});
    const Json sports = ok({"live", "channels"});
    ASSERT_EQ(sports.size(), 2u);
    EXPECT_EQ(sports[1][0], "赛事");

    // Each must fail with exit 1 and a "mivo-cli: " message: index 9 beyond five sources, a
    // non-numeric target, a file: URL, and a missing file.
    for (const QStringList &bad : {QStringList{"live", "delete", "9"}, QStringList{"live", "move", "0", "x"},
                                   QStringList{"live", "add", "n", "file:///etc/passwd"}, QStringList{"live", "add-file", "/nonexistent"}}) {
        const CliRun r = cli(bad);
        EXPECT_EQ(r.code, 1) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("mivo-cli: ")) << r.err.toStdString();
    }
    EXPECT_EQ(names(ok({"live", "sources"})).size(), 5) << "failed commands change nothing";
}
