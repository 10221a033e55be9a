/*
 * Returns the "vds" box, typed by VideoHostSource's type name, for the user's video sources.
 */
#include "features/home/home_boxes.h"
#include "catalogue/video_host_source.h"

FBox &FStrorage::videoHostBox() { return box(QStringLiteral("vds"), VideoHostSource::typeName()); }
