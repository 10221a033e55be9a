#pragma once
// The catalogue of the plain demo sources a, b, c and d, answered in the common collection-site
// protocol (query keys ac, t, pg, wd, ids). Built once from fixed word lists, so every run serves
// the same world.
//
// a: four filled categories and one empty; category "1" holds exactly 60 videos (3 full pages).
// b: the titles of a under slightly different names (cross-source matching cases).
// c: a smaller catalogue of its own, mirrored by the script source demo.js; shares two titles with a.
// d: numbers where strings are usual (ids, years, totals), and the special cases of the play-address
//    text (no m3u8 line, odd episode titles, a refused update time, broken playlists).
// m and n: one title family for the detail page's matching of the same video across sources (m the
//    videos opened, n the other source's hits), and update times on both sides of the cut-off.

#include "site_reply.h"

#include <QMap>
#include <QStringList>

class HlsWorld;

struct VodSource {
    QString key;
    QString name;
    Json classes = Json::array();
    QList<Json> videos;     // full records in catalogue order
    bool numericKinds = false; // d: ids, type ids, years and scores as numbers; page and total as text
};

class VodCatalog {
public:
    VodCatalog(const QString &base, const HlsWorld &hls);

    const VodSource *source(const QString &key) const;
    // The answer of a source to one query (index, category page, search page or detail).
    SiteReply answer(const VodSource &source, const SiteRequest &request) const;
    // Titles of every source containing text (case-insensitive), without repeats, at most limit.
    QStringList suggest(const QString &text, int limit = 10) const;
    // Script play tokens of source c ("c<vod_id>-<episode>"): the playable address, or an error text.
    bool resolvePlayToken(const QString &token, QString *url, QString *error) const;

    static constexpr int pageSize = 20;

private:
    Json page(const VodSource &source, const QList<Json> &all, int page) const;
    Json outward(const VodSource &source, const Json &video) const;
    void buildA();
    void buildB();
    void buildC();
    void buildD();
    void buildMatching();
    void buildBig();

    QString m_base;
    const HlsWorld &m_hls;
    QMap<QString, VodSource> m_sources;
};
