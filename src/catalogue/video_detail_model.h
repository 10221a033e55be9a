#pragma once
// One video of a source, with the collection-site field names.

#include "catalogue/video_host_source.h"

struct VideoDetailModel {
    Q_GADGET
    QML_VALUE_TYPE(videoDetailModel)
    Q_PROPERTY(QString vod_id MEMBER vod_id)
    Q_PROPERTY(QString vod_name MEMBER vod_name)
    Q_PROPERTY(QString type_id MEMBER type_id)
    Q_PROPERTY(QString type_name MEMBER type_name)
    Q_PROPERTY(QString vod_time MEMBER vod_time)
    Q_PROPERTY(QString vod_remarks MEMBER vod_remarks)
    Q_PROPERTY(QString vod_pic MEMBER vod_pic)
    Q_PROPERTY(QString vod_play_url MEMBER vod_play_url)
    Q_PROPERTY(QString vod_content MEMBER vod_content)
    Q_PROPERTY(QString vod_duration MEMBER vod_duration)
    Q_PROPERTY(QString vod_douban_score MEMBER vod_douban_score)
    Q_PROPERTY(QString vod_lang MEMBER vod_lang)
    Q_PROPERTY(QString vod_year MEMBER vod_year)
    Q_PROPERTY(QString vod_tag MEMBER vod_tag)
    Q_PROPERTY(QString vod_actor MEMBER vod_actor)
    Q_PROPERTY(QString vod_director MEMBER vod_director)
    Q_PROPERTY(QString vod_blurb MEMBER vod_blurb)
    Q_PROPERTY(QString vod_area MEMBER vod_area)
    Q_PROPERTY(VideoHostSource host MEMBER host)
public:
    // Text fields hold "" when the site sent none (absent and empty read the same everywhere).
    QString vod_id, vod_name, type_id, type_name, vod_time, vod_remarks, vod_pic, vod_play_url, vod_content,
        vod_duration, vod_douban_score, vod_lang, vod_year, vod_tag, vod_actor, vod_director, vod_blurb, vod_area;
    VideoHostSource host;

    static QString typeName() { return QStringLiteral("VideoDetailModel"); }
    static VideoDetailModel fromJson(const Json &json);
    Json toJson() const;
    VideoDetailModel copyWith(const QString &vodTime) const {
        VideoDetailModel v = *this;
        v.vod_time = vodTime;
        v.m_absent &= ~(1u << 4); // vod_time is now present
        return v;
    }
    // A copy without an update time (written back as null).
    VideoDetailModel withoutTime() const {
        VideoDetailModel v = *this;
        v.vod_time.clear();
        v.m_absent |= 1u << 4;
        return v;
    }
    bool operator==(const VideoDetailModel &) const = default;

private:
    // Fields the site did not send (bit i = field i of the JSON order). An absent field that is still
    // empty is written back as null, so a stored or printed record keeps the site's form.
    quint32 m_absent = 0;
};
Q_DECLARE_METATYPE(VideoDetailModel)

struct VideoClassModel {
    Q_GADGET
    QML_VALUE_TYPE(videoClassModel)
    Q_PROPERTY(QString type_id MEMBER type_id)
    Q_PROPERTY(QString type_name READ typeNameText)
public:
    QString type_id;
    std::optional<QString> type_name;

    static VideoClassModel fromMap(const Json &map);
    Json toMap() const;
    QByteArray toJson() const { return json::dump(toMap()); }
    QString typeNameText() const { return type_name.value_or(QString()); }
    bool operator==(const VideoClassModel &) const = default;
};
Q_DECLARE_METATYPE(VideoClassModel)
