#pragma once
// Where a download lives on disk. Under the download root (the documents folder + "/video"): one
// folder per download, named by the task's name (made safe as one folder name) directly followed
// by the MD5 of its playlist address; inside it "index.m3u8" (the local playlist), "temp" (the
// segment being fetched and decrypted) and "ts" (finished, decrypted segments).

#include "core/runtime/async.h"

#include <QString>
#include <QStringList>

namespace DownloadLayout {

// The folder name of a download: the name with path separators, control characters and anything
// else that could leave the root made safe, then the MD5 of the address.
QString folderName(const QString &name, const QString &url);
// A segment's stored file name made safe: no path separator and no "..".
QString safeFileName(const QString &fileName);

QString dataFolder(const QString &root, const QString &name, const QString &url);
QString localPlaylist(const QString &root, const QString &name, const QString &url);
// The "temp" (true) or "ts" (false) folder of a download.
QString segmentFolder(const QString &root, const QString &name, const QString &url, bool temp);

// Writes the local playlist whole (a temporary file renamed into place), creating missing
// folders; false on any error.
bool writeLocalPlaylist(const QString &path, const QString &text);

// The folders directly inside `path` (not recursive, hidden ones too, links left out), sorted by
// name; empty when it does not exist.
QCoro::Task<QStringList> directoriesIn(QString path);
// Deletes a folder with its content on a worker; a link is removed as a link. Errors are ignored.
QCoro::Task<void> removeFolder(QString path);

} // namespace DownloadLayout
