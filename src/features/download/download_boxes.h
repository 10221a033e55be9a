#pragma once
// The download boxes: finished downloads, the waiting and running tasks, and the running tasks'
// progress since their records were written.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &allLoadBox(); // "downloadBox": map of download playlist URL
FBox &videoWaitBox(); // "vwb": waiting download tasks
FBox &videoLoadBox(); // "vlb": running download tasks
FBox &loadProgressBox(); // "vlp": a task's urlMD5 → its progress past its stored record
} // namespace FStrorage
