#include "hls_world.h"

HlsWorld::HlsWorld(const QString &base) : m_base(base) {}

QStringList HlsWorld::rotation() {
    return {"ads", "plain", "enc", "abs", "rel", "enc-noiv", "master1", "seg100", "noarm", "masterdup", "master2", "query", "tsquery", "enc-abskey"};
}

QString HlsWorld::episodeUrl(const QString &program, const QString &tag) const {
    if (program == "rel") return m_base + "/hls/rel/" + tag + "/v/index.m3u8";
    if (program == "query") return m_base + "/hls/query/" + tag + "/index.m3u8?token=demo";
    return m_base + "/hls/" + program + "/" + tag + "/index.m3u8";
}

SiteReply HlsWorld::answer(const SiteRequest &) const { return SiteReply::notFound(); }
SiteReply HlsWorld::answerLive(const SiteRequest &) const { return SiteReply::notFound(); }
