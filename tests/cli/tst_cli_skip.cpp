// mivo-cli skip: a video's skip sections edited by the panel's rules; every command prints the
// list as the panel shows it, sorted, and stores it so; refusals and bad indexes end with one line.

#include "support/cli_test.h"
#include "support/test_env.h"

#include "app/records/record_types.h"
#include "core/store/f_strorage.h"
#include "player/player_boxes.h"

namespace {

class CliSkip : public CliTest {
protected:
    void TearDown() override { FDatabase::instance().close(); }
    // What box "htb" holds under name, read by this process from the folder the runs used.
    QByteArray stored(const QString &name) {
        FDatabase::instance().setDefaultDirectory(m_dir.filePath("data"));
        registerRecordTypes();
        const auto value = FStrorage::timeSectionBox().get(name);
        return value ? json::dump(*value) : QByteArray("<none>");
    }
};

} // namespace

TEST_F(CliSkip, EditsStoreTheShownOrder) {
    const QString name = QStringLiteral("长夜 将明"); // a vod_name with a space is one key
    const struct {
        QStringList args;
        int code;
        const char *out;  // standard output (one line) when it succeeded
        const char *err;  // a part of standard error when it failed
    } steps[] = {
        {{"skip", "list", name}, 0, "[]", ""},
        {{"skip", "add-outro", name, "90"}, 0, "[[99999999,90]]", ""},
        {{"skip", "add", name, "60", "90"}, 0, "[[60,90],[99999999,90]]", ""},
        {{"skip", "add", name, "30", "60"}, 1, "", "添加失败，与已有跳过区间重合"},
        {{"skip", "add", name, "90", "120"}, 1, "", "添加失败，与已有跳过区间重合"},
        {{"skip", "add", name, "90", "90"}, 1, "", "结束时间必须大于开始时间"},
        {{"skip", "add-outro", name, "10"}, 1, "", "已存在片尾"},
        {{"skip", "add", name, "0", "59"}, 0, "[[0,59],[60,90],[99999999,90]]", ""},
        {{"skip", "delete", name, "3"}, 1, "", "INDEX 3 is outside the list of 3 skip sections"},
        {{"skip", "delete", name, "-1"}, 1, "", "INDEX must be a whole number"},
        {{"skip", "add", name, "1:30", "2:00"}, 1, "", "START must be a whole number"},
        {{"skip", "delete", name, "1"}, 0, "[[0,59],[99999999,90]]", ""},
        {{"skip", "delete", name, "1"}, 0, "[[0,59]]", ""},
        {{"skip", "delete", name, "0"}, 0, "[]", ""},
        {{"skip", "rename", name}, 1, "", "unknown subcommand \"skip rename\""},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.args.join(' ').toStdString());
        const CliRun r = cli(s.args);
        EXPECT_EQ(r.code, s.code) << r.err.toStdString();
        if (s.code == 0) {
            EXPECT_EQ(r.out.trimmed(), QByteArray(s.out));
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(s.err))) << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << "one line";
        }
    }
    EXPECT_EQ(stored(name), "[]") << "deleting the last section stores an empty list";
}

// A list stored out of order (by another version, or by hand) is shown sorted and written back so;
// INDEX counts in that order.
TEST_F(CliSkip, ListSortsAndStoresTheStoredList) {
    const QString name = QStringLiteral("示例");
    ASSERT_EQ(cli({"skip", "list", name}).code, 0); // creates the data folder
    {
        FDatabase::instance().setDefaultDirectory(m_dir.filePath("data"));
        FStrorage::timeSectionBox().put(name, json::parse(QByteArray(R"([[99999999,30],[300,400],[10,20]])")));
        FDatabase::instance().close();
    }
    EXPECT_EQ(ok({"skip", "list", name}).dump(), R"([[10,20],[300,400],[99999999,30]])");
    EXPECT_EQ(stored(name), R"([[10,20],[300,400],[99999999,30]])");
    FDatabase::instance().close();
    EXPECT_EQ(ok({"skip", "delete", name, "0"}).dump(), R"([[300,400],[99999999,30]])");
    EXPECT_EQ(cli({"skip", "list", QStringLiteral("没有的视频")}).out.trimmed(), "[]");
    EXPECT_EQ(stored(QStringLiteral("没有的视频")), "<none>") << "listing stores nothing new";
}
