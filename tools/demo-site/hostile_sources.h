#pragma once
// Routes under /hostile/ that behave like difficult but honest sites: many slow sources on one
// host, and episodes whose playlists share their segment addresses.

#include "site_reply.h"

class VodCatalog;

// The answer for a path under /hostile/ (base = the site's own address).
SiteReply answerHostile(const SiteRequest &request, const QString &base, const VodCatalog &catalog);
