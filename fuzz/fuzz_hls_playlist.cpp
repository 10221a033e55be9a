// HlsParser::parse over any text: it returns a playlist or throws HlsFormatError, nothing else.
// A master playlist's variables are fed back as the imported variables of a second reading, so
// "#EXT-X-DEFINE:IMPORT=" substitution is reached too. Every line is also read as an attribute list.

#include "core/hls/hls_playlist.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    static const QString base = QStringLiteral("http://127.0.0.1:8080/vod/a/index.m3u8");
    try {
        const HlsPlaylist p = HlsParser::parse(text, base);
        if (const auto *master = std::get_if<HlsMasterPlaylist>(&p)) {
            try {
                HlsParser::parse(text, base, master->variables);
            } catch (const HlsFormatError &) {
            }
        } else {
            const auto &media = std::get<HlsMediaPlaylist>(p);
            quint64 sequence = quint64(media.mediaSequence);
            for (const HlsSegment &s : media.segments) {
                FUZZ_CHECK(quint64(s.mediaSequence) == sequence, s.url);
                FUZZ_CHECK(s.keyUrl.has_value() == s.iv.has_value(), s.url);
                ++sequence;
            }
        }
    } catch (const HlsFormatError &) {
    }
    for (QStringView line : QStringView(text).split(u'\n')) {
        HlsParser::attributeValue(line, u"URI");
        HlsParser::attributeValue(line, u"IV");
        HlsParser::attributeValue(line, u"NAME");
    }
    return 0;
}
