#pragma once
// Sending one address to a renderer the way real TVs need it: when the renderer is playing (or
// about to), Stop first and wait (up to about 3 s) until it has stopped; then SetAVTransportURI
// with DIDL-Lite metadata, then Play.

#include "core/dlna/dlna_control_point.h"

#include <QCoroTask>

#include <chrono>

struct DlnaCastTimings {
    std::chrono::milliseconds actionTimeout{8000}; // per action
    std::chrono::milliseconds stopWait{3000};      // for the renderer to leave PLAYING after Stop
    std::chrono::milliseconds stopPoll{100};
};

namespace dlna {
// A CurrentTransportState (GetTransportInfo) of a renderer that is playing or about to.
bool transportBusy(const QString &state);
} // namespace dlna

// The first failed action's result, or an Ok result when Play was accepted.
QCoro::Task<DlnaActionResult> dlnaCast(DlnaControlPoint &controlPoint, QString udn, QString uri, QString title,
                                       DlnaCastTimings timings = {});
