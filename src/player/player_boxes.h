#pragma once
// The boxes the player reads: resume positions (its own) and skip sections (written by the detail page).

#include "core/store/f_strorage.h"

namespace FStrorage {
FBox &videoPosBox(); // "vpb": resume positions, at most 200
FBox &timeSectionBox(); // "htb": skip sections by video name
} // namespace FStrorage
