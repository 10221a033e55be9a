// DownLoadController: the download folders on disk (FilesAndPaths) and offline playback (Play).

#include "features/download/down_load_controller.h"

#include "core/runtime/after_run.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "features/home/home_controller.h"
#include "player/player_adapter.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Longest name part of a folder or file name in UTF-8 bytes, so that a name with the MD5 or
// ".ts" appended stays within the usual 255-byte limit of a file name.
constexpr qsizetype kMaxNameBytes = 200;

bool isUnsafeChar(QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f; }

// Replaces separators and control characters by "_" and cuts the text to kMaxNameBytes bytes of
// UTF-8 at a character boundary.
QString safeName(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype size = pair ? 4 : c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        if (bytes + size > kMaxNameBytes) break;
        bytes += size;
        if (pair) {
            out += c;
            out += text[++i];
        } else {
            out += isUnsafeChar(c) || c.isSurrogate() ? QChar(u'_') : c;
        }
    }
    return out;
}

// Deletes a folder with its content on a worker; errors are ignored.
QCoro::Task<void> removeFolder(QString path) {
    QFuture<void> done = QtConcurrent::run([path] {
        const QFileInfo info(path);
        // A link is removed as a link: nothing outside the download root is touched.
        if (info.isSymLink())
            QFile::remove(path);
        else if (info.isDir())
            QDir(path).removeRecursively();
    });
    co_await done;
}

HomeController *homeController() {
    auto &registry = ControllerRegistry::instance();
    return registry.isRegistered<HomeController>() ? registry.find<HomeController>() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- paths

QString DownLoadController::folderName(const QString &name, const QString &url) {
    // One folder name whatever the title holds: no separator survives, and the MD5 appended means
    // it is never "." or "..", so the folder always lies directly inside the root.
    return safeName(name) + TaskInfo::md5(url);
}

QString DownLoadController::safeFileName(const QString &fileName) {
    QString out = safeName(fileName);
    while (out.contains(QLatin1String(".."))) out.replace(QLatin1String(".."), QLatin1String("_"));
    return out;
}

QString DownLoadController::downloadRoot() const {
    return m_mainLocalPath.isEmpty() ? AppPaths::documentsDir() + QStringLiteral("/video") : m_mainLocalPath;
}

QString DownLoadController::getVideoDataPathByNameUrl(const QString &name, const QString &url) const {
    return downloadRoot() + u'/' + folderName(name, url);
}

QString DownLoadController::getVideoDataPathByTaskInfo(const TaskInfo &task) const {
    return getVideoDataPathByNameUrl(task.name, task.m3u8Url);
}

QString DownLoadController::getVideoLocalM3u8Url(const QString &name, const QString &url) const {
    return getVideoDataPathByNameUrl(name, url) + QStringLiteral("/index.m3u8");
}

QString DownLoadController::getVideoCateroyPath(const TaskInfo &task, bool temp) const {
    return getVideoDataPathByTaskInfo(task) + (temp ? QStringLiteral("/temp") : QStringLiteral("/ts"));
}

QCoro::Task<QStringList> DownLoadController::getAllDirectories(QString path) {
    QStringList out;
    const QDir dir(path);
    if (!dir.exists()) co_return out;
    // Hidden folders too (a title may start with "."); links are left out, so a deletion never
    // follows one out of the root.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        out.append(info.absoluteFilePath());
    co_return out;
}

QCoro::Task<void> DownLoadController::compareFile() {
    QPointer<DownLoadController> self(this);
    const QStringList folders = co_await getAllDirectories(downloadRoot());
    if (!self || folders.size() == m_allLoadMap.size()) co_return;
    Toast::showHud(QStringLiteral("检测到异常占用存储空间，正在恢复..."));
    QStringList digests;
    for (const auto &entry : std::as_const(m_allLoadMap)) digests.append(TaskInfo::md5(entry.first));
    for (const QString &folder : folders) {
        const bool known = std::any_of(digests.begin(), digests.end(), [&](const QString &md5) { return folder.contains(md5); });
        if (!known) co_await removeFolder(folder);
    }
    Toast::dismiss();
}

QCoro::Task<void> DownLoadController::removeVideoData(QString name, QString url) {
    if (const auto playing = localVideo(); playing && playing->url == url) {
        Toast::showTopToast(QStringLiteral("当前视频播放中，不能删除"));
        co_return;
    }
    Toast::showHud(QStringLiteral("删除中"));
    removeUrl(url);
    const QString folder = getVideoDataPathByNameUrl(name, url);
    QPointer<DownLoadController> self(this);
    co_await removeFolder(folder);
    Toast::dismiss();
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
    if (!name || name->isEmpty()) co_return std::nullopt;
    co_return getVideoLocalM3u8Url(*name, url);
}

namespace {
QCoro::Task<std::optional<QString>> downloadedCopyOf(QString url) {
    co_return co_await getOrPutController<DownLoadController>()->getLocalVideoPathByUrl(std::move(url));
}
} // namespace

void DownLoadController::installPlayerLookup() { StreamPlayerAdapter::setLocalVideoLookup(&downloadedCopyOf); }

QCoro::Task<void> DownLoadController::playLocalVideo(QString name, QString url) {
    if (const auto playing = localVideo(); playing && playing->url == url) co_return; // already shown
    Toast::showHud(QStringLiteral("准备中..."), QStringLiteral("hud"));
    QPointer<HomeController> home(homeController());
    if (!home) {
        Toast::dismiss(QStringLiteral("hud"));
        Toast::showTopToast(QStringLiteral("播放失败，请稍后重试～"));
        co_return;
    }
    home->setFloatVideo(std::nullopt);
    const QString path = getVideoLocalM3u8Url(name, url);
    // The pause lets the shell drop the old floating player before it builds the new one.
    afterRun(
        [home, name, url, path] {
            Toast::dismiss(QStringLiteral("hud"));
            if (!home) {
                Toast::showTopToast(QStringLiteral("播放失败，请稍后重试～"));
                return;
            }
            home->setFloatVideo(FloatVideoModel{name, url, path, false});
        });
    co_return;
}

QCoro::Task<void> DownLoadController::closeVideo() {
    if (HomeController *home = homeController()) home->setFloatVideo(std::nullopt);
    co_return;
}
