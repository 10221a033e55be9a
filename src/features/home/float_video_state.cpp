#include "features/home/float_video_state.h"

#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "features/home/home_controller.h"

// The adapter is a child of the state, so it starts with the state's lifetime.
FloatVideoState::FloatVideoState(QObject *parent) : QObject(parent), m_adapter(new StreamPlayerAdapter(this)) {}

// start plays the model once, and the play and fullscreen calls are spawned without waiting.
FloatVideoState::~FloatVideoState() {
    // The adapter outlives this state until its release has run (release closes the engine).
    m_adapter->setParent(nullptr);
    StreamPlayerAdapter *adapter = m_adapter;
    // The pointer is a parameter, so the coroutine frame keeps its own copy after this destructor
    // has returned; deleteLater runs only after release finishes.
    spawn([](StreamPlayerAdapter *a) -> QCoro::Task<void> {
        co_await a->release();
        a->deleteLater();
    }(adapter));
}

void FloatVideoState::setModel(const QVariant &model) {
    // A value of any other type is ignored.
    if (!model.canConvert<FloatVideoModel>()) return;
    const FloatVideoModel next = model.value<FloatVideoModel>();
    if (next == m_model) return;
    m_model = next;
    Q_EMIT modelChanged();
}

void FloatVideoState::start() {
    if (m_started) return;
    m_started = true;
    m_adapter->playFromView(false, m_model.isLive, m_model.localUrl, m_model.url, m_model.title);
}

void FloatVideoState::playOrPause() { spawn(m_adapter->playOrPause()); }

void FloatVideoState::toggleFullscreen() { spawn(m_adapter->toggleFullscreen()); }

void FloatVideoState::close() {
    auto &registry = ControllerRegistry::instance();
    // Does nothing when no HomeController is registered.
    if (registry.isRegistered<HomeController>()) registry.find<HomeController>()->closeFloatVideo();
}
