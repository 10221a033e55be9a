#pragma once
// The client's JSON value: an ordered JSON object keeps keys in the order they were written, so
// records print their keys in their declared order (the wire and export formats depend on it).

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QVariant>

using Json = nlohmann::ordered_json;

namespace json {

inline QString toQString(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString &s) { return s.toStdString(); }

// The deepest nesting of arrays and objects read from outside text. Real catalogue data nests a
// few levels; deeper text is refused as malformed, so nothing that walks a value recursively
// (printing, conversions) can run out of stack.
inline constexpr std::size_t maxDepth = 512;

// Parses JSON text; throws JsonKindError on malformed text (also when nested deeper than maxDepth).
Json parse(const QByteArray &text);
Json parse(const QString &text);
// Parses JSON text; returns false (and leaves `out` alone) on malformed text.
bool tryParse(const QByteArray &text, Json &out);

// Compact text as a JSON encoder writes it: no blanks, non-ASCII kept as UTF-8, invalid UTF-8
// replaced. Integral doubles keep their ".0".
QByteArray dump(const Json &value);
QString dumpString(const Json &value);

// Typed readers for record fields. Absent (missing key or null) gives std::nullopt; a value of
// another kind throws JsonKindError naming the key.
std::optional<QString> optString(const Json &object, const char *key);
std::optional<bool> optBool(const Json &object, const char *key);
std::optional<qint64> optInt(const Json &object, const char *key);
// The object must be a JSON object; throws JsonKindError otherwise.
const Json &requireObject(const Json &value, const char *what);

// Optional text as JSON: absent becomes null.
inline Json fromOpt(const std::optional<QString> &s) { return s ? Json(toStd(*s)) : Json(nullptr); }
inline Json str(const QString &s) { return Json(toStd(s)); }

// Conversions for the interface layer.
QVariant toVariant(const Json &value);
Json fromVariant(const QVariant &value);

} // namespace json
