#pragma once
// The entries selected in selection mode of a favourites or history grid, by the video's identity
// (vod_id and the source's api): a list entry and its refreshed or re-read copy are the same entry.

#include "catalogue/video_detail_model.h"

#include <QList>
#include <QSet>
#include <QString>

class VideoSelection {
public:
    static QString identity(const VideoDetailModel &v) { return v.vod_id + u'\n' + v.host.api; }

    bool contains(const VideoDetailModel &v) const { return m_keys.contains(identity(v)); }
    void toggle(const VideoDetailModel &v) {
        const QString key = identity(v);
        if (!m_keys.remove(key)) m_keys.insert(key);
    }
    void clear() { m_keys.clear(); }
    void selectAll(const QList<VideoDetailModel> &list) {
        for (const VideoDetailModel &v : list) m_keys.insert(identity(v));
    }
    int size() const { return int(m_keys.size()); }
    // The selected entries of `list`, in its order.
    QList<VideoDetailModel> of(const QList<VideoDetailModel> &list) const {
        QList<VideoDetailModel> out;
        for (const VideoDetailModel &v : list)
            if (contains(v)) out.append(v);
        return out;
    }

private:
    QSet<QString> m_keys;
};
