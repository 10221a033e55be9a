/*
 * Turns the two state enums into text. The Name functions give the bare value name, which the
 * import rows compare and setMode matches. The Text functions prefix that name with the enum's own
 * name, as in "VideoSourceState.add".
 */
#include "features/video_sources/video_source_state.h"

QString videoSourceStateName(VideoSourceState state) {
    switch (state) {
    case VideoSourceState::none: return QStringLiteral("none");
    case VideoSourceState::checking: return QStringLiteral("checking");
    case VideoSourceState::success: return QStringLiteral("success");
    case VideoSourceState::error: return QStringLiteral("error");
    case VideoSourceState::add: return QStringLiteral("add");
    }
    // Reached only by a value outside the listed enumerators, which gets an empty name.
    return {};
}

QString videoSourceStateText(VideoSourceState state) { return QStringLiteral("VideoSourceState.") + videoSourceStateName(state); }

QString videoSourceManagerStateName(VideoSourceManagerState state) {
    switch (state) {
    case VideoSourceManagerState::none: return QStringLiteral("none");
    // The enumerator has a trailing underscore but its name is the plain word, so
    // setMode("delete") selects it.
    case VideoSourceManagerState::delete_: return QStringLiteral("delete");
    case VideoSourceManagerState::export_: return QStringLiteral("export");
    }
    return {};
}

QString videoSourceManagerStateText(VideoSourceManagerState state) {
    return QStringLiteral("VideoSourceManagerState.") + videoSourceManagerStateName(state);
}
