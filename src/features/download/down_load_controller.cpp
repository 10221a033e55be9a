/*
 * Downloads HLS episodes and keeps their queues and finished list on disk. Adding an episode marks
 * its URL with an empty value, parses the playlist, writes a local m3u8 pointing at ts/ files,
 * fetches the key and then queues the task. startLoadMax moves up to m_maxLoadCount waiting tasks
 * to running. Each running task fetches one segment at a time through DownloadManager, decrypts it
 * in a temp folder, moves it to the ts folder and takes the next one. A failure or pause puts the
 * segment back and returns the task to waiting. m_allLoadMap maps each URL to an empty value while
 * in progress, or to the episode name once finished.
 */
#include "features/download/down_load_controller.h"

#include "catalogue/failure_toast.h"
#include "core/hls/parser_m3u8.h"
#include "core/net/download_manager.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_file.h"
#include "core/store/f_strorage.h"
#include "features/download/download_layout.h"
#include "features/setting/setting_controller.h"

#include <QFile>
#include <QPointer>

DownLoadController::DownLoadController() = default;
DownLoadController::~DownLoadController() = default;

void DownLoadController::onInit() {
    // The root path is set before the saved data is read and compareFile runs, since both work
    // under it.
    m_mainLocalPath = AppPaths::documentsDir() + QStringLiteral("/video");
    Q_EMIT mainLocalPathChanged();
    readLocalData();
    spawn(compareFile());
}

void DownLoadController::onClose() {
    // Transfers of this controller's tasks stop without events: the queues were saved with every
    // change, so the next run reads them back as they are.
    DownloadManager &manager = DownloadManager::instance();
    // Only the running tasks' current segments have transfers. forget drops each transfer under
    // its key, so no handler reaches this controller after it closes.
    for (const TaskInfoPtr &task : m_queue.running())
        if (task->currentTS) manager.forget(transferKey(*task, task->currentTS->url));
}

void DownLoadController::setIsDownloadMode(bool on) {
    if (m_isDownloadMode == on) return;
    m_isDownloadMode = on;
    Q_EMIT isDownloadModeChanged();
}

void DownLoadController::setMaxLoadCount(int count) {
    if (m_maxLoadCount == count) return;
    m_maxLoadCount = count;
    Q_EMIT maxLoadCountChanged();
}

void DownLoadController::addRefreshCount(int delta) {
    // The counter only ever changes by a delta, and observers watch refreshCountChanged.
    m_refreshCount += delta;
    Q_EMIT refreshCountChanged();
}

// ---------------------------------------------------------------- queues and map

std::optional<QString> DownLoadController::allLoadValue(const QString &url) const {
    // The search is linear in insertion order. An empty value means the URL is in progress, and
    // nullopt means it is absent.
    for (const auto &[key, value] : m_allLoadMap)
        if (key == url) return value;
    return std::nullopt;
}

void DownLoadController::setAllLoadValue(const QString &url, const QString &value) {
    for (auto &entry : m_allLoadMap) {
        if (entry.first != url) continue;
        // Setting the same value neither signals nor marks the map dirty.
        if (entry.second == value) return;
        entry.second = value;
        m_allLoadMapDirty = true;
        Q_EMIT allLoadMapChanged();
        return;
    }
    m_allLoadMap.append({url, value});
    // A new URL is appended, so the map keeps insertion order, which finishedListValue uses as its
    // tie-break.
    m_allLoadMapDirty = true;
    Q_EMIT allLoadMapChanged();
}

TaskInfoPtr DownLoadController::findTask(const QString &m3u8Url) const { return m_queue.find(m3u8Url); }

void DownLoadController::readLocalData() {
    // Tasks that were running when the last run ended are queued first; none resumes by itself.
    QList<TaskInfoPtr> tasks;
    for (TaskInfo &t : m_store.readTasks()) tasks.append(std::make_shared<TaskInfo>(std::move(t)));
    // The queue is rebuilt from the stored tasks, which then appear as waiting.
    m_queue.reset(tasks);
    m_allLoadMap.clear();
    // Every restored task starts with an empty value, so it shows as in progress until a finished
    // record replaces it.
    for (const TaskInfoPtr &t : m_queue.waiting()) m_allLoadMap.append({t->m3u8Url, QString()});
    // A finished download overrides the "" of its task; "" overrides nothing.
    for (const auto &[url, value] : DownloadQueueStore::readFinished()) {
        bool found = false;
        for (auto &entry : m_allLoadMap)
            if (entry.first == url) {
                entry.second = value;
                found = true;
            }
        if (!found) m_allLoadMap.append({url, value});
    }
    Q_EMIT videoLoadSetChanged();
    Q_EMIT videoWaitListChanged();
    Q_EMIT allLoadMapChanged();
    // The merged map is written back at once, and the dirty flag is cleared.
    saveAllLoadMap();
}

void DownLoadController::saveVideoWaitList() {
    m_store.saveWaiting(m_queue.waiting());
    Q_EMIT videoWaitListChanged();
}

void DownLoadController::saveVideoLoadList() {
    m_store.saveRunning(m_queue.running());
    Q_EMIT videoLoadSetChanged();
}

void DownLoadController::saveAllLoadMap() {
    DownloadQueueStore::saveMap(m_allLoadMap);
    m_allLoadMapDirty = false;
}

void DownLoadController::saveTaskProgress(const TaskInfoPtr &task) {
    // Only the given task's progress is written, using the running list's stored records.
    m_store.saveProgress(m_queue.running(), task);
    // Observers redraw the task's progress (the lists themselves did not change).
    Q_EMIT videoLoadSetChanged();
    Q_EMIT videoWaitListChanged();
}

void DownLoadController::removeUrl(const QString &url) {
    // The map is saved even when the URL was absent. allLoadMapChanged fires only if an entry was
    // removed.
    if (m_allLoadMap.removeIf([&](const auto &entry) { return entry.first == url; }) > 0) Q_EMIT allLoadMapChanged();
    saveAllLoadMap();
}

QVariantMap DownLoadController::allLoadMapValue() const {
    QVariantMap map;
    for (const auto &[url, value] : m_allLoadMap) map.insert(url, value);
    return map;
}

QVariantList DownLoadController::videoLoadSetValue() const {
    QVariantList out;
    for (const TaskInfoPtr &t : m_queue.running()) out.append(QVariant::fromValue(*t));
    return out;
}

QVariantList DownLoadController::videoWaitListValue() const {
    QVariantList out;
    for (const TaskInfoPtr &t : m_queue.waiting()) out.append(QVariant::fromValue(*t));
    return out;
}

QVariantList DownLoadController::finishedListValue() const {
    LoadMap finished;
    for (const auto &entry : m_allLoadMap)
        if (!entry.second.isEmpty()) finished.append(entry);
    // The finished entries are ordered by name. The stable sort keeps the map's insertion order
    // for equal names.
    std::stable_sort(finished.begin(), finished.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    QVariantList out;
    for (const auto &[url, name] : finished) out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("url"), url}});
    return out;
}

// ---------------------------------------------------------------- task creation

QString DownLoadController::getFrontTrueUrl(const QString &url) { return ParserM3u8::getFrontTrueUrl(url); }
QString DownLoadController::getEndTrueUrl(const QString &url) { return ParserM3u8::getEndTrueUrl(url); }

QCoro::Task<TaskInfoPtr> DownLoadController::addLoadVideoSource(SingleVideoModel episode) {
    // Shown as in progress at once (not saved yet).
    setAllLoadValue(episode.url, QString());
    QPointer<DownLoadController> self(this);
    // A parse failure shows its toast inside withFailureToast, and here it only leads to the URL
    // being removed.
    const M3u8Result result = withFailureToast(co_await ParserM3u8::parserM3u8(episode.url, true));
    // If the controller went away during parsing, nothing is touched and no task is returned.
    if (!self) co_return TaskInfoPtr{};
    if (!result.playlist) {
        removeUrl(episode.url);
        co_return TaskInfoPtr{};
    }
    co_return co_await createVideoTaskInfo(std::move(episode), *result.playlist);
}

QCoro::Task<TaskInfoPtr> DownLoadController::createVideoTaskInfo(SingleVideoModel episode, HlsMediaPlaylist playlist) {
    if (playlist.segments.isEmpty()) {
        // Nothing to download or play: refused like any playlist that cannot be used.
        Toast::showTopToast(ParserM3u8::formatFailedMessage);
        removeUrl(episode.url);
        co_return TaskInfoPtr{};
    }
    // The header uses the playlist's target duration with ".0" appended. For example, 10 becomes
    // "10.0".
    QString text = ParserM3u8::getM3u8StartText(QString::number(playlist.targetDuration) + QStringLiteral(".0"));
    const QString keyUrl = ParserM3u8::absoluteKeyUrl(playlist).value_or(QString());
    const QString name = episode.vodName + u' ' + episode.title;

    const bool filterAd = getOrPutController<SettingController>()->setModel().isFilterAd;
    // The filter is given the first segment's URL and judges every segment, including that one,
    // only when ad filtering is on.
    AdSegmentFilter filter(playlist.segments.first().url);
    QList<TSInfo> segments;
    for (const HlsSegment &segment : std::as_const(playlist.segments)) {
        if (filterAd && !filter.keep(segment.url)) continue;
        TSInfo ts;
        ts.url = ParserM3u8::absoluteSegmentUrl(playlist, segment);
        // The file name is the URL's last part with every ".ts" removed, made safe for the file
        // system. For example, "seg01.ts" becomes "seg01", and the playlist line then points at
        // "ts/seg01.ts".
        ts.fileName = DownloadLayout::safeFileName(getEndTrueUrl(ts.url).remove(QStringLiteral(".ts")));
        ts.iv = segment.iv;
        segments.append(ts);
        text += QStringLiteral("\n#EXTINF:") + ParserM3u8::durationText(segment.durationUs) + QStringLiteral(",\nts/") +
                ts.fileName + QStringLiteral(".ts");
    }
    text += QStringLiteral("\n#EXT-X-ENDLIST");

    // The total is the number of segments kept after filtering, so progress counts only the
    // segments that will be downloaded.
    auto task = std::make_shared<TaskInfo>(int(segments.size()), keyUrl, episode.url, name);
    task->state = TaskInfoState::wait;
    task->waitList = segments;

    // The local playlist, written whole (a temporary file renamed into place).
    if (!DownloadLayout::writeLocalPlaylist(getVideoLocalM3u8Url(name, episode.url), text)) {
        Toast::showTopToast(QStringLiteral("创建文件失败～"));
        removeUrl(episode.url);
        co_return TaskInfoPtr{};
    }

    // The task joins the queue once its key is in: a task in the queue in state wait can be
    // started by any other task's end, and it must not download without its key.
    QPointer<DownLoadController> self(this);
    // The key is fetched while the task is outside the queue, so no other task's end can start it
    // without its key.
    const bool keyed = co_await task->getVideoKey();
    if (!self) co_return TaskInfoPtr{};
    if (!keyed) {
        Toast::showTopToast(QStringLiteral("获取加密key失败～"));
        removeUrl(episode.url);
        co_return TaskInfoPtr{};
    }
    // If the queue already holds this task, the queued one found by the episode URL is returned
    // and the new one is dropped. The free slots are still filled.
    if (m_queue.contains(task)) {
        startLoadMax();
        co_return findTask(episode.url);
    }
    m_queue.enqueue(task);
    startLoadMax();
    co_return task;
}

// ---------------------------------------------------------------- the engine

QString DownLoadController::transferKey(const TaskInfo &task, const QString &segmentUrl) {
    // The key joins the task's urlMD5 and the segment URL with a space, so the same segment URL in
    // two tasks gives two separate transfers.
    return task.urlMD5 + u' ' + segmentUrl;
}

void DownLoadController::startLoadMax() {
    // startWaiting returns the tasks it moved into the running slots. Both lists are saved before
    // any of them starts.
    const QList<TaskInfoPtr> started = m_queue.startWaiting(m_maxLoadCount);
    saveVideoLoadList();
    saveVideoWaitList();
    // The map changes when a task is created, finishes or goes: not with a task's progress.
    if (m_allLoadMapDirty) saveAllLoadMap();
    for (const TaskInfoPtr &task : std::as_const(started)) startTaskInfo(task);
}

void DownLoadController::startTaskInfo(const TaskInfoPtr &task) {
    // Only a task that startWaiting marked as downloading proceeds. A paused, erroring or deleted
    // task is left alone.
    if (task->state != TaskInfoState::downloading) return;
    // Its current segment is still being decrypted (the task was paused and started again
    // meanwhile): the end of that decryption goes on with the next segment.
    if (m_decoding.contains(task.get())) return;
    if (!task->currentTS) {
        // With no current segment and none waiting, the task is done. It leaves the queue, its map
        // value becomes its name, and its slot passes to the next waiting task.
        if (task->waitList.isEmpty()) {
            m_queue.remove(task);
            task->state = TaskInfoState::finish;
            setAllLoadValue(task->m3u8Url, task->name);
            saveAllLoadMap();
            Q_EMIT taskFinished(task->m3u8Url);
            startLoadMax();
            return;
        }
        // The next segment becomes current before its transfer starts, and the saved record shows
        // it as being in progress.
        task->currentTS = task->waitList.takeFirst();
        // The stored record (with its progress entry) carries the progress.
        saveTaskProgress(task);
    }
    const TSInfo ts = *task->currentTS;
    const QString tempFolder = getVideoCateroyPath(*task, true);
    const QString tsFolder = getVideoCateroyPath(*task, false);
    const QString fileName = DownloadLayout::safeFileName(ts.fileName) + QStringLiteral(".ts");

    DownloadManager &manager = DownloadManager::instance();
    const QString key = transferKey(*task, ts.url);
    // An older transfer under the same key loses its handlers, so only the handlers set below
    // report for this segment.
    if (manager.hasTask(key)) manager.detachHandlers(key);
    addRefreshCount(1);

    QPointer<DownLoadController> self(this);
    DownloadHandlers handlers;
    // The handlers hold the shared task, which keeps it alive until the transfer reports. Through
    // the guarded pointer they do nothing once the controller is gone.
    handlers.succeeded = [self, task, ts, tempFolder, tsFolder, fileName] {
        if (self) spawn(self->onSegmentSucceeded(task, ts, tempFolder, tsFolder, fileName));
    };
    handlers.failed = [self, task, ts](const HttpError &) {
        if (self) self->onSegmentFailed(task, ts);
    };
    handlers.paused = [self, task, ts] {
        if (self) self->onSegmentPaused(task, ts);
    };
    manager.download(ts.url, tempFolder, fileName, std::move(handlers), {}, false, key);
}

QCoro::Task<void> DownLoadController::onSegmentSucceeded(TaskInfoPtr task, TSInfo ts, QString tempFolder, QString tsFolder,
                                                         QString fileName) {
    // Every handler path undoes the count added when the segment started, except a pause of a
    // deleted task.
    addRefreshCount(-1);
    // A task deleted during the transfer is cleaned up again here, so files written by the late
    // transfer are removed too.
    if (task->state == TaskInfoState::delete_) {
        removeTaskInfo(task);
        co_return;
    }
    DownloadManager::instance().forget(transferKey(*task, ts.url));

    // Decrypted while still in the temp folder, then moved: the ts folder only ever holds whole,
    // decrypted segments, also when decryption fails or the process ends half-way.
    const QString tempFile = tempFolder + u'/' + fileName;
    QPointer<DownLoadController> self(this);
    // While the task is in m_decoding, startTaskInfo leaves it alone, so a pause followed by a
    // start cannot launch a second segment meanwhile.
    m_decoding.insert(task.get());
    bool ok = co_await task->decodeTS(tempFile);
    if (!self) co_return;
    m_decoding.remove(task.get());
    if (task->state == TaskInfoState::delete_) {
        // Deleted meanwhile: repeat the cleanup, unless the same episode was added again since.
        const TaskInfoPtr again = findTask(task->m3u8Url);
        if (!again || again == task)
            removeTaskInfo(task);
        else
            QFile::remove(tempFile);
        co_return;
    }
    // The move runs only after a successful decryption, and a failed move counts the same as a
    // failed decryption.
    if (ok) ok = moveFile(tempFolder, tsFolder, fileName);
    if (ok) {
        task->currentTS.reset();
        Q_EMIT segmentFinished(task->m3u8Url, fileName, int(task->waitList.size()));
        // Clearing currentTS first makes startTaskInfo take the next waiting segment, or finish
        // the task when none are left.
        startTaskInfo(task);
        co_return;
    }
    QFile::remove(tempFile);
    // The temp copy is removed, and the segment goes back to the front so a restart retries it
    // first.
    requeueSegment(task, ts, TaskInfoState::error);
}

void DownLoadController::onSegmentFailed(const TaskInfoPtr &task, const TSInfo &ts) {
    addRefreshCount(-1);
    if (task->state == TaskInfoState::delete_) {
        removeTaskInfo(task);
        return;
    }
    // The failed transfer is forgotten, so a retry under the same key starts fresh.
    DownloadManager::instance().forget(transferKey(*task, ts.url));
    requeueSegment(task, ts, TaskInfoState::error);
}

void DownLoadController::onSegmentPaused(const TaskInfoPtr &task, const TSInfo &ts) {
    if (task->state == TaskInfoState::delete_) {
        removeTaskInfo(task);
        return;
    }
    addRefreshCount(-1);
    requeueSegment(task, ts, TaskInfoState::pause);
}

// The segment goes to the head of waitList so it is fetched before any other when the task runs
// again. Only the error state emits taskFailed.
void DownLoadController::requeueSegment(const TaskInfoPtr &task, const TSInfo &ts, TaskInfoState state) {
    task->state = state;
    task->currentTS.reset();
    task->waitList.prepend(ts);
    if (state == TaskInfoState::error) Q_EMIT taskFailed(task->m3u8Url, DownloadLayout::safeFileName(ts.fileName) + QStringLiteral(".ts"));
    changeTaskInfoToWait(task);
}

void DownLoadController::pasuseLoadTask(const TaskInfoPtr &task) {
    task->state = TaskInfoState::pause;
    // Without a current segment, an empty key is passed to pause.
    DownloadManager::instance().pause(task->currentTS ? transferKey(*task, task->currentTS->url) : QString());
    changeTaskInfoToWait(task);
}

void DownLoadController::changeTaskInfoToWait(const TaskInfoPtr &task) {
    // The task moves to the waiting list, and startLoadMax gives its slot to the next task in
    // state wait.
    m_queue.toWaiting(task);
    startLoadMax();
}

void DownLoadController::removeTaskInfo(const TaskInfoPtr &task) {
    // While the playing local video's URL is this task's URL, deletion stops at the toast and the
    // task is kept.
    if (const auto playing = localVideo(); playing && playing->url == task->m3u8Url) {
        Toast::showTopToast(QStringLiteral("当前视频播放中，不能删除"));
        return;
    }
    // State delete_ is set before the transfer is paused, so its paused or late success handler
    // finishes the cleanup instead of requeueing.
    task->state = TaskInfoState::delete_;
    const QString key = task->currentTS ? transferKey(*task, task->currentTS->url) : QString();
    DownloadManager::instance().pause(key);
    DownloadManager::instance().forget(key);
    removeUrl(task->m3u8Url);
    m_queue.remove(task);
    // The files are removed in the background, while the queue and map change at once and the
    // freed slot is refilled.
    spawn(removeVideoData(task->name, task->m3u8Url));
    startLoadMax();
    addRefreshCount(2);
}

// ---------------------------------------------------------------- for the download screen

void DownLoadController::addEpisode(const QString &vodName, const QString &title, const QString &url) {
    // The episode is taken by value into the coroutine, so the QML strings do not need to outlive
    // the call.
    spawn(addLoadVideoSource(SingleVideoModel{vodName, title, url}));
}

bool DownLoadController::startTask(const QString &m3u8Url) {
    const TaskInfoPtr task = findTask(m3u8Url);
    if (!task) return false;
    // Only a stopped task (unStart, pause or error) is set to wait. The result is true whenever
    // the task exists, even if its state did not change.
    if (task->state == TaskInfoState::unStart || task->state == TaskInfoState::pause || task->state == TaskInfoState::error) {
        task->state = TaskInfoState::wait;
        startLoadMax();
        addRefreshCount(1);
    }
    return true;
}

bool DownLoadController::pauseTask(const QString &m3u8Url) {
    const TaskInfoPtr task = findTask(m3u8Url);
    if (!task) return false;
    // Only a task that is downloading or waiting is paused. For any other existing task nothing
    // changes, but the result is still true.
    if (task->state == TaskInfoState::downloading || task->state == TaskInfoState::wait) {
        pasuseLoadTask(task);
        addRefreshCount(1);
    }
    return true;
}

void DownLoadController::toggleTask(const QString &m3u8Url) {
    const TaskInfoPtr task = findTask(m3u8Url);
    if (!task) return;
    // A task that is downloading or waiting is paused. Any other state goes through startTask,
    // which ignores states it cannot start.
    if (task->state == TaskInfoState::downloading || task->state == TaskInfoState::wait)
        pauseTask(m3u8Url);
    else
        startTask(m3u8Url);
}

void DownLoadController::startAll() {
    bool any = false;
    // Only the waiting list is scanned, so running tasks are untouched. Nothing is saved or
    // signalled if no task was stopped.
    for (const TaskInfoPtr &task : m_queue.waiting()) {
        if (task->state != TaskInfoState::unStart && task->state != TaskInfoState::pause && task->state != TaskInfoState::error) continue;
        task->state = TaskInfoState::wait;
        any = true;
    }
    if (!any) return;
    startLoadMax();
    addRefreshCount(1);
}

bool DownLoadController::deleteTask(const QString &m3u8Url) {
    const TaskInfoPtr task = findTask(m3u8Url);
    // The result is false only for an unknown URL. A task whose video is playing still returns
    // true, although removeTaskInfo keeps it.
    if (!task) return false;
    removeTaskInfo(task);
    return true;
}
