/*
 * Serves each video row to QML either whole or as separate fields, and changes rows only through
 * append or replace. Both of these emit countChanged.
 */
#include "features/common_view/video_list_model.h"

QVariant VideoListModel::data(const QModelIndex &index, int role) const {
    // Rows past the end return an invalid QVariant instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_videos.size()) return {};
    const VideoDetailModel &v = m_videos[index.row()];
    switch (role) {
    case VideoRole: return QVariant::fromValue(v);
    case NameRole: return v.vod_name;
    case PicRole: return v.vod_pic;
    case RemarksRole: return v.vod_remarks;
    case TimeRole: return v.vod_time;
    case IdRole: return v.vod_id;
    default: return {};
    }
}

QHash<int, QByteArray> VideoListModel::roleNames() const {
    return {{VideoRole, "video"}, {NameRole, "vodName"}, {PicRole, "vodPic"}, {RemarksRole, "vodRemarks"}, {TimeRole, "vodTime"}, {IdRole, "vodId"}};
}

QVariant VideoListModel::get(int row) const {
    // This is bounds-checked in the same way as data. An out-of-range row gives an invalid
    // QVariant that QML sees as undefined.
    if (row < 0 || row >= m_videos.size()) return {};
    return QVariant::fromValue(m_videos[row]);
}

void VideoListModel::append(const QList<VideoDetailModel> &videos) {
    // An empty page inserts nothing. Calling beginInsertRows with a last row before the first
    // would be an invalid range.
    if (videos.isEmpty()) return;
    // The new rows run from the old size to the new size minus one. For example, 20 rows plus a
    // page of 10 inserts rows 20 to 29, and the grid keeps its position.
    beginInsertRows({}, int(m_videos.size()), int(m_videos.size() + videos.size() - 1));
    m_videos.append(videos);
    endInsertRows();
    Q_EMIT countChanged();
}

void VideoListModel::replace(const QList<VideoDetailModel> &videos) {
    // A reset instead of row removals and insertions tells views to reload everything, which is
    // how a refresh replaces the list.
    beginResetModel();
    m_videos = videos;
    endResetModel();
    Q_EMIT countChanged();
}
