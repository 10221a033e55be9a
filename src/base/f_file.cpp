/*
 * Helpers for download files: creating an empty file together with its folders, and moving a file
 * from one folder to another.
 */
#include "base/f_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

bool createFile(const QString &path) {
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool moveFile(const QString &sourceFolder, const QString &targetFolder, const QString &fileName) {
    const QString source = sourceFolder + u'/' + fileName;
    const QString target = targetFolder + u'/' + fileName;
    // Only a regular file is moved; a missing source or a directory gives false before any folder
    // is made.
    if (!QFileInfo(source).isFile()) return false;
    if (!QDir().mkpath(targetFolder)) return false;
    // rename(2) replaces an existing target atomically (QFile::rename refuses to).
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}
