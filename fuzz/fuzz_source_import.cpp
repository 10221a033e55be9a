// A source import list, read the two ways the client meets it: a file's text (decoded by the list
// reader itself) and a link's answer already decoded by the HTTP client. Both give the same
// sources or both refuse; every source read writes out as JSON that reads back to it.

#include "catalogue/video_host_source.h"
#include "core/runtime/errors.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    std::optional<QList<VideoHostSource>> fromText;
    try {
        fromText = VideoHostSource::listFromJson(json::str(QString::fromUtf8(bytes)));
    } catch (const MivoError &) {
    }

    Json decoded;
    if (json::tryParse(bytes, decoded) && !decoded.is_string() && !decoded.is_null()) {
        std::optional<QList<VideoHostSource>> fromValue;
        try {
            fromValue = VideoHostSource::listFromJson(decoded);
        } catch (const MivoError &) {
        }
        FUZZ_CHECK(fromText.has_value() == fromValue.has_value(), QString::fromUtf8(bytes));
        if (fromText) FUZZ_CHECK(*fromText == *fromValue, QString::fromUtf8(bytes));
    }
    if (fromText) {
        for (const VideoHostSource &s : *fromText)
            FUZZ_CHECK(VideoHostSource::fromJson(json::parse(json::dump(s.toJson()))) == s, QString::fromUtf8(json::dump(s.toJson())));
    }
    return 0;
}
