#pragma once
// The name a video card shows for the source of a favourite: the name of the displayed source with
// that address (the last one when several have it), "未知源" when none has it or its name is empty.
// Follows the displayed sources live.

#include <QObject>
#include <QQmlEngine>

class VideoSourceName : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString api READ api WRITE setApi NOTIFY apiChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
public:
    explicit VideoSourceName(QObject *parent = nullptr);

    static QString nameFor(const QString &api);

    const QString &api() const { return m_api; }
    void setApi(const QString &api);
    const QString &name() const { return m_name; }

Q_SIGNALS:
    void apiChanged();
    void nameChanged();

private:
    void update();
    QString m_api;
    QString m_name;
};
