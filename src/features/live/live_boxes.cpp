/*
 * Returns the "live" box, opened as a map-type box.
 */
#include "features/live/live_boxes.h"

FBox &FStrorage::liveSourceBox() { return box(QStringLiteral("live"), FBoxType::map); }
