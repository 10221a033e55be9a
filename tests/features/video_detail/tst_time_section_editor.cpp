// The skip-section rules and their editor against the real store: adding intervals and the closing
// section (refusals with their toasts), the shown order written back, deleting, reading what box
// "htb" holds, the picker's arguments by mode, the time text, and the debounce of the picker.

#include "support/test_env.h"

#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/video_detail/skip_rules.h"
#include "features/video_detail/time_section_editor.h"
#include "features/video_detail/timer_callback.h"
#include "player/duration_text.h"
#include "player/player_boxes.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

using SkipRules::closingMarker;
using SkipRules::Sections;

const QString kName = QStringLiteral("长夜将明");

QStringList toasts() {
    QStringList out;
    for (const auto &r : Toast::instance()->history())
        if (r.kind == QLatin1String("toast")) out << r.text + QStringLiteral(" (%1 ms)").arg(r.milliseconds);
    return out;
}

std::string text(const Sections &s) { return json::dump(timeSectionsJson(s)).toStdString(); }

// An editor whose user edits are stored under kName, as the detail page stores them.
struct StoredEditor {
    TimeSectionEditor editor;
    explicit StoredEditor(const Sections &initial) {
        storeTimeSections(kName, initial);
        editor.setSections(readTimeSections(kName));
        QObject::connect(&editor, &TimeSectionEditor::edited, &editor, [this] { storeTimeSections(kName, editor.sections()); });
    }
};

class TimeSectionEditorTest : public StoreTest {
protected:
    void SetUp() override { Toast::instance()->clearHistory(); }
};

enum class Op { interval, closing, remove };

struct AddCase {
    const char *what;
    Sections stored;
    Op op;
    int a; // start, closing length or index
    int b; // end
    QString refusal;
    Sections shown; // the list as then shown (and stored)
};

} // namespace

TEST_F(TimeSectionEditorTest, AddAndDeleteFollowTheRules) {
    const QString endFirst = SkipRules::endNotAfterStart, overlap = SkipRules::overlapsExisting, twice = SkipRules::closingExists;
    const QList<AddCase> cases = {
        {"ends on the stored start", {{60, 90}}, Op::interval, 30, 60, overlap, {{60, 90}}},
        {"starts on the stored end", {{60, 90}}, Op::interval, 90, 120, overlap, {{60, 90}}},
        {"just before the stored one", {{60, 90}}, Op::interval, 30, 59, {}, {{30, 59}, {60, 90}}},
        {"just after the stored one", {{60, 90}}, Op::interval, 91, 120, {}, {{60, 90}, {91, 120}}},
        {"covers the stored one", {{60, 90}}, Op::interval, 10, 200, overlap, {{60, 90}}},
        {"inside the stored one", {{60, 90}}, Op::interval, 70, 80, overlap, {{60, 90}}},
        {"between two stored ones", {{0, 10}, {100, 120}}, Op::interval, 20, 90, {}, {{0, 10}, {20, 90}, {100, 120}}},
        {"start 01:30, end 01:30", {}, Op::interval, 90, 90, endFirst, {}},
        {"end before start", {}, Op::interval, 120, 90, endFirst, {}},
        {"end before start and overlapping", {{60, 90}}, Op::interval, 80, 70, endFirst, {{60, 90}}},
        {"an interval after the closing section shows first", {{closingMarker, 90}}, Op::interval, 0, 60, {}, {{0, 60}, {closingMarker, 90}}},
        {"the closing section is no interval", {{closingMarker, 90}}, Op::interval, 100, closingMarker + 1, {}, {{100, closingMarker + 1}, {closingMarker, 90}}},
        {"closing length 0", {}, Op::closing, 0, 0, {}, {{closingMarker, 0}}},
        {"closing section after intervals shows last", {{300, 400}, {0, 60}}, Op::closing, 90, 0, {}, {{0, 60}, {300, 400}, {closingMarker, 90}}},
        {"a second closing section", {{closingMarker, 90}}, Op::closing, 30, 0, twice, {{closingMarker, 90}}},
        {"deleting the last section", {{30, 59}}, Op::remove, 0, 0, {}, {}},
        {"deleting one of two", {{30, 59}, {closingMarker, 90}}, Op::remove, 1, 0, {}, {{30, 59}}},
        {"deleting outside the list", {{30, 59}}, Op::remove, 1, 0, {}, {{30, 59}}},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.what);
        Toast::instance()->clearHistory();
        StoredEditor stored(c.stored);
        TimeSectionEditor &e = stored.editor;
        QSignalSpy edits(&e, &TimeSectionEditor::edited);
        QString refusal;
        if (c.op == Op::remove) {
            EXPECT_EQ(e.remove(c.a), c.a < c.stored.size());
        } else {
            e.startAdding();
            e.setIsEndMode(c.op == Op::closing);
            if (c.op == Op::closing) {
                e.setEndDuration(c.a);
            } else {
                e.editStart(false);
                e.setStartTime(c.a);
                e.setEndTime(c.b);
            }
            refusal = e.add();
            EXPECT_EQ(refusal.toStdString(), c.refusal.toStdString());
            // A refusal leaves the add view open with what was picked; an add shows the list and
            // an interval's times start over.
            EXPECT_EQ(e.isAddTime(), !refusal.isEmpty());
            if (c.op == Op::interval) {
                EXPECT_EQ(e.isEditStart(), refusal.isEmpty());
                EXPECT_EQ(e.startTime(), refusal.isEmpty() ? 0 : c.a);
                EXPECT_EQ(e.endTime(), refusal.isEmpty() ? 0 : c.b);
            } else {
                EXPECT_EQ(e.endDuration(), c.a);
            }
        }
        // The toast is the plain 2-second one, and only for a refusal.
        EXPECT_EQ(toasts().join(" | ").toStdString(), refusal.isEmpty() ? "" : (refusal + " (2000 ms)").toStdString());
        e.sortForShow();
        EXPECT_EQ(text(e.sections()), text(c.shown));
        EXPECT_EQ(text(readTimeSections(kName)), text(c.shown)) << "the box holds the list as shown";
        EXPECT_TRUE(FStrorage::timeSectionBox().containsKey(kName)) << "an emptied list stays stored under the title";
        const bool changed = text(c.stored) != text(c.shown);
        EXPECT_EQ(edits.count() > 0, changed);
    }
}

TEST_F(TimeSectionEditorTest, ShownRowsAndTheSortWrittenBack) {
    StoredEditor stored({{closingMarker, 90}, {300, 4000}, {0, 60}});
    TimeSectionEditor &e = stored.editor;
    QSignalSpy edits(&e, &TimeSectionEditor::edited);
    QSignalSpy changes(&e, &TimeSectionEditor::timeSectionsChanged);
    e.sortForShow();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(text(readTimeSections(kName)), text({{0, 60}, {300, 4000}, {closingMarker, 90}}));
    QStringList rows;
    for (const QVariant &r : e.rows()) {
        const QVariantMap m = r.toMap();
        rows << m["startText"].toString() + " - " + m["endText"].toString() + (m["closing"].toBool() ? " closing" : "");
    }
    EXPECT_EQ(rows.join(" | ").toStdString(), "00:00 - 01:00 | 05:00 - 1:06:40 | 片尾时长 - 01:30 closing");
    const QVariantList first = e.timeSections().first().toList();
    EXPECT_EQ(first, (QVariantList{0, 60}));

    // Already in order: nothing to store.
    e.sortForShow();
    EXPECT_EQ(edits.count(), 1);
    // Loading another list is no edit of the user's.
    e.setSections({{5, 6}});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(edits.count(), 1);
    e.setSections({{5, 6}});
    EXPECT_EQ(changes.count(), 2);
}

// The box is shared with other versions and hand edits: elements that are not lists, or whose ends
// are not numbers, are dropped; each list is reduced to its first and last element.
TEST_F(TimeSectionEditorTest, ReadsWhatTheBoxHolds) {
    const struct {
        const char *stored;
        Sections read;
    } cases[] = {
        {R"([[60,90],[99999999,30]])", {{60, 90}, {closingMarker, 30}}},
        {R"([[1,2,3],"x",[5],[],["a",2],[1.7,9.9],null,{"a":1}])", {{1, 3}, {5, 5}, {1, 9}}},
        {R"("not a list")", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        FStrorage::timeSectionBox().put(kName, json::parse(QByteArray(c.stored)));
        EXPECT_EQ(text(readTimeSections(kName)), text(c.read));
    }
    EXPECT_TRUE(readTimeSections(QStringLiteral("没有的视频")).isEmpty());
}

TEST_F(TimeSectionEditorTest, PickerArgumentsFollowTheMode) {
    TimeSectionEditor e;
    QSignalSpy picker(&e, &TimeSectionEditor::pickerChanged);
    e.startAdding();
    e.pick(95); // the start
    EXPECT_EQ(e.startTime(), 95);
    EXPECT_EQ(std::tuple(e.pickerMinMinute(), e.pickerMaxMinute(), e.pickerDuration()), std::tuple(0, 120, 95));
    e.editStart(false);
    e.pick(200); // the end: its wheel starts at the start's whole minutes
    EXPECT_EQ(e.endTime(), 200);
    EXPECT_EQ(std::tuple(e.pickerMinMinute(), e.pickerMaxMinute(), e.pickerDuration()), std::tuple(1, 120, 200));
    e.toggleEndMode();
    e.pick(45); // the closing length
    EXPECT_EQ(std::tuple(e.startTime(), e.endTime(), e.endDuration()), std::tuple(95, 200, 45));
    EXPECT_EQ(std::tuple(e.pickerMinMinute(), e.pickerMaxMinute(), e.pickerDuration()), std::tuple(0, 10, 45));
    EXPECT_GE(picker.count(), 5);
    e.toggleEndMode();
    EXPECT_FALSE(e.isEndMode());
    e.cancelAdding();
    EXPECT_FALSE(e.isAddTime());
    EXPECT_EQ(e.endTime(), 200) << "closing the add view keeps what was picked";
}

TEST_F(TimeSectionEditorTest, DurationText) {
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {
        {90'000, "01:30"}, {0, "00:00"}, {330'000, "05:30"}, {1'999, "00:01"}, {3'599'999, "59:59"},
        {3'600'000, "1:00:00"}, {3'930'000, "1:05:30"}, {36'000'000, "10:00:00"}, {-90'000, "01:30"}, {-3'930'000, "-1:05:30"},
    };
    for (const auto &c : cases) EXPECT_EQ(toStringShort(c.ms).toStdString(), c.text) << c.ms;
    EXPECT_EQ(TimeSectionEditor::durationText(90), "01:30");
}

// The debounce on a short injected interval: a run of starts runs only the last action, once;
// cancel drops it; flush runs it at once.
TEST(TimerCallbackTest, RunsTheLastActionOnceAfterTheLastStart) {
    TimerCallback timer;
    EXPECT_EQ(timer.interval(), 300);
    timer.setInterval(40);
    QStringList ran;
    QElapsedTimer sinceLast;
    qint64 ranAfter = -1;
    for (const char *turn : {"a", "b", "c"}) {
        timer.startTimer([&, turn] {
            ran << turn;
            ranAfter = sinceLast.elapsed();
        });
        sinceLast.start();
        EXPECT_TRUE(timer.pending());
    }
    ASSERT_TRUE(waitUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran.join(',').toStdString(), "c");
    EXPECT_GE(ranAfter, 30) << "runs an interval after the last start";
    EXPECT_FALSE(timer.pending());

    timer.startTimer([&] { ran << "cancelled"; });
    timer.cancel();
    EXPECT_FALSE(timer.pending());
    timer.startTimer([&] { ran << "flushed"; });
    timer.flush();
    EXPECT_EQ(ran.join(',').toStdString(), "c,flushed");
    timer.flush(); // nothing pending
    // An action may start the next one.
    timer.startTimer([&] { timer.startTimer([&] { ran << "second"; }); });
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran.last(), "second");
    EXPECT_FALSE(timer.pending());
}
