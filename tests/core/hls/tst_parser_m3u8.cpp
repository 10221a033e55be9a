// The HLS parser and the playlist texts on inline playlists: the values read from media and master
// playlists, rejected texts, the segment-numbering filter, absolute addresses, the key line, the
// rewritten and local playlist texts and the duration text.

#include "core/hls/hls_playlist.h"
#include "core/hls/parser_m3u8.h"
#include "core/runtime/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kBase = QStringLiteral("http://cdn.test/vod/v/index.m3u8");

// The caller must expect a media playlist: if parse returns a master, std::get throws
// std::bad_variant_access and the test fails there.
HlsMediaPlaylist media(const QString &text, const QString &base = kBase) {
    return std::get<HlsMediaPlaylist>(HlsParser::parse(text, base));
}

// A media playlist with one "#EXTINF:2.0," segment per address.
QString playlistOf(const QStringList &uris, const QString &head = {}) {
    // The head text goes after the three fixed header tags and before the first segment, so extra
    // tags land in the header.
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n") + head;
    for (const QString &u : uris)
        text += QStringLiteral("#EXTINF:2.0,\n") + u + u'\n';
    return text + QStringLiteral("#EXT-X-ENDLIST\n");
}

// The file names of the segments createM3u8Text keeps.
QStringList keptNames(const QStringList &uris) {
    const QString text = playlistOf(uris);
    // createM3u8Text is given both the parsed playlist and the raw text it came from, because the
    // rewritten header is cut from the raw text.
    const QString out = ParserM3u8::createM3u8Text(media(text), text);
    QStringList names;
    for (const QString &line : out.split(u'\n'))
        if (!line.isEmpty() && !line.startsWith(u'#')) names << line.mid(line.lastIndexOf(u'/') + 1);
    return names;
}

} // namespace

TEST(HlsParser, MediaPlaylistValues) {
    const QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:254\n"
                                        "#EXT-X-DEFINE:NAME=\"cdn\",VALUE=\"http://cdn.test/x\"\n"
                                        "#EXTINF:4.1,title one\r\n{$cdn}/a000.ts\r\n"
                                        "#EXT-X-KEY:METHOD=AES-128,URI=\"k{$cdn}.key\",IV=0x00112233445566778899AABBCCDDEEFF\n"
                                        "#EXTINF:4.004,\nrel/a001.ts\n"
                                        "#EXT-X-KEY:METHOD=AES-128,URI=\"other.key\"\n"
                                        "#EXT-X-DISCONTINUITY\n#EXTINF:10,\na002.ts\n"
                                        "#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"com.apple.streamingkeydelivery\",URI=\"skd://x\"\n"
                                        "#EXTINF:0.000001,\na003.ts\n"
                                        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"s.key\"\n#EXTINF:1,\na004.ts\n"
                                        "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.key\",KEYFORMAT=\"identity\"\n#EXTINF:1,\na005.ts\n"
                                        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\n{$undefined}.ts\n");
    // The text mixes CRLF and LF line ends, substitutes {$cdn} in both an address and a key URI,
    // and changes key several times. Each segment is checked against the key in force when it
    // appears.
    const HlsMediaPlaylist p = media(text);
    EXPECT_EQ(p.baseUrl, kBase);
    EXPECT_EQ(p.targetDuration, 10);
    // No #EXT-X-ENDLIST appears in the text, so hasEndList stays false.
    EXPECT_FALSE(p.hasEndList);
    struct Want {
        const char *url;
        qint64 us;
        qint64 seq;
        std::optional<QString> key, iv;
    };
    // The first duration is 4.1 seconds, a double just under 4.1, so truncation gives 4099999.
    // Segment addresses are not resolved here: "rel/a001.ts" stays relative. The key that a005
    // uses has no IV, so sequence 259 (hex 103) gives "103". {$undefined} names no defined
    // variable and is left as written.
    const std::vector<Want> want{
        {"http://cdn.test/x/a000.ts", 4099999, 254, {}, {}},
        {"rel/a001.ts", 4003999, 255, "khttp://cdn.test/x.key",
         "0x00112233445566778899AABBCCDDEEFF"},         // 4.004 × 10⁶ is 4003999.99… in binary: truncated
        {"a002.ts", 10000000, 256, "other.key", "100"}, // IV from the media sequence, hexadecimal
        {"a003.ts", 1, 257, "other.key", "101"},        // another key format leaves the identity key
        {"a004.ts", 1000000, 258, {}, {}},              // SAMPLE-AES: no key address
        {"a005.ts", 1000000, 259, "k2.key", "103"},
        {"{$undefined}.ts", 1000000, 260, {}, {}}, // METHOD=NONE ends the key
    };
    ASSERT_EQ(p.segments.size(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const HlsSegment &s = p.segments[qsizetype(i)];
        EXPECT_EQ(s.url, QString::fromUtf8(want[i].url));
        EXPECT_EQ(s.durationUs, want[i].us);
        EXPECT_EQ(s.mediaSequence, want[i].seq);
        EXPECT_EQ(s.keyUrl, want[i].key);
        EXPECT_EQ(s.iv, want[i].iv);
    }
    // Durations read exactly as a correctly rounded decimal (strtod), then truncated.
    for (const char *seconds :
         {"0.1", "2.023", "9.999999", "0.000001", "123456.789012345", "1e1", "+2.5", "-1", "10.", "0.30000000000000004",
          "4.0999999999999996447286321199499070644378662109375", "000000000000000000000012.5"}) {
        SCOPED_TRACE(seconds);
        const HlsMediaPlaylist one = media(QStringLiteral("#EXTM3U\n#EXTINF:%1,\na.ts\n").arg(QLatin1String(seconds)));
        // The expected value is built the same way the parser must build it: strtod, then multiply
        // by 10^6 and truncate. The list shows that exponents, a leading '+', a negative value, a
        // trailing '.' and long runs of zeros are all accepted.
        EXPECT_EQ(one.segments.first().durationUs, qint64(std::strtod(seconds, nullptr) * 1000000.0));
    }
    // Without the tags: target duration and media sequence 0.
    const HlsMediaPlaylist bare = media(QStringLiteral("#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST"));
    EXPECT_EQ(bare.targetDuration, 0);
    EXPECT_EQ(bare.segments.first().mediaSequence, 0);
    // The final tag here has no line end after it, and hasEndList is still set.
    EXPECT_TRUE(bare.hasEndList);
}

TEST(HlsParser, MasterPlaylistVariantsResolvedWithoutRepeats) {
    // The text starts with a U+FEFF byte order mark, which the parser must skip before #EXTM3U.
    const QString text =
        QStringLiteral("\xfeff#EXTM3U\n#EXT-X-DEFINE:NAME=\"q\",VALUE=\"hd\"\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.42c01e,mp4a.40.2\"\n../{$q}/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=400000\nlow/index.m3u8?x=1\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=800000\nhttp://cdn.test/vod/hd/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=100000\n//other.test/a.m3u8\n");
    const auto master = std::get<HlsMasterPlaylist>(HlsParser::parse(text, kBase));
    EXPECT_EQ(master.variants, (QList<QString>{"http://cdn.test/vod/hd/index.m3u8", "http://cdn.test/vod/v/low/index.m3u8?x=1",
                                               "http://other.test/a.m3u8"}));
    EXPECT_EQ(master.variables.value("q"), "hd");
    // A media playlist imports a master's variable.
    const auto imported = std::get<HlsMediaPlaylist>(HlsParser::parse(
        QStringLiteral("#EXTM3U\n#EXT-X-DEFINE:IMPORT=\"q\"\n#EXTINF:1,\n{$q}-000.ts\n"), kBase, master.variables));
    EXPECT_EQ(imported.segments.first().url, "hd-000.ts");
}

TEST(HlsParser, RejectedTexts) {
    struct Case {
        const char *name;
        QString text;
        // An empty message accepts any HlsFormatError. Any other exception type leaves this try
        // and fails the test as uncaught.
        QString message; // empty: any message
    };
    const Case cases[] = {
        {"html", "<html><body>维护中</body></html>", HlsParser::noHeaderMessage},
        {"no header line", "#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg000.ts\n", HlsParser::noHeaderMessage},
        {"header glued to a word", "#EXTM3UX\n#EXTINF:2,\na.ts\n", HlsParser::noHeaderMessage},
        {"empty", "", HlsParser::noHeaderMessage},
        {"header only, no tags", "#EXTM3U\n# a comment\n", HlsParser::noTagsMessage},
        {"segment without #EXTINF", "#EXTM3U\n#EXT-X-TARGETDURATION:2\na.ts\n", {}},
        {"bad duration", "#EXTM3U\n#EXTINF:abc,\na.ts\n", {}},
        {"bad target duration", "#EXTM3U\n#EXT-X-TARGETDURATION:x\n", {}},
        {"negative media sequence", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:-1\n#EXTINF:2,\na.ts\n", {}},
        {"media sequence running past 64 bits",
         "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            HlsParser::parse(c.text, kBase);
            ADD_FAILURE() << "accepted";
        } catch (const HlsFormatError &e) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
    EXPECT_EQ(QString::fromLatin1(HlsParser::noHeaderMessage), "Input does not start with the #EXTM3U header.");
}

TEST(AdSegmentFilter, ArmingAndNumbering) {
    struct Case {
        const char *name;
        QStringList names;
        QStringList kept;
    };
    // The number before ".ts" here is 20 nines, which exceeds 64 bits.
    const QString tooLong = QStringLiteral("a99999999999999999999.ts");       // 20 digits
    // This one also exceeds 64 bits but has more than one digit, so as a first segment it still
    // arms the filter.
    const QString armingTooLong = QStringLiteral("x99999999999999999900.ts"); // 20 digits, arms
    // The cases show the rule. A first segment whose number has two or more digits arms the
    // filter. Once armed, a numbered segment is kept only if it is one more than the last kept
    // number, and unnumbered segments are always kept. In "the example", a000 and a001 are kept,
    // ad0 and ad1 (neither is 2) go, a002 is kept, and logo.ts has no number.
    const Case cases[] = {
        {"the example",
         {"a000.ts", "a001.ts", "ad0.ts", "ad1.ts", "a002.ts", "logo.ts"},
         {"a000.ts", "a001.ts", "a002.ts", "logo.ts"}},
        {"seg100.ts arms", {"seg100.ts", "seg101.ts", "ad9001.ts", "seg102.ts"}, {"seg100.ts", "seg101.ts", "seg102.ts"}},
        {"01.ts arms", {"x01.ts", "x02.ts", "x05.ts", "x03.ts"}, {"x01.ts", "x02.ts", "x03.ts"}},
        {"seg1.ts does not arm", {"seg1.ts", "seg2.ts", "ad9001.ts", "seg9.ts"}, {"seg1.ts", "seg2.ts", "ad9001.ts", "seg9.ts"}},
        {"x0.ts first does not arm", {"x0.ts", "x1.ts", "x5.ts", "x2.ts"}, {"x0.ts", "x1.ts", "x5.ts", "x2.ts"}},
        {"arming looks at the first segment only", {"a1.ts", "a000.ts", "a7.ts"}, {"a1.ts", "a000.ts", "a7.ts"}},
        {"a query after .ts never matches",
         {"a000.ts", "part7.ts?t=1", "a001.ts", "ad5.ts?x", "ad5.ts"},
         {"a000.ts", "part7.ts?t=1", "a001.ts", "ad5.ts?x"}},
        {"the number is read from the file name only",
         {"d00/a000.ts", "d99/a001.ts", "7.ts/a.ts"},
         {"a000.ts", "a001.ts", "a.ts"}},
        {"too long for 64 bits, later", {"a000.ts", tooLong, "a001.ts"}, {"a000.ts", "a001.ts"}},
        {"too long for 64 bits, first and while none is remembered",
         {armingTooLong, "b" + tooLong, "c0.ts", "c1.ts", "c" + tooLong},
         {armingTooLong, "b" + tooLong, "c0.ts", "c1.ts"}},
        {"the largest 64-bit number still counts", {"a000.ts", "a9223372036854775807.ts", "a1.ts"}, {"a000.ts", "a1.ts"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptNames(c.names), c.kept);
    }
}

TEST(AdSegmentFilter, NumberingOnceArmed) {
    // The numbering rule itself on x0.ts, x1.ts, x5.ts, x2.ts, with the filter armed by a first
    // segment that carries no number of its own.
    QStringList kept;
    // The query after ".ts" means this name carries no number, yet its "00" still arms the filter.
    // Nothing is remembered, so the first numbered segment, x0, is kept and becomes the reference.
    AdSegmentFilter filter(QStringLiteral("intro-00.ts?v=1"));
    ASSERT_TRUE(filter.isArmed());
    for (const QString n : {"x0.ts", "x1.ts", "x5.ts", "x2.ts"})
        if (filter.keep("http://h/" + n)) kept << n;
    EXPECT_EQ(kept, (QStringList{"x0.ts", "x1.ts", "x2.ts"}));

    using N = AdSegmentFilter::Number;
    // segmentNumber matches only digits that come right before a lowercase ".ts" at the very end.
    // matched says whether that pattern was found, and value is empty when the digits exceed 64
    // bits.
    const auto number = [](const char *name) { return AdSegmentFilter::segmentNumber(QString::fromUtf8(name)); };
    EXPECT_EQ(number("seg0007.ts").value, 7);
    EXPECT_TRUE(number("seg0007.ts").matched);
    EXPECT_FALSE(number("seg.ts").matched);
    EXPECT_FALSE(number("seg7.TS").matched);
    EXPECT_FALSE(number("seg7.ts ").matched);
    // 9223372036854775808 is one past the 64-bit maximum, so the name matches but has no value.
    const N big = number("9223372036854775808.ts");
    EXPECT_TRUE(big.matched);
    EXPECT_FALSE(big.value);
    // The leading zeros make the run of digits far longer than 19, yet the value is 1, so the
    // overflow check goes by the value and not by the digit count.
    EXPECT_EQ(number("00000000000000000000000000001.ts").value, 1); // leading zeros do not count
}

TEST(ParserM3u8, AbsoluteAddressesAndKeyLine) {
    struct Case {
        const char *name;
        QString base;
        QString playlist;
        QString expected;
    };
    const QString head = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
    // The cases show the rewrite. The raw text up to the first segment is kept as header, a line
    // end is added, and each segment is written as "#EXTINF:<duration>," plus its address. Titles
    // and tags between segments go, and #EXT-X-ENDLIST is appended. If the first address contains
    // "http" anywhere, every address is written as it stands. Otherwise each becomes the
    // playlist's directory plus its own file name. A key in force at the first segment is pointed
    // at the playlist's directory plus the key's file name, even when it was absolute elsewhere,
    // and the base's query "?t=1" is dropped.
    const Case cases[] = {
        {"relative with ../ keeps only the file name", "http://h.test/a/v/index.m3u8",
         head + "#EXTINF:2,\n../hls/seg01.ts\n#EXTINF:2,\nsub/dir/seg02.ts\n",
         head + "\n#EXTINF:2.0,\nhttp://h.test/a/v/seg01.ts\n#EXTINF:2.0,\nhttp://h.test/a/v/seg02.ts\n#EXT-X-ENDLIST"},
        {"first absolute: every address as written", "http://h.test/a/v/index.m3u8",
         head + "#EXTINF:2,\nhttps://cdn.test/x/seg000.ts\n#EXTINF:2,\n../seg001.ts\n",
         head + "\n#EXTINF:2.0,\nhttps://cdn.test/x/seg000.ts\n#EXTINF:2.0,\n../seg001.ts\n#EXT-X-ENDLIST"},
        {"\"http\" anywhere counts", "http://h.test/a/v/index.m3u8",
         head + "#EXTINF:2,\nhttpseg000.ts\n#EXTINF:2,\nb/seg001.ts\n",
         head + "\n#EXTINF:2.0,\nhttpseg000.ts\n#EXTINF:2.0,\nb/seg001.ts\n#EXT-X-ENDLIST"},
        {"relative key URI", "http://h.test/a/v/index.m3u8",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"key.key\",IV=0x0f\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://h.test/a/v/key.key\",IV=0x0f\n\n#EXTINF:2.0,\nhttp://h.test/a/v/"
         "seg000.ts\n#EXT-X-ENDLIST"},
        {"absolute key elsewhere: the playlist's directory + its file name", "http://h.test/a/v/index.m3u8?t=1",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/k/demo.key\"\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://h.test/a/v/demo.key\"\n\n#EXTINF:2.0,\nhttp://h.test/a/v/"
         "seg000.ts\n#EXT-X-ENDLIST"},
        {"key in force only later: the header is not changed", "http://h.test/v/i.m3u8",
         "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:2,\nb.ts\n",
         "#EXTM3U\n\n#EXTINF:2.0,\nhttp://h.test/v/a.ts\n#EXTINF:2.0,\nhttp://h.test/v/b.ts\n#EXT-X-ENDLIST"},
        {"titles and tags between segments are dropped", "http://h.test/v/i.m3u8",
         "#EXTM3U\n#EXTINF:4.1,第一段\na.ts\n#EXT-X-DISCONTINUITY\n#EXT-X-BYTERANGE:100@0\n#EXTINF:10.000,\nb.ts\n#EXT-X-"
         "ENDLIST\n",
         "#EXTM3U\n\n#EXTINF:4.099999,\nhttp://h.test/v/a.ts\n#EXTINF:10.0,\nhttp://h.test/v/b.ts\n#EXT-X-ENDLIST"},
        {"no segments: the whole text, then the end tag", "http://h.test/v/i.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n\n#EXT-X-ENDLIST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParserM3u8::createM3u8Text(media(c.playlist, c.base), c.playlist), c.expected);
    }
    const HlsMediaPlaylist p = media(cases[4].playlist, cases[4].base);
    // cases[4] is the case with an absolute key elsewhere. absoluteKeyUrl and absoluteSegmentUrl
    // give the same directory-plus-file-name addresses the rewrite writes.
    EXPECT_EQ(ParserM3u8::absoluteKeyUrl(p), "http://h.test/a/v/demo.key");
    EXPECT_EQ(ParserM3u8::absoluteSegmentUrl(p, p.segments.first()), "http://h.test/a/v/seg000.ts");
    // cases[0] has no key line, so there is no key address.
    EXPECT_FALSE(ParserM3u8::absoluteKeyUrl(media(cases[0].playlist, cases[0].base)));
}

TEST(ParserM3u8, TextHelpers) {
    struct Duration {
        qint64 us;
        const char *text;
    };
    // Microseconds become seconds with up to six decimals, trailing zeros dropped but at least one
    // decimal kept. 4004000 gives "4.004", 10000000 gives "10.0", and -1000000 keeps its sign as
    // "-1.0".
    for (const Duration d : {Duration{10000000, "10.0"}, Duration{4004000, "4.004"}, Duration{4099999, "4.099999"},
                             Duration{0, "0.0"}, Duration{1, "0.000001"}, Duration{2002000, "2.002"},
                             Duration{123456789012, "123456.789012"}, Duration{-1000000, "-1.0"}})
        EXPECT_EQ(ParserM3u8::durationText(d.us), QString::fromLatin1(d.text)) << d.us;

    // The duration text goes into the target duration as given, and the media sequence is always
    // written as 0.
    EXPECT_EQ(ParserM3u8::getM3u8StartText("10.0"),
              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10.0\n#EXT-X-MEDIA-SEQUENCE:0");

    struct Address {
        const char *url, *front, *end;
    };
    // getFrontTrueUrl returns everything up to and including the last '/', and getEndTrueUrl
    // returns what follows it, empty for a trailing '/'.
    for (const Address a : {Address{"http://h/a/b.m3u8", "http://h/a/", "b.m3u8"}, Address{"http://h/a/", "http://h/a/", ""},
                            Address{"../x/seg.ts", "../x/", "seg.ts"}, Address{"/seg.ts", "/", "seg.ts"}}) {
        EXPECT_EQ(ParserM3u8::getFrontTrueUrl(a.url), a.front);
        EXPECT_EQ(ParserM3u8::getEndTrueUrl(a.url), a.end);
    }
    EXPECT_EQ(ParserM3u8::getEndTrueUrl("seg.ts"), "seg.ts");
    // With no '/' at all, getEndTrueUrl returns the whole text, while getFrontTrueUrl throws
    // MivoError.
    EXPECT_THROW(ParserM3u8::getFrontTrueUrl("seg.ts"), MivoError);
}

TEST(HlsParser, VariableSubstitutionIsBounded) {
    // One long value used on every segment line (and on the key line): a few hundred kilobytes of
    // text that stand for tens of megabytes (with more lines, gigabytes) once substituted. Past
    // 16 Mi substituted characters the playlist is not readable.
    struct Case {
        const char *name;
        qsizetype valueSize;
        int uses;
        int keyUses;
        bool readable;
    };
    // Worked numbers against 16 Mi = 16777216 characters. 65536 × 200 = 13107200 is readable,
    // 65536 × 300 = 19660800 is not, and 65536 × 250 = 16384000 still fits. Seven key uses add
    // 458752 for 16842752, which is over. 200 × 43200 = 8640000 plus 200 for the key fits.
    const Case cases[] = {
        {"13.1 M characters", 65536, 200, 0, true},
        {"19.7 M characters", 65536, 300, 0, false},
        {"16.4 M characters", 65536, 250, 0, true},
        {"the same with the key line's 0.5 M", 65536, 250, 7, false},
        {"a value on every line of a long real playlist", 200, 43200, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-DEFINE:NAME=\"v\",VALUE=\"") +
                       QString(c.valueSize, u'a') + QStringLiteral("\"\n");
        if (c.keyUses)
            text += QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + QStringLiteral("{$v}").repeated(c.keyUses) + "\"\n";
        for (int i = 0; i < c.uses; ++i)
            text += QStringLiteral("#EXTINF:4,\n{$v}/%1.ts\n").arg(i);
        try {
            const HlsMediaPlaylist p = media(text);
            EXPECT_TRUE(c.readable);
            // Segment addresses are not resolved against the base, so the last one is the
            // substituted value followed by "/<n>.ts".
            EXPECT_EQ(p.segments.last().url, QString(c.valueSize, u'a') + QStringLiteral("/%1.ts").arg(c.uses - 1));
        } catch (const HlsFormatError &e) {
            EXPECT_FALSE(c.readable) << e.message().toStdString();
        }
    }
}

TEST(HlsParser, ManyVariantsAreReadInOnePass) {
    // Every variant is looked up among the earlier ones: a master listing hundreds of thousands of
    // them must not compare each with all the others.
    const int count = 400000;
    QString text = QStringLiteral("#EXTM3U\n");
    // Each variant takes about 40 characters of text, so reserving up front keeps the build from
    // reallocating 400000 times.
    text.reserve(count * 40);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=1\nv%1.m3u8\n").arg(i);
    text += QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=1\nv7.m3u8\n"); // a repeat counts once
    const auto master = std::get<HlsMasterPlaylist>(HlsParser::parse(text, kBase));
    // The count equals 400000 only if the repeated v7 is dropped.
    ASSERT_EQ(master.variants.size(), count);
    EXPECT_EQ(master.variants.first(), "http://cdn.test/vod/v/v0.m3u8");
    EXPECT_EQ(master.variants.last(), QStringLiteral("http://cdn.test/vod/v/v%1.m3u8").arg(count - 1));
}

TEST(ParserM3u8, OnlyHttpAddressesReachThePlayer) {
    struct Case {
        const char *name;
        QString playlist;
        QString expected;
    };
    const QString base = QStringLiteral("http://h.test/a/v/index.m3u8");
    const QString head = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
    const QString end = QStringLiteral("\n#EXT-X-ENDLIST");
    const Case cases[] = {
        {"later file: lines after an absolute first segment",
         head + "#EXTINF:2,\nhttp://c.test/s0.ts\n#EXTINF:3,\nfile:///etc/passwd\n"
                "#EXTINF:2,\nhttps://c.test/s1.ts\n#EXTINF:3,\nFILE:/etc/hosts\n",
         head + "\n#EXTINF:2.0,\nhttp://c.test/s0.ts\n#EXTINF:2.0,\nhttps://c.test/s1.ts" + end},
        {"a first segment that only contains \"http\"",
         head + "#EXTINF:3,\nfile:///srv/http/s0.ts\n#EXTINF:2,\nhttp://c.test/s1.ts\n",
         head + "\n#EXTINF:2.0,\nhttp://c.test/s1.ts" + end},
        {"other schemes refused, relative lines kept as written",
         head + "#EXTINF:2,\nhttps://c.test/s0.ts\n#EXTINF:3,\ndata:video/mp2t;base64,AAAA\n#EXTINF:3,\nrtmp://c.test/live\n"
                "#EXTINF:3,\nc:\\media\\s.ts\n#EXTINF:2,\nsub/s1.ts\n#EXTINF:2,\nHTTPS://c.test/s2.ts\n",
         head + "\n#EXTINF:2.0,\nhttps://c.test/s0.ts\n#EXTINF:2.0,\nsub/s1.ts\n#EXTINF:2.0,\nHTTPS://c.test/s2.ts" + end},
        {"a refused segment does not count for the ad filter",
         head + "#EXTINF:2,\nhttp://c.test/a000.ts\n#EXTINF:3,\nfile:///a001.ts\n#EXTINF:2,\nhttp://c.test/a001.ts\n",
         head + "\n#EXTINF:2.0,\nhttp://c.test/a000.ts\n#EXTINF:2.0,\nhttp://c.test/a001.ts" + end},
        {"header tags whose URI names another scheme are dropped; the key in force points at the directory",
         "#EXTM3U\n#EXT-X-MAP:URI=\"file:///etc/init.mp4\"\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"file:///k\"\n"
         "#EXT-X-KEY:METHOD=AES-128,URI=\"file:///secret/k.key\"\n#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"x\",URI=\"skd://x\"\n"
         "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://h.test/a/v/k.key\"\n#EXT-X-MAP:URI=\"init.mp4\"\n"
         "\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
        {"a key line not in force keeps only an http(s) URI",
         "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,AA\"\n"
         "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"https://k.test/s.key\"\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"https://k.test/s.key\"\n\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
        // Players end lines at a lone "\r" too: what the parser reads as one comment or tag line may
        // be two lines to the player, and each is checked. A part of the parser's line that goes
        // leaves an empty comment, so the lines around it read as before.
        {"a tag after a \"\\r\" inside a comment line",
         "#EXTM3U\n# note\r#EXT-X-MAP:URI=\"file:///etc/init.mp4\"\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n# note\r#\n#EXT-X-TARGETDURATION:2\n\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
        {"an address line after a \"\\r\"",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n# x\r#EXT-X-STREAM-INF:BANDWIDTH=1\rFILE:///etc/passwd\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n# x\r#EXT-X-STREAM-INF:BANDWIDTH=1\r#\n\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
        // Found by fuzz_hls_rewrite: removed whole, the tag left ".5604" as a line of its own, an
        // address without "#EXTINF" the parser refuses.
        {"a tag before a \"\\r\" on the parser's line",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-X:URI=\"k.e://h\"\r.5604\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#\r.5604\n\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
        // Found by fuzz_hls_rewrite: the parser reads a tag with white space before it, and so do
        // players that trim lines.
        {"a tag with white space before it",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n \t#EXT-X-MAP:URI=\"file:///etc/init.mp4\"\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
        {"CRLF line ends: only the foreign line goes, with its line end",
         "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXT-X-MAP:URI=\"file:///i.mp4\"\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n"
         "#EXTINF:2,\r\nseg000.ts\r\n",
         "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n"
         "\n#EXTINF:2.0,\nhttp://h.test/a/v/seg000.ts" + end},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The scheme rule is applied while writing, so it holds for the rewritten text and not for
        // the parsed values.
        const QString out = ParserM3u8::createM3u8Text(media(c.playlist, base), c.playlist);
        EXPECT_EQ(out.toStdString(), c.expected.toStdString());
        // What is written is again a playlist the parser reads.
        EXPECT_NO_THROW(media(out, base));
    }
}

// The proxy percent-decodes the address it is asked for, so the playlist's address may hold a line
// feed, and a URI line may hold a "\r" inside (players end lines there too). Written into the
// rewritten playlist, either would start a line of its own (a tag, or an address the scheme rule
// never saw): every address is written as one line, its control characters percent-encoded.
TEST(ParserM3u8, AddressesStayOneLine) {
    struct Case {
        const char *name;
        QString base;
        QString playlist;
        QString expected;
    };
    const QString head = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
    const QString end = QStringLiteral("\n#EXT-X-ENDLIST");
    const QString injected = QStringLiteral("http://h.test/a\n#EXT-X-MAP:URI=\"file:///etc/x\"\n/index.m3u8");
    const Case cases[] = {
        {"a line feed in the playlist's address, relative segments", injected,
         head + "#EXTINF:2,\nseg000.ts\n",
         head + "\n#EXTINF:2.0,\nhttp://h.test/a%0A#EXT-X-MAP:URI=\"file:///etc/x\"%0A/seg000.ts" + end},
        {"the key address made from that playlist address", injected,
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://h.test/a%0A#EXT-X-MAP:URI=%22file:///etc/x%22%0A/k.key\"\n"
         "\n#EXTINF:2.0,\nhttp://h.test/a%0A#EXT-X-MAP:URI=\"file:///etc/x\"%0A/seg000.ts" + end},
        // A '"' in the address would end the key's quoted URI early (the player would then read
        // the rest as more attributes): inside the quotes it is percent-encoded.
        {"a quote in the playlist's address, in the key line", QStringLiteral("http://h.test/a\",URI=\"file:///k/index.m3u8"),
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:2,\nseg000.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://h.test/a%22,URI=%22file:///k/k.key\"\n"
         "\n#EXTINF:2.0,\nhttp://h.test/a\",URI=\"file:///k/seg000.ts" + end},
        {"a carriage return inside an absolute segment address", QStringLiteral("http://h.test/v/index.m3u8"),
         head + "#EXTINF:2,\nhttp://c.test/s0.ts\r#EXTINF:2,\rfile:///etc/passwd\n",
         head + "\n#EXTINF:2.0,\nhttp://c.test/s0.ts%0D#EXTINF:2,%0Dfile:///etc/passwd" + end},
        {"plain addresses are written as they are", QStringLiteral("http://h.test/v/index.m3u8"),
         head + "#EXTINF:2,\nseg%0A.ts\n", head + "\n#EXTINF:2.0,\nhttp://h.test/v/seg%0A.ts" + end},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases show that a line feed or carriage return in an address is written as %0A or
        // %0D. A '"' is encoded as %22 only inside the key's quoted URI and left as it is in a
        // segment line. Text that is already percent-encoded, such as "%0A", is written unchanged
        // and not encoded again.
        const HlsMediaPlaylist original = media(c.playlist, c.base);
        const QString out = ParserM3u8::createM3u8Text(original, c.playlist);
        EXPECT_EQ(out.toStdString(), c.expected.toStdString());
        // No bare "\r" may remain, since players would end a line there.
        EXPECT_FALSE(out.contains(u'\r'));
        // Read back, it is the same number of segments and nothing else, and a key's URI is the
        // whole address written.
        const HlsMediaPlaylist again = media(out, c.base);
        // An equal segment count shows that no encoded address split into an extra line or tag.
        EXPECT_EQ(again.segments.size(), original.segments.size());
        if (original.segments.first().keyUrl) {
            ASSERT_TRUE(again.segments.first().keyUrl);
            // The key URI must end in "/k.key", so an encoded quote has not cut it short.
            EXPECT_TRUE(again.segments.first().keyUrl->endsWith(QLatin1String("/k.key"))) << again.segments.first().keyUrl->toStdString();
        }
    }
}
