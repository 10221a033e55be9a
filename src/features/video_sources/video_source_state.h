#pragma once
// The state of one entry of an import list, and the selection mode of the source management screen.

#include <QQmlEngine>
#include <QString>

namespace VideoSourceStateNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(VideoSourceState)
enum class VideoSourceState {
    none,     // not yet tested
    checking, // check request running
    success,  // check passed, not selected for adding
    error,    // check failed
    add,      // check passed and selected for adding
};
Q_ENUM_NS(VideoSourceState)
} // namespace VideoSourceStateNs
using VideoSourceStateNs::VideoSourceState;

namespace VideoSourceManagerStateNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(VideoSourceManagerState)
enum class VideoSourceManagerState {
    none,    // normal: tapping a row shows or hides the source
    delete_, // selecting sources to delete ("delete" is a C++ keyword; its text form is "delete")
    export_, // selecting sources to export
};
Q_ENUM_NS(VideoSourceManagerState)
} // namespace VideoSourceManagerStateNs
using VideoSourceManagerStateNs::VideoSourceManagerState;

// The value name alone ("success") and the text form ("VideoSourceState.success").
QString videoSourceStateName(VideoSourceState state);
QString videoSourceStateText(VideoSourceState state);
QString videoSourceManagerStateName(VideoSourceManagerState state);
QString videoSourceManagerStateText(VideoSourceManagerState state);
