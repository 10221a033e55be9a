/*
 * Exposes the videos as a flat Qt list model. Each row carries the whole VideoDetailModel plus its
 * name, picture, remarks, time and id under their QML role names. The count property reads the
 * list size and is signalled after every change.
 */
#pragma once
// A list of videos for grids: pages are appended as rows (the grid keeps its place), a refresh
// replaces them.

#include "catalogue/video_detail_model.h"

#include <QAbstractListModel>
#include <QQmlEngine>

class VideoListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // The roles start above Qt::UserRole so they do not collide with Qt's built-in roles.
    enum Role { VideoRole = Qt::UserRole + 1, NameRole, PicRole, RemarksRole, TimeRole, IdRole };

    using QAbstractListModel::QAbstractListModel;
    // The model is flat, so any valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_videos.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_videos.size()); }
    const QList<VideoDetailModel> &videos() const { return m_videos; }
    Q_INVOKABLE QVariant get(int row) const;
    void append(const QList<VideoDetailModel> &videos);
    void replace(const QList<VideoDetailModel> &videos);
    // Clearing is a replace with an empty list, so it resets the model and emits countChanged.
    void clear() { replace({}); }

Q_SIGNALS:
    void countChanged();

private:
    QList<VideoDetailModel> m_videos;
};
