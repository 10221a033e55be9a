#pragma once
// What Qt WebEngine needs from the process before the application object exists, without loading
// the engine: the web page view loads it only when it first opens (start-up time and memory do not
// pay for it). On OpenGL its QML module then finds the shared context it renders with; as root,
// Chromium's sandbox cannot start and is turned off.

namespace WebEngineSetup {
// Call before constructing QGuiApplication; `openGL`: the scene graph draws with OpenGL.
void beforeApplication(bool openGL);
// Call before the engine's QML module is first imported. The engine reads the process's shared
// OpenGL context as it loads; with the OpenGL scene graph Qt made it at start, with the software
// one it is made here, so that the driver is loaded only once a web page opens.
void beforeEngineLoads();
} // namespace WebEngineSetup
