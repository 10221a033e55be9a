/*
 * Opens the list-typed box named searchBox1 that holds the search history.
 */
#include "features/search/search_boxes.h"

FBox &FStrorage::searchBox() { return box(QStringLiteral("searchBox1"), FBoxType::list); }
