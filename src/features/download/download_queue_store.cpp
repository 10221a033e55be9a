#include "features/download/download_queue_store.h"

#include "core/store/f_strorage.h"
#include "features/download/download_boxes.h"

namespace {

// The running task's record at `index` of "vlb", when that entry is the task's.
bool isEntryOf(const FBox &box, int index, const TaskInfo &task) {
    if (index < 0 || index >= box.length()) return false;
    const Json &value = box.getAt(index);
    if (!value.is_object()) return false;
    auto it = value.find("m3u8Url");
    return it != value.end() && it->is_string() && json::toQString(it->get_ref<const std::string &>()) == task.m3u8Url;
}

} // namespace

Json DownloadQueueStore::progressEntry(const TaskInfo &task) {
    Json entry = Json::object();
    entry["currentTS"] = task.currentTS ? task.currentTS->toJson() : Json(nullptr);
    entry["waitCount"] = task.waitList.size();
    return entry;
}

bool DownloadQueueStore::applyProgress(TaskInfo &task, const Json &entry) {
    try {
        const std::optional<qint64> remaining = json::optInt(entry, "waitCount");
        auto current = entry.find("currentTS");
        if (!remaining || current == entry.end() || current->is_null()) return false;
        const TSInfo ts = TSInfo::fromJson(*current);
        const qsizetype count = task.waitList.size();
        // The segment taken last sits just before the remaining ones in the record's list.
        if (*remaining < 0 || *remaining >= count || task.waitList[count - *remaining - 1] != ts) return false;
        task.currentTS = ts;
        task.waitList = task.waitList.mid(count - *remaining);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QList<TaskInfo> DownloadQueueStore::readTasks() {
    QList<TaskInfo> out;
    m_storedCount.clear();
    FBox &progress = FStrorage::loadProgressBox();
    for (FBox *box : {&FStrorage::videoLoadBox(), &FStrorage::videoWaitBox()})
        for (TaskInfo &t : box->readRecords<TaskInfo>()) {
            m_storedCount.insert(t.urlMD5, t.waitList.size());
            if (const auto entry = progress.get(t.urlMD5)) applyProgress(t, *entry);
            out.append(std::move(t));
        }
    for (int i = progress.length() - 1; i >= 0; --i) {
        const std::optional<QString> key = progress.keyAt(i);
        if (!key || !m_storedCount.contains(*key)) progress.deleteAt(i);
    }
    return out;
}

DownloadQueueStore::LoadMap DownloadQueueStore::readFinished() {
    LoadMap out;
    FBox &box = FStrorage::allLoadBox();
    if (box.isEmpty() || !box.getAt(0).is_object()) return out;
    const Json &record = box.getAt(0);
    for (auto it = record.begin(); it != record.end(); ++it) {
        const QString value = it.value().is_string() ? json::toQString(it.value().get_ref<const std::string &>())
                              : it.value().is_null() ? QString()
                                                     : json::dumpString(it.value());
        if (!value.isEmpty()) out.append({json::toQString(it.key()), value});
    }
    return out;
}

void DownloadQueueStore::rewrite(FBox &box, const QList<TaskInfoPtr> &tasks) {
    QList<Json> records;
    records.reserve(tasks.size());
    for (const TaskInfoPtr &t : tasks) records.append(t->toJson());
    box.replaceAll(records, TaskInfo::typeName());
    // The records are exact now: their progress entries are spent.
    FBox &progress = FStrorage::loadProgressBox();
    for (const TaskInfoPtr &t : tasks) {
        m_storedCount.insert(t->urlMD5, t->waitList.size());
        progress.deleteKey(t->urlMD5);
    }
}

void DownloadQueueStore::saveRunning(const QList<TaskInfoPtr> &tasks) {
    rewrite(FStrorage::videoLoadBox(), tasks);
    // Only running tasks have progress entries: those of tasks that finished or went are spent.
    FBox &progress = FStrorage::loadProgressBox();
    for (int i = progress.length() - 1; i >= 0; --i) {
        const std::optional<QString> key = progress.keyAt(i);
        const bool running = key && std::any_of(tasks.begin(), tasks.end(), [&](const TaskInfoPtr &t) { return t->urlMD5 == *key; });
        if (!running) progress.deleteAt(i);
    }
}

void DownloadQueueStore::saveWaiting(const QList<TaskInfoPtr> &tasks) { rewrite(FStrorage::videoWaitBox(), tasks); }

void DownloadQueueStore::saveMap(const LoadMap &map) {
    Json record = Json::object();
    for (const auto &[url, value] : map) record[json::toStd(url)] = json::str(value);
    FStrorage::allLoadBox().replaceAll({record});
}

void DownloadQueueStore::saveProgress(const QList<TaskInfoPtr> &running, const TaskInfoPtr &task) {
    FBox &box = FStrorage::videoLoadBox();
    qsizetype index = running.indexOf(task);
    if (!isEntryOf(box, int(index), *task)) {
        // "vlb" does not hold the running list as expected: write it whole.
        saveRunning(running);
        return;
    }
    const auto stored = m_storedCount.constFind(task->urlMD5);
    if (stored == m_storedCount.cend() || *stored - task->waitList.size() >= checkpointAfter(int(*stored))) {
        // The record itself, in place; the other entries are not touched. Then its progress entry
        // goes (a crash in between leaves an entry that no longer fits the record: it is ignored).
        box.replaceAt(int(index), task->toJson(), TaskInfo::typeName());
        m_storedCount.insert(task->urlMD5, task->waitList.size());
        FStrorage::loadProgressBox().deleteKey(task->urlMD5);
        return;
    }
    FStrorage::loadProgressBox().put(task->urlMD5, progressEntry(*task));
}
