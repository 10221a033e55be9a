#pragma once
// The browsing history: stamped copies of the videos the user opened, in box "vbhxx" oldest first
// and shown newest first, one entry per video (a new visit moves it to the front with a new stamp).
// Nothing is recorded while the setting isSaveBrowserHistory is off. No size limit.

#include "catalogue/video_detail_model.h"
#include "features/favorite_list/video_selection.h"

#include <QDateTime>
#include <QList>

#include <optional>

class BrowserHistoryController : public VideoSelectionController {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY browseHistoryListChanged)
public:
    BrowserHistoryController() {
        connect(this, &BrowserHistoryController::browseHistoryListChanged, this, [this] { listChanged(); });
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
    void removeList(const QList<VideoDetailModel> &videos) override;

    void onInit() override { readAllHistory(); }


Q_SIGNALS:
    void browseHistoryListChanged();

protected:
    const QList<VideoDetailModel> &entries() const override { return m_list; }

private:
    QList<VideoDetailModel> m_list;
};
