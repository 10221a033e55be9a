/*
 * Reads a BigDataModel from JSON and writes it back out. The JSON may be an object, or a string
 * that holds one, which is decoded first. A "list" or "class" member must be an array or null; any
 * other kind throws JsonKindError.
 */
#include "catalogue/big_data.h"

#include "core/runtime/errors.h"
#include "core/runtime/extension_convert.h"

BigDataModel BigDataModel::fromJson(const Json &value) {
    if (value.is_string()) return fromMap(json::parse(json::toQString(value.get_ref<const std::string &>())));
    return fromMap(value);
}

static const Json &requireList(const Json &v, const char *key) {
    // The message names the kind actually found and the key, for example "type 'string' is not a
    // subtype of type 'List' (key "list")".
    if (!v.is_array()) throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type 'List' (key \"%2\")").arg(QString::fromLatin1(v.type_name()), QString::fromLatin1(key)));
    return v;
}

BigDataModel BigDataModel::fromMap(const Json &map) {
    json::requireObject(map, "BigDataModel");
    BigDataModel m;
    m.msg = json::optString(map, "msg");
    auto list = map.find("list");
    // An absent or null "list" leaves the list empty rather than failing.
    if (list != map.end() && !list->is_null())
        for (const Json &v : requireList(*list, "list")) m.list.append(VideoDetailModel::fromJson(v));
    auto cls = map.find("class");
    if (cls != map.end() && !cls->is_null())
        for (const Json &c : requireList(*cls, "class")) m.classes.append(VideoClassModel::fromMap(c));
    auto total = map.find("total");
    // A missing total reads as 0.
    m.total = total == map.end() ? 0 : toIntX(*total);
    return m;
}

Json BigDataModel::toMap() const {
    Json j = Json::object();
    // `total` is not written, so reading this map back gives total 0.
    j["msg"] = json::fromOpt(msg);
    Json l = Json::array();
    for (const auto &v : list) l.push_back(v.toJson());
    j["list"] = std::move(l);
    Json c = Json::array();
    for (const auto &k : classes) c.push_back(k.toMap());
    j["class"] = std::move(c);
    return j;
}
