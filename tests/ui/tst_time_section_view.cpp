// The minute-and-second picker and the skip-section panel in real windows. The picker: a turn
// reports once, 300 ms after the last one; new arguments move the wheels without a report. The
// panel, opened as the detail page opens it and driven by keys only: an interval and the closing
// section added, a refused second closing section, rows deleted; the list stored as shown.
// MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/video_detail/skip_rules.h"
#include "features/video_detail/time_section_editor.h"
#include "player/player_boxes.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

namespace {

int wheelIndex(QQuickWindow *window, const char *wheel) {
    QQuickItem *list = ui::find(window, QString::fromLatin1(wheel) + "List");
    return list ? list->property("currentIndex").toInt() : -1;
}

// Both wheels at rest with these texts as their current items, drawn in the middle band (75..125
// of the wheel's 200).
bool atRest(QQuickWindow *window, const QString &minute, const QString &second) {
    for (const auto &[wheel, text] : {std::pair{"minuteWheelList", minute}, std::pair{"secondWheelList", second}}) {
        QQuickItem *list = ui::find(window, wheel);
        QQuickItem *current = list ? list->property("currentItem").value<QQuickItem *>() : nullptr;
        if (!current || current->property("text").toString() != text) return false;
        if (std::abs(current->y() - list->property("contentY").toReal() - 75) > 0.5) return false;
    }
    return true;
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.addImportPath("qrc:/");
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QQuickItem *create(const QByteArray &qml) {
        return ui::createItem(engine, window.get(), "import QtQuick\nimport MivoVideoDetail\n" + qml);
    }
    TestEnv env;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(PickerTest, TurnsReportOnceAfterTheLastAndNewArgumentsMoveTheWheels) {
    QQuickItem *picker = create(R"(FDatePickerView { x: 20; y: 20; minMinute: 0; maxMinute: 120; duration: 130 })");
    ASSERT_TRUE(picker);
    QSignalSpy changed(picker, SIGNAL(changed(int)));
    EXPECT_EQ(wheelIndex(window.get(), "minuteWheel"), 2);
    EXPECT_EQ(wheelIndex(window.get(), "secondWheel"), 10);
    EXPECT_EQ(picker->property("value").toInt(), 130);

    // 02:10, the seconds wheel turned to 45 by 35 presses: one report of 02:45, 300 ms after the last.
    ui::find(window.get(), "secondWheel")->forceActiveFocus();
    for (int i = 0; i < 35; ++i) ui::key(window.get(), Qt::Key_Down);
    QElapsedTimer sinceLast;
    sinceLast.start();
    EXPECT_EQ(wheelIndex(window.get(), "secondWheel"), 45);
    EXPECT_EQ(picker->property("value").toInt(), 165);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_GE(sinceLast.elapsed(), 250);
    EXPECT_EQ(changed.takeFirst().first().toInt(), 165);
    ui::shotIfAsked(window.get(), "skip_picker", 0);
    EXPECT_FALSE(changed.wait(700)) << "reported once";

    // Three quick turns of the minute wheel (Left from the seconds): reported once, 05:45.
    ui::key(window.get(), Qt::Key_Left);
    EXPECT_EQ(ui::focusName(window.get()).toStdString(), "minuteWheelList");
    for (int i = 0; i < 3; ++i) ui::key(window.get(), Qt::Key_Down);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(changed.takeFirst().first().toInt(), 345);
    EXPECT_FALSE(changed.wait(700));

    // Return reports a pending turn at once.
    QSignalSpy accepted(picker, SIGNAL(accepted()));
    ui::key(window.get(), Qt::Key_Up);
    ui::key(window.get(), Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().first().toInt(), 285);
    EXPECT_EQ(accepted.count(), 1);

    // New arguments: the value at once, the wheels 300 ms later, and no report.
    picker->setProperty("duration", 185);
    EXPECT_EQ(picker->property("value").toInt(), 185);
    EXPECT_EQ(wheelIndex(window.get(), "minuteWheel"), 4) << "the wheels wait for the debounce";
    ASSERT_TRUE(waitUntil([&] { return wheelIndex(window.get(), "minuteWheel") == 3 && wheelIndex(window.get(), "secondWheel") == 5; }));
    ASSERT_TRUE(waitUntil([&] { return atRest(window.get(), "03", "05"); }));
    EXPECT_FALSE(changed.wait(500)) << "moving the wheels reports nothing";
    // Back to the first items (the view's origin lies above its first item).
    picker->setProperty("duration", 0);
    ASSERT_TRUE(waitUntil([&] { return atRest(window.get(), "00", "00"); }));
    EXPECT_FALSE(changed.wait(500));

    // A drag of the seconds wheel upwards: it comes to rest on a later item, and that is reported
    // once.
    QQuickItem *seconds = ui::find(window.get(), "secondWheelList");
    const QPoint from = seconds->mapToScene(QPointF(40, 140)).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 100; dy += 10) QTest::mouseMove(window.get(), from - QPoint(0, dy), 20);
    QTest::mouseMove(window.get(), from - QPoint(0, 100), 200); // held still: no flick
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, from - QPoint(0, 100));
    ASSERT_TRUE(changed.wait(2000));
    const int dragged = changed.takeFirst().first().toInt();
    EXPECT_FALSE(changed.wait(700));
    EXPECT_GE(dragged, 1);
    EXPECT_EQ(seconds->property("currentIndex").toInt(), dragged);
    EXPECT_TRUE(atRest(window.get(), "00", QStringLiteral("%1").arg(dragged, 2, 10, QLatin1Char('0'))));

    // A range that starts later: the minute wheel shows minMinute first; a value below the range is
    // kept within it, so the next turn of the seconds wheel stays in the shown minute.
    picker->setProperty("minMinute", 4);
    picker->setProperty("duration", 30);
    EXPECT_EQ(picker->property("value").toInt(), 4 * 60);
    ASSERT_TRUE(waitUntil([&] { return wheelIndex(window.get(), "minuteWheel") == 0 && wheelIndex(window.get(), "secondWheel") == 0; }));
    QQuickItem *first = ui::find(window.get(), "minuteWheelList")->property("currentItem").value<QQuickItem *>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("text").toString(), "04");
    ui::find(window.get(), "secondWheel")->forceActiveFocus();
    ui::key(window.get(), Qt::Key_Down);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(changed.takeFirst().first().toInt(), 4 * 60 + 1);
}

// ---------------------------------------------------------------- the panel

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        Toast::instance()->clearHistory();
    }
    void TearDown() override {
        host.reset();
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    void start() {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
        // The panel as the detail page opens it: the common present panel at 0.618 of the height.
        QQmlComponent component(engine.get());
        component.setData(R"(
            import QtQuick
            import MivoCore
            import MivoVideoDetail
            Item {
                id: host
                property TimeSectionEditor editor
                function open() { Toast.showCommonPresent(panel, { heightScale: 0.618 }) }
                Component { id: panel; VideoTimeSectonView { editor: host.editor } }
            })", QUrl("qrc:/panel_host.qml"));
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        host.reset(component.create());
        ASSERT_TRUE(host);
        host->setProperty("editor", QVariant::fromValue(&editor));
        QObject::connect(&editor, &TimeSectionEditor::edited, &editor, [this] { storeTimeSections(name, editor.sections()); });
    }
    void open() {
        QMetaObject::invokeMethod(host.get(), "open");
        ASSERT_TRUE(ui::waitShown(window, "videoTimeSectonView"));
        ASSERT_TRUE(ui::waitPopupOpened(window, "present_"));
    }
    // Presses key until the item named name has the focus (a few presses at most).
    bool reach(const QString &target, int key) {
        for (int i = 0; i < 6 && ui::focusName(window) != target; ++i) ui::key(window, key);
        return ui::focusName(window) == target;
    }
    void press(int key, int times) {
        for (int i = 0; i < times; ++i) ui::key(window, key);
    }
    std::string textOf(const QString &objectName) {
        QQuickItem *item = ui::find(window, objectName);
        return item ? item->property("text").toString().toStdString() : "<missing>";
    }
    // The shown rows, "start - end | ...".
    std::string shownRows() {
        std::string out;
        for (int i = 0; ui::shown(ui::find(window, QStringLiteral("sectionStart_%1").arg(i))); ++i)
            out += (i ? " | " : "") + textOf(QStringLiteral("sectionStart_%1").arg(i)) + " - " + textOf(QStringLiteral("sectionEnd_%1").arg(i));
        return out;
    }
    // The picker has taken its new arguments and its wheels are at rest on them.
    bool pickerSettled(int minMinute, int value) {
        QQuickItem *picker = ui::find(window, "timePicker");
        const QString minute = QStringLiteral("%1").arg(value / 60, 2, 10, QLatin1Char('0'));
        const QString second = QStringLiteral("%1").arg(value % 60, 2, 10, QLatin1Char('0'));
        return waitUntil([&] {
            return picker->property("minMinute").toInt() == minMinute && picker->property("value").toInt() == value &&
                   !picker->property("debounce").value<QObject *>()->property("pending").toBool() && atRest(window, minute, second);
        });
    }
    std::string stored() { return json::dump(FStrorage::timeSectionBox().get(name, Json())).toStdString(); }
    void shot(const QString &shotName) { ui::shotIfAsked(window, shotName, 300); }

    const QString name = QStringLiteral("长夜将明");
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QObject> host;
    TimeSectionEditor editor;
    QQuickWindow *window = nullptr;
};

TEST_F(PanelTest, AddIntervalAndClosingSectionThenDeleteWithKeysOnly) {
    start();
    open();
    EXPECT_EQ(textOf("timeSectionTitle"), "添加跳过区间");
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "addSectionButton"; })) << ui::focusName(window).toStdString();

    // An interval, 01:30 to 02:00: the plus button opens the add view on the picker.
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "startTimeText"));
    EXPECT_TRUE(editor.isAddTime());
    for (const char *button : {"sectionModeButton", "confirmAddButton", "cancelAddButton"}) EXPECT_TRUE(ui::shown(ui::find(window, button))) << button;
    EXPECT_FALSE(ui::shown(ui::find(window, "addSectionButton")));
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "minuteWheelList"; })) << ui::focusName(window).toStdString();
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Right);
    EXPECT_EQ(ui::focusName(window).toStdString(), "secondWheelList");
    press(Qt::Key_Down, 30);
    // Return takes the start and goes on to the end, whose minute wheel starts at the start's minute.
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(editor.startTime(), 90);
    EXPECT_FALSE(editor.isEditStart());
    EXPECT_EQ(textOf("startTimeText"), "01:30");
    ASSERT_TRUE(pickerSettled(1, 60));
    ui::key(window, Qt::Key_Left);
    EXPECT_EQ(ui::focusName(window).toStdString(), "minuteWheelList");
    ui::key(window, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return editor.endTime() == 120; }));
    EXPECT_EQ(textOf("endTimeText"), "02:00");
    shot("skip_panel_interval");
    // Return on the end goes to "添加".
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(ui::focusName(window).toStdString(), "confirmAddButton");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "sectionStart_0"));
    EXPECT_EQ(shownRows(), "01:30 - 02:00");
    EXPECT_EQ(stored(), "[[90,120]]");
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "addSectionButton"; })) << ui::focusName(window).toStdString();

    // The closing section, 01:30: plus, then up from the picker to "区间/片尾".
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "minuteWheelList"; }));
    ASSERT_TRUE(reach("startTimeText", Qt::Key_Up));
    ASSERT_TRUE(reach("sectionModeButton", Qt::Key_Up) || reach("sectionModeButton", Qt::Key_Left)) << ui::focusName(window).toStdString();
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(editor.isEndMode());
    ASSERT_TRUE(ui::waitShown(window, "endHeading"));
    EXPECT_EQ(textOf("endHeading"), "设置片尾时长");
    EXPECT_FALSE(ui::shown(ui::find(window, "startTimeText")));
    ASSERT_TRUE(pickerSettled(0, 0));
    EXPECT_EQ(ui::find(window, "timePicker")->property("maxMinute").toInt(), 10);
    // Down from the header reaches the picker (the wheel nearest the button), Left its minutes.
    ASSERT_TRUE(reach("secondWheelList", Qt::Key_Down) || ui::focusName(window) == "minuteWheelList") << ui::focusName(window).toStdString();
    ASSERT_TRUE(reach("minuteWheelList", Qt::Key_Left));
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Right);
    press(Qt::Key_Down, 30);
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(editor.endDuration(), 90);
    EXPECT_EQ(ui::focusName(window).toStdString(), "confirmAddButton");
    shot("skip_panel_closing");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "sectionStart_1"));
    EXPECT_EQ(shownRows(), "01:30 - 02:00 | 片尾时长 - 01:30");
    EXPECT_EQ(stored(), "[[90,120],[99999999,90]]");
    shot("skip_panel_list");

    // A second closing section is refused with its toast; the add view stays; "取消" leaves it.
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "addSectionButton"; }));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "endHeading"));
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "minuteWheelList"; }));
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(ui::focusName(window).toStdString(), "confirmAddButton");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem *t : ui::findAll(window, "toastItem"))
            if (ui::shown(t) && t->property("message").toString() == "已存在片尾") return true;
        return false;
    })) << "the toast is on screen";
    EXPECT_TRUE(editor.isAddTime());
    ui::key(window, Qt::Key_Right);
    EXPECT_EQ(ui::focusName(window).toStdString(), "cancelAddButton");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "sectionStart_0"));
    EXPECT_EQ(stored(), "[[90,120],[99999999,90]]");

    // Down from the plus button to the rows' delete buttons; the focus stays on the rows.
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "addSectionButton"; }));
    ui::key(window, Qt::Key_Down);
    EXPECT_EQ(ui::focusName(window).toStdString(), "deleteSection_0");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownRows() == "片尾时长 - 01:30"; })) << shownRows();
    EXPECT_EQ(stored(), "[[99999999,90]]");
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "deleteSection_0"; })) << ui::focusName(window).toStdString();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownRows().empty(); })) << shownRows();
    EXPECT_EQ(stored(), "[]") << "an empty list stays stored under the title";
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == "addSectionButton"; })) << ui::focusName(window).toStdString();

    // Escape closes the panel; the editor keeps its state.
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "videoTimeSectonView")); }));
    EXPECT_TRUE(editor.isEndMode());
}

// A list stored out of order is shown sorted, and stored so, when the panel opens.
TEST_F(PanelTest, OpeningSortsTheStoredList) {
    start();
    editor.setSections({{SkipRules::closingMarker, 45}, {600, 630}, {0, 60}});
    open();
    ASSERT_TRUE(ui::waitShown(window, "sectionStart_2"));
    EXPECT_EQ(shownRows(), "00:00 - 01:00 | 10:00 - 10:30 | 片尾时长 - 00:45");
    EXPECT_EQ(stored(), "[[0,60],[600,630],[99999999,45]]");
}

} // namespace
