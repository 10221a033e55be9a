#pragma once
// JSON answers that attack the reader rather than the catalogue: nesting thousands of levels deep
// and objects with a hundred thousand keys.

#include "site_reply.h"

// /hostile-json/deep?n=N: N nested arrays. /hostile-json/wide?n=N: one object with N distinct keys.
// Anything else is 404.
SiteReply hostileJson(const SiteRequest &request, const QString &what);
