#pragma once
// What Qt WebEngine needs from the process before the application object exists, without loading
// the engine: the web page view loads it only when it first opens (start-up time and memory do not
// pay for it). On OpenGL its QML module then finds the shared context it renders with; as root,
// Chromium's sandbox cannot start and is turned off.

namespace WebEngineSetup {
// Call before constructing QGuiApplication; `openGL`: the scene graph draws with OpenGL.
void beforeApplication(bool openGL);
} // namespace WebEngineSetup
