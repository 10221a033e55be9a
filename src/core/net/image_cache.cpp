#include "core/net/image_cache.h"

#include "core/runtime/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ImageCache {

QString directory() { return AppPaths::imageCacheDir(); }

qint64 size() {
    qint64 total = 0;
    QDirIterator it(directory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

bool clear() {
    // The disk cache of the running interface expects its folders to exist: only files go.
    bool ok = true;
    QDirIterator it(directory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) ok = QFile::remove(it.next()) && ok;
    return ok;
}

} // namespace ImageCache
