// The catalogue's records over a collection site's answer, decoded as the HTTP client decodes it
// (JSON text, or else the text itself as a JSON string, which the page reader decodes again).
// Each reader gives a record or throws MivoError; a record it gives writes out as JSON that reads
// back to the same record.

#include "catalogue/api.h"
#include "catalogue/big_data.h"
#include "core/runtime/errors.h"
#include "fuzz_common.h"

namespace {

template <typename Read, typename Check> void tryRead(Read read, Check check) {
    try {
        check(read());
    } catch (const MivoError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    Json value;
    if (!json::tryParse(bytes, value)) value = Json(bytes.toStdString());

    tryRead([&] { return BigDataModel::fromJson(value); },
            [](const BigDataModel &page) {
                const BigDataModel again = BigDataModel::fromMap(json::parse(page.toJson()));
                FUZZ_CHECK(again.list == page.list && again.classes == page.classes && again.msg == page.msg,
                           QString::fromUtf8(page.toJson()));
            });
    tryRead([&] { return VideoDetailModel::fromJson(value); },
            [](const VideoDetailModel &video) {
                FUZZ_CHECK(VideoDetailModel::fromJson(json::parse(json::dump(video.toJson()))) == video,
                           QString::fromUtf8(json::dump(video.toJson())));
            });
    tryRead([&] { return VideoHostSource::fromJson(value); },
            [](const VideoHostSource &source) {
                FUZZ_CHECK(VideoHostSource::fromJson(json::parse(json::dump(source.toJson()))) == source,
                           QString::fromUtf8(json::dump(source.toJson())));
            });
    tryRead([&] { return VideoClassModel::fromMap(value); },
            [](const VideoClassModel &c) { FUZZ_CHECK(VideoClassModel::fromMap(json::parse(c.toJson())) == c, QString::fromUtf8(c.toJson())); });
    API::suggestNames(value);
    return 0;
}
