#include "player/player_boxes.h"

FBox &FStrorage::videoPosBox() { return box(QStringLiteral("vpb"), FBoxType::integer, 200); }
FBox &FStrorage::timeSectionBox() { return box(QStringLiteral("htb"), FBoxType::list); }
