/*
 * Turns category records into list rows with three QML roles: the type id, the category's own name
 * and the name it is kept under. The kept name comes from ClassMainController::keyName, so a
 * category without a name shows the fallback name. The count property is signalled whenever rows
 * are inserted or removed.
 */
#include "features/class_main/category_list_model.h"

#include "features/class_main/class_main_controller.h"

CategoryListModel::CategoryListModel(QObject *parent) : RecordListModel(parent) {
    // count has no setter, so these connections are what make QML see it change when rows are
    // inserted or removed.
    connect(this, &QAbstractItemModel::rowsInserted, this, &CategoryListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &CategoryListModel::countChanged);
}

QVariant CategoryListModel::data(const QModelIndex &index, int role) const {
    const VideoClassModel *c = recordAt(index);
    // recordAt gives null for an index with no record, and every role then returns an invalid
    // QVariant.
    if (!c) return {};
    switch (role) {
    case TypeIdRole: return c->type_id;
    case TypeNameRole: return c->typeNameText();
    case NameRole: return ClassMainController::keyName(*c);
    default: return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const {
    return {{TypeIdRole, "typeId"}, {TypeNameRole, "typeName"}, {NameRole, "name"}};
}

QString CategoryListModel::nameAt(int row) const {
    // Rows outside the list give an empty string. moveShownCategory relies on this to ignore drops
    // outside the list.
    return row >= 0 && row < rows().size() ? ClassMainController::keyName(rows()[row]) : QString();
}
