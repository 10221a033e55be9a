/*
 * Resolves the data directory, creates it and caches it, so later lookups reuse the last
 * successful result.
 */
#include "core/runtime/app_paths.h"

#include "core/runtime/errors.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// Stays empty until initialise succeeds, because a throw leaves it untouched.
QString g_dir;
}

namespace AppPaths {

QString initialise(const QString &explicitDir) {
    QString dir = explicitDir;
    if (dir.isEmpty()) dir = qEnvironmentVariable("MIVO_DATA_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) throw MivoError(QStringLiteral("MissingPlatformDirectoryException: no documents directory"));
    dir = QDir(dir).absolutePath();
    if (!QDir().mkpath(dir)) throw MivoError(QStringLiteral("cannot create the data directory %1").arg(dir));
    g_dir = dir;
    return dir;
}

QString documentsDir() {
    // A first lookup before any initialise resolves with no explicit directory, so the environment
    // variable or the platform location decides.
    if (g_dir.isEmpty()) initialise();
    return g_dir;
}

QString imageCacheDir() { return QDir(documentsDir()).filePath(QStringLiteral("image_cache")); }

} // namespace AppPaths
