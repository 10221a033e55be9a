/*
 * Names the stored list box of shown category names, kept under the key "cwl1".
 */
#include "features/class_main/class_main_boxes.h"

FBox &FStrorage::categoryBox() { return box(QStringLiteral("cwl1"), FBoxType::list); }
