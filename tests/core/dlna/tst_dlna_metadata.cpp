// The DIDL-Lite metadata a cast sends with its address, read back as XML: the title and the address
// come from catalogue records, so they may hold characters XML 1.0 cannot carry; the metadata must
// still be a document a renderer can read, with the title and the address as sent.

#include "core/dlna/dlna_device.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace {

struct Read {
    QString error;
    QString title;
    QString res;
    QString protocolInfo;
};

Read readBack(const QString &didl) {
    Read r;
    QXmlStreamReader xml(didl);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("title")) {
            r.title = xml.readElementText();
        } else if (xml.name() == QLatin1String("res")) {
            r.protocolInfo = xml.attributes().value(QLatin1String("protocolInfo")).toString();
            r.res = xml.readElementText();
        }
    }
    if (xml.hasError()) r.error = xml.errorString();
    return r;
}

TEST(DlnaMetadata, TitleAndAddressReadBack) {
    struct Case {
        const char *name;
        QString uri, title;
        QString sentUri, readTitle;
    };
    const QString hls = QStringLiteral("http://127.0.0.1:8080/v/index.m3u8");
    const Case cases[] = {
        {"plain", hls, QStringLiteral("客厅 第01集"), hls, QStringLiteral("客厅 第01集")},
        {"markup characters are escaped", QStringLiteral("http://h.test/v.mp4?a=1&b=<2>"), QStringLiteral("<b>\"A & B\"</b>"),
         QStringLiteral("http://h.test/v.mp4?a=1&b=<2>"), QStringLiteral("<b>\"A & B\"</b>")},
        {"tab and line feed stay in the title", hls, QStringLiteral("上\t下\n第二行"), hls, QStringLiteral("上\t下\n第二行")},
        // Found by fuzz_dlna: libxml writes these as character references XML 1.0 does not allow,
        // and the renderer's parser rejects the whole metadata.
        {"control characters in the title are left out", hls, QStringLiteral("a\u0001b\u0019c\u001f\ufffe"), hls,
         QStringLiteral("abc")},
        {"control characters and U+FFFF in the address are percent-encoded", QStringLiteral("http://127.0.0.1/a\u0019b\u007f\uffff.m3u8"),
         QStringLiteral("t"), QStringLiteral("http://127.0.0.1/a%19b%7F%EF%BF%BF.m3u8"), QStringLiteral("t")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dlna::sendableUri(c.uri), c.sentUri);
        const QString didl = dlna::didlLiteMetadata(c.uri, c.title);
        const Read r = readBack(didl);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString() << "\n" << didl.toStdString();
        EXPECT_EQ(r.title, c.readTitle);
        EXPECT_EQ(r.res, c.sentUri);
        EXPECT_EQ(r.protocolInfo, dlna::protocolInfo(c.sentUri));
    }
    EXPECT_EQ(
        dlna::protocolInfo(hls),
        "http-get:*:application/vnd.apple.mpegurl:DLNA.ORG_OP=00;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000");
}

} // namespace
