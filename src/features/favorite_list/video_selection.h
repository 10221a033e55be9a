#pragma once
// What the favourites and the history grids share: the grid's model, kept equal to the list, and
// the selection mode (the "管理"/"取消" button, selecting cards, select all, deleting the selected).
// Entries are selected by the video's identity (vod_id and the source's api), so a list entry and
// its refreshed or re-read copy are the same entry.

#include "catalogue/video_detail_model.h"
#include "core/runtime/controller.h"
#include "features/common_view/video_list_model.h"

#include <QList>
#include <QSet>
#include <QString>

class VideoSelectionController : public FController {
    Q_OBJECT
    Q_PROPERTY(VideoListModel *model READ model CONSTANT)
    Q_PROPERTY(bool isManage READ isManage NOTIFY isManageChanged)
    Q_PROPERTY(bool isSelectedAll READ isSelectedAll NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
public:
    // The list for the grid.
    VideoListModel *model() { return &m_model; }
    bool isManage() const { return m_isManage; }
    // Switches selection mode and clears the selection.
    Q_INVOKABLE void toggleManage();
    Q_INVOKABLE bool isSelected(int index) const;
    Q_INVOKABLE void toggleSelected(int index);
    // True when every entry is selected (also for no entries, as the count of both is 0).
    bool isSelectedAll() const { return int(m_keys.size()) == int(entries().size()); }
    int selectedCount() const { return int(m_keys.size()); }
    // The select-all box: clears the selection when all are selected, else selects all.
    Q_INVOKABLE void toggleSelectAll();
    // The delete icon: removes every selected entry.
    Q_INVOKABLE void removeSelected();

    // Removes the listed videos (each one's first entry that is the same video).
    virtual void removeList(const QList<VideoDetailModel> &videos) = 0;

Q_SIGNALS:
    void isManageChanged();
    void selectionChanged();

protected:
    // The entries shown, in order; a subclass calls listChanged() whenever they change.
    virtual const QList<VideoDetailModel> &entries() const = 0;
    void listChanged() { m_model.replace(entries()); }

private:
    static QString identity(const VideoDetailModel &v) { return v.vod_id + u'\n' + v.host.api; }

    VideoListModel m_model{this};
    bool m_isManage = false;
    QSet<QString> m_keys;
};
