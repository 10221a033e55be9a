/*
 * Opens each download box by name: the finished downloads and the progress as plain maps, the
 * waiting and running lists as TaskInfo records.
 */
#include "features/download/download_boxes.h"
#include "features/download/task_info.h"

FBox &FStrorage::allLoadBox() { return box(QStringLiteral("downloadBox"), FBoxType::map); }
FBox &FStrorage::videoWaitBox() { return box(QStringLiteral("vwb"), TaskInfo::typeName()); }
FBox &FStrorage::videoLoadBox() { return box(QStringLiteral("vlb"), TaskInfo::typeName()); }
FBox &FStrorage::loadProgressBox() { return box(QStringLiteral("vlp"), FBoxType::map); }
