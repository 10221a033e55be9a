#pragma once
// The boxes of favourites and browsing history.

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &favoriteBox(); // "fvbx1": favourites
FBox &videoBrowseBox(); // "vbhxx": browsing history
} // namespace FStrorage
