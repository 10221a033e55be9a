#pragma once
// The box of the shown category names.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &categoryBox(); // "cwl1": shown category names
} // namespace FStrorage
