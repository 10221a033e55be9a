/*
 * Holds a video's skip-section list and the add view's state for QML. add, remove and sortForShow
 * build a changed copy through SkipRules and commit it with changeSections, which emits both
 * timeSectionsChanged and edited, while setSections loads the owner's list without emitting
 * edited. Each setter signals only on a real change, and the constructor forwards five of those
 * signals to pickerChanged, so the picker's minimum, maximum and value refresh together.
 */
#include "features/video_detail/time_section_editor.h"

#include "core/runtime/toast.h"
#include "player/duration_text.h"

TimeSectionEditor::TimeSectionEditor(QObject *parent) : QObject(parent) {
    // Every value the picker's arguments derive from.
    for (auto signal : {&TimeSectionEditor::isEndModeChanged, &TimeSectionEditor::isEditStartChanged, &TimeSectionEditor::startTimeChanged,
                        &TimeSectionEditor::endTimeChanged, &TimeSectionEditor::endDurationChanged})
        connect(this, signal, this, &TimeSectionEditor::pickerChanged);
}

void TimeSectionEditor::setSections(const SkipRules::Sections &sections) {
    // Reloading an identical list emits nothing, so the bindings on timeSections and rows are not
    // notified again.
    if (sections == m_sections) return;
    m_sections = sections;
    Q_EMIT timeSectionsChanged();
}

// No equality check here: every caller passes a list it has already changed, and each commit
// counts as an edit.
void TimeSectionEditor::changeSections(SkipRules::Sections sections) {
    m_sections = std::move(sections);
    Q_EMIT timeSectionsChanged();
    Q_EMIT edited();
}

QVariantList TimeSectionEditor::timeSections() const {
    QVariantList out;
    for (const SkipRules::Section &s : m_sections) {
        QVariantList pair;
        // Each section becomes a nested QVariantList, so QML sees plain arrays of numbers.
        for (int v : s) pair.append(v);
        out.append(QVariant(pair));
    }
    return out;
}

QVariantList TimeSectionEditor::rows() const {
    QVariantList out;
    for (const SkipRules::Section &s : m_sections) {
        const bool closing = SkipRules::isClosing(s);
        // For the closing section, startText is a fixed label and endText formats its length; for
        // an interval, both texts are times.
        out.append(QVariantMap{
            {QStringLiteral("closing"), closing},
            {QStringLiteral("startText"), closing ? QStringLiteral("片尾时长") : durationText(s.value(0))},
            {QStringLiteral("endText"), durationText(s.value(1))},
        });
    }
    return out;
}

// The end's wheel cannot start before the start's whole minutes: a startTime of 150 gives a
// minimum of 2. The start and the closing length start at 0.
int TimeSectionEditor::pickerMinMinute() const { return m_isEndMode || m_isEditStart ? 0 : m_startTime / 60; }

int TimeSectionEditor::pickerDuration() const {
    if (m_isEndMode) return m_endDuration;
    // The value is read from whichever time the picker is currently editing, matching what pick
    // writes to.
    return m_isEditStart ? m_startTime : m_endTime;
}

void TimeSectionEditor::setIsAddTime(bool value) {
    if (value == m_isAddTime) return;
    m_isAddTime = value;
    Q_EMIT isAddTimeChanged();
}

void TimeSectionEditor::setIsEditStart(bool value) {
    if (value == m_isEditStart) return;
    m_isEditStart = value;
    Q_EMIT isEditStartChanged();
}

void TimeSectionEditor::setStartTime(int seconds) {
    if (seconds == m_startTime) return;
    m_startTime = seconds;
    Q_EMIT startTimeChanged();
}

void TimeSectionEditor::setEndTime(int seconds) {
    if (seconds == m_endTime) return;
    m_endTime = seconds;
    Q_EMIT endTimeChanged();
}

void TimeSectionEditor::setIsEndMode(bool value) {
    if (value == m_isEndMode) return;
    m_isEndMode = value;
    Q_EMIT isEndModeChanged();
}

void TimeSectionEditor::setEndDuration(int seconds) {
    if (seconds == m_endDuration) return;
    m_endDuration = seconds;
    Q_EMIT endDurationChanged();
}

QString TimeSectionEditor::add() {
    SkipRules::Sections next = m_sections;
    // Works on a copy, so a refusal leaves m_sections and every signal untouched.
    const QString refusal = m_isEndMode ? SkipRules::addClosing(next, m_endDuration) : SkipRules::addInterval(next, m_startTime, m_endTime);
    if (!refusal.isEmpty()) {
        Toast::showToast(refusal);
        return refusal;
    }
    changeSections(std::move(next));
    // changeSections has already emitted edited, so the owner stores the new list before the add
    // view closes.
    setIsAddTime(false);
    if (!m_isEndMode) {
        setIsEditStart(true);
        setStartTime(0);
        setEndTime(0);
    }
    return {};
}

bool TimeSectionEditor::remove(int index) {
    // Out of range: nothing is removed and nothing is emitted.
    if (index < 0 || index >= m_sections.size()) return false;
    SkipRules::Sections next = m_sections;
    next.removeAt(index);
    changeSections(std::move(next));
    return true;
}

void TimeSectionEditor::sortForShow() {
    SkipRules::Sections next = m_sections;
    // An already sorted list emits nothing, so merely showing the list never counts as an edit.
    if (SkipRules::sortForShow(next)) changeSections(std::move(next));
}

void TimeSectionEditor::pick(int seconds) {
    if (m_isEndMode) setEndDuration(seconds);
    else if (m_isEditStart) setStartTime(seconds);
    else setEndTime(seconds);
}

// The seconds are widened to 64 bits before being multiplied into milliseconds, so large values
// such as 99999999 do not overflow int.
QString TimeSectionEditor::durationText(int seconds) { return toStringShort(qint64(seconds) * 1000); }
