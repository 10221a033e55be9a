#pragma once
// Where the client keeps its data: the documents directory (boxes, image cache, the "video"
// download folder). --data-dir DIR or MIVO_DATA_DIR replaces the platform's location.

#include <QString>

namespace AppPaths {
// Resolves the directory for this run (explicit, else $MIVO_DATA_DIR, else the platform's app data
// location) and creates it. Throws MivoError when it cannot be created.
QString initialise(const QString &explicitDir = {});
QString documentsDir();
QString imageCacheDir();
} // namespace AppPaths
