// mivo-cli sources and settings, each run a new process on the same data directory.

#include "support/cli_test.h"

namespace {
class CliSources : public CliTest {
protected:
    static QStringList names(const Json &sources) {
        QStringList out;
        for (const Json &s : sources) out << json::toQString(s["name"].get<std::string>());
        return out;
    }
};
} // namespace

TEST_F(CliSources, ListAddMoveToggleCurrent) {
    const Json first = ok({"sources", "list"});
    ASSERT_EQ(first.size(), 6u);
    EXPECT_TRUE(json::dump(first[0]).startsWith(R"({"name":"演示影院","api":"http)")) << "keys in record order";
    ok({"sources", "add", "新源", "http://127.0.0.1:9/api", "--first"});
    EXPECT_EQ(names(ok({"sources", "list"})).first(), "新源");
    // FROM 0 goes to TO 3, counted after its removal.
    const Json moved = ok({"sources", "move", "0", "3"});
    EXPECT_EQ(names(moved)[3], "新源");
    EXPECT_EQ(cli({"sources", "move", "0", "99"}).code, 1);
    const Json toggled = ok({"sources", "toggle"});
    EXPECT_FALSE(toggled[0]["isShow"].get<bool>());
    ok({"sources", "toggle"});
    const QString api = json::toQString(first[2]["api"].get<std::string>());
    EXPECT_EQ(ok({"sources", "current", api})["api"], json::str(api));
    EXPECT_EQ(ok({"sources", "current"})["api"], json::str(api)) << "kept across runs";
    const CliRun bad = cli({"sources", "current", "http://nowhere"});
    EXPECT_NE(bad.code, 0);
    EXPECT_EQ(bad.err.count('\n'), 1) << bad.err.toStdString();
}

TEST_F(CliSources, SettingsShowAndSet) {
    const Json shown = ok({"settings", "show"});
    EXPECT_EQ(shown["fastForwardTime"], 10);
    EXPECT_EQ(ok({"settings", "set", "fastForwardTime", "30"})["fastForwardTime"], 30);
    EXPECT_EQ(ok({"settings", "set", "isShowTV", "false"})["isShowTV"], false);
    const Json again = ok({"settings", "show"});
    EXPECT_EQ(again["fastForwardTime"], 30);
    EXPECT_EQ(again["isShowTV"], false);
    for (const QStringList &bad : {QStringList{"settings", "set", "isShowTV", "maybe"}, QStringList{"settings", "set", "volume", "3"},
                                   QStringList{"settings", "set", "fastForwardTime", "-1"}}) {
        const CliRun r = cli(bad);
        EXPECT_NE(r.code, 0) << bad.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
    }
}
