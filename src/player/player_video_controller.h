#pragma once
// What the video views of one adapter render from: the mpv render context over the adapter's
// engine, drawing through OpenGL or, where the interface draws without it, into memory. The render
// context is created by the first view that draws and freed when the last drawing view lets go;
// OpenGL views do both on the render thread with their OpenGL context current (mpv requires that).
// It keeps the mpv core alive until then, so the core is never destroyed under a render context.

#include <QMutex>
#include <QObject>

#include <memory>

class MpvCore;
struct mpv_render_context;

class PlayerVideoController : public QObject {
    Q_OBJECT
public:
    using GetProcAddress = void *(*)(void *ctx, const char *name);

    explicit PlayerVideoController(std::shared_ptr<MpvCore> core);
    ~PlayerVideoController() override;

    // Render thread, OpenGL context current. attach() creates the render context on the first
    // call; detach() frees it after the last. False when mpv refuses to render.
    bool attach(GetProcAddress getProcAddress, void *procContext);
    // The same for views that draw without OpenGL: mpv renders on the CPU into memory.
    bool attachSoftware();
    void detach();
    // Renders the current frame into the framebuffer object fbo of size w x h.
    void render(int fbo, int w, int h, bool flipY);
    // Software context: renders the current frame, scaled to w x h, into 32-bit pixels laid out
    // as Qt's RGB32 (bytes B, G, R, unused) with `stride` bytes per line.
    void renderSoftware(int w, int h, qsizetype stride, void *pixels);
    // Tells mpv a frame was presented (keeps its timing).
    void reportSwap();

Q_SIGNALS:
    // A new frame is ready to be drawn (emitted from an mpv thread).
    void frameReady();

private:
    bool attachWith(const char *apiType, void *initParams);

    std::shared_ptr<MpvCore> m_core;
    QMutex m_mutex;
    mpv_render_context *m_context = nullptr;
    int m_users = 0;
};
