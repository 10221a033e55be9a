#pragma once
// The state of one floating player: made with the model it shows, it owns its own adapter and
// starts playing right away (never through the ad filter); destroyed, it releases the adapter.
// The shell makes a new state for every model (a new floating video replaces the player).

#include "features/home/float_video_model.h"
#include "player/player_adapter.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

class FloatVideoState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // A FloatVideoModel; read once, when the state is complete.
    Q_PROPERTY(QVariant model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(StreamPlayerAdapter *adapter READ adapter CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY modelChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY modelChanged)
public:
    explicit FloatVideoState(QObject *parent = nullptr);
    ~FloatVideoState() override;

    QVariant model() const { return QVariant::fromValue(m_model); }
    void setModel(const QVariant &model);
    StreamPlayerAdapter *adapter() const { return m_adapter; }
    QString title() const { return m_model.title; }
    bool isLive() const { return m_model.isLive; }

    // Starts playback (QML calls it through componentComplete; C++ users call it once).
    void start();
    void classBegin() override {}
    void componentComplete() override { start(); }

    Q_INVOKABLE void playOrPause();
    Q_INVOKABLE void toggleFullscreen();
    // The close button: clears the shell's floating video, which removes this player.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void modelChanged();

private:
    FloatVideoModel m_model;
    StreamPlayerAdapter *m_adapter;
    bool m_started = false;
};
