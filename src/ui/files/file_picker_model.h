#pragma once
// The in-app file picker's folder listing, for keyboards and TV remotes (the desktop's own file
// dialog cannot be driven by a remote): the parent folder first (unless at the root), then the
// sub-folders and the files with the wanted extension, each group by name. A picker made for
// saving also gives the path of a new file name in the shown folder.

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>

class FilePickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The shown folder (absolute). Starts in the folder last used in this run, else the start folder.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    // The extensions files must have, without the dot, separated by commas ("json", "m3u,txt");
    // empty lists every file. A saved name gets the first one when it has none of them.
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix NOTIFY suffixChanged)
    Q_PROPERTY(int count READ count NOTIFY folderChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, IsDirRole, IsParentRole };

    explicit FilePickerModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString &folder() const { return m_folder; }
    void setFolder(const QString &folder);
    const QString &suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);
    int count() const { return int(m_rows.size()); }

    // Row `row`: a folder is entered (returns ""), a file is picked (returns its path, and its
    // folder is remembered for the next picker).
    Q_INVOKABLE QString open(int row);
    // The path of `fileName` in the shown folder, with the extension added when missing; "" for a
    // name that is empty or names another folder ("/", "..").
    Q_INVOKABLE QString savePath(const QString &fileName) const;
    // Remembers the shown folder for the next picker (a file was saved there).
    Q_INVOKABLE void remember() const;
    Q_INVOKABLE void reload();

    // The folder a picker opens in before any was used in this run: the home folder unless set
    // (tests set a temporary one).
    static void setStartFolder(const QString &folder);

Q_SIGNALS:
    void folderChanged();
    void suffixChanged();

private:
    struct Row {
        QString name;
        QString path;
        bool isDir = false;
        bool isParent = false;
    };
    QString m_folder;
    bool hasWantedSuffix(const QString &fileName) const;

    QString m_suffix;
    QStringList m_suffixes;
    QList<Row> m_rows;
};
