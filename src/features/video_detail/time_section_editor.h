#pragma once
// The skip-section editor behind the panel of the detail page: the video's section list and the
// state of adding one (the list or the add view; an interval or the closing section; which end of
// the interval the picker edits; the picked times). Times are whole seconds.
//
// The owner loads the list with setSections and stores it on `edited`, which is emitted only for
// changes made through the editor (add, remove, the sort of the shown list); timeSectionsChanged
// follows every change, the owner's included.

#include "features/video_detail/skip_rules.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

class TimeSectionEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the detail page's controller")
    // [[start, end], ...] as stored; the closing section is [99999999, length].
    Q_PROPERTY(QVariantList timeSections READ timeSections NOTIFY timeSectionsChanged)
    // The rows of the shown list: {closing, startText, endText} (startText "片尾时长" for the
    // closing section, endText its length).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY timeSectionsChanged)
    Q_PROPERTY(bool isAddTime READ isAddTime WRITE setIsAddTime NOTIFY isAddTimeChanged)
    Q_PROPERTY(bool isEditStart READ isEditStart WRITE setIsEditStart NOTIFY isEditStartChanged)
    Q_PROPERTY(int startTime READ startTime WRITE setStartTime NOTIFY startTimeChanged)
    Q_PROPERTY(int endTime READ endTime WRITE setEndTime NOTIFY endTimeChanged)
    Q_PROPERTY(bool isEndMode READ isEndMode WRITE setIsEndMode NOTIFY isEndModeChanged)
    Q_PROPERTY(int endDuration READ endDuration WRITE setEndDuration NOTIFY endDurationChanged)
    // What the add view's picker shows: the closing length (0 to 10 minutes), or the edited end of
    // the interval (0 to 120 minutes; the end's wheel starts at the start's whole minutes).
    Q_PROPERTY(int pickerMinMinute READ pickerMinMinute NOTIFY pickerChanged)
    Q_PROPERTY(int pickerMaxMinute READ pickerMaxMinute NOTIFY pickerChanged)
    Q_PROPERTY(int pickerDuration READ pickerDuration NOTIFY pickerChanged)
public:
    explicit TimeSectionEditor(QObject *parent = nullptr);

    const SkipRules::Sections &sections() const { return m_sections; }
    // Replaces the list (loading it): timeSectionsChanged when it differs, never `edited`.
    void setSections(const SkipRules::Sections &sections);

    QVariantList timeSections() const;
    QVariantList rows() const;
    bool isAddTime() const { return m_isAddTime; }
    bool isEditStart() const { return m_isEditStart; }
    int startTime() const { return m_startTime; }
    int endTime() const { return m_endTime; }
    bool isEndMode() const { return m_isEndMode; }
    int endDuration() const { return m_endDuration; }
    int pickerMinMinute() const;
    int pickerMaxMinute() const { return m_isEndMode ? 10 : 120; }
    int pickerDuration() const;

    void setIsAddTime(bool value);
    void setIsEditStart(bool value);
    void setStartTime(int seconds);
    void setEndTime(int seconds);
    void setIsEndMode(bool value);
    void setEndDuration(int seconds);

    // "添加": the closing section of endDuration in closing mode, else the interval
    // [startTime, endTime]. A refusal shows its toast and leaves everything as it was; it is
    // returned ("" when added). After an add the list is shown again; an interval add also resets
    // the interval's times and edits the start next.
    Q_INVOKABLE QString add();
    // Removes the section at index of the list as it stands; false outside it.
    Q_INVOKABLE bool remove(int index);
    // Sorts the list for showing; an edit when the order changed.
    Q_INVOKABLE void sortForShow();
    Q_INVOKABLE void startAdding() { setIsAddTime(true); }
    Q_INVOKABLE void cancelAdding() { setIsAddTime(false); }
    Q_INVOKABLE void toggleEndMode() { setIsEndMode(!m_isEndMode); }
    Q_INVOKABLE void editStart(bool start) { setIsEditStart(start); }
    // A value reported by the picker: the closing length in closing mode, else the edited end of
    // the interval.
    Q_INVOKABLE void pick(int seconds);

    // The time text of the interface ("01:30" for 90).
    Q_INVOKABLE static QString durationText(int seconds);

Q_SIGNALS:
    void timeSectionsChanged();
    void edited();
    void isAddTimeChanged();
    void isEditStartChanged();
    void startTimeChanged();
    void endTimeChanged();
    void isEndModeChanged();
    void endDurationChanged();
    void pickerChanged();

private:
    void changeSections(SkipRules::Sections sections);

    SkipRules::Sections m_sections;
    bool m_isAddTime = false;
    bool m_isEditStart = true;
    int m_startTime = 0;
    int m_endTime = 0;
    bool m_isEndMode = false;
    int m_endDuration = 0;
};
