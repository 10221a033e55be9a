#pragma once
// Categories as list rows: the tabs of the category home and the chips of the category panel.

#include "catalogue/video_detail_model.h"
#include "core/runtime/record_list_model.h"

#include <QQmlEngine>

class CategoryListModel : public RecordListModel<VideoClassModel> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ClassMainController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // typeName is the category's own name ("" without one); name is the name it is kept under
    // (its type_name, or "未知").
    enum Role { TypeIdRole = Qt::UserRole + 1, TypeNameRole, NameRole };

    explicit CategoryListModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }
    // The kept name of the category at row, or "" outside the list.
    Q_INVOKABLE QString nameAt(int row) const;

Q_SIGNALS:
    void countChanged();
};
