#pragma once
// File utilities of the downloads.

#include <QString>

// Creates the parent folder (with all missing parents) when it does not exist, then the file
// (emptied when it exists). False on any error.
bool createFile(const QString &path);

// Moves sourceFolder/fileName to targetFolder/fileName, creating the target folder with all missing
// parents first; a file of that name in the target is replaced in one step (rename). False on any
// error.
bool moveFile(const QString &sourceFolder, const QString &targetFolder, const QString &fileName);

#include <QFile>

// A file written under a temporary name beside its target ("NAME.part") and renamed onto the
// target by commit(), replacing a file of that name: the target is either absent, the old file
// or the whole new one. Unlike QSaveFile it does not sync to disk before the rename (one
// fdatasync per segment cost more than fetching it over loopback): a killed process never leaves
// a partial target, a power cut may. Destroyed without commit(), the temporary file is removed.
class PartFile {
public:
    explicit PartFile(QString target);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    bool open(); // creates or empties the temporary file
    qint64 write(const QByteArray &data) { return m_file.write(data); }
    bool commit();
    void cancelWriting();
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QString m_target;
    QFile m_file;
    QString m_error;
    bool m_done = false;
};
