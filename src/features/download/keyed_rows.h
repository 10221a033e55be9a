#pragma once
// Brings a list model's rows to a new list of keyed rows with row removals, moves, insertions and
// per-row changes instead of a reset, so a view keeps its delegates (and their focus and place)
// while the list changes. Keys are unique within a list.
//
// Row needs `QString key` and `bool operator==` (equal rows show the same); the model gives
// access to the protected begin/end calls through the Access object.

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <functional>

template <class Row> struct KeyedRowsAccess {
    std::function<void(int, int)> beginRemove, beginInsert;
    std::function<void()> endRemove, endInsert, endMove;
    std::function<bool(int, int)> beginMove; // (from, destinationChild)
    std::function<void(int)> changed;        // row index whose shown values changed
};

template <class Row> void syncKeyedRows(QList<Row> &rows, const QList<Row> &next, const KeyedRowsAccess<Row> &m) {
    QSet<QString> keep;
    keep.reserve(next.size());
    for (const Row &r : next) keep.insert(r.key);
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (keep.contains(rows[i].key)) continue;
        m.beginRemove(i, i);
        rows.removeAt(i);
        m.endRemove();
    }
    const auto indexIn = [](const QList<Row> &list, const QString &key, int from) {
        for (int j = from; j < list.size(); ++j)
            if (list[j].key == key) return j;
        return -1;
    };
    for (int i = 0; i < next.size();) {
        if (i < rows.size() && rows[i].key == next[i].key) {
            if (!(rows[i] == next[i])) {
                rows[i] = next[i];
                m.changed(i);
            }
            ++i;
            continue;
        }
        const int j = i < rows.size() ? indexIn(rows, next[i].key, i + 1) : -1;
        if (j < 0) {
            m.beginInsert(i, i);
            rows.insert(i, next[i]);
            m.endInsert();
            continue; // compared (equal) on the next pass
        }
        // Row i went elsewhere when the row after it is the one wanted here (one task moved back,
        // as a paused one does): move row i to its place, one move instead of one per row between.
        if (j == i + 1) {
            const int target = indexIn(next, rows[i].key, i + 1);
            const int successor = target + 1 < next.size() ? indexIn(rows, next[target + 1].key, i + 1) : -1;
            const int destination = successor >= 0 ? successor : int(rows.size());
            if (destination > i + 1 && m.beginMove(i, destination)) {
                rows.move(i, destination - 1);
                m.endMove();
                continue;
            }
        }
        if (m.beginMove(j, i)) {
            rows.move(j, i);
            m.endMove();
        }
    }
}

// Fills an access object for a QAbstractListModel subclass `model` (call inside it: the begin/end
// calls are protected).
#define MIVO_KEYED_ROWS_ACCESS(Row, model)                                                                                     \
    KeyedRowsAccess<Row> {                                                                                                      \
        [model](int a, int b) { model->beginRemoveRows({}, a, b); }, [model](int a, int b) { model->beginInsertRows({}, a, b); }, \
            [model] { model->endRemoveRows(); }, [model] { model->endInsertRows(); }, [model] { model->endMoveRows(); },       \
            [model](int from, int to) { return model->beginMoveRows({}, from, from, {}, to); },                                 \
            [model](int row) { Q_EMIT model->dataChanged(model->index(row), model->index(row)); }                               \
    }
