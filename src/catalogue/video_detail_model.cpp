/*
 * Converts a video record between JSON and its fields, driven by one table that maps each JSON key
 * to a member. Reading records in a bit mask which strict text fields were missing, and writing
 * turns those still-empty fields back into null, so a record keeps the site's form. The host is
 * taken from an embedded source, then a bare host address, then the first default source.
 */
#include "catalogue/video_detail_model.h"

#include "core/runtime/errors.h"
#include "core/runtime/extension_convert.h"

namespace {
struct Field {
    const char *key;
    QString VideoDetailModel::*member;
    bool tolerant; // read through toStringX
};
// The eighteen text fields in their JSON order.
const Field kFields[] = {
    {"vod_id", &VideoDetailModel::vod_id, true},
    {"vod_name", &VideoDetailModel::vod_name, false},
    {"type_id", &VideoDetailModel::type_id, true},
    {"type_name", &VideoDetailModel::type_name, false},
    {"vod_time", &VideoDetailModel::vod_time, false},
    {"vod_remarks", &VideoDetailModel::vod_remarks, true},
    {"vod_pic", &VideoDetailModel::vod_pic, false},
    {"vod_play_url", &VideoDetailModel::vod_play_url, false},
    {"vod_content", &VideoDetailModel::vod_content, false},
    {"vod_duration", &VideoDetailModel::vod_duration, true},
    {"vod_douban_score", &VideoDetailModel::vod_douban_score, true},
    {"vod_lang", &VideoDetailModel::vod_lang, false},
    {"vod_year", &VideoDetailModel::vod_year, true},
    {"vod_tag", &VideoDetailModel::vod_tag, false},
    {"vod_actor", &VideoDetailModel::vod_actor, false},
    {"vod_director", &VideoDetailModel::vod_director, false},
    {"vod_blurb", &VideoDetailModel::vod_blurb, false},
    {"vod_area", &VideoDetailModel::vod_area, false},
};
} // namespace

VideoDetailModel VideoDetailModel::fromJson(const Json &json) {
    json::requireObject(json, "VideoDetailModel");
    VideoDetailModel v;
    // The loop index is the bit number, so the table order must match the bits the header uses:
    // vod_time is entry 4, bit 16.
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const Field &f = kFields[i];
        // Tolerant fields never set an absent bit: a missing key reads as "" and is written back
        // as "".
        if (f.tolerant) {
            auto it = json.find(f.key);
            v.*f.member = it == json.end() ? QString() : toStringX(*it);
        } else if (auto text = json::optString(json, f.key)) {
            v.*f.member = *text;
        } else {
            // For example, a record without "vod_lang" (entry 11) sets bit 2048, and toJson writes
            // that field as null while it stays empty.
            v.m_absent |= 1u << i;
        }
    }
    auto host = json.find("host");
    // A null "host" is treated like a missing one and falls through to "hostUrl".
    if (host != json.end() && !host->is_null()) {
        v.host = VideoHostSource::fromJson(*host);
    } else if (auto hostUrl = json::optString(json, "hostUrl")) {
        v.host = VideoHostSource{};
        v.host.api = *hostUrl;
    } else {
        v.host = VideoHostSource::defaultHostList().first();
    }
    return v;
}

Json VideoDetailModel::toJson() const {
    Json j = Json::object();
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const QString &value = this->*kFields[i].member;
        // A field that was absent but has since been given text is written as that text.
        if ((m_absent & (1u << i)) && value.isEmpty()) j[kFields[i].key] = nullptr;
        else j[kFields[i].key] = json::str(value);
    }
    j["host"] = host.toJson();
    return j;
}

VideoClassModel VideoClassModel::fromMap(const Json &map) {
    json::requireObject(map, "VideoClassModel");
    VideoClassModel c;
    auto id = map.find("type_id");
    c.type_id = id == map.end() ? QString() : toStringX(*id);
    c.type_name = json::optString(map, "type_name");
    return c;
}

Json VideoClassModel::toMap() const {
    Json j = Json::object();
    j["type_id"] = json::str(type_id);
    j["type_name"] = json::fromOpt(type_name);
    return j;
}
