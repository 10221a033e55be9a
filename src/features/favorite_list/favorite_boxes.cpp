/*
 * Both accessors return a box of VideoDetailModel records, told apart only by name.
 */
#include "features/favorite_list/favorite_boxes.h"
#include "catalogue/video_detail_model.h"

FBox &FStrorage::favoriteBox() { return box(QStringLiteral("fvbx1"), VideoDetailModel::typeName()); }
FBox &FStrorage::videoBrowseBox() { return box(QStringLiteral("vbhxx"), VideoDetailModel::typeName()); }
