/*
 * Builds the settings record from defaults or JSON. toJson writes every field back, so a record
 * read and written again keeps all eight keys.
 */
#include "features/setting/set_model.h"

#include "core/runtime/errors.h"

SetModel SetModel::fresh() {
    SetModel m;
    m.currentSource = VideoHostSource::defaultHostList().first();
    m.currentLiveSource = LiveSource::defaultLiveSourceList().first();
    return m;
}

SetModel SetModel::fromJson(const Json &json) {
    json::requireObject(json, "SetModel");
    SetModel m;
    m.isFilterAd = json::optBool(json, "isFilterAd").value_or(true);
    m.isShowAdult = json::optBool(json, "isShowAdult").value_or(false);
    m.isMainSource = json::optBool(json, "isMainSource").value_or(true);
    m.isShowTV = json::optBool(json, "isShowTV").value_or(true);
    auto source = json.find("currentSource");
    // A missing "currentSource" is passed on as a null Json, and VideoHostSource::fromJson decides
    // what an absent source becomes.
    m.currentSource = VideoHostSource::fromJson(source == json.end() ? Json() : *source);
    auto live = json.find("currentLiveSource");
    // A missing or null value passes on as null Json. Any other non-object kind throws before
    // LiveSource::fromJson sees it.
    if (live != json.end() && !live->is_null() && !live->is_object())
        throw JsonKindError(QStringLiteral("SetModel: \"currentLiveSource\" must be an object"));
    m.currentLiveSource = LiveSource::fromJson(live == json.end() ? Json() : *live);
    m.isSaveBrowserHistory = json::optBool(json, "isSaveBrowserHistory").value_or(false);
    // The stored integer is narrowed to int; a missing key gives 10 seconds.
    m.fastForwardTime = int(json::optInt(json, "fastForwardTime").value_or(10));
    return m;
}

Json SetModel::toJson() const {
    Json j = Json::object();
    j["isFilterAd"] = isFilterAd;
    j["isShowAdult"] = isShowAdult;
    j["isMainSource"] = isMainSource;
    j["currentSource"] = currentSource.toJson();
    j["currentLiveSource"] = currentLiveSource.toJson();
    j["isSaveBrowserHistory"] = isSaveBrowserHistory;
    j["fastForwardTime"] = fastForwardTime;
    j["isShowTV"] = isShowTV;
    return j;
}
