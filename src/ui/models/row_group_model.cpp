/*
 * Maps a flat source list onto rows of m_columns items, keeping only the published item count and
 * building each row's list on demand in data(). An append exactly at the published end becomes row
 * inserts plus a change of the old last row; removals, moves, resets, layout changes and new
 * columns, role or source reset the whole model. Source data changes reach the views as ItemsRole
 * changes of the rows they span.
 */
#include "row_group_model.h"

void RowGroupModel::setSourceModel(QAbstractItemModel *source) {
    if (source == m_source) return;
    // The old source's connections go first, so a replaced source no longer drives this model.
    for (const auto &c : std::as_const(m_connections)) disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections = {
            connect(source, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex &parent, int first, int last) {
                        if (parent.isValid()) return;
                        // Only an append at the published end keeps the earlier rows; an insert
                        // elsewhere shifts every later item across rows.
                        if (first == m_items) appended(first, last);
                        else relayout();
                    }),
            connect(source, &QAbstractItemModel::rowsRemoved, this, &RowGroupModel::relayout),
            connect(source, &QAbstractItemModel::rowsMoved, this, &RowGroupModel::relayout),
            connect(source, &QAbstractItemModel::modelReset, this, &RowGroupModel::relayout),
            connect(source, &QAbstractItemModel::layoutChanged, this, &RowGroupModel::relayout),
            connect(source, &QAbstractItemModel::dataChanged, this, &RowGroupModel::sourceDataChanged),
            // The guard is already empty when the source goes: drop its rows here.
            connect(source, &QObject::destroyed, this, [this] {
                m_connections.clear();
                relayout();
                Q_EMIT sourceModelChanged();
            }),
        };
    }
    // Resets even for a null source, so the old rows disappear.
    relayout();
    Q_EMIT sourceModelChanged();
}

void RowGroupModel::setColumns(int columns) {
    // Clamping to one keeps rowsFor and the divisions in data() and sourceDataChanged away from
    // zero.
    columns = qMax(1, columns);
    if (columns == m_columns) return;
    m_columns = columns;
    relayout();
    Q_EMIT columnsChanged();
}

void RowGroupModel::setRole(const QString &role) {
    if (role == m_role) return;
    m_role = role;
    relayout();
    Q_EMIT roleChanged();
}

void RowGroupModel::relayout() {
    beginResetModel();
    // The count the views have now seen; appended compares new rows against it.
    m_items = m_source ? m_source->rowCount() : 0;
    resolveRole();
    endResetModel();
    Q_EMIT countChanged();
}

void RowGroupModel::resolveRole() {
    // -1 when no role is named or the source has none by that name; data() then gives item row
    // numbers.
    m_sourceRole = m_source && !m_role.isEmpty() ? m_source->roleNames().key(m_role.toUtf8(), -1) : -1;
}

void RowGroupModel::appended(int first, int last) {
    // A model's roles can be known only once it holds rows (a QML ListModel's first item names them).
    if (m_sourceRole < 0) resolveRole();
    // Example: 3 columns, 7 items, 4 appended (first 7, last 10): oldRows 3, newRows 4; 7 % 3 = 1,
    // so row 2 grows from item 6 to items 6–8 and row 3 (items 9–10) is inserted.
    const int oldRows = rowsFor(first), newRows = rowsFor(last + 1);
    // The last row had room: its items change.
    const bool lastRowGrows = first % m_columns != 0;
    if (newRows > oldRows) {
        beginInsertRows({}, oldRows, newRows - 1);
        // The count changes between begin and end so rowCount already reports the new rows when
        // the insert completes.
        m_items = last + 1;
        endInsertRows();
    } else {
        // The new items fit in the last row: no rows are added, only that row's contents change.
        m_items = last + 1;
    }
    // When first is a multiple of columns the old last row was full and stays as it was.
    if (lastRowGrows) Q_EMIT dataChanged(index(oldRows - 1), index(oldRows - 1), {ItemsRole});
    Q_EMIT countChanged();
}

void RowGroupModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight) {
    // Child indexes and rows not yet published are ignored.
    if (!topLeft.isValid() || topLeft.parent().isValid() || topLeft.row() >= m_items) return;
    const int last = qMin(bottomRight.row(), m_items - 1);
    // Example: 3 columns, items 4 to 7 changed: rows 1 to 2.
    Q_EMIT dataChanged(index(topLeft.row() / m_columns), index(last / m_columns), {ItemsRole});
}

QVariant RowGroupModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_source) return {};
    const int first = index.row() * m_columns;
    // Needs no source data: row 2 with 3 columns gives 6.
    if (role == FirstRole) return first;
    if (role != ItemsRole) return {};
    QVariantList items;
    // The last row may be short: 7 items in 3 columns leave row 2 with item 6 alone.
    const int end = qMin(first + m_columns, m_items);
    items.reserve(end - first);
    for (int i = first; i < end; ++i)
        items.append(m_sourceRole >= 0 ? m_source->data(m_source->index(i, 0), m_sourceRole) : QVariant(i));
    return items;
}

QHash<int, QByteArray> RowGroupModel::roleNames() const { return {{ItemsRole, "items"}, {FirstRole, "first"}}; }
