#pragma once
// The settings box: the settings record and flags.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &settingBox(); // "setting": settings record and flags
} // namespace FStrorage
