// DownLoadController: the download folders on disk (FilesAndPaths, over DownloadLayout) and
// offline playback (Play).

#include "features/download/down_load_controller.h"

#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "features/download/download_layout.h"
#include "features/home/home_controller.h"
#include "player/player_adapter.h"

#include <QPointer>

namespace {

// Looks HomeController up only when the registry already holds one and returns null otherwise;
// localVideo, playLocalVideo and closeVideo each handle that null.
HomeController *homeController() {
    auto &registry = ControllerRegistry::instance();
    return registry.isRegistered<HomeController>() ? registry.find<HomeController>() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- paths

QString DownLoadController::folderName(const QString &name, const QString &url) { return DownloadLayout::folderName(name, url); }

QString DownLoadController::safeFileName(const QString &fileName) { return DownloadLayout::safeFileName(fileName); }

// Every path helper below builds on this root, so all download paths follow mainLocalPath once it
// is set.
QString DownLoadController::downloadRoot() const {
    return m_mainLocalPath.isEmpty() ? AppPaths::documentsDir() + QStringLiteral("/video") : m_mainLocalPath;
}

QString DownLoadController::getVideoDataPathByNameUrl(const QString &name, const QString &url) const {
    return DownloadLayout::dataFolder(downloadRoot(), name, url);
}

QString DownLoadController::getVideoDataPathByTaskInfo(const TaskInfo &task) const {
    return getVideoDataPathByNameUrl(task.name, task.m3u8Url);
}

QString DownLoadController::getVideoLocalM3u8Url(const QString &name, const QString &url) const {
    return DownloadLayout::localPlaylist(downloadRoot(), name, url);
}

QString DownLoadController::getVideoCateroyPath(const TaskInfo &task, bool temp) const {
    return DownloadLayout::segmentFolder(downloadRoot(), task.name, task.m3u8Url, temp);
}

QCoro::Task<QStringList> DownLoadController::getAllDirectories(QString path) {
    co_return co_await DownloadLayout::directoriesIn(std::move(path));
}

QCoro::Task<void> DownLoadController::compareFile() {
    // The guard tells whether the controller still exists after the directory scan has been
    // awaited.
    QPointer<DownLoadController> self(this);
    const QStringList folders = co_await getAllDirectories(downloadRoot());
    // Equal counts are taken as consistent without comparing names: with 3 folders and 3 addresses
    // nothing is checked, even if one folder is stray.
    if (!self || folders.size() == m_allLoadMap.size()) co_return;
    Toast::showHud(QStringLiteral("检测到异常占用存储空间，正在恢复..."));
    QStringList digests;
    // The MD5 of each address (the entry's key) ends every folder name that folderName builds.
    for (const auto &entry : std::as_const(m_allLoadMap)) digests.append(TaskInfo::md5(entry.first));
    for (const QString &folder : folders) {
        // A folder is kept when its path contains the digest of any known address, whatever
        // safe-name prefix comes before it.
        const bool known = std::any_of(digests.begin(), digests.end(), [&](const QString &md5) { return folder.contains(md5); });
        // Stray folders are deleted one after another, each deletion awaited before the next.
        if (!known) co_await DownloadLayout::removeFolder(folder);
    }
    Toast::dismiss();
}

QCoro::Task<void> DownLoadController::removeVideoData(QString name, QString url) {
    // The floating player shows this address, so its folder is in use and is left alone.
    if (const auto playing = localVideo(); playing && playing->url == url) {
        Toast::showTopToast(QStringLiteral("当前视频播放中，不能删除"));
        co_return;
    }
    Toast::showHud(QStringLiteral("删除中"));
    // The map entry goes before the folder is deleted, so during the awaited deletion the download
    // is no longer offered for offline playback.
    removeUrl(url);
    const QString folder = getVideoDataPathByNameUrl(name, url);
    QPointer<DownLoadController> self(this);
    co_await DownloadLayout::removeFolder(folder);
    Toast::dismiss();
    // The refresh counter is only raised when the controller outlived the deletion.
    if (self) addRefreshCount(1);
}

// ---------------------------------------------------------------- offline playback

std::optional<FloatVideoModel> DownLoadController::localVideo() const {
    HomeController *home = homeController();
    return home ? home->floatVideo() : std::nullopt;
}

QCoro::Task<std::optional<QString>> DownLoadController::getLocalVideoPathByUrl(QString url) const {
    // Only finished downloads have a name in the map: one in progress is never played locally.
    const std::optional<QString> name = allLoadValue(url);
    // An absent address and one mapped to "" (a download in progress) both give std::nullopt.
    if (!name || name->isEmpty()) co_return std::nullopt;
    co_return getVideoLocalM3u8Url(*name, url);
}

namespace {
QCoro::Task<std::optional<QString>> downloadedCopyOf(QString url) {
    // Fetches the controller from the registry on each lookup instead of keeping a pointer to it.
    co_return co_await getOrPutController<DownLoadController>()->getLocalVideoPathByUrl(std::move(url));
}
} // namespace

void DownLoadController::installPlayerLookup() { StreamPlayerAdapter::setLocalVideoLookup(&downloadedCopyOf); }

QCoro::Task<void> DownLoadController::playLocalVideo(QString name, QString url) {
    HomeController *home = homeController();
    if (!home) {
        Toast::showTopToast(QStringLiteral("播放失败，请稍后重试～"));
        co_return;
    }
    // The floating player gets the local playlist path along with the name and original address.
    home->startFloatVideo(FloatVideoModel{name, url, getVideoLocalM3u8Url(name, url), false});
    co_return;
}

QCoro::Task<void> DownLoadController::closeVideo() {
    // Clearing the floating video closes the player; with no HomeController there is nothing to
    // close.
    if (HomeController *home = homeController()) home->setFloatVideo(std::nullopt);
    co_return;
}
