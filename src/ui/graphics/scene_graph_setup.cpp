/*
 * Resolves the renderer from an explicit request or a GPU probe, then sets Qt Quick's graphics API
 * and text rendering before any window exists.
 */
#include "ui/graphics/scene_graph_setup.h"

#include <QDir>
#include <QQuickWindow>

namespace SceneGraphSetup {

Renderer choose(const QByteArray &asked, const QString &driDir) {
    // Case and surrounding spaces are ignored (" OpenGL " counts); an unset or unknown value falls
    // through to the probe.
    const QByteArray name = asked.trimmed().toLower();
    if (name == "opengl") return Renderer::OpenGL;
    if (name == "software") return Renderer::Software;
    // A missing folder lists nothing, so it gives Software.
    const bool gpu = !QDir(driDir).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
    return gpu ? Renderer::OpenGL : Renderer::Software;
}

Renderer beforeApplication() {
    const Renderer renderer = choose(qgetenv("MIVO_RENDERER"));
    QQuickWindow::setGraphicsApi(renderer == Renderer::OpenGL ? QSGRendererInterface::OpenGL
                                                              : QSGRendererInterface::Software);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    return renderer;
}

} // namespace SceneGraphSetup
