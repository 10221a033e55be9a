#pragma once
// The boxes the player reads: resume positions (its own) and skip sections (written by the detail page).

#include "core/store/f_strorage.h"

#include <QList>

namespace FStrorage {
FBox &videoPosBox(); // "vpb": resume positions, at most 200
FBox &timeSectionBox(); // "htb": skip sections by video name
} // namespace FStrorage

// The skip sections stored under a video name: each entry that is a list of numbers reduced to its
// first and last element, anything else dropped; none for an empty name or no entry.
QList<QList<int>> readTimeSections(const QString &key);
// Stores the sections under the video name (nothing for an empty name).
void storeTimeSections(const QString &key, const QList<QList<int>> &sections);
