#pragma once
// The box of the last played episode per video.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &videoIndexBox(); // "vib": last episode by video name, at most 100
} // namespace FStrorage
