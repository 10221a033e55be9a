// The play-address grammar and the episode title form.

#include "features/video_detail/single_video_model.h"

#include <gtest/gtest.h>

namespace {

// A source with only an api address. scriptSource differs by a non-empty instance alone, and that
// is what makes getPlaySource treat it as a script.
VideoHostSource plainSource() {
    VideoHostSource s;
    s.api = QStringLiteral("http://127.0.0.1:1/api.php/provide/vod");
    return s;
}

VideoHostSource scriptSource() {
    VideoHostSource s = plainSource();
    s.instance = QStringLiteral("demoScript");
    return s;
}

// Reduces episodes to their addresses, so the cases compare short lists.
QStringList urls(const QList<SingleVideoModel> &episodes) {
    QStringList out;
    for (const auto &e : episodes) out << e.url;
    return out;
}

} // namespace

// Leading zeros of the first number only are dropped ("01-02" gives "1-02"), and an all-zero
// number keeps one zero. Whitespace, including no-break spaces, is removed around and inside the
// title. A bracketed part after "立即播放", in half- or full-width brackets, is kept without the
// brackets. A digit run longer than any integer still loses its zeros, and full-width digits are
// left alone.
TEST(FormatEpisodeTitle, Examples) {
    const std::pair<const char *, const char *> cases[] = {
        {"第01集", "第1集"},
        {"第 02 集", "第2集"},
        {"EP001 ", "EP1"},
        {"立即播放 (HD)", "HD"},
        {"立即播放（蓝光）", "蓝光"},
        {"(HD)", "(HD)"}, // brackets stay without the phrase
        {"HD中字", "HD中字"},
        {"01-02", "1-02"},
        {"第000集", "第0集"},
        {"\u00a0第\u00a007集 ", "第7集"},
        {"\t第10集\n", "第10集"},
        {"", ""},
        {"第0000000000000000000000000000012集", "第12集"}, // longer than any integer
        {"１２集", "１２集"},                               // full-width digits are not ASCII digits
    };
    for (const auto &[raw, formatted] : cases)
        EXPECT_EQ(formatEpisodeTitle(QString::fromUtf8(raw)), QString::fromUtf8(formatted)) << raw;
}

TEST(GetPlaySource, PlainSourcesPlayTheFirstM3u8LineScriptsTheFirstLine) {
    // "$$$" separates lines, "#" separates episodes, and "$" splits an episode into title and
    // address.
    const QString text = QStringLiteral("第1集$a#第2集$b$$$第1集$c.m3u8#第2集$d.m3u8$$$第1集$e.m3u8");
    // A plain source plays the first line containing "m3u8", here the second one, giving c and d;
    // the third line is never used. A script source takes the first line whatever it holds.
    const auto plain = getPlaySource(plainSource(), text, QStringLiteral("长夜"));
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0], (SingleVideoModel{QStringLiteral("长夜"), QStringLiteral("第1集"), QStringLiteral("c.m3u8")}));
    EXPECT_EQ(urls(plain), (QStringList{"c.m3u8", "d.m3u8"}));
    EXPECT_EQ(urls(getPlaySource(scriptSource(), text, QStringLiteral("长夜"))), (QStringList{"a", "b"}));
}

TEST(GetPlaySource, EdgeCases) {
    struct Case {
        const char *what;
        bool script;
        QString text;
        QStringList urls;
    };
    // "第1集$a$b#第2集" gives nothing because an episode with two "$" or with none is dropped.
    // "$#x$#$y" keeps three episodes with addresses "", "" and "y". In "x$a$$$m3u8$b" the second
    // line is chosen because "m3u8" appears in its title.
    const Case cases[] = {
        {"empty text", false, QString(), {}},
        {"plain without m3u8", false, QStringLiteral("第1集$a#第2集$b$$$第1集$c"), {}},
        {"script: three parts, then one part", true, QStringLiteral("第1集$a$b#第2集"), {}},
        {"empty title and address are kept", true, QStringLiteral("$#x$#$y"), {"", "", "y"}},
        {"addresses are not trimmed", false, QStringLiteral("第1集$ a.m3u8 "), {" a.m3u8 "}},
        {"a trailing # gives no extra episode", false, QStringLiteral("第1集$a.m3u8#"), {"a.m3u8"}},
        {"m3u8 anywhere in the line counts", false, QStringLiteral("x$a$$$m3u8$b"), {"b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urls(getPlaySource(c.script ? scriptSource() : plainSource(), c.text, QString())), c.urls) << c.what;

    // Titles are formatted; the video name is carried (empty when the video has none).
    const auto episodes = getPlaySource(plainSource(), QStringLiteral("第 01 集$a.m3u8"), QString());
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0].title, QStringLiteral("第1集"));
    EXPECT_EQ(episodes[0].vodName, QString());
    // toJson writes the keys in the order vodName, title, url.
    EXPECT_EQ(json::dump(episodes[0].toJson()), QByteArray(R"({"vodName":"","title":"第1集","url":"a.m3u8"})"));
}
