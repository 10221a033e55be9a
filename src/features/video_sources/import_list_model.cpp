/*
 * Backs the import panel's rows. data maps each role to a field of the row's source or to its
 * check state. replace swaps all rows in one model reset. setState and changeStates edit states in
 * place and send dataChanged for the two state roles only. countChanged fires only when a replace
 * changes the number of rows; a replace with the same count is announced by the reset alone.
 */
#include "features/video_sources/import_list_model.h"

#include <algorithm>

QVariant ImportListModel::data(const QModelIndex &index, int role) const {
    // A valid index of this list model has a row of at least 0, so only the upper bound needs
    // checking here.
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const ImportEntry &e = m_entries[index.row()];
    switch (role) {
    case SourceRole: return QVariant::fromValue(e.source);
    case NameRole: return e.source.displayName();
    case ApiRole: return e.source.api;
    case RemarkRole: return e.source.remarkText();
    case IsScriptRole: return e.source.isScript();
    case StateRole: return QVariant::fromValue(e.state);
    case StateNameRole: return videoSourceStateName(e.state);
    default: return {};
    }
}

QHash<int, QByteArray> ImportListModel::roleNames() const {
    return {{SourceRole, "source"}, {NameRole, "name"},         {ApiRole, "api"},
            {RemarkRole, "remark"}, {IsScriptRole, "isScript"}, {StateRole, "state"},
            {StateNameRole, "stateName"}};
}

void ImportListModel::replace(const QList<ImportEntry> &entries) {
    // The sizes are compared before the assignment overwrites m_entries, and countChanged is sent
    // only after the reset has ended.
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = entries;
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
}

void ImportListModel::setState(int row, VideoSourceState state) {
    if (row < 0 || row >= m_entries.size() || m_entries[row].state == state) return;
    m_entries[row].state = state;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, {StateRole, StateNameRole});
}

void ImportListModel::changeStates(const std::function<VideoSourceState(const ImportEntry &)> &change) {
    int first = -1, last = -1;
    for (int row = 0; row < m_entries.size(); ++row) {
        const VideoSourceState next = change(m_entries[row]);
        if (next == m_entries[row].state) continue;
        m_entries[row].state = next;
        if (first < 0) first = row;
        last = row;
    }
    // The range runs from the first changed row to the last, and unchanged rows between them are
    // included. Changes at rows 2 and 7 send one signal for rows 2 to 7.
    if (first >= 0) Q_EMIT dataChanged(index(first), index(last), {StateRole, StateNameRole});
}

int ImportListModel::countOf(VideoSourceState state) const {
    return int(std::count_if(m_entries.begin(), m_entries.end(), [state](const ImportEntry &e) { return e.state == state; }));
}
