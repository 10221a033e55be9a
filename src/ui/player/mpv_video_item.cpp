#include "ui/player/mpv_video_item.h"

#include "core/player/screen_awake.h"
#include "player/mpris/mpris_publisher.h"
#include "player/player_adapter.h"
#include "player/player_video_controller.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

namespace {

void *getProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    ~MpvRenderer() override {
        // Render thread with the OpenGL context current: mpv frees its GL resources here.
        if (m_attached) m_controller->detach();
    }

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
        if (!m_attached) m_attached = m_controller->attach(getProcAddress, nullptr);
        if (!m_attached) return;
        QOpenGLFramebufferObject *fbo = framebufferObject();
        m_controller->render(int(fbo->handle()), fbo->width(), fbo->height(), false);
        QQuickOpenGLUtils::resetOpenGLState();
        if (m_item) m_item->noteFrame();
    }

private:
    std::shared_ptr<PlayerVideoController> m_controller;
    bool m_attached = false;
    QPointer<MpvVideoItem> m_item;
};

} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {
    connect(this, &QQuickItem::visibleChanged, this, &MpvVideoItem::updateAwake);
    connect(this, &QQuickItem::visibleChanged, this, &MpvVideoItem::updateShown);
    connect(this, &QQuickItem::windowChanged, this, &MpvVideoItem::updateShown);
}

MpvVideoItem::~MpvVideoItem() {
    ScreenAwake::instance().release(this);
    MprisPublisher::instance().setShown(this, nullptr);
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const { return new MpvRenderer; }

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
