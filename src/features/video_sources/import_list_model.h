#pragma once
// The import list under test: one row per source with its check state. A new import replaces the
// rows; a state change updates only its own row.

#include "catalogue/video_host_source.h"
#include "features/video_sources/video_source_state.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <functional>

struct ImportEntry {
    VideoHostSource source;
    VideoSourceState state = VideoSourceState::none;
};

class ImportListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by VideoSourcesController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // stateName is the state's value name ("checking"), what the import panel's rows compare.
    enum Role { SourceRole = Qt::UserRole + 1, NameRole, ApiRole, RemarkRole, IsScriptRole, StateRole, StateNameRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<ImportEntry> &entries() const { return m_entries; }
    const ImportEntry &at(int row) const { return m_entries.at(row); }
    void replace(const QList<ImportEntry> &entries);
    void setState(int row, VideoSourceState state);
    // Gives every row the state `change` returns for it (its own state keeps it), with one update.
    void changeStates(const std::function<VideoSourceState(const ImportEntry &)> &change);
    // Number of rows in that state.
    int countOf(VideoSourceState state) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<ImportEntry> m_entries;
};
