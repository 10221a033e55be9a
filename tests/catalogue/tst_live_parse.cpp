// Channel-list parsing: the m3u and txt rules as a table of small lists, the text form of a channel,
// and a differential check of the scanner against the plain regular-expression reading of the same
// rules on generated junk (so the fast path gives exactly the expression's matches).

#include "catalogue/live.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

using Opt = std::optional<QString>;
// An absent optional for the fields a case leaves unset; `toString` prints such a field as null,
// so it differs from an empty string in every comparison below.
const Opt none;

// Builds an entry from the five fields the parsers fill; `mediaDescription` keeps whatever a
// default `M3U8Entry` holds.
M3U8Entry entry(Opt id, Opt name, Opt logo, Opt group, Opt url) {
    M3U8Entry e;
    e.tvgId = std::move(id);
    e.tvgName = std::move(name);
    e.tvgLogo = std::move(logo);
    e.groupTitle = std::move(group);
    e.mediaUrl = std::move(url);
    return e;
}

// Lists are compared through this text, one `toString` line per entry, so only what `toString`
// shows counts. A failing expectation then prints readable lines instead of opaque objects.
std::string describe(const QList<M3U8Entry> &list) {
    QString out;
    for (const M3U8Entry &e : list) out += e.toString() + u'\n';
    return out.toStdString();
}

// The rules read literally: split at line feeds, trim, and the attribute expression as a regular
// expression (the value being the shortest text up to the next double quote).
QList<M3U8Entry> referenceParse(QString text) {
    // The lazy `.*?` stops at the first closing quote. DotMatchesEverythingOption lets `.` also
    // match line-break characters that remain inside a line, such as a lone carriage return,
    // because lines are split at line feeds only.
    static const QRegularExpression attr(QStringLiteral(R"re((tvg-id|tvg-name|tvg-logo|group-title)="(.*?)")re"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Only a mark at position 0 is dropped; one anywhere else stays part of its line.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QList<M3U8Entry> out;
    Opt group;
    // Holds the entry opened by the last `#EXTINF` until the next non-empty line gives its
    // address. A new `#EXTINF` replaces it, and one still open at the end is never appended.
    std::optional<M3U8Entry> pending;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        // This branch comes before the pending check, so a second `#EXTINF` discards the first
        // instead of becoming its address.
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            pending = M3U8Entry();
            // Matches come in line order, and a repeated key overwrites the earlier value:
            // `tvg-name="X" tvg-name="Y"` ends as "Y".
            for (auto it = attr.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                const QString key = m.captured(1), value = m.captured(2);
                if (key == QLatin1String("tvg-id")) pending->tvgId = value;
                else if (key == QLatin1String("tvg-name")) pending->tvgName = value;
                else if (key == QLatin1String("tvg-logo")) pending->tvgLogo = value;
                else pending->groupTitle = value;
                // The fallback runs after each match, so a line with no attribute keeps no name at
                // all. For `tvg-logo="L", A , B` the last comma gives the untrimmed " B". With no
                // comma, `lastIndexOf` returns -1 and `mid(0)` takes the whole line.
                if (!pending->tvgName || pending->tvgName->isEmpty()) pending->tvgName = line.mid(line.lastIndexOf(u',') + 1);
            }
        } else if (line.isEmpty()) {
        } else if (pending) {
            // Any non-empty line becomes the address, even a directive such as `#EXTVLCOPT:...`.
            pending->mediaUrl = line;
            out.append(*pending);
            pending.reset();
        } else if (line.contains(QLatin1String("#genre#"))) {
            group = line.left(line.indexOf(u','));
        } else if (!line.contains(u'#') && line.split(u',').size() == 2) {
            const QStringList parts = line.split(u',');
            out.append(entry(none, parts[0].trimmed(), none, group, parts[1].trimmed()));
        }
    }
    return out;
}

// One table row: the label shown by SCOPED_TRACE, the input and the entries expected from it.
struct Case {
    const char *what;
    QString text;
    QList<M3U8Entry> expected;
};

} // namespace

TEST(LiveParse, Rules) {
    const QString u = QStringLiteral("http://h/1.m3u8");
    const QList<Case> cases = {
        {"empty tvg-name falls back to the text after the last comma",
         "#EXTM3U\n#EXTINF:-1 tvg-id=\"1\" tvg-name=\"\" group-title=\"新闻\",Channel A\n" + u,
         {entry("1", "Channel A", none, "新闻", u)}},
        {"no attribute: no name",
         "#EXTINF:-1,Only Text\n" + u, {entry(none, none, none, none, u)}},
        {"the fallback runs per match, untrimmed, and tvg-name set later wins",
         "#EXTINF:-1 tvg-logo=\"L\", A , B\nu1\n#EXTINF:-1 tvg-id=\"1\" tvg-name=\"X\" tvg-name=\"Y\",Z\nu2\n"
         "#EXTINF:-1 tvg-id=\"2\" tvg-name=\"\",NoComma\"x\nu3",
         {entry(none, " B", "L", none, "u1"), entry("1", "Y", none, none, "u2"), entry("2", "NoComma\"x", none, none, "u3")}},
        {"no comma: the whole line is the name",
         "#EXTINF:-1 tvg-id=\"7\"\nu", {entry("7", "#EXTINF:-1 tvg-id=\"7\"", none, none, "u")}},
        {"lazy values, keys inside other words, case, an unclosed quote",
         "#EXTINF:-1 tvg-name=\"a tvg-id=\"5\" xtvg-logo=\"L\" TVG-ID=\"9\" group-title=\"G,1\",N\nu1\n"
         "#EXTINF:-1 tvg-id=\"open,N2\nu2",
         {entry(none, "a tvg-id=", "L", "G,1", "u1"), entry(none, none, none, none, "u2")}},
        {"a directive after #EXTINF is its address; the real address is then a txt line",
         "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:http-user-agent=x\nhttp://a\nB,http://b",
         {entry(none, "A", none, none, "#EXTVLCOPT:http-user-agent=x"), entry(none, "B", none, none, "http://b")}},
        {"blank and white-space lines between #EXTINF and its address",
         "#EXTINF:-1 tvg-name=\"A\",A\n\n   \n\t\r\n\xE3\x80\x80\n  http://a  \n",
         {entry(none, "A", none, none, "http://a")}},
        {"a second #EXTINF drops the first; one at the end is dropped",
         "#EXTINF:-1 tvg-name=\"A\",A\n#EXTINF:-1 tvg-name=\"B\",B\nhttp://b\n#EXTINF:-1 tvg-name=\"C\",C\n\n",
         {entry(none, "B", none, none, "http://b")}},
        {"txt groups, names and addresses trimmed, lines before any group",
         "早,u0\n新闻,#genre#\nA,url1\nB , url2\n体育 ,#genre#,x\nC,url3\n#genre#\nD,url4",
         {entry(none, "早", none, none, "u0"), entry(none, "A", none, "新闻", "url1"), entry(none, "B", none, "新闻", "url2"),
          entry(none, "C", none, "体育 ", "url3"), entry(none, "D", none, "#genre#", "url4")}},
        {"txt lines skipped: two commas, a '#', no comma, empty parts kept",
         "A,b,c\nA,http://x#y\nnocomma\n,\nN,",
         {entry(none, "", none, none, ""), entry(none, "N", none, none, "")}},
        {"CRLF reads like LF, a byte-order mark is dropped",
         QStringLiteral("\uFEFF新闻,#genre#\r\nA,url1\r\n#EXTINF:-1 tvg-name=\"X\" group-title=\"G\",X\r\nhttp://x\r\n"),
         {entry(none, "A", none, "新闻", "url1"), entry(none, "X", none, "G", "http://x")}},
        {"m3u and txt mixed keep one order",
         "#EXTM3U\nT1,u1\n#EXTINF:-1 group-title=\"G\",M1\nu2\nT2,u3",
         {entry(none, "T1", none, none, "u1"), entry(none, "M1", none, "G", "u2"), entry(none, "T2", none, none, "u3")}},
        {"only directives give nothing", "#EXTM3U\n#EXT-X-VERSION:3\n# comment\n#EXTGRP:x\n", {}},
    };
    // Each case is checked three ways: against the table, the byte overload against the text
    // overload, and the reference reading against the parser.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<M3U8Entry> got = parseLiveM3U8(c.text);
        EXPECT_EQ(describe(got), describe(c.expected));
        // The UTF-8 bytes of the same text must parse to exactly the same entries as the QString.
        EXPECT_EQ(describe(parseLiveM3U8(QByteArrayView(c.text.toUtf8()))), describe(got)) << "bytes and text agree";
        EXPECT_EQ(describe(referenceParse(c.text)), describe(got)) << "the reference reading agrees";
    }
}

// Unset fields print and serialise as null, including `mediaDescription`, which `entry` never
// sets.
TEST(LiveParse, TextAndJsonForms) {
    M3U8Entry e = entry("1", "A", none, "新闻", "http://a");
    EXPECT_EQ(e.toString(), "Tvg ID: 1, Tvg Name: A, Tvg Logo: null, Group Title: 新闻, Media Description: null, Media URL: http://a");
    EXPECT_EQ(json::dumpString(e.toJson()),
              R"({"tvgId":"1","tvgName":"A","tvgLogo":null,"groupTitle":"新闻","mediaDescription":null,"mediaUrl":"http://a"})");
}

// Junk of every kind parses without failing, and the scanner agrees with the expression.
TEST(LiveParse, AnyInputAgreesWithTheReference) {
    // Fragments of the rules, every kind of line break, non-ASCII bytes and the "\0" entry,
    // combined at random. The "\0" entry has `t[0] == 0`, which is how the loop below tells it
    // apart.
    static const char *tokens[] = {"#EXTINF:-1 ", "#EXTINF", "tvg-id", "tvg-name", "tvg-logo", "group-title", "=\"", "=",
                                   "\"", ",", ",#genre#", "#", "\n", "\r\n", "\r", " ", "\t", "a", "新闻", "http://h/x",
                                   "\xE3\x80\x80", "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "\xEF\xBB\xBF", "\xFF", "\xE2\x80",
                                   "\xC0\xAF", "\0", "\xED\xA0\x80", "TVG-ID"};
    // A fixed seed makes every run generate the same 3000 inputs, so a failure repeats.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        // From 1 to 59 tokens per input; the upper bound of `bounded` is exclusive.
        const int n = int(rng.bounded(1, 60));
        for (int i = 0; i < n; ++i) {
            const char *t = tokens[rng.bounded(int(std::size(tokens)))];
            // Built from a C string, "\0" would add nothing, so a single NUL byte is appended
            // explicitly.
            text += t[0] ? QByteArray(t) : QByteArray(1, '\0');
        }
        const QList<M3U8Entry> got = parseLiveM3U8(QByteArrayView(text));
        // Decoded whole, a byte-order mark kept wherever it is (the reference drops one at the start).
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The stateless decoder reads the whole buffer at once, and `referenceParse` then drops
        // only a leading mark.
        const QList<M3U8Entry> want = referenceParse(decode(text));
        // Stops at the first mismatch and prints the input percent-encoded, so every byte is
        // visible.
        ASSERT_EQ(describe(got), describe(want)) << "input: " << text.toPercentEncoding().toStdString();
    }
}

// 64 KiB of random bytes from a fixed seed only has to parse without throwing.
TEST(LiveParse, BadInputNeverFails) {
    QByteArray binary(1 << 16, '\0');
    QRandomGenerator rng(7);
    for (char &c : binary) c = char(rng.bounded(256));
    EXPECT_NO_THROW(parseLiveM3U8(QByteArrayView(binary)));

    // A 1 MB "#EXTINF" line full of attributes, then its address.
    QByteArray longLine = "#EXTINF:-1";
    while (longLine.size() < (1 << 20)) longLine += " tvg-id=\"x\" tvg-name=\"\"";
    // Every `tvg-name` on the line is empty, so the fallback takes the text after the last comma,
    // "Long".
    longLine += ",Long\nhttp://long";
    const auto list = parseLiveM3U8(QByteArrayView(longLine));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].tvgName, "Long");
    EXPECT_EQ(list[0].mediaUrl, "http://long");

    // A 1 MB txt line and a 1 MB line with one unclosed quote.
    EXPECT_EQ(parseLiveM3U8(QByteArrayView("N," + QByteArray(1 << 20, 'u'))).value(0).mediaUrl->size(), 1 << 20);
    // The unclosed quote gives no attribute match, and with no address line after it the pending
    // entry is never appended.
    EXPECT_TRUE(parseLiveM3U8(QByteArrayView("#EXTINF: tvg-id=\"" + QByteArray(1 << 20, 'v'))).isEmpty());
    // An empty text gives an empty list.
    EXPECT_TRUE(parseLiveM3U8(QString()).isEmpty());
}
