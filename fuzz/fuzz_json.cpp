// json::parse over any bytes: parse and tryParse agree, they read the value the JSON library's own
// reader reads (or refuse, when that one does, the text nests deeper than json::maxDepth or holds a
// zero byte), a value read prints as text that reads back to the same print, and the typed readers
// and conversions of each member either give a value or throw JsonKindError.

#include "core/json/json.h"
#include "core/runtime/errors.h"
#include "core/runtime/extension_convert.h"
#include "fuzz_common.h"

namespace {

std::size_t depth(const Json &v) {
    std::size_t deepest = 0;
    if (v.is_structured())
        for (const Json &child : v) deepest = std::max(deepest, depth(child));
    return v.is_structured() ? deepest + 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    Json value;
    const bool read = json::tryParse(bytes, value);
    try {
        const Json again = json::parse(bytes);
        FUZZ_CHECK(read, QStringLiteral("parse accepted what tryParse refused"));
        FUZZ_CHECK(again == value, QString::fromUtf8(json::dump(again)));
    } catch (const JsonKindError &) {
        FUZZ_CHECK(!read, QStringLiteral("parse refused what tryParse accepted"));
    }

    // The library's reader ends the text at a zero byte; ours refuses anything after one.
    const Json library = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (bytes.contains('\0')) {
        FUZZ_CHECK(!read || library == value, QString::fromUtf8(json::dump(value)));
    } else if (read) {
        FUZZ_CHECK(library == value, QString::fromUtf8(json::dump(value)) + QStringLiteral("\nlibrary: ") + QString::fromUtf8(json::dump(library)));
    } else {
        FUZZ_CHECK(library.is_discarded() || depth(library) > json::maxDepth, QString::fromUtf8(json::dump(library)));
    }
    if (!read) return 0;

    const QByteArray printed = json::dump(value);
    Json reread;
    FUZZ_CHECK(json::tryParse(printed, reread), QString::fromUtf8(printed));
    FUZZ_CHECK(json::dump(reread) == printed, QString::fromUtf8(printed));

    json::fromVariant(json::toVariant(value));
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string key = it.key();
            try { json::optString(value, key.c_str()); } catch (const JsonKindError &) {}
            try { json::optBool(value, key.c_str()); } catch (const JsonKindError &) {}
            try { json::optInt(value, key.c_str()); } catch (const JsonKindError &) {}
            toStringX(*it);
            toIntX(*it);
        }
    }
    return 0;
}
