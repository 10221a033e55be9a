#include "features/download/download_layout.h"

#include "core/store/f_file.h"
#include "features/download/task_info.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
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

} // namespace

QString DownloadLayout::folderName(const QString &name, const QString &url) {
    // One folder name whatever the title holds: no separator survives, and the MD5 appended means
    // it is never "." or "..", so the folder always lies directly inside the root.
    return safeName(name) + TaskInfo::md5(url);
}

QString DownloadLayout::safeFileName(const QString &fileName) {
    QString out = safeName(fileName);
    while (out.contains(QLatin1String(".."))) out.replace(QLatin1String(".."), QLatin1String("_"));
    return out;
}

QString DownloadLayout::dataFolder(const QString &root, const QString &name, const QString &url) {
    return root + u'/' + folderName(name, url);
}

QString DownloadLayout::localPlaylist(const QString &root, const QString &name, const QString &url) {
    return dataFolder(root, name, url) + QStringLiteral("/index.m3u8");
}

QString DownloadLayout::segmentFolder(const QString &root, const QString &name, const QString &url, bool temp) {
    return dataFolder(root, name, url) + (temp ? QStringLiteral("/temp") : QStringLiteral("/ts"));
}

bool DownloadLayout::writeLocalPlaylist(const QString &path, const QString &text) {
    if (!createFile(path)) return false;
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QCoro::Task<QStringList> DownloadLayout::directoriesIn(QString path) {
    QStringList out;
    const QDir dir(path);
    if (!dir.exists()) co_return out;
    // Hidden folders too (a title may start with "."); links are left out, so a deletion never
    // follows one out of the root.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        out.append(info.absoluteFilePath());
    co_return out;
}

QCoro::Task<void> DownloadLayout::removeFolder(QString path) {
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
