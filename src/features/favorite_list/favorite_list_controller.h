#pragma once
// The user's favourite videos: whole records in box "fvbx1" under the MD5 of their source's api
// followed by their vod_id, shown newest first. When the controller starts it reads the box (the
// update times are cleared in memory, so the cards show their source until refreshed) and starts a
// pass of update checks: every favourite is fetched again from its source, all at once, with
// 3-second time-outs and no error toasts; each answer replaces the entry shown (the box keeps the
// stored record) and counts in updateCount, each failure in failCount.
//
// A late answer is applied to the entry that is the same video (vod_id and api), wherever it is
// now, and only when it belongs to the newest pass: an answer of an earlier pass, or for a video
// that was removed meanwhile, changes nothing and counts nowhere (positions captured when a
// request starts would let it overwrite another video, and an old pass would inflate the counts).

#include "catalogue/video_detail_model.h"
#include "features/favorite_list/video_selection.h"
#include "core/net/request_path.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

#include <optional>

class FavoriteListController : public VideoSelectionController {
    Q_OBJECT
    Q_PROPERTY(int failCount READ failCount NOTIFY countsChanged)
    Q_PROPERTY(bool isCheckComplete READ isCheckComplete NOTIFY countsChanged)
    Q_PROPERTY(int updateCount READ updateCount NOTIFY countsChanged)
    Q_PROPERTY(int count READ count NOTIFY favoriteListChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
public:
    // `checkOnInit`: start an update pass when the controller starts (the client does; a caller
    // that runs its own pass does not).
    explicit FavoriteListController(bool checkOnInit = true) : m_checkOnInit(checkOnInit) {
        connect(this, &FavoriteListController::favoriteListChanged, this, [this] { listChanged(); });
    }

    const QList<VideoDetailModel> &favoriteList() const { return m_list; }
    int count() const { return int(m_list.size()); }
    int failCount() const { return m_failCount; }
    int updateCount() const { return m_updateCount; }
    // Update checks still out, of any pass (late ones of an older pass included).
    int checksInFlight() const { return m_inFlight; }
    // The pass is complete when every favourite it started with has answered, failed or gone.
    bool isCheckComplete() const { return m_waiting.isEmpty(); }

    // The favourite key: MD5 (lower-case hex) of the source's api (empty without one) + vod_id.
    static QString getKey(const VideoDetailModel &video);
    // The same video: equal vod_id and equal api of the source.
    static bool isSameVideo(const VideoDetailModel &a, const VideoDetailModel &b);

    bool isFavorite(const std::optional<VideoDetailModel> &video) const;
    void addOrRemove(const VideoDetailModel &video);
    // Puts the video first (an earlier entry of it goes) and stores it as the newest record.
    void add(const VideoDetailModel &video);
    // Removes the first entry that is the same video and its record; nothing when there is none.
    void remove(const VideoDetailModel &video);
    // Removes every listed video; the update pass then counts as complete.
    void removeList(const QList<VideoDetailModel> &videos) override;
    void readAll();
    // Starts a new pass of update checks (see the class comment).
    void checkUpdate();

    void onInit() override;

    // The tab the favourites screen shows: 0 favourites, 1 history.
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);

Q_SIGNALS:
    void currentTabChanged();
    void favoriteListChanged();
    void countsChanged();
    // One answer of the newest pass: the entry's index in the list at the moment it arrived, and
    // the refreshed record (none when the check failed).
    void updateChecked(int index, const std::optional<VideoDetailModel> &video);

protected:
    const QList<VideoDetailModel> &entries() const override { return m_list; }

private:
    int m_currentTab = 0;
    QCoro::Task<void> checkOne(VideoDetailModel video, int pass);
    int indexOf(const VideoDetailModel &video) const;
    void setCounts(int fail, int update);

    bool m_checkOnInit = true;
    QList<VideoDetailModel> m_list;
    int m_failCount = 0;
    int m_updateCount = 0;
    int m_pass = 0;
    int m_inFlight = 0;
    QSet<QString> m_waiting; // keys of the favourites whose check of the newest pass is still out
};
