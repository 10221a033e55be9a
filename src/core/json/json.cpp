#include "core/json/json.h"

#include "core/runtime/errors.h"

#include <QVariantList>
#include <QVariantMap>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace json {

Json parse(const QByteArray &text) {
    Json out;
    if (!tryParse(text, out)) throw JsonKindError(QStringLiteral("FormatException: not valid JSON text"));
    return out;
}

Json parse(const QString &text) { return parse(text.toUtf8()); }

namespace {
// Whether a number too large or too small for a double (its text valid JSON) is too small: the
// decimal exponent of its first non-zero digit is negative. Such a number reads as zero.
bool underflows(std::string_view t) {
    std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
    long long intDigits = 0, zerosAfterPoint = 0;
    bool point = false, nonZero = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') point = true;
        else if (!point && (nonZero || t[i] != '0')) nonZero = true, ++intDigits;
        else if (point && !nonZero && t[i] == '0') ++zerosAfterPoint;
        else if (t[i] != '0') nonZero = true;
    }
    long long exponent = 0;
    if (i < t.size()) {
        ++i;
        const bool negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        for (; i < t.size(); ++i) exponent = std::min(exponent * 10 + (t[i] - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    return (intDigits > 0 ? intDigits - 1 : -(zerosAfterPoint + 1)) + exponent < 0;
}

// Reads JSON text with RapidJSON's event reader and builds the ordered value directly. The JSON
// library's own reader is several times slower on a page of results, and its builder inserts each
// member into the ordered object as it arrives, so the object's vector grows by copying every
// member already in it (its pairs have a const key). Here an object's members are gathered first
// and moved in at its end. The value is the same as the JSON library would build: non-negative
// integers are unsigned, negative ones signed, a repeated key keeps its first place and its last
// value, invalid UTF-8 and trailing text are errors.
class OrderedBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, OrderedBuilder> {
public:
    Json root;

    bool Null() { return add(Json(nullptr)); }
    bool Bool(bool v) { return add(Json(v)); }
    // Numbers come as their text (kParseNumbersAsStringsFlag) and are read as the JSON library
    // reads them: an integer (no fraction, no exponent) that fits 64 bits is signed when negative,
    // unsigned otherwise; anything else is the nearest double, zero when too small, refused when
    // too large. rapidjson's own full-precision reader gives wrong numbers for a zero with an
    // exponent ("0e40") and reads past its table of powers for long runs of zeros.
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) {
        const char *end = s + n;
        const std::string_view text(s, n);
        if (text.find_first_of(".eE") == std::string_view::npos) {
            if (*s == '-') {
                std::int64_t v = 0;
                if (std::from_chars(s, end, v).ec == std::errc()) return add(Json(v));
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(s, end, v).ec == std::errc()) return add(Json(v));
            }
        }
        double v = 0;
        const auto [ptr, ec] = std::from_chars(s, end, v);
        if (ec == std::errc::result_out_of_range && underflows(text)) v = *s == '-' ? -0.0 : 0.0;
        else if (ec != std::errc() || ptr != end) return false;
        return add(Json(v));
    }
    bool String(const char *s, rapidjson::SizeType n, bool) { return add(Json(std::string(s, n))); }
    bool StartObject() {
        if (m_stack.size() >= json::maxDepth) return false;
        m_stack.emplace_back();
        m_stack.back().isObject = true;
        m_stack.back().members.reserve(16);
        return true;
    }
    bool Key(const char *s, rapidjson::SizeType n, bool) {
        m_stack.back().key.assign(s, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Json object(Json::value_t::object);
        auto &members = object.get_ref<Json::object_t &>();
        // Reserved up front, so the keys stay where they are while the index points at them.
        members.reserve(frame.members.size());
        if (frame.members.size() <= 16) {
            for (auto &[k, v] : frame.members) {
                // A named copy of the binding for the lambda (clang before 16 cannot capture a binding).
                const std::string &key = k;
                auto it = std::find_if(members.begin(), members.end(), [&](const auto &m) { return m.first == key; });
                if (it != members.end()) it->second = std::move(v);
                else members.emplace_back(std::move(k), std::move(v));
            }
        } else {
            // Many members: find repeated keys through an index, so reading stays linear.
            std::unordered_map<std::string_view, std::size_t> index;
            index.reserve(frame.members.size());
            for (auto &[k, v] : frame.members) {
                auto found = index.find(k);
                if (found != index.end()) {
                    (members.begin() + std::ptrdiff_t(found->second))->second = std::move(v);
                    continue;
                }
                members.emplace_back(std::move(k), std::move(v));
                index.emplace(members.back().first, members.size() - 1);
            }
        }
        return add(std::move(object));
    }
    bool StartArray() {
        if (m_stack.size() >= json::maxDepth) return false;
        m_stack.emplace_back();
        m_stack.back().array = Json::array();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        Json array = std::move(m_stack.back().array);
        m_stack.pop_back();
        return add(std::move(array));
    }

private:
    struct Frame {
        bool isObject = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        Json array;
    };
    bool add(Json &&value) {
        if (m_stack.empty()) root = std::move(value);
        else if (m_stack.back().isObject) m_stack.back().members.emplace_back(std::move(m_stack.back().key), std::move(value));
        else m_stack.back().array.get_ref<Json::array_t &>().push_back(std::move(value));
        return true;
    }
    std::vector<Frame> m_stack;
};
} // namespace

bool tryParse(const QByteArray &text, Json &out) {
    // Iterative: deep nesting in outside text cannot exhaust the stack.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag |
                             rapidjson::kParseNumbersAsStringsFlag;
    OrderedBuilder builder;
    rapidjson::MemoryStream stream(text.constData(), size_t(text.size()));
    rapidjson::Reader reader;
    if (reader.Parse<flags>(stream, builder).IsError()) return false;
    // The reader takes a zero byte for the end of the text; anything after one is an error.
    if (stream.Tell() != size_t(text.size())) return false;
    out = std::move(builder.root);
    return true;
}

QByteArray dump(const Json &value) {
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dumpString(const Json &value) { return QString::fromUtf8(dump(value)); }

static const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) throw JsonKindError(QStringLiteral("expected a JSON object when reading \"%1\"").arg(key));
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

static JsonKindError kindError(const char *key, const char *kind, const Json &v) {
    return JsonKindError(QStringLiteral("type '%1' is not a subtype of type '%2' (key \"%3\")")
                             .arg(QString::fromLatin1(v.type_name()), QString::fromLatin1(kind), QString::fromLatin1(key)));
}

std::optional<QString> optString(const Json &object, const char *key) {
    const Json *v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw kindError(key, "String?", *v);
    return toQString(v->get_ref<const std::string &>());
}

std::optional<bool> optBool(const Json &object, const char *key) {
    const Json *v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw kindError(key, "bool?", *v);
    return v->get<bool>();
}

std::optional<qint64> optInt(const Json &object, const char *key) {
    const Json *v = member(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) throw kindError(key, "int?", *v);
    return v->get<qint64>();
}

const Json &requireObject(const Json &value, const char *what) {
    if (!value.is_object())
        throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type 'Map' (%2)")
                                .arg(QString::fromLatin1(value.type_name()), QString::fromLatin1(what)));
    return value;
}

QVariant toVariant(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return {};
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return QVariant::fromValue(value.get<qint64>());
    case Json::value_t::number_unsigned: return QVariant::fromValue(value.get<quint64>());
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::string: return toQString(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const auto &v : value) list.append(toVariant(v));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) map.insert(toQString(it.key()), toVariant(it.value()));
        return map;
    }
    case Json::value_t::binary: return {};
    }
    return {};
}

Json fromVariant(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return nullptr;
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short: return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong: return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QString: return str(value.toString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json arr = Json::array();
        for (const QVariant &v : value.toList()) arr.push_back(fromVariant(v));
        return arr;
    }
    case QMetaType::QVariantMap: {
        Json obj = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) obj[toStd(it.key())] = fromVariant(it.value());
        return obj;
    }
    default: break;
    }
    if (value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QString) {
        Json arr = Json::array();
        for (const QVariant &v : value.value<QVariantList>()) arr.push_back(fromVariant(v));
        return arr;
    }
    return str(value.toString());
}

} // namespace json
