#include "player/player_video_controller.h"

#include "core/player/mpv_engine.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QMutexLocker>

PlayerVideoController::PlayerVideoController(std::shared_ptr<MpvCore> core) : m_core(std::move(core)) {}

PlayerVideoController::~PlayerVideoController() {
    // Normally freed by the last view's detach on the render thread; this only guards a view that
    // never detached (its OpenGL context is gone with it anyway).
    if (m_context) mpv_render_context_free(m_context);
}

bool PlayerVideoController::attach(GetProcAddress getProcAddress, void *procContext) {
    mpv_opengl_init_params gl{getProcAddress, procContext};
    return attachWith(MPV_RENDER_API_TYPE_OPENGL, &gl);
}

bool PlayerVideoController::attachSoftware() { return attachWith(MPV_RENDER_API_TYPE_SW, nullptr); }

bool PlayerVideoController::attachWith(const char *apiType, void *initParams) {
    QMutexLocker lock(&m_mutex);
    // A view counts as a user only once attached: views that fail do not detach.
    if (m_context) {
        ++m_users;
        return true;
    }
    if (!m_core) return false;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(apiType)},
        // Only read for OpenGL; an empty parameter ends the list for the software renderer.
        {initParams ? MPV_RENDER_PARAM_OPENGL_INIT_PARAMS : MPV_RENDER_PARAM_INVALID, initParams},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_context, m_core->handle(), params) < 0) {
        m_context = nullptr;
        return false;
    }
    mpv_render_context_set_update_callback(
        m_context, [](void *ctx) { Q_EMIT static_cast<PlayerVideoController *>(ctx)->frameReady(); }, this);
    m_core->setRenderAttached(true); // a file held until now is opened
    ++m_users;
    return true;
}

void PlayerVideoController::detach() {
    QMutexLocker lock(&m_mutex);
    if (m_users > 0) --m_users;
    if (m_users == 0 && m_context) {
        mpv_render_context_free(m_context);
        m_context = nullptr;
        if (m_core) m_core->setRenderAttached(false);
    }
}

void PlayerVideoController::render(int fbo, int w, int h, bool flipY) {
    QMutexLocker lock(&m_mutex);
    if (!m_context) return;
    mpv_opengl_fbo target{fbo, w, h, 0};
    int flip = flipY ? 1 : 0;
    // Qt's render loop paces the frames; mpv waiting here for the video frame's target time
    // would hold back everything drawn over the video (the control overlay's answers to keys).
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_context, params);
}

void PlayerVideoController::renderSoftware(int w, int h, qsizetype stride, void *pixels) {
    QMutexLocker lock(&m_mutex);
    if (!m_context) return;
    int size[2] = {w, h};
    size_t lineBytes = size_t(stride);
    // Qt's RGB32 is 0xffRRGGBB in a native 32-bit word.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    char format[] = "bgr0";
#else
    char format[] = "0rgb";
#endif
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &lineBytes},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_context, params) < 0) return;
    // mpv leaves the unused byte undefined; Qt reads RGB32 pixels as opaque only when it is 0xff.
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(static_cast<char *>(pixels) + y * stride);
        for (int x = 0; x < w; ++x) line[x] |= 0xff000000u;
    }
}

void PlayerVideoController::reportSwap() {
    QMutexLocker lock(&m_mutex);
    if (m_context) mpv_render_context_report_swap(m_context);
}
