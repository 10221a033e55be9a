#pragma once
// How the interface draws, chosen once before the application object exists.
//
// With a GPU the scene graph runs on OpenGL (the video view renders through mpv's OpenGL API).
// Without one, OpenGL is Mesa's CPU rasteriser (llvmpipe): it keeps a compiler, its shaders and
// texture copies in memory and rasterises every frame in full, while Qt Quick's own software
// renderer draws only what changed with a fraction of the memory. The video view then renders
// through mpv's software renderer.

#include <QByteArray>
#include <QString>

namespace SceneGraphSetup {

enum class Renderer { OpenGL, Software };

// MIVO_RENDERER ("opengl" or "software") when it names one; otherwise OpenGL when `driDir` holds
// a GPU render node (renderD*), software when it holds none.
Renderer choose(const QByteArray &asked, const QString &driDir = QStringLiteral("/dev/dri"));

// Sets the renderer `choose` gives for this process's environment, and native glyphs for text
// (small CJK text is sharper and far lighter drawn as native glyphs than as distance fields).
Renderer beforeApplication();

} // namespace SceneGraphSetup
