/*
 * Bridges a JSON value type and Qt: it parses text, dumps values back, reads optional typed
 * members of an object, and converts values to and from QVariant. Parsing goes through tryParse,
 * which asks the library not to throw and checks for a discarded result; parse turns that failure
 * into a JsonKindError. The typed readers share member, which rejects a non-object and treats an
 * absent key and a null value alike. A value of the wrong kind throws an error that names the key
 * and both types.
 */
#include "base/json.h"

#include "base/errors.h"

#include <QVariantList>
#include <QVariantMap>

namespace json {

Json parse(const QByteArray &text) {
    Json out;
    if (!tryParse(text, out)) throw JsonKindError(QStringLiteral("FormatException: not valid JSON text"));
    return out;
}

Json parse(const QString &text) { return parse(text.toUtf8()); }

bool tryParse(const QByteArray &text, Json &out) {
    // The null callback and false turn off exceptions, so invalid text yields a discarded value
    // instead.
    Json v = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (v.is_discarded()) return false;
    out = std::move(v);
    return true;
}

QByteArray dump(const Json &value) {
    // Compact output (indent -1); invalid UTF-8 in strings is replaced rather than thrown on.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dumpString(const Json &value) { return QString::fromUtf8(dump(value)); }

// A key that holds null reads as absent, so the opt readers return nullopt in both cases.
static const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) throw JsonKindError(QStringLiteral("expected a JSON object when reading \"%1\"").arg(key));
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The message names the type found, the kind expected and the key.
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
    // A floating value such as 3.0 throws here rather than being truncated.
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
    // Discarded values, like binary ones below, map to an invalid QVariant, the same as null.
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
        // QVariantMap orders its keys by QString comparison.
        for (auto it = value.begin(); it != value.end(); ++it) map.insert(toQString(it.key()), toVariant(it.value()));
        return map;
    }
    case Json::value_t::binary: return {};
    }
    return {};
}

Json fromVariant(const QVariant &value) {
    // Invalid or null variants become JSON null.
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
    // A QStringList goes through toList, and each string is converted on its own.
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
    // Any other type that converts to a list becomes an array, element by element.
    if (value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QString) {
        Json arr = Json::array();
        for (const QVariant &v : value.value<QVariantList>()) arr.push_back(fromVariant(v));
        return arr;
    }
    // Remaining types become their QVariant::toString text, which is an empty string where no
    // conversion exists.
    return str(value.toString());
}

} // namespace json
