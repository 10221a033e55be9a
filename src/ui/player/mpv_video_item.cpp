/*
 * Draws the video of an adapter's player controller into a Qt Quick item, choosing per frame
 * between an OpenGL path and a CPU path by the window's graphics API. The item keeps the
 * controller the adapter currently offers; on the OpenGL path the render-thread MpvRenderer takes
 * it in synchronize, attaches on its first render and detaches when the controller changes or the
 * renderer is destroyed. The software path keeps its own controller and attached flag on the item
 * and uploads a QImage each frame. Drawn frames are counted on the render thread and published to
 * the UI thread in batches, while visibility and play state drive the screen-awake hold and the
 * media-controls registration.
 */
#include "ui/player/mpv_video_item.h"

#include "core/player/screen_awake.h"
#include "player/mpris/mpris_publisher.h"
#include "player/player_adapter.h"
#include "player/player_video_controller.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

namespace {

// Resolver handed to attach for GL function names; the first argument is ignored, and it returns
// null when no context is current on the calling thread.
void *getProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// Lives on the scene graph's render thread; it reaches the item only in synchronize and through
// the QPointer.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    ~MpvRenderer() override {
        // Render thread with the OpenGL context current: mpv frees its GL resources here.
        if (m_attached) m_controller->detach();
    }

    // Runs while the UI thread is blocked, so reading the item is allowed here. The same
    // controller keeps its attachment; a different one, including null after the adapter goes,
    // detaches the old one first and leaves the new one unattached until render.
    void synchronize(QQuickFramebufferObject *item) override {
        auto *video = static_cast<MpvVideoItem *>(item);
        m_item = video;
        std::shared_ptr<PlayerVideoController> next = video->takeController();
        if (next == m_controller) return;
        if (m_attached) m_controller->detach();
        m_attached = false;
        m_controller = std::move(next);
    }

    void render() override {
        if (!m_controller) return;
        // Attach is retried on every render until it succeeds; nothing is drawn before that.
        if (!m_attached) m_attached = m_controller->attach(getProcAddress, nullptr);
        if (!m_attached) return;
        QOpenGLFramebufferObject *fbo = framebufferObject();
        m_controller->render(int(fbo->handle()), fbo->width(), fbo->height(), false);
        // The controller's GL calls change state behind the scene graph's back, and Qt would
        // otherwise draw the rest of the scene with that state.
        QQuickOpenGLUtils::resetOpenGLState();
        if (m_item) m_item->noteFrame();
    }

private:
    std::shared_ptr<PlayerVideoController> m_controller;
    bool m_attached = false;
    QPointer<MpvVideoItem> m_item;
};

} // namespace

// Visibility affects both the awake hold and the media registration; a window change affects only
// the latter.
MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {
    connect(this, &QQuickItem::visibleChanged, this, &MpvVideoItem::updateAwake);
    connect(this, &QQuickItem::visibleChanged, this, &MpvVideoItem::updateShown);
    connect(this, &QQuickItem::windowChanged, this, &MpvVideoItem::updateShown);
}

// Only the software attachment is released here; the OpenGL one belongs to the renderer.
MpvVideoItem::~MpvVideoItem() {
    releaseSoftwareController();
    ScreenAwake::instance().release(this);
    MprisPublisher::instance().setShown(this, nullptr);
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const { return new MpvRenderer; }

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) {
    if (window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return updateSoftwareNode(old);
    return QQuickFramebufferObject::updatePaintNode(old, data);
}

// Example: a 640×360 item at device pixel ratio 2 renders into a 1280×720 image, reallocated only
// when that size changes. With no attachment or an empty size, the node is deleted and nothing is
// shown.
QSGNode *MpvVideoItem::updateSoftwareNode(QSGNode *old) {
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_softwareController != m_controller) {
        releaseSoftwareController();
        m_softwareController = m_controller;
    }
    const QSize pixels = (size() * window()->effectiveDevicePixelRatio()).toSize();
    if (m_softwareController && !m_softwareAttached) m_softwareAttached = m_softwareController->attachSoftware();
    if (!m_softwareAttached || pixels.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (m_softwareFrame.size() != pixels) m_softwareFrame = QImage(pixels, QImage::Format_RGB32);
    m_softwareController->renderSoftware(pixels.width(), pixels.height(), m_softwareFrame.bytesPerLine(),
                                         m_softwareFrame.bits());
    if (!node) {
        node = window()->createImageNode();
        // The node owns the textures it is given.
        node->setOwnsTexture(true);
    }
    node->setTexture(window()->createTextureFromImage(m_softwareFrame));
    node->setRect(boundingRect());
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    noteFrame();
    return node;
}

void MpvVideoItem::releaseSoftwareController() {
    if (m_softwareAttached) m_softwareController->detach();
    m_softwareAttached = false;
    m_softwareController.reset();
}

// Old connections go before the adapter switches, so no late signal from the previous adapter
// reaches this item. The controller is null until the adapter's engine exists, and engineChanged
// picks it up then.
void MpvVideoItem::setAdapter(StreamPlayerAdapter *adapter) {
    if (m_adapter == adapter) return;
    disconnect(m_frameConnection);
    disconnect(m_playingConnection);
    disconnect(m_engineConnection);
    m_adapter = adapter;
    pickUpController();
    if (adapter) {
        m_playingConnection = connect(adapter, &StreamPlayerAdapter::playingChanged, this, &MpvVideoItem::updateAwake);
        // The adapter makes its engine on its first play.
        m_engineConnection = connect(adapter, &StreamPlayerAdapter::engineChanged, this, [this] {
            pickUpController();
            update();
        });
    }
    updateAwake();
    updateShown();
    update();
    Q_EMIT adapterChanged();
}

void MpvVideoItem::pickUpController() {
    disconnect(m_frameConnection);
    m_controller = m_adapter ? m_adapter->controller() : nullptr;
    if (m_controller)
        m_frameConnection =
            connect(m_controller.get(), &PlayerVideoController::frameReady, this, &QQuickItem::update, Qt::QueuedConnection);
}

void MpvVideoItem::noteFrame() {
    // Render thread: counted here, published on the UI thread.
    if (m_pendingFrames.fetch_add(1) == 0)
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_frames += m_pendingFrames.exchange(0);
                Q_EMIT framesRenderedChanged();
            },
            Qt::QueuedConnection);
}

void MpvVideoItem::updateAwake() {
    if (isVisible() && m_adapter && m_adapter->playing())
        ScreenAwake::instance().hold(this);
    else
        ScreenAwake::instance().release(this);
}

void MpvVideoItem::updateShown() {
    // The desktop's media controls follow the video the user sees.
    MprisPublisher::instance().setShown(this, isVisible() && window() ? m_adapter.data() : nullptr);
}
