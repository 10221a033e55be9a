/*
 * Reads and writes live sources as JSON and builds the default live sources from the current
 * deployment. A null value stands for the first default source, and the defaults are cached until
 * the deployment generation changes.
 */
#include "catalogue/live_source.h"

#include "core/runtime/deployment.h"
#include "core/runtime/errors.h"

LiveSource LiveSource::fromJson(const Json &json) {
    if (json.is_null()) return defaultLiveSourceList().first();
    json::requireObject(json, "LiveSource");
    LiveSource s;
    auto name = json::optString(json, "name");
    // A record without a name text is rejected, while url and content fall back to empty text.
    if (!name) throw JsonKindError(QStringLiteral("LiveSource: \"name\" is required"));
    s.name = *name;
    s.url = json::optString(json, "url").value_or(QString());
    s.content = json::optString(json, "content").value_or(QString());
    return s;
}

Json LiveSource::toJson() const {
    Json j = Json::object();
    j["name"] = json::str(name);
    j["url"] = json::str(url);
    j["content"] = json::str(content);
    return j;
}

const QList<LiveSource> &LiveSource::defaultLiveSourceList() {
    static QList<LiveSource> list;
    static int generation = -1;
    const Deployment &deployment = Deployment::current();
    // The list is rebuilt in place whenever the deployment generation moves, so a reference
    // returned earlier sees the new list.
    if (generation != Deployment::generation()) {
        generation = Deployment::generation();
        list.clear();
        for (const DeploymentSource &d : deployment.liveSources) list.append({d.name, d.address, QString()});
    }
    return list;
}
