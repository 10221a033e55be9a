/*
 * Builds a fixed set of HLS test programs in memory at construction and serves them on request,
 * together with a JSON catalogue and looping live channels. The constructor turns item layouts
 * into HlsMedia segment lists through makeMedia and a per-program namer. answer splits the path,
 * looks up the program and checks the tag, and answerProgram renders playlist text on demand
 * through mediaText or masterText, with fill replacing {B} and {TAG}. Segment requests are matched
 * by file name across all media of a program, and AES-128 encryption happens at serve time with
 * either the fixed IV or one derived from the segment sequence. Live channels work out their
 * window from the wall clock on each request.
 */
#include "hls_world.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <openssl/evp.h>

#include <functional>
#include <memory>

namespace {

// An ad item picks its clip by k modulo three, so an ad with k=3 would reuse the first clip.
const QStringList kAdClips = {"ad_red", "ad_blue", "ad_green"};

// Zero-pads k to three digits: k=3 gives "seg003", and k=100 gives "seg100".
QString contentClip(int k) { return QStringLiteral("seg%1").arg(k, 3, 10, QLatin1Char('0')); }

// One position in a layout: content clip k, or advertisement number k.
struct Item {
    bool ad;
    int k;
};
// Six content segments.
const QList<Item> kContent = {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {false, 4}, {false, 5}};
// The same with three advertisements inserted: two after the second segment, one after the fourth.
const QList<Item> kWithAds = {{false, 0}, {false, 1}, {true, 0}, {true, 1}, {false, 2}, {false, 3}, {true, 2}, {false, 4}, {false, 5}};

// Names the URI of each item; ads are numbered 9001, 9002, ... whatever the content numbering.
using Namer = std::function<QString(const Item &)>;

// Ad file numbers start at 9001 whatever k is: the ad with k=2 becomes "ad9003.ts".
QString adFile(const Item &item) { return QStringLiteral("ad%1.ts").arg(9001 + item.k); }
QString segFile(const Item &item) { return item.ad ? adFile(item) : contentClip(item.k) + ".ts"; }

// Sequence numbers run consecutively from firstSequence by position, so ads use sequence numbers
// too. A discontinuity is flagged on every switch between content and ad, never on the first item;
// with kWithAds that marks positions 2, 4, 6 and 7.
HlsMedia makeMedia(const QString &subPath, const QList<Item> &items, qint64 firstSequence, const Namer &name) {
    HlsMedia m;
    m.subPath = subPath;
    m.mediaSequence = firstSequence;
    bool previousAd = false;
    for (int i = 0; i < items.size(); ++i) {
        const Item &item = items.at(i);
        HlsSegment s;
        s.uri = name(item);
        // The clip name decides which bytes are served; the uri is only written into playlists and
        // matched by file name.
        s.clip = item.ad ? kAdClips.at(item.k % kAdClips.size()) : contentClip(item.k);
        s.ad = item.ad;
        s.discontinuity = i > 0 && item.ad != previousAd;
        s.sequence = firstSequence + i;
        previousAd = item.ad;
        m.segments << s;
    }
    return m;
}

// Every program built here has a single playlist at "index.m3u8" starting at sequence 0; form and
// keeps only feed the catalogue's segmentForm and filterKeeps fields.
HlsProgram media(const QString &name, const QString &title, const QList<Item> &items, const Namer &namer,
                 const QString &form = "relative", const QString &keeps = "content") {
    HlsProgram p;
    p.name = name;
    p.title = title;
    p.kind = "media";
    p.entry = "index.m3u8";
    p.segmentForm = form;
    p.filterKeeps = keeps;
    p.media << makeMedia("index.m3u8", items, 0, namer);
    return p;
}

// Takes the program by value and returns the changed copy. Mode "iv" writes an IV attribute and
// encrypts with demoIv; any other non-empty mode encrypts with ivForSequence. keyFile is read only
// by the catalogue.
HlsProgram encrypted(HlsProgram p, const QString &mode, const QString &keyUri, const QString &keyFile) {
    p.encryption = mode;
    p.keyUri = keyUri;
    p.keyFile = keyFile;
    return p;
}

// Each distinct variant path gets one kWithAds media at that subPath, while variants keeps
// repeats, so masterText lists a repeated variant twice but only one media exists for it.
HlsProgram master(const QString &name, const QString &title, const QStringList &variants) {
    HlsProgram p;
    p.name = name;
    p.title = title;
    p.kind = "master";
    p.entry = "index.m3u8";
    p.segmentForm = "relative";
    p.filterKeeps = "content";
    p.variants = variants;
    QStringList seen;
    for (const QString &v : variants) {
        if (seen.contains(v)) continue;
        seen << v;
        p.media << makeMedia(v, kWithAds, 0, segFile);
    }
    return p;
}

// Broken programs have no media, so the entry answers rawText as it stands and every segment
// request under them is 404.
HlsProgram broken(const QString &name, const QString &title, const QByteArray &body) {
    HlsProgram p;
    p.name = name;
    p.title = title;
    p.kind = "broken";
    p.entry = "index.m3u8";
    p.rawText = body;
    return p;
}

// Tags are 1 to 64 letters, digits, "_" or "-"; anything else, such as "a.b" or "a/b", makes
// answer return 404, so a tag put into URIs by fill carries no dots or slashes.
bool validTag(const QString &tag) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(tag).hasMatch();
}

// Drops the query, then keeps the last path word: "../adv/ad9001.ts?sign=ad0" gives "ad9001.ts".
QString fileNameOf(const QString &uri) { return uri.section('?', 0, 0).section('/', -1); }

struct Channel {
    const char *id;
    const char *name;
    // Shifts which content clip a sequence number shows on this channel.
    int offset;
};
const Channel kChannels[] = {{"news1", "新闻一台", 0}, {"news2", "新闻二台", 1}, {"sports1", "体育一台", 2}, {"sports2", "体育二台", 3},
                             {"movie1", "电影频道", 4}, {"kids1", "少儿频道", 5}, {"music1", "音乐频道", 3}};
// Segments listed per live playlist; each segment stands for kLiveSegmentMs of wall time.
constexpr int kLiveWindow = 4;
constexpr qint64 kLiveSegmentMs = 2000;

} // namespace

HlsWorld::HlsWorld(const QString &base) : m_base(base) {
    // Programs are appended in catalogue order; program() returns the first one with a matching
    // name.
    m_programs << media("plain", "六个内容切片，相对地址，无广告", kContent, segFile);
    m_programs << media("ads", "插入三个编号不同的广告切片（ad9001 起），相对地址", kWithAds, segFile);
    // These URIs hold {B} and {TAG}, filled per request; no route exists for cdn/, but segment()
    // finds the files by name.
    m_programs << media("abs", "绝对地址的切片（在 cdn/ 子目录），含广告", kWithAds,
                        [](const Item &i) { return "{B}/hls/abs/{TAG}/cdn/" + segFile(i); }, "absolute");
    {
        // The playlist sits in v/; its segments are written as "../x.ts", "sub/x.ts", "./x.ts" and "x.ts".
        HlsProgram p = media("rel", "\"../\" 等相对地址，播放列表在 v/ 子目录，含广告", kWithAds, [](const Item &i) {
            // The playlist is in v/, so "../adv/ad9001.ts" resolves to the tag folder's adv/ for a
            // player that follows the rules, while answerProgram matches only "ad9001.ts".
            if (i.ad) return "../adv/" + adFile(i);
            switch (i.k) {
            case 2: return segFile(i);
            case 3: return "sub/" + segFile(i);
            case 5: return "./" + segFile(i);
            default: return "../" + segFile(i);
            }
        }, "dotdot");
        // Both the entry and the subPath move to v/, so the entry check and the catalogue's
        // segment URLs use v/index.m3u8 as their base.
        p.entry = "v/index.m3u8";
        p.media[0].subPath = "v/index.m3u8";
        m_programs << p;
    }
    m_programs << encrypted(media("enc", "AES-128，带 IV 属性，相对密钥地址 key.key", kContent, segFile), "iv", "key.key", "key.key");
    {
        HlsProgram p = encrypted(media("enc-noiv", "AES-128，无 IV 属性（IV 取媒体序号），媒体序号从 10 开始，含广告", kWithAds, segFile),
                                 "noiv", "key.key", "key.key");
        // media() always starts at sequence 0, so the media is rebuilt from 10; the derived IVs
        // then come from sequences 10 to 18.
        p.media[0] = makeMedia("index.m3u8", kWithAds, 10, segFile);
        m_programs << p;
    }
    // The key URI is absolute and reaches the /hls/keys/ route that answer handles directly.
    m_programs << encrypted(media("enc-abskey", "AES-128，带 IV，密钥地址是指向 /hls/keys/ 的绝对地址", kContent, segFile), "iv",
                            "{B}/hls/keys/demo.key", "demo.key");
    // key() answers short.key with the first 15 bytes of the demo key, while segment() still
    // encrypts with the full 16-byte key.
    m_programs << encrypted(media("enc-badkey", "AES-128，密钥只有 15 字节（解密必然失败）", kContent, segFile), "iv", "short.key", "short.key");
    // Content files are named seg100 to seg105, but their clips are still seg000 to seg005.
    m_programs << media("seg100", "首个切片名 seg100.ts（含 \"00.ts\"，过滤生效），含广告", kWithAds,
                        [](const Item &i) { return i.ad ? adFile(i) : QStringLiteral("seg%1.ts").arg(100 + i.k); });
    m_programs << media("noarm", "首个切片名 part1.ts（不含 00.ts/01.ts，过滤不生效），含广告", kWithAds,
                        [](const Item &i) { return i.ad ? adFile(i) : QStringLiteral("part%1.ts").arg(i.k + 1); }, "relative", "all");
    // Each URI carries a query; segment() compares fileNameOf the URI, so the query plays no part
    // in serving.
    m_programs << media("tsquery", "切片地址带查询串（x.ts?sign=…，编号规则不匹配，全部保留），含广告", kWithAds,
                        [](const Item &i) { return segFile(i) + (i.ad ? "?sign=ad" : "?sign=") + QString::number(i.k); }, "query", "all");
    {
        HlsProgram p = media("query", "播放列表地址在 .m3u8 之后带查询串 ?token=demo（缺少时 403），含广告", kWithAds, segFile);
        // The entry keeps its query so that episodeUrl and the catalogue include it; answerProgram
        // compares the path without it and then checks the token.
        p.entry = "index.m3u8?token=demo";
        m_programs << p;
    }
    m_programs << master("master1", "主播放列表，一个变体 high/index.m3u8（含广告）", {"high/index.m3u8"});
    m_programs << master("masterdup", "主播放列表，同一变体列出两次", {"high/index.m3u8", "high/index.m3u8"});
    m_programs << master("master2", "主播放列表，两个不同变体 high/ 与 low/", {"high/index.m3u8", "low/index.m3u8"});
    m_programs << broken("broken", "200 但正文是网页，没有任何播放列表标签", "<!DOCTYPE html>\n<html><body><h1>页面不存在</h1></body></html>\n");
    m_programs << broken("noheader", "有标签但不以 #EXTM3U 开头",
                         "#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg000.ts\n#EXT-X-ENDLIST\n");
    m_programs << broken("nosegments", "合法的媒体播放列表，但一个切片也没有",
                         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-ENDLIST\n");
}

// Leaves out enc-badkey and the three broken programs.
QStringList HlsWorld::rotation() {
    return {"ads", "plain", "enc", "abs", "rel", "enc-noiv", "master1", "seg100", "noarm", "masterdup", "master2", "query", "tsquery", "enc-abskey"};
}

// A program name that is not known still gets an address ending in index.m3u8; answer then gives
// 404. The tag is not checked here.
QString HlsWorld::episodeUrl(const QString &program, const QString &tag) const {
    for (const HlsProgram &p : m_programs)
        if (p.name == program) return m_base + "/hls/" + program + "/" + tag + "/" + p.entry;
    return m_base + "/hls/" + program + "/" + tag + "/index.m3u8";
}

// Returns a pointer into m_programs, which only the constructor fills, so the pointer stays valid
// for the world's lifetime.
const HlsProgram *HlsWorld::program(const QString &name) const {
    for (const HlsProgram &p : m_programs)
        if (p.name == name) return &p;
    return nullptr;
}

QByteArray HlsWorld::demoKey() { return QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0"); }
QByteArray HlsWorld::demoIv() { return QByteArray::fromHex("00112233445566778899aabbccddeeff"); }

// Writes the low eight bytes of the sequence big-endian into the last eight bytes, with the first
// eight zero: sequence 10 gives fifteen zero bytes and then 0x0a.
QByteArray HlsWorld::ivForSequence(qint64 sequence) {
    QByteArray iv(16, '\0');
    for (int i = 0; i < 8; ++i) iv[15 - i] = char((quint64(sequence) >> (8 * i)) & 0xff);
    return iv;
}

// Uses AES-128-CBC with OpenSSL's default padding, so the output is 1 to 16 bytes longer than the
// input: 188 bytes become 192. Returns an empty array when the key or IV is not 16 bytes or any
// OpenSSL step fails.
QByteArray HlsWorld::encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The extra 16 bytes leave room for the largest padding block.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    if (!ctx || key.size() != 16 || iv.size() != 16 ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n1,
                          reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n1, &n2) != 1)
        return {};
    out.resize(n1 + n2);
    return out;
}

// The cache is static, shared by every HlsWorld; empty results are not cached, so a missing clip
// is looked up again on each call.
QByteArray HlsWorld::clip(const QString &name) {
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QFile f(":/demo/media/" + name + ".ts");
    const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (!data.isEmpty()) cache.insert(name, data);
    return data;
}

// Only seg000 and clips starting "ad_" report 2.023 seconds.
QString HlsWorld::clipDuration(const QString &name) {
    // Measured with ffprobe: the first content segment and the ad cards carry the encoder delay.
    return name == "seg000" || name.startsWith("ad_") ? "2.023" : "2.000";
}

// text is taken by value, so the replacements change only the copy that is returned.
QString HlsWorld::fill(QString text, const QString &tag) const {
    return text.replace("{B}", m_base).replace("{TAG}", tag);
}

// Always writes a VOD playlist that ends in ENDLIST. One key line before the segments covers them
// all; for "noiv" it has no IV attribute, so players fall back to the sequence number, which
// matches ivForSequence.
QString HlsWorld::mediaText(const HlsProgram &program, const HlsMedia &media, const QString &tag) const {
    QStringList lines = {"#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2",
                         "#EXT-X-MEDIA-SEQUENCE:" + QString::number(media.mediaSequence), "#EXT-X-PLAYLIST-TYPE:VOD"};
    if (!program.keyUri.isEmpty()) {
        QString key = "#EXT-X-KEY:METHOD=AES-128,URI=\"" + fill(program.keyUri, tag) + "\"";
        if (program.encryption == "iv") key += ",IV=0x" + demoIv().toHex();
        lines << key;
    }
    for (const HlsSegment &s : media.segments) {
        if (s.discontinuity) lines << "#EXT-X-DISCONTINUITY";
        lines << "#EXTINF:" + clipDuration(s.clip) + "," << fill(s.uri, tag);
    }
    lines << "#EXT-X-ENDLIST";
    return lines.join('\n') + '\n';
}

// Bandwidth halves for each listed variant, repeats included: 400000, 200000, 100000.
QString HlsWorld::masterText(const HlsProgram &program, const QString &tag) const {
    QStringList lines = {"#EXTM3U", "#EXT-X-VERSION:3"};
    int bandwidth = 400000;
    for (const QString &v : program.variants) {
        lines << QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=%1,RESOLUTION=320x180,CODECS=\"avc1.42c01e,mp4a.40.2\"").arg(bandwidth);
        lines << fill(v, tag);
        bandwidth /= 2;
    }
    return lines.join('\n') + '\n';
}

// Searches every media of the program, and the first file name match wins. Under master2, high/
// and low/ hold the same file names, so both get the same bytes. Encryption always uses the full
// demo key.
SiteReply HlsWorld::segment(const HlsProgram &program, const QString &fileName) const {
    for (const HlsMedia &m : program.media) {
        for (const HlsSegment &s : m.segments) {
            if (fileNameOf(s.uri) != fileName) continue;
            QByteArray data = clip(s.clip);
            if (!program.encryption.isEmpty())
                data = encrypt(data, demoKey(), program.encryption == "iv" ? demoIv() : ivForSequence(s.sequence));
            return SiteReply::bytes(data, "video/mp2t");
        }
    }
    return SiteReply::notFound();
}

// Answers the same keys whichever program the request sits under; any other name is 404.
SiteReply HlsWorld::key(const QString &fileName) const {
    if (fileName == "key.key" || fileName == "demo.key") return SiteReply::bytes(demoKey(), "application/octet-stream");
    if (fileName == "short.key") return SiteReply::bytes(demoKey().left(15), "application/octet-stream");
    return SiteReply::notFound();
}

// The first path word is not checked. The three fixed routes are matched by word count before any
// program lookup, and a program path needs at least four words: "hls", program, tag and file.
SiteReply HlsWorld::answer(const SiteRequest &request) const {
    const QStringList parts = request.path.split('/', Qt::SkipEmptyParts); // "hls", ...
    if (parts.size() == 2 && parts.at(1) == "catalog.json") return SiteReply::json(catalog());
    if (parts.size() == 3 && parts.at(1) == "media" && parts.at(2).endsWith(".ts")) {
        // chopped(3) drops ".ts"; clip() returns empty for unknown names, which becomes 404.
        const QByteArray data = clip(parts.at(2).chopped(3));
        return data.isEmpty() ? SiteReply::notFound() : SiteReply::bytes(data, "video/mp2t");
    }
    if (parts.size() == 3 && parts.at(1) == "keys") return key(parts.at(2));
    if (parts.size() < 4) return SiteReply::notFound();

    const HlsProgram *p = program(parts.at(1));
    const QString tag = parts.at(2);
    if (!p || !validTag(tag)) return SiteReply::notFound();
    // A tag "slow<MS>-..." delays every answer below it by MS milliseconds (at most 10 s): a
    // download or a player that must still be busy when a test acts on it.
    static const QRegularExpression slow(QStringLiteral("^slow(\\d{1,5})(-|$)"));
    SiteReply reply = answerProgram(*p, tag, request, parts);
    // The delay is set only once the program and tag are valid: "slow1500-x" waits 1500 ms,
    // "slow99999" is capped at 10000 ms, and "slowx" does not match.
    if (const auto m = slow.match(tag); m.hasMatch()) reply.delayMs = int(qMin(m.captured(1).toLongLong(), 10000LL));
    return reply;
}

// Order of matching: the entry playlist, then each media subPath, then any ".ts" file, then any
// ".key" file.
SiteReply HlsWorld::answerProgram(const HlsProgram &program, const QString &tag, const SiteRequest &request,
                                  const QStringList &parts) const {
    const HlsProgram *p = &program;
    const QString rest = parts.mid(3).join('/');
    const QString file = parts.last();

    // The entry is compared without its query: "index.m3u8?token=demo" becomes "index.m3u8".
    if (rest == p->entry.section('?', 0, 0)) {
        // The token is required only for the playlist itself; segment requests do not need it.
        if (p->name == "query" && request.query("token") != "demo") return SiteReply::text("token required", 403);
        if (p->kind == "broken") return {200, "application/vnd.apple.mpegurl", p->rawText, {}, 0};
        const QString text = p->kind == "master" ? masterText(*p, tag) : mediaText(*p, p->media.first(), tag);
        return {200, "application/vnd.apple.mpegurl", text.toUtf8(), {}, 0};
    }
    for (const HlsMedia &m : p->media)
        if (rest == m.subPath) return {200, "application/vnd.apple.mpegurl", mediaText(*p, m, tag).toUtf8(), {}, 0};
    // Any ".ts" name below the tag folder is served, whatever folders come before it.
    if (file.endsWith(".ts")) return segment(*p, file);
    if (file.endsWith(".key")) return key(file);
    return SiteReply::notFound();
}

// Describes every program with the fixed tag "demo"; all URLs are built the same way answer routes
// them.
Json HlsWorld::catalog() const {
    const QString tag = "demo";
    Json programs = Json::array();
    for (const HlsProgram &p : m_programs) {
        const QString url = m_base + "/hls/" + p.name + "/" + tag + "/" + p.entry;
        Json j;
        j["name"] = s(p.name);
        j["title"] = s(p.title);
        j["kind"] = s(p.kind);
        j["url"] = s(url);
        j["urlPattern"] = s(m_base + "/hls/" + p.name + "/{tag}/" + p.entry);
        j["inRotation"] = rotation().contains(p.name);
        j["encrypted"] = !p.encryption.isEmpty();
        j["ivPresent"] = p.encryption == "iv";
        if (p.encryption == "iv") j["iv"] = s("0x" + demoIv().toHex());
        if (!p.keyUri.isEmpty()) {
            j["keyUri"] = s(fill(p.keyUri, tag));
            // Resolved by QUrl against the entry URL: "key.key" under ".../enc/demo/index.m3u8"
            // gives ".../enc/demo/key.key".
            j["keyUrl"] = s(QUrl(url).resolved(QUrl(fill(p.keyUri, tag))).toString());
            // Reports 15 only for the short.key program, matching what key() serves.
            j["keyBytes"] = p.keyFile == "short.key" ? 15 : 16;
        }
        j["segmentForm"] = s(p.segmentForm);
        int ads = 0;
        // Counts ads in the first media only; broken programs have none and report 0.
        if (!p.media.isEmpty())
            for (const HlsSegment &seg : p.media.first().segments) ads += seg.ad;
        j["adsInserted"] = ads;
        j["filterKeeps"] = s(p.filterKeeps);
        Json variants = Json::array();
        // Repeated variants stay repeated in this list.
        for (const QString &v : p.variants) variants.push_back(s(QUrl(url).resolved(QUrl(fill(v, tag))).toString()));
        j["variants"] = variants;
        Json medias = Json::array();
        for (const HlsMedia &m : p.media) {
            const QString mediaUrl = m_base + "/hls/" + p.name + "/" + tag + "/" + m.subPath;
            // Master segments resolve against their variant URL, and media segments against the
            // entry URL, which for "rel" sits in v/, so "../seg000.ts" lands in the tag folder.
            const QString address = p.kind == "master" ? mediaUrl : url;
            Json segs = Json::array();
            for (const HlsSegment &seg : m.segments) {
                Json o;
                o["uri"] = s(fill(seg.uri, tag));
                o["url"] = s(QUrl(address).resolved(QUrl(fill(seg.uri, tag))).toString());
                // The unencrypted clip, as served by the /hls/media/ route.
                o["plain"] = s(m_base + "/hls/media/" + seg.clip + ".ts");
                o["ad"] = seg.ad;
                o["sequence"] = seg.sequence;
                o["duration"] = s(clipDuration(seg.clip));
                // The per-segment IV is plain hex, without the "0x" that the program-level iv
                // field carries.
                if (!p.encryption.isEmpty()) o["iv"] = s((p.encryption == "iv" ? demoIv() : ivForSequence(seg.sequence)).toHex());
                segs.push_back(o);
            }
            medias.push_back({{"url", s(address)}, {"mediaSequence", m.mediaSequence}, {"segments", segs}});
        }
        j["media"] = medias;
        programs.push_back(j);
    }
    Json clips = Json::array();
    // The six content clips are the same seg000 to seg005 that the layouts and live channels use.
    for (int k = 0; k < 6; ++k)
        clips.push_back({{"name", s(contentClip(k))}, {"url", s(m_base + "/hls/media/" + contentClip(k) + ".ts")}, {"ad", false},
                         {"duration", s(clipDuration(contentClip(k)))}});
    for (const QString &a : kAdClips)
        clips.push_back({{"name", s(a)}, {"url", s(m_base + "/hls/media/" + a + ".ts")}, {"ad", true}, {"duration", s(clipDuration(a))}});
    Json channels = Json::array();
    for (const Channel &c : kChannels)
        channels.push_back({{"id", c.id}, {"name", c.name}, {"url", s(m_base + "/live/ch/" + c.id + "/index.m3u8")}});
    Json lists = Json::array();
    // Each name must match a branch of liveList, or the listed address answers 404.
    for (const char *l : {"demo.m3u", "demo.txt", "mixed.m3u", "sports.m3u", "empty.m3u"}) lists.push_back(s(m_base + "/live/" + l));
    Json root;
    root["base"] = s(m_base);
    root["key"] = s(QString::fromLatin1(demoKey().toHex()));
    root["keyUrl"] = s(m_base + "/hls/keys/demo.key");
    root["clips"] = clips;
    root["programs"] = programs;
    // "dead" is not in kChannels, so liveChannel answers it with 404.
    root["live"] = {{"lists", lists}, {"channels", channels}, {"deadChannel", s(m_base + "/live/ch/dead/index.m3u8")}};
    return root;
}

// Two words are a channel list, and four words with "ch" are a channel file.
SiteReply HlsWorld::answerLive(const SiteRequest &request) const {
    const QStringList parts = request.path.split('/', Qt::SkipEmptyParts); // "live", ...
    if (parts.size() == 2) return liveList(parts.at(1));
    if (parts.size() == 4 && parts.at(1) == "ch") return liveChannel(parts.at(2), parts.at(3));
    return SiteReply::notFound();
}

SiteReply HlsWorld::liveList(const QString &name) const {
    const QString ch = m_base + "/live/ch/";
    QString text;
    if (name == "demo.m3u") {
        // Includes a blank line between an EXTINF and its URL, an empty tvg-name, an entry without
        // attributes and the dead channel.
        text = "#EXTM3U x-tvg-url=\"\"\n"
               "#EXTINF:-1 tvg-id=\"news1\" tvg-name=\"新闻一台\" tvg-logo=\"{B}/img/poster0.jpg\" group-title=\"新闻\",新闻一台\n{CH}news1/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"sports1\" tvg-name=\"体育一台\" tvg-logo=\"{B}/img/poster1.jpg\" group-title=\"体育\",体育一台\n"
               "\n{CH}sports1/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"news2\" tvg-name=\"\" group-title=\"新闻\",新闻二台\n{CH}news2/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"movie1\" tvg-name=\"电影频道\" group-title=\"电影\",电影频道\n{CH}movie1/index.m3u8\n"
               "#EXTINF:-1,无属性频道\n{CH}kids1/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"music1\" tvg-name=\"音乐频道\" group-title=\"综艺\",音乐频道\n{CH}music1/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"dead\" tvg-name=\"失效频道\" group-title=\"电影\",失效频道\n{CH}dead/index.m3u8\n";
    } else if (name == "demo.txt") {
        // Has a channel before any "#genre#" line, spaces around a comma and a line with two
        // commas.
        text = "少儿频道,{CH}kids1/index.m3u8\n"
               "新闻,#genre#\n新闻一台,{CH}news1/index.m3u8\n新闻二台 , {CH}news2/index.m3u8\n"
               "体育,#genre#\n体育一台,{CH}sports1/index.m3u8\n体育二台,{CH}sports2/index.m3u8\n"
               "电影,#genre#\n电影频道,{CH}movie1/index.m3u8\n坏行,有,两个逗号\n失效频道,{CH}dead/index.m3u8\n";
    } else if (name == "mixed.m3u") {
        // Uses CRLF line ends and mixes EXTINF entries, "#genre#" lines, name,URL lines and an
        // EXTVLCOPT line before a URL.
        text = "#EXTM3U\r\n"
               "#EXTINF:-1 tvg-id=\"news1\" tvg-name=\"新闻一台\" group-title=\"新闻\",新闻一台\r\n{CH}news1/index.m3u8\r\n"
               "体育,#genre#\r\n体育一台,{CH}sports1/index.m3u8\r\n"
               "#EXTINF:-1 tvg-id=\"movie1\" tvg-name=\"电影频道\" group-title=\"电影\",电影频道\r\n"
               "#EXTVLCOPT:http-user-agent=mivo\r\n{CH}movie1/index.m3u8\r\n"
               "音乐频道,{CH}music1/index.m3u8\r\n";
    } else if (name == "sports.m3u") {
        // The sports3 entry points at news2's stream.
        text = "#EXTM3U\n"
               "#EXTINF:-1 tvg-id=\"sports1\" tvg-name=\"体育一台\" group-title=\"体育\",体育一台\n{CH}sports1/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"sports2\" tvg-name=\"体育二台\" group-title=\"体育\",体育二台\n{CH}sports2/index.m3u8\n"
               "#EXTINF:-1 tvg-id=\"sports3\" tvg-name=\"赛事回放\" group-title=\"赛事\",赛事回放\n{CH}news2/index.m3u8\n";
    } else if (name == "empty.m3u") {
        text = "#EXTM3U\n";
    } else {
        return SiteReply::notFound();
    }
    // Placeholders are replaced only after a list name has matched; unknown names returned 404
    // above.
    text.replace("{CH}", ch).replace("{B}", m_base);
    const QByteArray type = name.endsWith(".txt") ? "text/plain; charset=utf-8" : "audio/x-mpegurl; charset=utf-8";
    return {200, type, text.toUtf8(), {}, 0};
}

// A sliding window over an endless loop of the six content clips; one segment per 2 s of wall time.
SiteReply HlsWorld::liveChannel(const QString &id, const QString &file) const {
    // Looks the channel up by id; an unknown id such as "dead" returns 404.
    const Channel *channel = nullptr;
    for (const Channel &c : kChannels)
        if (id == c.id) channel = &c;
    if (!channel) return SiteReply::notFound();
    // Example: sequence 10 on news2 (offset 1) gives 11 % 6 = 5, which is seg005.
    auto clipOf = [&](qint64 seq) { return int((seq + channel->offset) % 6); };

    if (file == "index.m3u8") {
        // The newest sequence is the current time divided by 2000 ms, and the window holds the
        // four sequences ending there.
        const qint64 newest = QDateTime::currentMSecsSinceEpoch() / kLiveSegmentMs;
        const qint64 first = newest - (kLiveWindow - 1);
        // Discontinuities (one per loop, where the clips start over) before the first listed segment.
        const qint64 before = (first + channel->offset) / 6;
        QStringList lines = {"#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:" + QString::number(first),
                             "#EXT-X-DISCONTINUITY-SEQUENCE:" + QString::number(before)};
        for (qint64 seq = first; seq <= newest; ++seq) {
            // Marks a discontinuity where the clips wrap back to 0 inside the window, never before
            // the first listed segment.
            if (seq != first && clipOf(seq) == 0) lines << "#EXT-X-DISCONTINUITY";
            lines << "#EXTINF:" + clipDuration(contentClip(clipOf(seq))) + "," << QString::number(seq) + ".ts";
        }
        return {200, "application/vnd.apple.mpegurl", (lines.join('\n') + '\n').toUtf8(), {}, 0};
    }
    bool ok = false;
    // Segment requests ignore the clock, so any non-negative number gets its clip; "abc.ts",
    // "-1.ts" and names without ".ts" are 404.
    const qint64 seq = file.endsWith(".ts") ? file.chopped(3).toLongLong(&ok) : -1;
    if (!ok || seq < 0) return SiteReply::notFound();
    return SiteReply::bytes(clip(contentClip(clipOf(seq))), "video/mp2t");
}
