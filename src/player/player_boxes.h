#pragma once
// The boxes the player reads: resume positions (its own) and skip sections (written by the detail page).

#include "core/store/f_strorage.h"

#include <QList>

namespace FStrorage {
FBox &videoPosBox(); // "vpb": resume positions, at most 200
FBox &timeSectionBox(); // "htb": skip sections by video name
} // namespace FStrorage

// The skip sections stored under a video name: each entry that is a list reduced to its first and
// last element in whole seconds (fractions cut, values beyond int clamped), entries that are not
// lists or do not start and end with numbers dropped; none for an empty name or no entry.
QList<QList<int>> readTimeSections(const QString &key);
// The sections as JSON, [[start, end], ...].
Json timeSectionsJson(const QList<QList<int>> &sections);
// Stores the sections under the video name (nothing for an empty name).
void storeTimeSections(const QString &key, const QList<QList<int>> &sections);
