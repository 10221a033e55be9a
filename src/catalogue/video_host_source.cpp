/*
 * Reads and writes video sources as JSON, reads a list that may arrive either as an array or as
 * JSON text, and builds the default sources from the deployment. Reading fills only the fields it
 * finds, with isShow defaulting to true. Writing always uses the key "api", so a source read from
 * "url" is written back under "api".
 */
#include "catalogue/video_host_source.h"

#include "core/runtime/deployment.h"
#include "core/runtime/errors.h"

VideoHostSource VideoHostSource::fromJson(const Json &json) {
    if (json.is_null()) return defaultHostList().first();
    json::requireObject(json, "VideoHostSource");
    VideoHostSource s;
    // When both keys are given, "url" wins and "api" is ignored.
    if (auto url = json::optString(json, "url")) s.api = *url;
    else s.api = json::optString(json, "api").value_or(QString());
    s.name = json::optString(json, "name");
    s.instance = json::optString(json, "instance");
    s.webSite = json::optString(json, "webSite");
    s.remark = json::optString(json, "remark");
    json::optString(json, "address"); // accepted and ignored, but must be text
    s.isShow = json::optBool(json, "isShow").value_or(true);
    return s;
}

Json VideoHostSource::toJson() const {
    Json j = Json::object();
    j["name"] = json::fromOpt(name);
    j["api"] = json::str(api);
    j["isShow"] = isShow;
    j["instance"] = json::fromOpt(instance);
    j["webSite"] = json::fromOpt(webSite);
    j["remark"] = json::fromOpt(remark);
    return j;
}

QList<VideoHostSource> VideoHostSource::listFromJson(const Json &value) {
    QList<VideoHostSource> out;
    if (value.is_null()) return out;
    Json decoded;
    const Json *list = &value;
    if (value.is_string()) {
        // A list stored as JSON text is parsed first and then checked exactly like a direct array.
        decoded = json::parse(json::toQString(value.get_ref<const std::string &>()));
        list = &decoded;
    }
    if (!list->is_array()) throw JsonKindError(QStringLiteral("type '%1' is not a subtype of type 'List'").arg(QString::fromLatin1(list->type_name())));
    for (const Json &item : *list) out.append(fromJson(item));
    return out;
}

const QList<VideoHostSource> &VideoHostSource::defaultHostList() {
    static QList<VideoHostSource> list;
    static int generation = -1;
    const Deployment &deployment = Deployment::current();
    // The list is cached per deployment generation and refilled in place, so earlier references
    // see the rebuilt list.
    if (generation != Deployment::generation()) {
        generation = Deployment::generation();
        list.clear();
        for (const DeploymentSource &d : deployment.videoSources) {
            VideoHostSource s;
            s.api = d.address;
            s.name = d.name;
            s.isShow = true;
            list.append(s);
        }
    }
    return list;
}
