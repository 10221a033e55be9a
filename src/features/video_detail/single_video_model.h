#pragma once
// One playable episode, and the play-address grammar that yields episodes: "$$$" between play
// lines, "#" between the episodes of a line, "$" between an episode's title and its address.

#include "catalogue/video_host_source.h"

#include <QList>
#include <QString>

struct SingleVideoModel {
    Q_GADGET
    QML_VALUE_TYPE(singleVideoModel)
    Q_PROPERTY(QString vodName MEMBER vodName)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString url MEMBER url)
public:
    QString vodName; // the video's vod_name, "" when it has none
    QString title;   // the episode title after formatEpisodeTitle
    QString url;     // the play address exactly as it stood in the text

    // {"vodName", "title", "url"}
    Json toJson() const;
    bool operator==(const SingleVideoModel &) const = default;
};
Q_DECLARE_METATYPE(SingleVideoModel)

// The episodes of a video's play-address text. A plain source plays the first line that holds an
// "m3u8" address (none: no episodes); a script source plays its first line, whatever it holds.
// An episode text that is not exactly "title$address" is skipped.
QList<SingleVideoModel> getPlaySource(const VideoHostSource &source, const QString &playUrl, const QString &vodName);

// The display form of an episode title: trimmed; "立即播放" and brackets dropped where that phrase
// occurs; no blanks; the first run of ASCII digits without leading zeros ("第 02 集" gives "第2集").
QString formatEpisodeTitle(const QString &raw);
