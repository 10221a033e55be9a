#pragma once
// Downloads: the task queues and the map of known downloads, task creation from an episode
// (playlist, key, local "index.m3u8"), the engine that runs at most `maxLoadCount` tasks one
// segment at a time through the download manager and decrypts each segment on a background
// worker, the download folders on disk and offline playback in the floating player.
//
// Its parts: DownloadQueue (the running and waiting lists), DownloadQueueStore (the boxes "vlb",
// "vwb", "downloadBox" and the per-task progress entries) and DownloadLayout (the folders under
// `mainLocalPath` and the local playlist).

#include "core/hls/hls_playlist.h"
#include "core/runtime/async.h"
#include "core/runtime/controller.h"
#include "core/runtime/controller_registry.h"
#include "features/download/download_queue.h"
#include "features/download/download_queue_store.h"
#include "features/download/task_info.h"
#include "features/home/float_video_model.h"
#include "features/video_detail/single_video_model.h"

#include <QList>
#include <QPair>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class DownLoadController : public FController {
    Q_OBJECT
    Q_PROPERTY(QString mainLocalPath READ mainLocalPath NOTIFY mainLocalPathChanged)
    Q_PROPERTY(bool isDownloadMode READ isDownloadMode WRITE setIsDownloadMode NOTIFY isDownloadModeChanged)
    Q_PROPERTY(int maxLoadCount READ maxLoadCount WRITE setMaxLoadCount NOTIFY maxLoadCountChanged)
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshCountChanged)
    // Playlist address → "" (not finished) or the name of the finished download.
    Q_PROPERTY(QVariantMap allLoadMap READ allLoadMapValue NOTIFY allLoadMapChanged)
    // TaskInfo values (snapshots) of the running tasks, in set order, and of the other unfinished
    // tasks, in queue order.
    Q_PROPERTY(QVariantList videoLoadSet READ videoLoadSetValue NOTIFY videoLoadSetChanged)
    Q_PROPERTY(QVariantList videoWaitList READ videoWaitListValue NOTIFY videoWaitListChanged)
    // The finished downloads sorted by name: {"name", "url"} maps.
    Q_PROPERTY(QVariantList finishedList READ finishedListValue NOTIFY allLoadMapChanged)
public:
    using LoadMap = DownloadQueueStore::LoadMap; // insertion-ordered map

    DownLoadController();
    ~DownLoadController() override;

    // Init: the download root, readLocalData, then compareFile (not awaited).
    void onInit() override;
    void onClose() override;

    QString mainLocalPath() const { return m_mainLocalPath; }
    bool isDownloadMode() const { return m_isDownloadMode; }
    void setIsDownloadMode(bool on);
    int maxLoadCount() const { return m_maxLoadCount; }
    void setMaxLoadCount(int count);
    int refreshCount() const { return m_refreshCount; }
    const LoadMap &allLoadMap() const { return m_allLoadMap; }
    const QList<TaskInfoPtr> &videoLoadSet() const { return m_queue.running(); }
    const QList<TaskInfoPtr> &videoWaitList() const { return m_queue.waiting(); }
    // The value for an address in allLoadMap, std::nullopt when absent.
    std::optional<QString> allLoadValue(const QString &url) const;
    // The unfinished task of an address (running or queued), or null.
    TaskInfoPtr findTask(const QString &m3u8Url) const;

    // ---- queues and boxes (FilesAndPaths)
    // Every stored task (those of "vlb" first) into the wait list, not started, with its saved
    // progress; the map from the tasks ("") and the finished downloads of "downloadBox"; saves it.
    void readLocalData();
    void saveVideoWaitList();
    void saveVideoLoadList();
    void saveAllLoadMap();
    // Saves that a running task took its next segment, for that task alone.
    void saveTaskProgress(const TaskInfoPtr &task);
    // Removes the address from allLoadMap and saves the map.
    void removeUrl(const QString &url);

    // ---- task creation
    // Marks the address in progress, fetches its playlist (the parser's own toasts on failure) and
    // creates the task. Returns once creation has ended, with the created task or null.
    QCoro::Task<TaskInfoPtr> addLoadVideoSource(SingleVideoModel episode);
    // Builds the task and its local playlist, fetches its key, then queues it and starts the
    // queue. A task whose playlist file or key failed never stays in the queue: it joins it only
    // once its key is in (a queued task in state wait may be started by any other task's end).
    QCoro::Task<TaskInfoPtr> createVideoTaskInfo(SingleVideoModel episode, HlsMediaPlaylist playlist);
    static QString getFrontTrueUrl(const QString &url);
    static QString getEndTrueUrl(const QString &url);

    // ---- the engine
    // Starts tasks in state wait, in queue order, while fewer than maxLoadCount run; saves the
    // queues, and the map when it changed since it was last saved.
    void startLoadMax();
    // Advances a running task to its next segment, or finishes it.
    void startTaskInfo(const TaskInfoPtr &task);
    void pasuseLoadTask(const TaskInfoPtr &task);
    void changeTaskInfoToWait(const TaskInfoPtr &task);
    void removeTaskInfo(const TaskInfoPtr &task);

    // ---- files (FilesAndPaths)
    // mainLocalPath (before the init hook: the documents folder + "/video").
    QString downloadRoot() const;
    QString getVideoDataPathByNameUrl(const QString &name, const QString &url) const;
    QString getVideoDataPathByTaskInfo(const TaskInfo &task) const;
    QString getVideoLocalM3u8Url(const QString &name, const QString &url) const;
    // The task's "temp" folder (true) or "ts" folder (false).
    QString getVideoCateroyPath(const TaskInfo &task, bool temp) const;
    // The folders directly inside `path` (not recursive), empty when it does not exist.
    static QCoro::Task<QStringList> getAllDirectories(QString path);
    // Deletes folders of the download root that belong to no address of allLoadMap, when the
    // number of folders differs from the number of addresses.
    QCoro::Task<void> compareFile();
    // Deletes one download: its map entry and its folder (refused while it plays).
    QCoro::Task<void> removeVideoData(QString name, QString url);

    // The folder name of a download: the name with path separators, control characters and
    // anything else that could leave the root made safe, then the MD5 of the address.
    static QString folderName(const QString &name, const QString &url);
    // A segment's stored file name made safe: no path separator and no "..".
    static QString safeFileName(const QString &fileName);

    // ---- offline playback (Play)
    // The local playlist of the finished download of the address, or std::nullopt.
    QCoro::Task<std::optional<QString>> getLocalVideoPathByUrl(QString url) const;
    // Makes the player open the finished download of an address instead of the address itself.
    static void installPlayerLookup();
    QCoro::Task<void> playLocalVideo(QString name, QString url);
    QCoro::Task<void> closeVideo();
    // HomeController's floatVideo, or std::nullopt.
    std::optional<FloatVideoModel> localVideo() const;

    // ---- for the download screen
    Q_INVOKABLE void addEpisode(const QString &vodName, const QString &title, const QString &url);
    // The state button: unStart/pause/error → wait and start the queue; downloading/wait → pause.
    Q_INVOKABLE void toggleTask(const QString &m3u8Url);
    // Start (as the button does for a stopped task) and pause by address; false when unknown.
    Q_INVOKABLE bool startTask(const QString &m3u8Url);
    Q_INVOKABLE bool pauseTask(const QString &m3u8Url);
    Q_INVOKABLE bool deleteTask(const QString &m3u8Url);
    // Start all: every stopped task (unStart, pause, error) waits, in queue order, and the queue
    // starts as many as slots allow.
    Q_INVOKABLE void startAll();
    Q_INVOKABLE void playLocal(const QString &name, const QString &url) { spawn(playLocalVideo(name, url)); }
    Q_INVOKABLE void removeDownload(const QString &name, const QString &url) { spawn(removeVideoData(name, url)); }

Q_SIGNALS:
    void mainLocalPathChanged();
    void isDownloadModeChanged();
    void maxLoadCountChanged();
    void refreshCountChanged();
    void allLoadMapChanged();
    void videoLoadSetChanged();
    void videoWaitListChanged();
    // A segment of the task was stored (decrypted when the task has a key).
    void segmentFinished(const QString &m3u8Url, const QString &fileName, int remaining);
    // A task left the queues finished, or failed on a segment.
    void taskFinished(const QString &m3u8Url);
    void taskFailed(const QString &m3u8Url, const QString &fileName);

private:
    QVariantMap allLoadMapValue() const;
    QVariantList videoLoadSetValue() const;
    QVariantList videoWaitListValue() const;
    QVariantList finishedListValue() const;
    void setAllLoadValue(const QString &url, const QString &value);
    void addRefreshCount(int delta);

    // Segment events of the download manager.
    QCoro::Task<void> onSegmentSucceeded(TaskInfoPtr task, TSInfo ts, QString tempFolder, QString tsFolder, QString fileName);
    void onSegmentFailed(const TaskInfoPtr &task, const TSInfo &ts);
    // What a task's segment transfer is known by in the download manager: the task and the
    // address. Each task fetches its own copy into its own folder, so two tasks whose playlists
    // list the same segment addresses never take over (and silence) each other's transfer.
    static QString transferKey(const TaskInfo &task, const QString &segmentUrl);
    void onSegmentPaused(const TaskInfoPtr &task, const TSInfo &ts);
    // The segment goes back to the front of its task's list and the task to the wait list in
    // the given state (an error also reports the failed file).
    void requeueSegment(const TaskInfoPtr &task, const TSInfo &ts, TaskInfoState state);

    QString m_mainLocalPath;
    bool m_isDownloadMode = false;
    int m_maxLoadCount = 5;
    int m_refreshCount = 0;
    LoadMap m_allLoadMap;
    // allLoadMap changed since it was last saved.
    bool m_allLoadMapDirty = false;
    DownloadQueue m_queue;
    DownloadQueueStore m_store;
    // The tasks whose current segment is being decrypted.
    QSet<const TaskInfo *> m_decoding;
};

// The QML singleton DownLoadController is the registry's instance (see forQml). It is declared on this
// wrapper: Qt 6.4 builds a default-constructible singleton class with `new` and never calls its
// own create().
struct DownLoadControllerSingleton {
    Q_GADGET
    QML_FOREIGN(DownLoadController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(DownLoadController)
public:
    static DownLoadController *create(QQmlEngine *, QJSEngine *) { return forQml(getOrPutController<DownLoadController>()); }
};
