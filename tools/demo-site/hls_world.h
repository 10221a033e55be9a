#pragma once
// The demo HLS world: a set of playlist "programs" (plain, with inserted ads, absolute and "../"
// segment addresses, AES-128 with and without IV, masters with one and two variants, a query
// string after ".m3u8", broken ones), the plaintext clips they are made of, the demo keys, the
// catalogue that describes them, and the looping live channels.

#include "site_reply.h"

#include <QHash>
#include <QMap>
#include <QStringList>

struct HlsSegment {
    QString uri;      // the URI line as written in the playlist
    QString clip;     // media clip name, e.g. "seg003" or "ad_red"
    bool ad = false;
    qint64 sequence = 0; // media sequence number
};

// One media playlist as served (a program may have several: master variants).
struct HlsMedia {
    QString subPath;  // path below the episode folder, e.g. "index.m3u8" or "v720/index.m3u8"
    qint64 mediaSequence = 0;
    QList<HlsSegment> segments;
};

struct HlsProgram {
    QString name;
    QString title;        // what it exercises, in a few words
    QString kind;         // "media", "master", "broken"
    QString entry;        // playlist path below the episode folder, with query if any
    QString encryption;   // "", "iv" (IV attribute), "noiv" (IV from the media sequence)
    QString keyUri;       // URI attribute as written ("" when not encrypted); may hold {B}
    QString keyFile;      // file name of the key actually served
    QString segmentForm;  // "relative", "absolute", "dotdot", "query"
    QList<HlsMedia> media;            // media playlists (one for media programs)
    QStringList variants;             // master: variant URIs as written
    QByteArray rawText;               // broken programs: the exact body
};

class HlsWorld {
public:
    explicit HlsWorld(const QString &base);

    // Programs that catalogue episodes rotate through (all playable by a player).
    static QStringList rotation();
    // The address of one episode of a program; tag makes the address unique (letters, digits, "-").
    QString episodeUrl(const QString &program, const QString &tag) const;

    // Answers every path under /hls/ (playlists, segments, keys, media, catalog.json).
    SiteReply answer(const SiteRequest &request) const;
    // Answers every path under /live/ (lists and looping channels).
    SiteReply answerLive(const SiteRequest &request) const;

    static QByteArray demoKey();      // 16 bytes
    static QByteArray demoIv();       // the IV written in playlists that carry one
    static QByteArray ivForSequence(qint64 sequence); // big-endian, left-padded to 16 bytes
    static QByteArray encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv);
    static QByteArray clip(const QString &name); // plaintext clip bytes ("" when unknown)

private:
    const HlsProgram *program(const QString &name) const;
    QString playlistText(const HlsProgram &program, const HlsMedia &media, const QString &tag) const;
    QString masterText(const HlsProgram &program) const;
    SiteReply segment(const HlsProgram &program, const QString &tag, const QString &fileName) const;
    Json catalog() const;
    SiteReply liveList(const QString &name) const;
    SiteReply liveChannel(const QString &id, const QString &file) const;

    QString m_base;
    QList<HlsProgram> m_programs;
};
