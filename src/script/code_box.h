#pragma once
// The box of script source texts, read by the script runtime and written by source management.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &codeBox(); // "jsCode": script text by instance name
} // namespace FStrorage
