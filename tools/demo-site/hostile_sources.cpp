#include "hostile_sources.h"

#include "hls_world.h"
#include "vod_catalog.h"

#include <QStringList>

// /hostile/slow-source?ms=M&id=N
//     a collection-site answer (the categories and first page of source "a", or what its query
//     asks for) after M milliseconds (at most 60 s); id only makes the address unique.
// /hostile/slow-sources.json?n=N&ms=M
//     an import list of N (at most 1000) such sources on this host, ids 0..N-1.
// /hostile/shared/<name>.m3u8?ms=M
//     a media playlist of three plain segments whose absolute addresses are the same whatever
//     <name> is, so several episodes list the same segments; each segment answers after M ms
//     (default 100, at most 10 s). Their names hold an encoded "/" ("seg%2F000.ts"), as names
//     made from object keys often do.
// /hostile/shared/seg/<M>/<name>.ts
//     the segments of those playlists, answering after M ms: the clip named by <name> without its
//     "%2F" (or "/"). The delay is part of the path, so the segment's file name is just <name>.
SiteReply answerHostile(const SiteRequest &request, const QString &base, const VodCatalog &catalog) {
    const QStringList parts = request.path.split('/', Qt::SkipEmptyParts); // "hostile", ...
    const QString what = parts.value(1);

    if (parts.size() == 2 && what == "slow-source") {
        SiteRequest inner = request;
        inner.queryItems.removeIf([](const auto &item) { return item.first == "ms" || item.first == "id"; });
        SiteReply reply = catalog.answer(*catalog.source("a"), inner);
        reply.delayMs = qBound(0, request.query("ms").toInt(), 60000);
        return reply;
    }
    if (parts.size() == 2 && what == "slow-sources.json") {
        const int count = qBound(0, request.query("n", "100").toInt(), 1000);
        const int ms = qBound(0, request.query("ms", "250").toInt(), 60000);
        Json list = Json::array();
        for (int n = 0; n < count; ++n) {
            const QString api = base + "/hostile/slow-source?ms=" + QString::number(ms) + "&id=" + QString::number(n);
            list.push_back({{"name", s("慢源 " + QString::number(n))}, {"api", s(api)}});
        }
        return SiteReply::json(list);
    }
    if (what == "shared") {
        const bool segment = parts.size() >= 5 && parts.at(2) == "seg";
        const int ms = qBound(0, segment ? parts.at(3).toInt() : request.query("ms", "100").toInt(), 10000);
        if (parts.size() == 3 && parts.at(2).endsWith(".m3u8")) {
            QStringList lines = {"#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:0",
                                 "#EXT-X-PLAYLIST-TYPE:VOD"};
            for (const char *number : {"000", "001", "002"}) {
                lines << "#EXTINF:" + HlsWorld::clipDuration(QStringLiteral("seg") + number) + ",";
                lines << base + "/hostile/shared/seg/" + QString::number(ms) + "/seg%2F" + number + ".ts";
            }
            lines << "#EXT-X-ENDLIST";
            return {200, "application/vnd.apple.mpegurl", (lines.join('\n') + '\n').toUtf8(), {}, 0};
        }
        const QString name = parts.mid(4).join(QString()).remove("%2F", Qt::CaseInsensitive);
        if (segment && name.endsWith(".ts")) {
            const QByteArray data = HlsWorld::clip(name.chopped(3));
            if (data.isEmpty()) return SiteReply::notFound();
            SiteReply reply = SiteReply::bytes(data, "video/mp2t");
            reply.delayMs = ms;
            return reply;
        }
    }
    return SiteReply::notFound();
}
