#pragma once
// The box of live sources.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &liveSourceBox(); // "live": live sources
} // namespace FStrorage
