#pragma once
// Video sources as list rows (the source picker draws the displayed ones), with the current
// source's rows marked.

#include "catalogue/video_host_source.h"
#include "core/runtime/record_list_model.h"

#include <QQmlEngine>

class SourceListModel : public RecordListModel<VideoHostSource> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HomeController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The first row of the current source, or -1.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    // detail is what the row shows under the name: a script source's remark when it has one, else
    // the address. current marks the rows of the current source (by address); isShow is the source's
    // display flag.
    enum Role { NameRole = Qt::UserRole + 1, ApiRole, DetailRole, IsScriptRole, CurrentRole, SourceRole, IsShowRole };

    explicit SourceListModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    void setCurrentApi(const QString &api);
    int currentIndex() const;

Q_SIGNALS:
    void countChanged();
    void currentIndexChanged();

private:
    void checkCurrentIndex();
    QString m_currentApi;
    int m_currentIndex = -1;
};
