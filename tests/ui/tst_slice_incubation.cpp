// Asynchronously created objects are built by the slice controller to the end, and the event loop
// gets its turn between the slices (a key press or a frame would not wait for the whole build).

#include "support/test_env.h"

#include "ui/incubation/slice_incubation_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

TEST(SliceIncubation, BuildsAsynchronousObjectsInSlicesBetweenOtherEvents) {
    QQmlEngine engine;
    SliceIncubationController::install(engine, 1);

    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Item {
            property alias loader: loader
            Loader {
                id: loader
                asynchronous: true
                sourceComponent: Item {
                    property int built: repeater.count
                    Repeater { id: repeater; model: 4000; Item { width: index } }
                }
            }
        }
    )", QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << qPrintable(component.errorString());
    auto *loader = root->property("loader").value<QObject *>();
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->property("status").toInt(), 2) << "nothing is built at once (Loader.Loading)";

    // A zero timer stands for the other events: it must run while the build is still going on.
    int turnsWhileBuilding = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (loader->property("status").toInt() == 2) ++turnsWhileBuilding;
    });
    other.start(0);

    ASSERT_TRUE(waitUntil([&] { return loader->property("status").toInt() == 1; })) << "Loader.Ready";
    QObject *built = loader->property("item").value<QObject *>();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->property("built").toInt(), 4000);
    EXPECT_GE(turnsWhileBuilding, 3);
}
