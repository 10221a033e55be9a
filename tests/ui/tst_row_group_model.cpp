// Items grouped into rows: appending extends the last row and adds rows (announced as such, so a
// view keeps its rows), other changes lay the rows out again, and every row holds its own items.

#include "support/test_env.h"

#include "ui/models/row_group_model.h"

#include <QSignalSpy>
#include <QStringListModel>

namespace {
// Each row's items, joined: "a b c|d e".
QString rowsOf(const RowGroupModel &rows) {
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList items;
        for (const QVariant &v : rows.data(rows.index(r), RowGroupModel::ItemsRole).toList()) items << v.toString();
        EXPECT_EQ(rows.data(rows.index(r), RowGroupModel::FirstRole).toInt(), r * rows.columns());
        out << items.join(' ');
    }
    return out.join('|');
}

void append(QStringListModel &model, const QStringList &items) {
    const int at = model.rowCount();
    model.insertRows(at, int(items.size()));
    for (int i = 0; i < items.size(); ++i) model.setData(model.index(at + i), items[i]);
}
} // namespace

TEST(RowGroupModel, AppendingExtendsTheLastRowAndAddsRows) {
    QStringListModel source({"a", "b", "c", "d"});
    RowGroupModel rows;
    rows.setColumns(3);
    rows.setRole("display");
    rows.setSourceModel(&source);
    EXPECT_EQ(rowsOf(rows), "a b c|d");

    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    append(source, {"e", "f", "g", "h"});
    EXPECT_EQ(rowsOf(rows), "a b c|d e f|g h");
    EXPECT_EQ(reset.count(), 0) << "an append keeps the rows a view holds";
    ASSERT_GE(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 2) << "the third row is new";
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1) << "the second row took more items";
    EXPECT_EQ(rows.itemCount(), 8);

    // Removing, replacing, a new column count: laid out again.
    source.removeRows(0, 2);
    EXPECT_EQ(rowsOf(rows), "c d e|f g h");
    source.setStringList({"x", "y"});
    EXPECT_EQ(rowsOf(rows), "x y");
    rows.setColumns(1);
    EXPECT_EQ(rowsOf(rows), "x|y");
    EXPECT_EQ(reset.count(), 3);

    // Without a role, the items are the source rows; without a source, there are none.
    rows.setRole(QString());
    EXPECT_EQ(rowsOf(rows), "0|1");
    rows.setSourceModel(nullptr);
    EXPECT_EQ(rows.rowCount(), 0);

    // A source that goes away takes its rows with it.
    auto *gone = new QStringListModel({"p", "q", "r"});
    rows.setSourceModel(gone);
    EXPECT_EQ(rows.rowCount(), 3);
    delete gone;
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.sourceModel(), nullptr);
}
