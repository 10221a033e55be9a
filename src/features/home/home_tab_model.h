#pragma once
// The tabs of the home screen's bottom bar, in order: label, icon (selected and not) and the screen
// each page shows. The film tab shows the category home or the search home (isMainSource); the TV
// tab is there only with isShowTV.

#include "core/runtime/record_list_model.h"

#include <QQmlEngine>

struct HomeTab {
    QString label;
    QString icon;
    QString iconOff;
    QString screen;
    bool operator==(const HomeTab &) const = default;
};

class HomeTabModel : public RecordListModel<HomeTab> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HomeController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, IconRole, IconOffRole, ScreenRole };

    explicit HomeTabModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    static QList<HomeTab> tabsFor(bool isMainSource, bool isShowTV);

Q_SIGNALS:
    void countChanged();
};
