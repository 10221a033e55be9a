#include "features/setting_view/web_engine_setup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <unistd.h>

// Qt's own setter of the shared context (exported by Qt GUI, used by QGuiApplication when
// Qt::AA_ShareOpenGLContexts is set at start).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace WebEngineSetup {

void beforeApplication(bool openGL) {
    // On OpenGL the engine composites through a context shared with the scene graph's. Under the
    // software scene graph it composites in software, and a shared context would only load the
    // OpenGL driver for nothing.
    if (openGL) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
}

void beforeEngineLoads() {
    if (QOpenGLContext::globalShareContext()) return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace WebEngineSetup
