#pragma once
// The browsing history: stamped copies of the videos the user opened, in box "vbhxx" oldest first
// and shown newest first, one entry per video (a new visit moves it to the front with a new stamp).
// Nothing is recorded while the setting isSaveBrowserHistory is off. No size limit.

#include "catalogue/video_detail_model.h"
#include "features/common_view/video_list_model.h"
#include "features/favorite_list/video_selection.h"
#include "core/runtime/controller.h"

#include <QDateTime>
#include <QList>

#include <optional>

class BrowserHistoryController : public FController {
    Q_OBJECT
    Q_PROPERTY(bool isManage READ isManage NOTIFY isManageChanged)
    Q_PROPERTY(VideoListModel *model READ model CONSTANT)
    Q_PROPERTY(bool isSelectedAll READ isSelectedAll NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int count READ count NOTIFY browseHistoryListChanged)
public:
    BrowserHistoryController() {
        connect(this, &BrowserHistoryController::browseHistoryListChanged, this, [this] { m_model.replace(m_list); });
    }
    const QList<VideoDetailModel> &browseHistoryList() const { return m_list; }
    int count() const { return int(m_list.size()); }

    // The stamp of a visit: local "yyyy-MM-dd HH:mm:ss.zzz" (microseconds would follow when not
    // zero; the clock here has none).
    static QString stamp(const QDateTime &when);

    void readAllHistory();
    // Records a visit of the video (nothing for none, or with the setting off).
    void addHistory(const std::optional<VideoDetailModel> &video);
    // Removes the first entry that is the same video (vod_id and the source's api) and its record.
    void removeHistory(const VideoDetailModel &video);
    void removeList(const QList<VideoDetailModel> &videos);

    void onInit() override { readAllHistory(); }

    // Selection mode: the "管理"/"取消" button switches it and clears the selection.
    bool isManage() const { return m_isManage; }
    // The list for the grid; follows the list.
    VideoListModel *model() { return &m_model; }
    Q_INVOKABLE void toggleManage();
    Q_INVOKABLE bool isSelected(int index) const;
    Q_INVOKABLE void toggleSelected(int index);
    // True when every entry is selected (also for no entries, as the count of both is 0).
    bool isSelectedAll() const { return m_selection.size() == int(m_list.size()); }
    int selectedCount() const { return m_selection.size(); }
    // The select-all box: clears the selection when all are selected, else selects all.
    Q_INVOKABLE void toggleSelectAll();
    // The delete icon: removes every selected entry.
    Q_INVOKABLE void removeSelected();

Q_SIGNALS:
    void isManageChanged();
    void selectionChanged();
    void browseHistoryListChanged();

private:
    bool m_isManage = false;
    VideoListModel m_model{this};
    VideoSelection m_selection;
    QList<VideoDetailModel> m_list;
};
