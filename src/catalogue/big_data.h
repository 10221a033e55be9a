#pragma once
// One page of a source's answer: videos, categories and the total count.

#include "catalogue/video_detail_model.h"

struct BigDataModel {
    std::optional<QString> msg;
    QList<VideoDetailModel> list;
    QList<VideoClassModel> classes; // JSON key "class"
    qint64 total = 0;

    // Text is decoded first; the value must then be a JSON object.
    static BigDataModel fromJson(const Json &value);
    static BigDataModel fromMap(const Json &map);
    // {"msg", "list", "class"}; `total` is not written.
    Json toMap() const;
    QByteArray toJson() const { return json::dump(toMap()); }
};
