/*
 * Lists one folder's readable subfolders and matching files as rows for a list view, and remembers
 * folders across models. Two process-wide strings hold a start folder set by setStartFolder and
 * the folder a file was last chosen from. A new model opens the last folder, else the start
 * folder, else home. setFolder and setSuffix rebuild all rows through reload, and open either
 * enters a folder or returns a file's path.
 */
#include "ui/files/file_picker_model.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
// Function-local statics, shared by every model in the process.
QString &startFolder() {
    static QString folder;
    return folder;
}
QString &lastFolder() {
    static QString folder;
    return folder;
}
} // namespace

void FilePickerModel::setStartFolder(const QString &folder) {
    startFolder() = folder;
    // Clearing the remembered folder lets the new start folder win at the next construction.
    lastFolder().clear();
}

FilePickerModel::FilePickerModel(QObject *parent) : QAbstractListModel(parent) {
    QString folder = lastFolder();
    // A remembered folder that no longer exists falls back to the next choice.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = startFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    setFolder(folder);
}

QVariant FilePickerModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    case NameRole: return r.name;
    case PathRole: return r.path;
    case IsDirRole: return r.isDir;
    case IsParentRole: return r.isParent;
    default: return {};
    }
}

QHash<int, QByteArray> FilePickerModel::roleNames() const {
    return {{NameRole, "name"}, {PathRole, "path"}, {IsDirRole, "isDir"}, {IsParentRole, "isParent"}};
}

void FilePickerModel::setFolder(const QString &folder) {
    const QString path = QDir(folder).absolutePath();
    // The same folder is skipped to spare a model reset, and a path that is not a folder leaves
    // the current rows unchanged.
    if (path == m_folder || !QFileInfo(path).isDir()) return;
    m_folder = path;
    reload();
}

void FilePickerModel::setSuffix(const QString &suffix) {
    if (suffix == m_suffix) return;
    m_suffix = suffix;
    m_suffixes.clear();
    // "png, jpg,,txt" gives png, jpg and txt; an empty list shows every file.
    for (const QString &part : suffix.split(u',', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) m_suffixes.append(part.trimmed());
    Q_EMIT suffixChanged();
    reload();
}

void FilePickerModel::reload() {
    QList<Row> rows;
    QDir dir(m_folder);
    // Rows run parent link first (none at the root), then folders, then files, each group sorted
    // by name regardless of case.
    if (!dir.isRoot()) {
        QDir up = dir;
        up.cdUp();
        rows.append({QStringLiteral("上一级"), up.absolutePath(), true, true});
    }
    const auto sort = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, sort))
        rows.append({info.fileName(), info.absoluteFilePath(), true, false});
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Readable, sort)) {
        if (!hasWantedSuffix(info.fileName())) continue;
        rows.append({info.fileName(), info.absoluteFilePath(), false, false});
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    Q_EMIT folderChanged();
}

QString FilePickerModel::open(int row) {
    if (row < 0 || row >= m_rows.size()) return {};
    // A copy, because setFolder replaces m_rows.
    const Row r = m_rows[row];
    if (r.isDir) {
        setFolder(r.path);
        return {};
    }
    lastFolder() = m_folder;
    return r.path;
}

QString FilePickerModel::savePath(const QString &fileName) const {
    QString name = fileName.trimmed();
    // Only a name: the file goes into the shown folder and nowhere else.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String("..")) return {};
    // When no suffixes are set, hasWantedSuffix is true, so first() runs only on a non-empty list.
    // With suffix "json", "list" becomes "list.json" and "a.JSON" stays as it is.
    if (!hasWantedSuffix(name)) name += u'.' + m_suffixes.first();
    return QDir(m_folder).filePath(name);
}

bool FilePickerModel::hasWantedSuffix(const QString &fileName) const {
    if (m_suffixes.isEmpty()) return true;
    // The suffix is the text after the last dot: "a.tar.gz" gives "gz".
    const QString suffix = QFileInfo(fileName).suffix();
    return std::any_of(m_suffixes.begin(), m_suffixes.end(),
                       [&](const QString &s) { return suffix.compare(s, Qt::CaseInsensitive) == 0; });
}

void FilePickerModel::remember() const { lastFolder() = m_folder; }
