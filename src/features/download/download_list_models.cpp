/*
 * Keeps the download screen's two list models in step with the DownLoadController. bind connects
 * the controller's change signals, and sync builds a fresh list of rows from the controller and
 * passes it to syncKeyedRows, which turns the difference into row removals, moves, insertions and
 * changes. The task model delays most syncs through a single-shot timer, while the finished model
 * syncs on every map change. DownLoadScreens holds one pair of models and rebinds both to the
 * registry's controller on every instance() call.
 */
#include "features/download/download_list_models.h"

#include "core/runtime/controller_registry.h"
#include "features/download/keyed_rows.h"

// ---------------------------------------------------------------- tasks

DownloadTaskListModel::DownloadTaskListModel(QObject *parent) : QAbstractListModel(parent) {
    m_progressTimer.setObjectName(QStringLiteral("progressSync"));
    m_progressTimer.setParent(this);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(progressInterval);
    connect(&m_progressTimer, &QTimer::timeout, this, &DownloadTaskListModel::sync);
}

void DownloadTaskListModel::bind(DownLoadController *controller) {
    // Binding the same controller again does nothing, so instance() can call bind on every access
    // without connecting the signals twice.
    if (m_controller == controller) return;
    // The old controller's connections are dropped first, so a replaced controller no longer
    // drives this model.
    if (m_controller) disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // Every change the screen redraws on: the queues (also re-announced with each stored segment)
    // and the change counter (a segment started or ended, a state switched).
    for (auto signal : {&DownLoadController::videoLoadSetChanged, &DownLoadController::videoWaitListChanged,
                        &DownLoadController::refreshCountChanged})
        connect(controller, signal, this, &DownloadTaskListModel::scheduleSync);
    sync();
}

void DownloadTaskListModel::scheduleSync() {
    // A task added or gone shows at once; anything else (progress, a state, an order) rides on
    // the next timed update, so a burst of segments costs one update.
    const qsizetype tasks = m_controller ? m_controller->videoLoadSet().size() + m_controller->videoWaitList().size() : 0;
    // For example, if two rows are shown and the queues hold three tasks, sync runs at once. With
    // equal counts the timer is only armed when idle, so ten segment signals within 100 ms give a
    // single sync.
    if (tasks != m_rows.size()) sync();
    else if (!m_progressTimer.isActive()) m_progressTimer.start();
}

DownloadTaskListModel::Row DownloadTaskListModel::rowOf(const TaskInfo &task) {
    Row r;
    r.key = task.m3u8Url;
    r.name = task.name;
    r.state = taskInfoStateName(task.state);
    r.remaining = int(task.waitList.size()) + 1;
    r.allCount = task.allCount;
    // Segments neither waiting nor in progress, clamped at zero. For example, allCount 20 with 9
    // waiting and a current segment gives 20 - 9 - 1 = 10.
    r.done = std::max(0, task.allCount - int(task.waitList.size()) - (task.currentTS ? 1 : 0));
    return r;
}

void DownloadTaskListModel::sync() {
    // Stopping the timer here means an immediate sync also covers any pending timed one.
    m_progressTimer.stop();
    QList<Row> next;
    if (m_controller) next.reserve(m_controller->videoLoadSet().size() + m_controller->videoWaitList().size());
    if (m_controller)
        for (const auto *list : {&m_controller->videoLoadSet(), &m_controller->videoWaitList()})
            for (const TaskInfoPtr &t : *list) next.append(rowOf(*t));
    const int before = int(m_rows.size());
    syncKeyedRows(m_rows, next, MIVO_KEYED_ROWS_ACCESS(Row, this));
    // syncKeyedRows only reports row changes, so count is announced here, and only when the number
    // of rows moved.
    if (before != m_rows.size()) Q_EMIT countChanged();
}

QVariant DownloadTaskListModel::data(const QModelIndex &index, int role) const {
    // A row out of range or an unknown role gives an invalid QVariant.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    case NameRole: return r.name;
    case UrlRole: return r.key;
    case StateRole: return r.state;
    case RemainingRole: return r.remaining;
    case DoneRole: return r.done;
    case AllCountRole: return r.allCount;
    default: return {};
    }
}

QHash<int, QByteArray> DownloadTaskListModel::roleNames() const {
    return {{NameRole, "name"}, {UrlRole, "url"}, {StateRole, "taskState"}, {RemainingRole, "remaining"}, {DoneRole, "done"}, {AllCountRole, "allCount"}};
}

// ---------------------------------------------------------------- finished

void DownloadFinishedListModel::bind(DownLoadController *controller) {
    if (m_controller == controller) return;
    if (m_controller) disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    connect(controller, &DownLoadController::allLoadMapChanged, this, &DownloadFinishedListModel::sync);
    sync();
}

void DownloadFinishedListModel::sync() {
    QList<Row> next;
    if (m_controller)
        for (const auto &[url, name] : m_controller->allLoadMap())
            if (!name.isEmpty()) next.append({url, name});
    // stable_sort keeps the map's insertion order among equal names, so two downloads with the
    // same name do not swap places between syncs.
    std::stable_sort(next.begin(), next.end(), [](const Row &a, const Row &b) { return a.name < b.name; });
    const int before = int(m_rows.size());
    syncKeyedRows(m_rows, next, MIVO_KEYED_ROWS_ACCESS(Row, this));
    if (before != m_rows.size()) Q_EMIT countChanged();
}

QVariant DownloadFinishedListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows[index.row()];
    return role == NameRole ? QVariant(r.name) : role == UrlRole ? QVariant(r.key) : QVariant();
}

// ---------------------------------------------------------------- screens

DownLoadScreens *DownLoadScreens::instance() {
    // Created on the first call and never deleted.
    static DownLoadScreens *screens = new DownLoadScreens();
    // Looked up and rebound on every call, so the models follow whichever controller the registry
    // holds at that moment.
    DownLoadController *controller = getOrPutController<DownLoadController>();
    screens->m_tasks.bind(controller);
    screens->m_finished.bind(controller);
    return screens;
}

DownLoadScreens *DownLoadScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }
