// The demo site itself, over real HTTP on loopback: the paging contract of source a, the refused
// source, delayed answers that do not hold up other requests, and the HLS catalogue, whose playlists
// must list what it says and whose (encrypted) segments must give back the plaintext clips.

#include "support/demo_site.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace {

// status stays 0 when the reply carried no HTTP status, as on a connection failure.
struct Fetched {
    int status = 0;
    QByteArray body;
};

// One manager for the whole process, created on first use, so every request goes through the same
// instance.
QNetworkAccessManager &nam() {
    static QNetworkAccessManager instance;
    return instance;
}

Fetched get(const QString &url) {
    QNetworkReply *reply = nam().get(QNetworkRequest(QUrl(url)));
    // A timeout is recorded as a test failure, but the reply is still read as it stands.
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 15000)) << url.toStdString();
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return f;
}

QJsonObject getJson(const QString &url) {
    const Fetched f = get(url);
    EXPECT_EQ(f.status, 200) << url.toStdString();
    // A body that is not a JSON object gives an empty object, so checks on its fields fail instead
    // of crashing.
    return QJsonDocument::fromJson(f.body).object();
}

// AES-128-CBC with PKCS#7 padding; empty on any failure.
QByteArray decrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // OpenSSL needs room for one block beyond the input when decrypting.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    auto u = [](const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); };
    // Key and IV lengths are checked first because AES-128 reads exactly 16 bytes of each;
    // EVP_DecryptFinal_ex fails on bad padding, which is how a wrong key or IV usually shows.
    if (key.size() != 16 || iv.size() != 16 ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, u(key), u(iv)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n1, u(data), int(data.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n1, &n2) != 1)
        return {};
    // n1 + n2 is the plaintext length after padding is removed: 32 ciphertext bytes ending in a
    // full padding block give 16.
    out.resize(n1 + n2);
    return out;
}

// Builds the IV that HLS implies when a key tag has no IV: the media sequence number as a 128-bit
// big-endian value. Sequence 5 gives fifteen zero bytes followed by 0x05, and 258 ends in 0x01
// 0x02.
QByteArray ivFromSequence(qint64 sequence) {
    QByteArray iv(16, '\0');
    for (int i = 0; i < 8; ++i) iv[15 - i] = char((quint64(sequence) >> (8 * i)) & 0xff);
    return iv;
}

} // namespace

TEST(DemoSite, CategoryOneOfSourceAHasThreeFullPagesThenAnEmptyOne) {
    const QString api = DemoSite::shared().url("/vod/a/api.php/provide/vod");
    QSet<QString> ids;
    for (int page = 1; page <= 4; ++page) {
        const QJsonObject answer = getJson(api + "?ac=detail&t=1&pg=" + QString::number(page));
        const QJsonArray list = answer["list"].toArray();
        // Three pages of 20 cover the total of 60, so page 4 lies past the end and must come back
        // empty.
        EXPECT_EQ(list.size(), page <= 3 ? 20 : 0) << "page " << page;
        EXPECT_EQ(answer["total"].toInt(), 60);
        EXPECT_FALSE(answer["class"].toArray().isEmpty());
        for (const QJsonValue &v : list) {
            EXPECT_EQ(v["type_id"].toString(), "1");
            ids.insert(v["vod_id"].toString());
        }
    }
    // Counting distinct ids catches pages that overlap, which equal page sizes alone would miss.
    EXPECT_EQ(ids.size(), 60); // no video on two pages
}

TEST(DemoSite, ForbiddenSourceAnswers403) {
    const Fetched f = get(DemoSite::shared().url("/vod/forbidden/api.php/provide/vod?ac=detail&t=1&pg=1"));
    EXPECT_EQ(f.status, 403);
    EXPECT_FALSE(f.body.isEmpty());
}

TEST(DemoSite, DelayedAnswerDoesNotHoldUpOthers) {
    DemoSite &site = DemoSite::shared();
    QNetworkReply *slow = nam().get(QNetworkRequest(QUrl(site.url("/test/delay?ms=3000"))));
    const Fetched quick = get(site.url("/test/json"));
    EXPECT_EQ(quick.status, 200);
    EXPECT_FALSE(slow->isFinished()); // still waiting while the quick one was answered
    ASSERT_TRUE(waitUntil([&] { return slow->isFinished(); }, 15000));
    EXPECT_EQ(QJsonDocument::fromJson(slow->readAll()).object()["delayed"].toInt(), 3000);
    slow->deleteLater();
}

// A "slow<MS>" episode tag delays the playlist and the segments below it, and serves the same bytes.
TEST(DemoSite, SlowTagDelaysEveryAnswerBelowIt) {
    DemoSite &site = DemoSite::shared();
    for (const char *file : {"index.m3u8", "seg001.ts"}) {
        SCOPED_TRACE(file);
        QElapsedTimer timer;
        timer.start();
        const Fetched slow = get(site.url(QStringLiteral("/hls/plain/slow400-x/") + file));
        // Read before the plain fetch starts, so only the slow request is timed.
        EXPECT_GE(timer.elapsed(), 400);
        const Fetched plain = get(site.url(QStringLiteral("/hls/plain/x/") + file));
        EXPECT_EQ(slow.status, 200);
        EXPECT_EQ(slow.body, plain.body);
        // For the segment, the slow and plain paths must also serve the same bytes as
        // /hls/media/seg001.ts.
        if (QByteArray(file).endsWith(".ts")) EXPECT_EQ(slow.body, get(site.url("/hls/media/seg001.ts")).body);
    }
}

// Every playlist of the catalogue lists the URIs the catalogue names, and every segment, decrypted
// with the served key and the IV the playlist implies, is byte for byte its plaintext clip.
TEST(DemoSite, CatalogSegmentsDecryptToThePlaintextClips) {
    const QJsonObject catalog = getJson(DemoSite::shared().url("/hls/catalog.json"));
    const QJsonArray programs = catalog["programs"].toArray();
    ASSERT_GE(programs.size(), 10);
    EXPECT_EQ(QByteArray::fromHex(catalog["key"].toString().toLatin1()), DemoSite::demoKey());
    int checkedEncrypted = 0, checkedSegments = 0;
    for (const QJsonValue &pv : programs) {
        const QJsonObject p = pv.toObject();
        const std::string name = p["name"].toString().toStdString();
        // Broken programs and programs whose key is not 16 bytes are skipped, because decrypt
        // rejects any other key size; a missing keyBytes counts as 16.
        if (p["kind"].toString() == "broken" || p["keyBytes"].toInt(16) != 16) continue;
        SCOPED_TRACE(name);
        const bool encrypted = p["encrypted"].toBool();
        QByteArray key;
        if (encrypted) {
            key = get(p["keyUrl"].toString()).body;
            ASSERT_EQ(key, DemoSite::demoKey());
            ++checkedEncrypted;
        }
        for (const QJsonValue &mv : p["media"].toArray()) {
            const QJsonObject media = mv.toObject();
            const QString text = QString::fromUtf8(get(media["url"].toString()).body);
            QStringList uris;
            // Every non-empty line that does not start with # is a segment URI, in playlist order,
            // and is matched against the catalogue by index.
            for (const QString &line : text.split('\n'))
                if (!line.isEmpty() && !line.startsWith('#')) uris << line;
            const QJsonArray segments = media["segments"].toArray();
            ASSERT_EQ(uris.size(), segments.size());

            // Only an explicit 32-hex-digit IV on a key tag counts, and its presence must agree
            // with the catalogue's ivPresent.
            const auto ivMatch = QRegularExpression("#EXT-X-KEY:.*IV=0x([0-9a-fA-F]{32})").match(text);
            const auto seqMatch = QRegularExpression("#EXT-X-MEDIA-SEQUENCE:(\\d+)").match(text);
            // Without a media-sequence tag, the first segment's sequence is 0.
            const qint64 firstSequence = seqMatch.hasMatch() ? seqMatch.captured(1).toLongLong() : 0;
            EXPECT_EQ(ivMatch.hasMatch(), p["ivPresent"].toBool());
            for (int i = 0; i < segments.size(); ++i) {
                const QJsonObject seg = segments.at(i).toObject();
                EXPECT_EQ(uris.at(i), seg["uri"].toString());
                const QByteArray plain = get(seg["plain"].toString()).body;
                const QByteArray served = get(seg["url"].toString()).body;
                ASSERT_GT(plain.size(), 10000);
                if (encrypted) {
                    // Segment i uses the playlist's IV when one is given, else the sequence
                    // firstSequence + i: with a first sequence of 7, the third segment's IV ends
                    // in 0x09.
                    const QByteArray iv = ivMatch.hasMatch() ? QByteArray::fromHex(ivMatch.captured(1).toLatin1()) : ivFromSequence(firstSequence + i);
                    // Served bytes that differ from the plaintext show that the segment was really
                    // encrypted and not passed through.
                    EXPECT_NE(served, plain);
                    EXPECT_EQ(decrypt(served, key, iv), plain) << seg["url"].toString().toStdString();
                } else {
                    EXPECT_EQ(served, plain) << seg["url"].toString().toStdString();
                }
                ++checkedSegments;
            }
        }
    }
    // These lower bounds make sure the skips above did not leave too little checked for the test
    // to mean anything.
    EXPECT_GE(checkedEncrypted, 3);
    EXPECT_GT(checkedSegments, 60);
}
