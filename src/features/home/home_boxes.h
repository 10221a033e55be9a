#pragma once
// The box of the user's video sources.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &videoHostBox(); // "vds": the user's sources
} // namespace FStrorage
