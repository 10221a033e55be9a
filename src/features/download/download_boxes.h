#pragma once
// The download boxes: finished downloads and the waiting and running tasks.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &allLoadBox(); // "downloadBox": map of download playlist URL
FBox &videoWaitBox(); // "vwb": waiting download tasks
FBox &videoLoadBox(); // "vlb": running download tasks
} // namespace FStrorage
