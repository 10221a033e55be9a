#include "features/setting_view/web_engine_setup.h"

#include <QCoreApplication>
#include <QByteArray>

#include <unistd.h>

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

} // namespace WebEngineSetup
