#pragma once
// List models of the live screens over the one LiveController of the registry (created by the
// first model that needs it): the group tabs (shown or hidden), the channels of one group, and the
// live sources. They read the controller's lists in place, so a group of many thousand channels
// costs the view only the delegates on screen.

#include "features/live/live_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

// The shown groups (`hidden` false) or the hidden ones (`hidden` true), by name and size.
class LiveGroupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, CountRole };

    explicit LiveGroupListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LiveController *controller() const { return m_controller; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);
    int count() const { return rowCount(); }

Q_SIGNALS:
    void hiddenChanged();
    void countChanged();

private:
    const QList<LiveGroup> *groups() const;
    void reset();
    void setController(LiveController *controller);

    QPointer<LiveController> m_controller;
    bool m_hidden = false;
};

// The channels of the shown group at `group`: `name` is the channel's name ("" when it has none),
// `label` what its button shows ("未知" for no name), `url` its address.
class LiveChannelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int group READ group WRITE setGroup NOTIFY groupChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, LabelRole, UrlRole };

    explicit LiveChannelModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LiveController *controller() const { return m_controller; }
    int group() const { return m_group; }
    void setGroup(int group);
    int count() const { return rowCount(); }
    // The row whose address is `url`, or -1.
    Q_INVOKABLE int indexOfUrl(const QString &url) const;

Q_SIGNALS:
    void groupChanged();
    void countChanged();

private:
    const QList<M3U8Entry> *entries() const;
    void reset();
    void setController(LiveController *controller);

    QPointer<LiveController> m_controller;
    int m_group = 0;
};

// The live sources in order: `name`, `url`, `detail` (the address, or "本地文件" for a local
// file) and `current` (the source in use: the same non-empty address, or the same list text for a
// local file).
class LiveSourceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole, DetailRole, CurrentRole, IsLocalRole };

    explicit LiveSourceListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LiveController *controller() const { return m_controller; }
    int count() const { return rowCount(); }
    // The first row marked current, or -1.
    int currentIndex() const;
    // Makes the source at `row` current (the controller saves it and reloads the channels).
    Q_INVOKABLE void choose(int row);

    static bool isCurrent(const LiveSource &source, const LiveSource &current);

Q_SIGNALS:
    void countChanged();

private:
    void reset();
    void setController(LiveController *controller);

    QPointer<LiveController> m_controller;
};
