#pragma once
// A list model over a list of records that follows a new list by row changes, never by a reset:
// the equal rows at both ends stay, the rows between are updated in place as far as both lists
// have them, and the rest are removed or inserted. Views keep their delegates, their scroll place
// and the focus. A subclass adds Q_OBJECT, its roles and data().

#include <QAbstractListModel>
#include <QList>

#include <algorithm>

template <class T> class RecordListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<T> &rows() const { return m_rows; }

    void setRows(const QList<T> &rows) {
        const qsizetype oldCount = m_rows.size(), newCount = rows.size();
        qsizetype head = 0;
        while (head < oldCount && head < newCount && m_rows[head] == rows[head]) ++head;
        qsizetype tail = 0;
        while (tail < oldCount - head && tail < newCount - head && m_rows[oldCount - 1 - tail] == rows[newCount - 1 - tail]) ++tail;
        const qsizetype oldMiddle = oldCount - head - tail, newMiddle = newCount - head - tail;
        const qsizetype common = std::min(oldMiddle, newMiddle);
        for (qsizetype i = head; i < head + common; ++i) m_rows[i] = rows[i];
        if (common > 0) Q_EMIT dataChanged(index(int(head)), index(int(head + common - 1)));
        if (oldMiddle > common) {
            beginRemoveRows({}, int(head + common), int(head + oldMiddle - 1));
            m_rows.remove(head + common, oldMiddle - common);
            endRemoveRows();
        } else if (newMiddle > common) {
            beginInsertRows({}, int(head + common), int(head + newMiddle - 1));
            for (qsizetype i = head + common; i < head + newMiddle; ++i) m_rows.insert(i, rows[i]);
            endInsertRows();
        }
    }

protected:
    const T *recordAt(const QModelIndex &index) const {
        return index.isValid() && index.row() < m_rows.size() ? &m_rows[index.row()] : nullptr;
    }

private:
    QList<T> m_rows;
};
