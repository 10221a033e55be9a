#include "core/net/image_cache.h"

#include "core/runtime/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace ImageCache {

QString directory() { return AppPaths::imageCacheDir(); }

qint64 size() {
    qint64 total = 0;
    QDirIterator it(directory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

void clear() {
    QDir dir(directory());
    dir.removeRecursively();
    QDir().mkpath(directory());
}

} // namespace ImageCache
