// The common view components, loaded from the client's QML module into a real window.

#include "support/test_env.h"
#include "support/ui_support.h"

#include "ui/incubation/slice_incubation_controller.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

class Components : public ::testing::Test {
protected:
    QQuickItem *create(const QByteArray &qml) {
        return ui::createItem(engine, window.get(), "import QtQuick\nimport Mivo\nimport MivoCore\n" + qml);
    }
    void SetUp() override {
        engine.addImportPath("qrc:/");
        // Asynchronous loaders and views build in slices, as in the client.
        SliceIncubationController::install(engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(600, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // A grid 400 high of `items` items whose role "n" holds ten times their number; each cell
    // declares the index and data the grid gives it, is named "cell_<index>" and holds `cell`.
    QQuickItem *createGrid(const QByteArray &settings, int items, const QByteArray &cell) {
        return create("PullRefreshGridView {\n" + settings + "\n" +
                      "height: 400; cellHeight: 100; cacheBuffer: 200\n"
                      "model: ListModel { id: items }\n"
                      "role: \"n\"\n"
                      "delegate: Item {\n"
                      "    property var modelData\n"
                      "    property int index: -1\n"
                      "    objectName: \"cell_\" + index\n" +
                      cell + "\n}\n"
                      "Component.onCompleted: { for (let i = 0; i < " + QByteArray::number(items) +
                      "; ++i) items.append({ n: i * 10 }) }\n}");
    }
    // The cell of that index on screen (a row set aside for reuse keeps its old cells, hidden).
    QQuickItem *shownCell(int index) {
        for (QQuickItem *c : ui::findAll(window.get(), QStringLiteral("cell_%1").arg(index)))
            if (ui::shown(c) && c->objectName() == QStringLiteral("cell_%1").arg(index)) return c;
        return nullptr;
    }
    TestEnv env;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(Components, FListViewPutsSpacersAroundItems) {
    QQuickItem *list = create(R"(FListView {
        width: 300; height: 300; itemCount: 3; itemSpacing: 5; edgeSpacing: true
        itemDelegate: Rectangle { objectName: "item"; width: 20; height: 20 }
    })");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 7);
    EXPECT_TRUE(waitUntil([&] { return ui::findAll(window.get(), "item").size() == 3; }));
    list->setProperty("itemCount", 0);
    EXPECT_EQ(list->property("count").toInt(), 0);
}

// The grid asks for pages while a screen and its cache buffer are still ahead, also before it is
// moved (the first pages fill it); a page that adds nothing does not ask again by itself.
TEST_F(Components, GridAsksForPagesAheadButNotAgainAfterAnEmptyOne) {
    QQuickItem *grid = create(R"(PullRefreshGridView {
        width: 600; height: 400; cellWidth: 100; cellHeight: 100; cacheBuffer: 800
        property int asked: 0
        property bool failing: false
        model: ListModel { id: items }
        delegate: Item { width: 100; height: 100 }
        function add(n) { for (let i = 0; i < n; ++i) items.append({}) }
        onLoadMore: {
            ++asked
            if (!failing) add(12)
            Qt.callLater(() => { loadingMore = false })
        }
        Component.onCompleted: add(6)
    })");
    ASSERT_TRUE(grid);
    // One row of six; each page adds two rows, until the rows reach past 400 + 400 + 800 px:
    // asked at 1, 3, ..., 15 rows, which leaves 17.
    EXPECT_TRUE(waitUntil([&] { return grid->property("count").toInt() == 6 + 8 * 12 && !grid->property("loadingMore").toBool(); }));
    const auto settle = [] { for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(); };
    settle();
    EXPECT_EQ(grid->property("asked").toInt(), 8);

    // Moving on asks for the next page; an empty answer leaves it at that until the grid moves again.
    grid->setProperty("failing", true);
    grid->setProperty("contentY", 300);
    EXPECT_TRUE(waitUntil([&] { return grid->property("asked").toInt() == 9 && !grid->property("loadingMore").toBool(); }));
    settle();
    EXPECT_EQ(grid->property("asked").toInt(), 9);
    grid->setProperty("contentY", 310);
    EXPECT_TRUE(waitUntil([&] { return grid->property("asked").toInt() == 10; }));
}

// Scrolling a long grid reuses its rows: the cells made stay those of the view and its buffers,
// and each cell shows the item of its place (index and data follow the row it is now in).
TEST_F(Components, GridReusesItsRowsAndEachCellShowsItsOwnItem) {
    QQuickItem *grid = createGrid("width: 600; cellWidth: 100; property int made: 0", 600,
                                  "property bool matches: index >= 0 && modelData === index * 10\n"
                                  "Component.onCompleted: ++made");
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return ui::find(window.get(), "cell_0") != nullptr; }));
    for (int y = 0; y <= 9600; y += 100) {
        grid->setProperty("contentY", y);
        QCoreApplication::processEvents();
    }
    // The last rows are in view, each cell naming its own item.
    ASSERT_TRUE(waitUntil([&] { return shownCell(599) != nullptr; }));
    for (int i : {540, 566, 599}) {
        QQuickItem *cell = shownCell(i);
        ASSERT_TRUE(cell) << i;
        EXPECT_TRUE(cell->property("matches").toBool()) << i << " shows " << cell->property("modelData").toInt();
    }
    // 100 rows of six were scrolled through; the cells made are those of a screen and its two
    // buffers (at most 5 + 3 + 3 rows, partly in view), not 600.
    EXPECT_LE(grid->property("made").toInt(), 6 * 11);
}

// A grid laid out before it has its width (one column) and then widened shows every item once,
// each cell with its face built (asynchronously, as the card's is).
TEST_F(Components, GridWidenedFromOneColumnShowsEveryCell) {
    QQuickItem *grid = createGrid("width: 0; cellWidth: Math.max(1, width / columns)\n"
                                  "columns: Math.max(1, Math.ceil((width - 16) / 100))",
                                  24, "Loader { asynchronous: true; sourceComponent: Rectangle { objectName: \"face\"; width: 10; height: 10 } }");
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return ui::findIn(grid, "face") != nullptr; }));
    grid->setWidth(600);
    const auto cellsShown = [&] {
        int shown = 0;
        for (int i = 0; i < 24; ++i) {
            QQuickItem *cell = shownCell(i);
            if (cell && ui::shown(ui::findIn(cell, "face"))) ++shown;
        }
        return shown;
    };
    EXPECT_TRUE(waitUntil([&] { return cellsShown() == 24; })) << cellsShown();
}

TEST_F(Components, ColourHelpers) {
    QQuickItem *item = create(R"(Item {
        property color half: FColor.setAlpha("#ff0000", 0.3)
        property color rnd: FColor.random()
    })");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("half").value<QColor>().alpha(), 76);
    const QColor r = item->property("rnd").value<QColor>();
    EXPECT_EQ(r.alpha(), 200);
    EXPECT_LE(std::max({r.red(), r.green(), r.blue()}), 254);
}

TEST_F(Components, ImageWithoutAddressShowsThePlaceholderOnly) {
    QQuickItem *image = create(R"(FImage { width: 160; ratio169: true; url: "" })");
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->implicitHeight(), 160 / 1.77, 0.01);
    // Drawn once, with nothing requested.
    QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
    window->update();
    ASSERT_TRUE(waitUntil([&] { return frames.count() > 0; }));
    EXPECT_EQ(image->property("status").toInt(), 0) << "Image.Null: nothing was requested";
}

TEST_F(Components, MovableViewComesToRestInsideItsArea) {
    QQuickItem *area = create(R"(Item {
        width: 600; height: 400
        FMovableView { objectName: "movable"; Rectangle { objectName: "box"; width: 100; height: 60; color: "red" } }
    })");
    ASSERT_TRUE(area);
    QQuickItem *movable = ui::find(window.get(), "movable");
    QQuickItem *box = ui::find(window.get(), "box");
    ASSERT_TRUE(movable && box);
    EXPECT_EQ(movable->property("posX").toReal(), 0);
    EXPECT_EQ(movable->property("posY").toReal(), 100);
    const QPoint start = box->mapToScene(QPointF(50, 30)).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    for (int dx = 20; dx <= 700; dx += 20) QTest::mouseMove(window.get(), start + QPoint(dx, 10), 5);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start + QPoint(700, 10));
    EXPECT_EQ(movable->property("posX").toReal(), 500) << "its right side rests on the area's right edge";
    EXPECT_NEAR(movable->property("posY").toReal(), 110, 1);
}

TEST_F(Components, ShowOneViewFollowsItsValue) {
    QQuickItem *one = create(R"(FShowOneView {
        value: true
        first: Component { Item { objectName: "first" } }
        second: Component { Item { objectName: "second" } }
    })");
    ASSERT_TRUE(one);
    EXPECT_TRUE(ui::find(window.get(), "first"));
    one->setProperty("value", false);
    EXPECT_TRUE(waitUntil([&] { return ui::find(window.get(), "second") != nullptr; }));
    EXPECT_FALSE(ui::find(window.get(), "first"));
}

// What a screen reader reads for the shared controls: a button's shown texts (not its icon
// glyphs, not hidden texts, not a nested control's), an icon button's Chinese name for its glyph,
// a chip's text, and the screen's own name over any of these; pressing through accessibility taps.
TEST_F(Components, ControlsReadTheirRoleAndName) {
    QQuickItem *root = create(R"(Column {
        FButton { objectName: "texts"; Row { Icon { name: "store" } FText { objectName: "sourceText"; text: "演示影院" } Text { text: "正片" } Text { text: "隐藏"; visible: false } } }
        FButton { objectName: "nested"; Row { FText { text: "外层" } IconButton { icon: "close" } } }
        FButton { objectName: "named"; accessibleName: "当前源"; FText { text: "演示影院" } }
        IconButton { objectName: "glyph"; icon: "search" }
        IconButton { objectName: "tip"; icon: "search"; toolTip: "搜索视频" }
        IconButton { objectName: "override"; icon: "list"; accessibleName: "视频源管理" }
        FText { objectName: "chip"; text: "全部开始"; focusable: true }
        FText { objectName: "label"; text: "说明" }
        SettingLikeSwitch { objectName: "switch" }
        component SettingLikeSwitch: FButton {
            property bool checked: true
            accessibleName: "开启 TV"
            accessibleRole: Accessible.CheckBox
            Accessible.checkable: true
            Accessible.checked: checked
        }
    })");
    ASSERT_TRUE(root);
    struct Case {
        const char *item;
        QString name;
        QAccessible::Role role;
    };
    const QList<Case> cases{
        {"texts", QStringLiteral("演示影院 正片"), QAccessible::Button},
        {"nested", QStringLiteral("外层"), QAccessible::Button},
        {"named", QStringLiteral("当前源"), QAccessible::Button},
        {"glyph", QStringLiteral("搜索"), QAccessible::Button},
        {"tip", QStringLiteral("搜索视频"), QAccessible::Button},
        {"override", QStringLiteral("视频源管理"), QAccessible::Button},
        {"chip", QStringLiteral("全部开始"), QAccessible::Button},
        {"label", QStringLiteral("说明"), QAccessible::StaticText},
        {"switch", QStringLiteral("开启 TV"), QAccessible::CheckBox},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        QQuickItem *item = ui::findIn(root, c.item);
        ASSERT_TRUE(item);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->role(), c.role);
    }
    // The name follows the texts as they change.
    QQuickItem *texts = ui::findIn(root, "texts");
    QQuickItem *sourceText = ui::findIn(root, "sourceText");
    ASSERT_TRUE(sourceText);
    sourceText->setProperty("text", QStringLiteral("演示影视"));
    EXPECT_EQ(ui::accessibleName(texts), QStringLiteral("演示影视 正片"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(ui::findIn(root, "switch"))->state().checked);
    // The press action of assistive technology is a tap.
    QSignalSpy tapped(texts, SIGNAL(tapped()));
    QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(texts)->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tapped.size(), 1);
}
