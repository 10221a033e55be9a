// The interface's renderer: asked for by name, otherwise OpenGL only where a GPU render node exists.

#include "ui/graphics/scene_graph_setup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Renderer = SceneGraphSetup::Renderer;

TEST(SceneGraphSetup, AskedNameWinsOtherwiseARenderNodeMeansOpenGL) {
    QTemporaryDir gpu, displayOnly;
    QFile(gpu.filePath("renderD128")).open(QIODevice::WriteOnly);
    QFile(gpu.filePath("card0")).open(QIODevice::WriteOnly);
    QFile(displayOnly.filePath("card0")).open(QIODevice::WriteOnly);
    const QString missing = gpu.filePath("no-such-folder");
    struct Case {
        QByteArray asked;
        QString dir;
        Renderer expected;
    };
    const Case cases[] = {
        {"", gpu.path(), Renderer::OpenGL},
        {"", displayOnly.path(), Renderer::Software}, // a display device but no render node
        {"", missing, Renderer::Software},
        {"software", gpu.path(), Renderer::Software},
        {" OpenGL ", missing, Renderer::OpenGL},
        {"vulkan", gpu.path(), Renderer::OpenGL}, // an unknown name is ignored
        {"vulkan", missing, Renderer::Software},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SceneGraphSetup::choose(c.asked, c.dir), c.expected)
            << "asked '" << c.asked.constData() << "' in " << c.dir.toStdString();
}
