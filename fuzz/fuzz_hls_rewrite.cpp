// The playlist the proxy serves: the input's first line is the http(s) address the playlist was
// fetched from (after the proxy's percent-decoding, so it may hold any character), the rest its
// text. A text the parser reads as a media playlist is rewritten (ParserM3u8::createM3u8Text); the
// result must again be a media playlist the parser reads, with no more segments than the original,
// and no segment or key address that names a scheme other than http or https (relative addresses
// name none), neither as the parser reads the text nor as a player does (which also ends lines at
// a lone "\r").

#include "core/hls/parser_m3u8.h"
#include "fuzz_common.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

bool namesOtherScheme(const QString &address) {
    const QString scheme = QUrl(address.trimmed()).scheme();
    return !scheme.isEmpty() && scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

// The rewritten text as a player reads it, lines ending at "\n", "\r\n" or "\r": no tag's URI
// attribute names another scheme, and neither does the line after "#EXTINF" or
// "#EXT-X-STREAM-INF" (an address the player would open).
void checkPlayerView(const QString &out) {
    bool addressNext = false;
    for (const QString &raw : out.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(u'#')) {
            const qsizetype colon = line.indexOf(u':');
            if (line.startsWith(QLatin1String("#EXT")) && colon > 0) {
                const std::optional<QString> uri = HlsParser::attributeValue(QStringView(line).mid(colon + 1).trimmed(), u"URI");
                FUZZ_CHECK(!uri || !namesOtherScheme(*uri), line + QStringLiteral("\n---\n") + out);
            }
            if (line.startsWith(QLatin1String("#EXTINF:")) || line.startsWith(QLatin1String("#EXT-X-STREAM-INF:")))
                addressNext = true;
            continue;
        }
        if (addressNext) FUZZ_CHECK(!namesOtherScheme(line), line + QStringLiteral("\n---\n") + out);
        addressNext = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString input = QString::fromUtf8(fuzzBytes(data, size));
    const qsizetype nl = input.indexOf(u'\n');
    if (nl < 0) return 0;
    const QString baseUrl = input.left(nl);
    const QString text = input.mid(nl + 1);
    // Playlists are fetched only from http and https addresses.
    if (!baseUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !baseUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return 0;

    HlsMediaPlaylist media;
    try {
        HlsPlaylist p = HlsParser::parse(text, baseUrl);
        if (!std::holds_alternative<HlsMediaPlaylist>(p)) return 0;
        media = std::get<HlsMediaPlaylist>(std::move(p));
    } catch (const HlsFormatError &) {
        return 0;
    }

    const QString out = ParserM3u8::createM3u8Text(media, text);
    checkPlayerView(out);
    for (const HlsSegment &s : media.segments) {
        ParserM3u8::absoluteSegmentUrl(media, s);
        ParserM3u8::durationText(s.durationUs);
    }
    ParserM3u8::absoluteKeyUrl(media);

    try {
        const HlsPlaylist again = HlsParser::parse(out, baseUrl);
        const auto *rewritten = std::get_if<HlsMediaPlaylist>(&again);
        FUZZ_CHECK(rewritten, out);
        FUZZ_CHECK(rewritten->segments.size() <= media.segments.size(), out);
        FUZZ_CHECK(rewritten->hasEndList, out);
        for (const HlsSegment &s : rewritten->segments) {
            FUZZ_CHECK(!namesOtherScheme(s.url), s.url + QStringLiteral("\n---\n") + out);
            FUZZ_CHECK(!s.keyUrl || !namesOtherScheme(*s.keyUrl), *s.keyUrl + QStringLiteral("\n---\n") + out);
        }
    } catch (const HlsFormatError &e) {
        fuzzFail("the rewritten playlist does not parse", e.message() + QStringLiteral("\n---\n") + out);
    }
    return 0;
}
