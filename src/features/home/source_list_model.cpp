/*
 * Presents video sources as a QML list model and marks the rows belonging to the current source by
 * comparing each row's api with m_currentApi. setCurrentApi re-emits dataChanged only for rows
 * whose marking changes. checkCurrentIndex keeps currentIndex at the first matching row and reruns
 * after every insertion, removal or data change, so it follows new rows without help from the
 * caller.
 */
#include "features/home/source_list_model.h"

SourceListModel::SourceListModel(QObject *parent) : RecordListModel(parent) {
    connect(this, &QAbstractItemModel::rowsInserted, this, &SourceListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SourceListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &SourceListModel::checkCurrentIndex);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SourceListModel::checkCurrentIndex);
    // setCurrentApi's own dataChanged emits also trigger this check; it emits only when the index
    // actually moves.
    connect(this, &QAbstractItemModel::dataChanged, this, &SourceListModel::checkCurrentIndex);
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const {
    const VideoHostSource *s = recordAt(index);
    if (!s) return {};
    switch (role) {
    case NameRole: return s->displayName();
    case ApiRole: return s->api;
    // A script source with an empty remark falls back to its api, like a non-script source.
    case DetailRole: return s->isScript() && !s->remarkText().isEmpty() ? s->remarkText() : s->api;
    case IsScriptRole: return s->isScript();
    // Several rows can share one api, and every one of them reports current.
    case CurrentRole: return s->api == m_currentApi;
    case SourceRole: return QVariant::fromValue(*s);
    case IsShowRole: return s->isShow;
    default: return {};
    }
}

QHash<int, QByteArray> SourceListModel::roleNames() const {
    return {{NameRole, "name"}, {ApiRole, "api"}, {DetailRole, "detail"}, {IsScriptRole, "isScript"},
            {CurrentRole, "current"}, {SourceRole, "source"}, {IsShowRole, "isShow"}};
}

void SourceListModel::setCurrentApi(const QString &api) {
    if (m_currentApi == api) return;
    const QString before = m_currentApi;
    m_currentApi = api;
    // Only rows matching the old or the new api are notified. Example: switching from A to B with
    // rows [A, C, B] notifies rows 0 and 2.
    for (int row = 0; row < rows().size(); ++row) {
        const QString &rowApi = rows()[row].api;
        if (rowApi == before || rowApi == api) Q_EMIT dataChanged(index(row), index(row), {CurrentRole});
    }
    checkCurrentIndex();
}

int SourceListModel::currentIndex() const { return m_currentIndex; }

void SourceListModel::checkCurrentIndex() {
    int found = -1;
    // The loop stops at the first match, so currentIndex is the lowest matching row, or -1 when
    // none matches.
    for (int row = 0; row < rows().size() && found < 0; ++row)
        if (rows()[row].api == m_currentApi) found = row;
    if (found == m_currentIndex) return;
    m_currentIndex = found;
    Q_EMIT currentIndexChanged();
}
