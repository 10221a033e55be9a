#pragma once
// The demo HLS world: playlist "programs" (plain, with inserted ads, absolute and "../" segment
// addresses, AES-128 with and without IV, masters with one and two variants, a query string after
// ".m3u8", broken ones), the plaintext clips they are made of, the demo keys, the catalogue that
// describes them (/hls/catalog.json), and the looping live channels with their lists (/live/).
//
// Addresses: B/hls/<program>/<tag>/<entry>, where tag is any word of letters, digits, "-" and "_"
// that makes an episode's address unique; every tag serves the same playlist. Segments and keys
// are found by file name anywhere below B/hls/<program>/<tag>/, so both a player that resolves
// "../x.ts" by the usual rules and a client that keeps only the file name reach them.

#include "site_reply.h"

#include <QStringList>

struct HlsSegment {
    QString uri;              // the URI line as written; "{B}" = site base, "{TAG}" = episode tag
    QString clip;             // media clip name, e.g. "seg003" or "ad_red"
    bool ad = false;
    bool discontinuity = false; // "#EXT-X-DISCONTINUITY" before it
    qint64 sequence = 0;      // media sequence number
};

// One media playlist of a program (a master program has one per variant).
struct HlsMedia {
    QString subPath;          // below the episode folder, e.g. "index.m3u8" or "v720/index.m3u8"
    qint64 mediaSequence = 0;
    QList<HlsSegment> segments;
};

struct HlsProgram {
    QString name;
    QString title;            // what it exercises (Chinese, for people)
    QString kind;             // "media", "master", "broken"
    QString entry;            // playlist below the episode folder, with its query if any
    QString encryption;       // "", "iv" (IV attribute), "noiv" (IV from the media sequence number)
    QString keyUri;           // URI attribute as written (may hold {B} and {TAG}); "" = no key line
    QString keyFile;          // file name of the key the segments belong to
    QString segmentForm;      // "relative", "absolute", "dotdot", "query"
    QString filterKeeps;      // what the segment-numbering ad filter should keep: "content" or "all"
    QList<HlsMedia> media;
    QStringList variants;     // master: variant URIs as written (repeats included)
    QByteArray rawText;       // broken programs: the exact body
};

class HlsWorld {
public:
    explicit HlsWorld(const QString &base);

    // Programs that catalogue episodes rotate through (all playable by a player).
    static QStringList rotation();
    // The address of one episode of a program; tag makes the address unique.
    QString episodeUrl(const QString &program, const QString &tag) const;

    SiteReply answer(const SiteRequest &request) const;     // everything under /hls/
    SiteReply answerLive(const SiteRequest &request) const; // everything under /live/

    static QByteArray demoKey();                        // 16 bytes
    static QByteArray demoIv();                         // the IV written in playlists that carry one
    static QByteArray ivForSequence(qint64 sequence);   // big-endian, left-padded to 16 bytes
    static QByteArray encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv);
    static QByteArray clip(const QString &name);        // plaintext clip bytes ("" when unknown)
    static QString clipDuration(const QString &name);   // "#EXTINF" seconds text

private:
    const HlsProgram *program(const QString &name) const;
    // The answer for a path below B/hls/<program>/<tag>/ (parts = the path's words).
    SiteReply answerProgram(const HlsProgram &program, const QString &tag, const SiteRequest &request,
                            const QStringList &parts) const;
    QString fill(QString text, const QString &tag) const;
    QString mediaText(const HlsProgram &program, const HlsMedia &media, const QString &tag) const;
    QString masterText(const HlsProgram &program, const QString &tag) const;
    SiteReply segment(const HlsProgram &program, const QString &fileName) const;
    SiteReply key(const QString &fileName) const;
    Json catalog() const;
    SiteReply liveList(const QString &name) const;
    SiteReply liveChannel(const QString &id, const QString &file) const;

    QString m_base;
    QList<HlsProgram> m_programs;
};
