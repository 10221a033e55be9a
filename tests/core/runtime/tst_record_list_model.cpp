// The record list model follows a new list by row changes only (never a reset), and stays a valid
// model through every change (QAbstractItemModelTester).

#include "support/test_env.h"

#include "core/runtime/record_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

class Letters : public RecordListModel<QString> {
    Q_OBJECT
public:
    QVariant data(const QModelIndex &index, int role) const override {
        const QString *s = recordAt(index);
        return s && role == Qt::DisplayRole ? QVariant(*s) : QVariant();
    }
};

QList<QString> split(const char *letters) {
    QList<QString> out;
    for (const char *c = letters; *c; ++c) out << QString(QChar(*c));
    return out;
}

} // namespace

TEST(RecordListModel, FollowsEachNewListByRowChanges) {
    struct Case {
        const char *before, *after;
        int inserted, removed, changed; // rows
    };
    const Case cases[] = {
        {"", "abc", 3, 0, 0},      // first fill
        {"abc", "", 0, 3, 0},      // cleared
        {"abc", "abc", 0, 0, 0},   // unchanged
        {"abc", "abcd", 1, 0, 0},  // appended (a page arriving)
        {"abc", "xabc", 1, 0, 0},  // prepended
        {"abcd", "abd", 0, 1, 0},  // one hidden
        {"abcd", "acbd", 0, 0, 2}, // two swapped: updated in place
        {"abc", "axyc", 1, 0, 1},  // one replaced by two
        {"axyc", "abc", 0, 1, 1},  // two replaced by one
        {"abc", "xyz", 0, 0, 3},   // all different, same count
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.before) + " -> " + k.after);
        Letters model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(split(k.before));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows(split(k.after));

        EXPECT_EQ(model.rows(), split(k.after));
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) shown << model.index(row).data().toString();
        EXPECT_EQ(shown, split(k.after)) << "what data() gives";
        EXPECT_EQ(reset.count(), 0);
        auto rows = [](const QSignalSpy &spy) {
            int n = 0;
            for (const auto &args : spy) n += args.at(2).toInt() - args.at(1).toInt() + 1;
            return n;
        };
        auto changedRows = [](const QSignalSpy &spy) {
            int n = 0;
            for (const auto &args : spy) n += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1;
            return n;
        };
        EXPECT_EQ(rows(inserted), k.inserted);
        EXPECT_EQ(rows(removed), k.removed);
        EXPECT_EQ(changedRows(changed), k.changed);
    }
}

#include "tst_record_list_model.moc"
