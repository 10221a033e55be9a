// The row updates behind the download screen's lists: a list model brought to a new keyed list
// ends equal to it through removals, moves, insertions and changed rows, never a reset, with the
// usual queue changes (a task paused to the end, a task started from the middle, a task finished)
// costing one row operation each. Checked by Qt's model tester.

#include "features/download/keyed_rows.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

struct Row {
    QString key;
    int value = 0;
    bool operator==(const Row &) const = default;
};

class RowsModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return rows[index.row()].key + u'=' + QString::number(rows[index.row()].value);
    }
    void set(const QList<Row> &next) { syncKeyedRows(rows, next, MIVO_KEYED_ROWS_ACCESS(Row, this)); }
    QList<Row> rows;
};

QList<Row> rowsOf(const QString &keys, int value = 0) {
    QList<Row> out;
    for (const QChar k : keys) out.append({QString(k), value});
    return out;
}

QString shown(const RowsModel &m) {
    QString out;
    for (int i = 0; i < m.rowCount(); ++i) out += m.data(m.index(i), Qt::DisplayRole).toString() + u' ';
    return out;
}

struct Case {
    const char *what;
    QString before, after;
    int removed, inserted, moved;
};

} // namespace

TEST(KeyedRows, QueueChangesAreSingleRowOperations) {
    const Case cases[] = {
        {"a running task paused: to the end", "abcdef", "acdefb", 0, 0, 1},
        {"a waiting task started: before the others waiting", "abcdef", "aebcdf", 0, 0, 1},
        {"the first task finished", "abcdef", "bcdef", 1, 0, 0},
        {"a task created", "abc", "abcd", 0, 1, 0},
        {"the last task deleted", "abc", "ab", 1, 0, 0},
        {"nothing changed", "abc", "abc", 0, 0, 0},
        {"from empty", "", "abc", 0, 3, 0},
        {"to empty", "abc", "", 3, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RowsModel m;
        m.set(rowsOf(c.before));
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy reset(&m, &QAbstractItemModel::modelAboutToBeReset), removed(&m, &QAbstractItemModel::rowsRemoved),
            inserted(&m, &QAbstractItemModel::rowsInserted), moved(&m, &QAbstractItemModel::rowsMoved),
            changed(&m, &QAbstractItemModel::dataChanged);
        m.set(rowsOf(c.after));
        EXPECT_EQ(m.rows, rowsOf(c.after));
        EXPECT_EQ(reset.size(), 0);
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(moved.size(), c.moved);
        EXPECT_EQ(changed.size(), 0);
    }
}

TEST(KeyedRows, ChangedValuesUpdateOnlyTheirRows) {
    RowsModel m;
    m.set(rowsOf("abcd"));
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged), moved(&m, &QAbstractItemModel::rowsMoved);
    QList<Row> next = rowsOf("abcd");
    next[2].value = 7;
    m.set(next);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_EQ(shown(m), "a=0 b=0 c=7 d=0 ");
    // A row that moves and changes arrives changed.
    next = {next[1], next[2], next[3], {QStringLiteral("a"), 3}};
    m.set(next);
    EXPECT_EQ(shown(m), "b=0 c=7 d=0 a=3 ");
}

TEST(KeyedRows, AnyNewListIsReachedConsistently) {
    // Random lists over a small alphabet (removals, insertions, reorderings and changed values at
    // once), each applied to the previous one under the model tester.
    QRandomGenerator random(20261217);
    RowsModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&m, &QAbstractItemModel::modelAboutToBeReset);
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrst");
    for (int round = 0; round < 300; ++round) {
        QList<Row> next;
        for (const QChar k : alphabet)
            if (random.bounded(3) != 0) next.append({QString(k), int(random.bounded(3))});
        for (int i = int(next.size()) - 1; i > 0; --i) next.swapItemsAt(i, int(random.bounded(i + 1)));
        m.set(next);
        ASSERT_EQ(m.rows, next) << "round " << round;
    }
    EXPECT_EQ(reset.size(), 0);
}
