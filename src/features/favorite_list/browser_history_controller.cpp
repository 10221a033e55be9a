/*
 * Holds the history in memory newest first while the box keeps its records oldest first, so list
 * index i is box position length - 1 - i. readAllHistory loads and reverses the records,
 * addHistory drops an earlier entry of the same video before putting the stamped copy first, and
 * removeHistory deletes from both sides. Each change emits browseHistoryListChanged, which the
 * constructor forwards to the grid model.
 */
#include "features/favorite_list/browser_history_controller.h"

#include "core/runtime/controller_registry.h"
#include "features/favorite_list/favorite_boxes.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/setting/setting_controller.h"

QString BrowserHistoryController::stamp(const QDateTime &when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void BrowserHistoryController::readAllHistory() {
    QList<VideoDetailModel> list = FStrorage::videoBrowseBox().readRecords<VideoDetailModel>();
    // The box holds the oldest visit first; reversing puts the newest at index 0.
    std::reverse(list.begin(), list.end());
    m_list = std::move(list);
    Q_EMIT browseHistoryListChanged();
}

void BrowserHistoryController::addHistory(const std::optional<VideoDetailModel> &video) {
    if (!video || !getOrPutController<SettingController>()->setModel().isSaveBrowserHistory) return;
    const VideoDetailModel visit = video->copyWith(stamp(QDateTime::currentDateTime()));
    // Run before prepending, so the list keeps one entry per video and the old record leaves the
    // box too.
    removeHistory(visit);
    m_list.prepend(visit);
    FStrorage::videoBrowseBox().addRecord(visit);
    Q_EMIT browseHistoryListChanged();
}

void BrowserHistoryController::removeHistory(const VideoDetailModel &video) {
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (!FavoriteListController::isSameVideo(m_list[i], video)) continue;
        m_list.removeAt(i);
        FBox &box = FStrorage::videoBrowseBox();
        // Relies on the list being the box in reverse: with 5 records and the match at list index
        // 1, box position 5 - 1 - 1 = 3 is deleted.
        box.deleteAt(box.length() - int(i) - 1);
        Q_EMIT browseHistoryListChanged();
        return;
    }
}

void BrowserHistoryController::removeList(const QList<VideoDetailModel> &videos) {
    for (const VideoDetailModel &v : videos) removeHistory(v);
}
