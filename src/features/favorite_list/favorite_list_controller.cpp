/*
 * Keeps the favourites newest first in memory and in the box under getKey. checkUpdate bumps
 * m_pass, fills m_waiting with every key and spawns one checkOne per entry. Each coroutine
 * decrements m_inFlight when it finishes and applies its answer only while its pass is current and
 * its key is still waiting, so removing, re-reading or starting a new pass makes late answers
 * change nothing. The counts change only through setCounts, which emits countsChanged only when a
 * value differs.
 */
#include "features/favorite_list/favorite_list_controller.h"

#include "catalogue/api.h"
#include "core/runtime/async.h"
#include "features/favorite_list/favorite_boxes.h"

#include <QCryptographicHash>
#include <QPointer>

#include <chrono>

QString FavoriteListController::getKey(const VideoDetailModel &video) {
    const QByteArray text = (video.host.api + video.vod_id).toUtf8();
    // toHex gives lower-case digits, so every key is 32 characters long.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

bool FavoriteListController::isSameVideo(const VideoDetailModel &a, const VideoDetailModel &b) {
    return a.vod_id == b.vod_id && a.host.api == b.host.api;
}

int FavoriteListController::indexOf(const VideoDetailModel &video) const {
    for (qsizetype i = 0; i < m_list.size(); ++i)
        if (isSameVideo(m_list[i], video)) return int(i);
    return -1;
}

void FavoriteListController::onInit() {
    readAll();
    if (m_checkOnInit) checkUpdate();
}

void FavoriteListController::readAll() {
    QList<VideoDetailModel> list = FStrorage::favoriteBox().readRecords<VideoDetailModel>();
    std::reverse(list.begin(), list.end());
    for (VideoDetailModel &v : list) v = v.withoutTime(); // the cards show the source until refreshed
    m_list = std::move(list);
    // Emptying the set ends any running pass: late answers find no key and count nowhere.
    m_waiting.clear();
    Q_EMIT favoriteListChanged();
}

bool FavoriteListController::isFavorite(const std::optional<VideoDetailModel> &video) const {
    return video && FStrorage::favoriteBox().containsKey(getKey(*video));
}

void FavoriteListController::addOrRemove(const VideoDetailModel &video) {
    if (isFavorite(video)) remove(video);
    else add(video);
}

void FavoriteListController::add(const VideoDetailModel &video) {
    // Drops an earlier entry of the same video and its waiting key, so the video appears once,
    // first.
    remove(video);
    m_list.prepend(video);
    // Deleted first, so the new record is the newest of the box.
    FBox &box = FStrorage::favoriteBox();
    const QString key = getKey(video);
    if (box.containsKey(key)) box.deleteKey(key);
    box.putRecord(key, video);
    Q_EMIT favoriteListChanged();
}

void FavoriteListController::remove(const VideoDetailModel &video) {
    const int i = indexOf(video);
    if (i < 0) return;
    m_list.removeAt(i);
    FBox &box = FStrorage::favoriteBox();
    const QString key = getKey(video);
    // A check of this video that is still out is then ignored, and this can make isCheckComplete
    // true.
    m_waiting.remove(key);
    if (box.containsKey(key)) box.deleteKey(key);
    Q_EMIT favoriteListChanged();
}

void FavoriteListController::removeList(const QList<VideoDetailModel> &videos) {
    for (const VideoDetailModel &v : videos) remove(v);
    m_waiting.clear();
    // Reports no failures and every remaining favourite as updated, matching the emptied waiting
    // set.
    setCounts(0, int(m_list.size()));
}

void FavoriteListController::setCounts(int fail, int update) {
    if (fail == m_failCount && update == m_updateCount) return;
    m_failCount = fail;
    m_updateCount = update;
    Q_EMIT countsChanged();
}

void FavoriteListController::checkUpdate() {
    // Each checkOne carries this number; an answer whose number is no longer m_pass is dropped.
    const int pass = ++m_pass;
    m_waiting.clear();
    for (const VideoDetailModel &v : std::as_const(m_list)) m_waiting.insert(getKey(v));
    setCounts(0, 0);
    // Counts every spawned check, whatever its pass, and is decremented once each one finishes.
    m_inFlight += int(m_list.size());
    for (const VideoDetailModel &v : std::as_const(m_list)) spawn(checkOne(v, pass));
}

QCoro::Task<void> FavoriteListController::checkOne(VideoDetailModel video, int pass) {
    using namespace std::chrono_literals;
    // The controller can be destroyed while the request is out; after the await only self is used,
    // and a null self ends the coroutine.
    QPointer<FavoriteListController> self(this);
    // A favourite without an api is fetched from the first default host when there is one,
    // otherwise from its own host.
    const VideoHostSource source = video.host.api.isEmpty() && !VideoHostSource::defaultHostList().isEmpty()
                                       ? VideoHostSource::defaultHostList().first()
                                       : video.host;
    HttpOptions options;
    options.sendTimeout = 3s;
    options.receiveTimeout = 3s;
    std::optional<VideoDetailModel> fresh;
    try {
        fresh = co_await API::getDetailData(video.vod_id, source, false, options);
    } catch (const std::exception &) {
        fresh.reset(); // a failure only counts
    }
    if (!self) co_return;
    --self->m_inFlight;
    if (self->m_pass != pass) co_return; // a newer pass has begun
    if (!self->m_waiting.remove(getKey(video))) co_return; // removed meanwhile
    // Looked up again by identity, because the list can have changed during the request.
    const int i = self->indexOf(video);
    if (i < 0) co_return;
    if (fresh) {
        // Keeps the stored host, so the refreshed entry's key and identity stay those of the
        // favourite.
        fresh->host = video.host;
        self->m_list[i] = *fresh;
        Q_EMIT self->favoriteListChanged();
        self->setCounts(self->m_failCount, self->m_updateCount + 1);
    } else {
        self->setCounts(self->m_failCount + 1, self->m_updateCount);
    }
    Q_EMIT self->updateChecked(i, fresh);
}

void FavoriteListController::setCurrentTab(int tab) {
    if (tab == m_currentTab) return;
    m_currentTab = tab;
    Q_EMIT currentTabChanged();
}
