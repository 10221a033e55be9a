#pragma once
// The download screen's two lists, kept equal to the controller's queues and map by row updates
// (removals, moves, insertions, changed rows), never by a reset: a segment's progress changes one
// row in place, so the list keeps its delegates, its place and the focused cell.

#include "features/download/down_load_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

// The unfinished tasks: those of videoLoadSet (in set order), then those of videoWaitList. A task
// added or gone shows at once; progress, states and order (which change with every segment, many
// times a second on a fast link) are brought in at most every `progressInterval` ms, which keeps
// the screen's share of the UI thread small while several tasks run.
class DownloadTaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DownLoadScreens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole, StateRole, RemainingRole, DoneRole, AllCountRole };
    struct Row {
        QString key; // the task's m3u8Url
        QString name;
        QString state;     // taskInfoStateName
        int remaining = 0; // segments still in the task's list, plus one
        int done = 0;      // segments stored
        int allCount = 0;
        bool operator==(const Row &) const = default;
    };

    static constexpr int progressInterval = 100;

    explicit DownloadTaskListModel(QObject *parent = nullptr);
    // Follows that controller's queues from now on (the rows are brought to them at once).
    void bind(DownLoadController *controller);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    static Row rowOf(const TaskInfo &task);

    // Brings the rows to the controller's queues now.
    void sync();
    // A change signal of the controller: sync now or with the next timed update.
    void scheduleSync();

Q_SIGNALS:
    void countChanged();

private:
    QPointer<DownLoadController> m_controller;
    QList<Row> m_rows;
    // The pending progress update (named "progressSync" for the download bench, which times it).
    QTimer m_progressTimer;
};

// The finished downloads: the entries of allLoadMap with a name, sorted by name.
class DownloadFinishedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DownLoadScreens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole };
    struct Row {
        QString key; // the playlist address
        QString name;
        bool operator==(const Row &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    // Follows that controller's map from now on.
    void bind(DownLoadController *controller);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{NameRole, "name"}, {UrlRole, "url"}}; }
    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }

    void sync();

Q_SIGNALS:
    void countChanged();

private:
    QPointer<DownLoadController> m_controller;
    QList<Row> m_rows;
};

// How the download screen reaches its lists from QML: one pair of models over the registry's
// DownLoadController (the home page and a pushed download screen show the same lists).
class DownLoadScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(DownloadTaskListModel *tasks READ tasks CONSTANT)
    Q_PROPERTY(DownloadFinishedListModel *finished READ finished CONSTANT)
public:
    // The one instance, its lists following the registry's current DownLoadController.
    static DownLoadScreens *instance();
    static DownLoadScreens *create(QQmlEngine *, QJSEngine *);

    DownloadTaskListModel *tasks() { return &m_tasks; }
    DownloadFinishedListModel *finished() { return &m_finished; }

private:
    DownLoadScreens() = default;
    DownloadTaskListModel m_tasks{this};
    DownloadFinishedListModel m_finished{this};
};
