#pragma once
// List models of the live screens over the one LiveController of the registry (created by the
// first model that needs it): the group tabs (shown or hidden), the channels of one group, and the
// live sources. They read the controller's lists in place, so a group of many thousand channels
// costs the view only the delegates on screen.

#include "features/live/live_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include <functional>

// What the three lists share: the registry's controller, followed through the given change
// signals by a reset (the lists are replaced whole by the controller; a reset is what they are),
// and the row count.
class LiveListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows(); }
    int count() const { return rows(); }

Q_SIGNALS:
    void countChanged();

protected:
    explicit LiveListModel(QObject *parent);
    // Follows the registry's live controller: `follow` connects the signals to reset on.
    void bind(const std::function<void(LiveController *)> &follow);
    virtual int rows() const = 0;
    void reset();

    QPointer<LiveController> m_controller;
};

// The shown groups (`hidden` false) or the hidden ones (`hidden` true), by name and size.
class LiveGroupListModel : public LiveListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, CountRole };

    explicit LiveGroupListModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);

Q_SIGNALS:
    void hiddenChanged();

private:
    const QList<LiveGroup> *groups() const;
    int rows() const override;
    bool m_hidden = false;
};

// The channels of the shown group at `group`: `name` is the channel's name ("" when it has none),
// `label` what its button shows ("未知" for no name), `url` its address.
class LiveChannelModel : public LiveListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int group READ group WRITE setGroup NOTIFY groupChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, LabelRole, UrlRole };

    explicit LiveChannelModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int group() const { return m_group; }
    void setGroup(int group);

Q_SIGNALS:
    void groupChanged();

private:
    const QList<M3U8Entry> *entries() const;
    int rows() const override;
    int m_group = 0;
};

// The live sources in order: `name`, `url`, `detail` (the address, or "本地文件" for a local
// file) and `current` (the source in use: the same non-empty address, or the same list text for a
// local file).
class LiveSourceListModel : public LiveListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole, DetailRole, CurrentRole, IsLocalRole };

    explicit LiveSourceListModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first row marked current, or -1.
    int currentIndex() const;
    // Makes the source at `row` current (the controller saves it and reloads the channels).
    Q_INVOKABLE void choose(int row);

    static bool isCurrent(const LiveSource &source, const LiveSource &current);

Q_SIGNALS:
    void currentIndexChanged();

private:
    int rows() const override;
};
