/*
 * Download file helpers that create folders before a file is made or moved. PartFile writes to
 * TARGET.part and renames it onto TARGET only on commit. m_done marks it finished, whether
 * committed or cancelled, so cancelWriting, which the destructor also runs, removes the temporary
 * file at most once.
 */
#include "core/store/f_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

bool createFile(const QString &path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool moveFile(const QString &sourceFolder, const QString &targetFolder, const QString &fileName) {
    const QString source = sourceFolder + u'/' + fileName;
    const QString target = targetFolder + u'/' + fileName;
    // A missing source or a folder gives false before any folder is created.
    if (!QFileInfo(source).isFile()) return false;
    if (!QDir().mkpath(targetFolder)) return false;
    // rename(2) replaces an existing target atomically (QFile::rename refuses to).
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

PartFile::PartFile(QString target) : m_target(std::move(target)), m_file(m_target + QStringLiteral(".part")) {}

PartFile::~PartFile() { cancelWriting(); }

bool PartFile::open() {
    m_done = false;
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool PartFile::commit() {
    if (m_done || !m_file.isOpen()) return false;
    // After a failed flush, errorString reports the file's own error; only a failed rename sets
    // m_error.
    const bool flushed = m_file.flush() && m_file.error() == QFileDevice::NoError;
    m_file.close();
    if (!flushed || std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0) {
        if (flushed) m_error = QStringLiteral("rename failed");
        cancelWriting();
        return false;
    }
    m_done = true;
    return true;
}

void PartFile::cancelWriting() {
    if (m_done) return;
    m_done = true;
    if (m_file.isOpen()) m_file.close();
    QFile::remove(m_file.fileName());
}
