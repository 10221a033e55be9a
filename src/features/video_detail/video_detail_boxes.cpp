/*
 * Opens the string box of last episodes per video, 100 entries.
 */
#include "features/video_detail/video_detail_boxes.h"

FBox &FStrorage::videoIndexBox() { return box(QStringLiteral("vib"), FBoxType::string, 100); }
