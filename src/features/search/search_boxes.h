#pragma once
// The box of the search history.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &searchBox(); // "searchBox1": search history
} // namespace FStrorage
