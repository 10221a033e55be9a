#pragma once
// The engine's video view: a Qt Quick item that draws the frames of an adapter's mpv engine
// through mpv's OpenGL render API into its framebuffer object or, when the window's scene graph
// draws in software, through mpv's software renderer into an image of the item's size. The picture fills the item (the
// surrounding view sizes the item for the fit mode). While it is visible and the video plays, the
// screen is kept awake; while it is visible in a window, its adapter is offered to the desktop's
// media controls (MprisPublisher).

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickFramebufferObject>

#include <memory>

#include "player/player_adapter.h"
class PlayerVideoController;

class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StreamPlayerAdapter *adapter READ adapter WRITE setAdapter NOTIFY adapterChanged)
    // Frames drawn so far (for checks that real frames arrive).
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY framesRenderedChanged)
public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;
    Renderer *createRenderer() const override;

    StreamPlayerAdapter *adapter() const { return m_adapter; }
    void setAdapter(StreamPlayerAdapter *adapter);
    int framesRendered() const { return m_frames; }

    // Render thread: the controller the renderer should draw from.
    std::shared_ptr<PlayerVideoController> takeController() const { return m_controller; }
    void noteFrame();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

Q_SIGNALS:
    void adapterChanged();
    void framesRenderedChanged();

private:
    void updateAwake();
    void updateShown();
    // The adapter's renderer, once its engine exists.
    void pickUpController();
    // Software scene graph: the frame rendered on the CPU, shown as an image node.
    QSGNode *updateSoftwareNode(QSGNode *old);
    void releaseSoftwareController();

    QPointer<StreamPlayerAdapter> m_adapter;
    std::shared_ptr<PlayerVideoController> m_controller;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_playingConnection;
    QMetaObject::Connection m_engineConnection;
    // The controller the software path has attached to, and its last frame.
    std::shared_ptr<PlayerVideoController> m_softwareController;
    bool m_softwareAttached = false;
    QImage m_softwareFrame;
    std::atomic<int> m_pendingFrames{0};
    int m_frames = 0;
};
