/*
 * Returns the box named "setting", opened with FBoxType::any.
 */
#include "features/setting/setting_box.h"

FBox &FStrorage::settingBox() { return box(QStringLiteral("setting"), FBoxType::any); }
