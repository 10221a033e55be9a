#pragma once
// The items of a list model grouped into rows of `columns`, for a vertical list of rows that reuses
// its row delegates as it scrolls (Qt 6.4's GridView creates and destroys every cell instead). A
// row's `items` holds the source's `role` value of each item in it (the item's row number when no
// role is named) and `first` the source row of its first item. Appended source rows extend the
// last row and add rows; any other change of the source lays the rows out again.

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

class RowGroupModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *sourceModel READ sourceModel WRITE setSourceModel NOTIFY sourceModelChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
    // Rows and source items.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY countChanged)
public:
    enum Role { ItemsRole = Qt::UserRole + 1, FirstRole };

    using QAbstractListModel::QAbstractListModel;

    QAbstractItemModel *sourceModel() const { return m_source; }
    void setSourceModel(QAbstractItemModel *source);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    QString role() const { return m_role; }
    void setRole(const QString &role);

    int count() const { return rowsFor(m_items); }
    int itemCount() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceModelChanged();
    void columnsChanged();
    void roleChanged();
    void countChanged();

private:
    int rowsFor(int items) const { return (items + m_columns - 1) / m_columns; }
    void relayout();
    void resolveRole();
    void appended(int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_columns = 1;
    QString m_role;
    int m_sourceRole = -1;
    int m_items = 0; // the source's row count as the rows last published it
};
