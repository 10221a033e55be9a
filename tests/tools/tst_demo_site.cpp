// The demo site itself, over real HTTP on loopback: the paging contract of source a, the refused
// source, and the HLS catalogue whose encrypted segments must decrypt to the plaintext clips.

#include "support/demo_site.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

Fetched get(const QString &url) {
    static QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam.get(request);
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 15000)) << url.toStdString();
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
              reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return f;
}

QJsonObject getJson(const QString &url) {
    const Fetched f = get(url);
    EXPECT_EQ(f.status, 200) << url.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.body, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << url.toStdString();
    return doc.object();
}

} // namespace

TEST(DemoSite, CategoryOneOfSourceAHasThreeFullPagesThenAnEmptyOne) {
    DemoSite &site = DemoSite::shared();
    const QString api = site.url("/vod/a/api.php/provide/vod");
    QSet<QString> ids;
    for (int page = 1; page <= 4; ++page) {
        const QJsonObject answer = getJson(api + "?ac=detail&t=1&pg=" + QString::number(page));
        const QJsonArray list = answer["list"].toArray();
        EXPECT_EQ(list.size(), page <= 3 ? 20 : 0) << "page " << page;
        EXPECT_EQ(answer["total"].toInt(), 60);
        EXPECT_FALSE(answer["class"].toArray().isEmpty());
        for (const QJsonValue &v : list) {
            EXPECT_EQ(v["type_id"].toString(), "1");
            ids.insert(v["vod_id"].toString());
        }
    }
    EXPECT_EQ(ids.size(), 60); // no video on two pages
}

TEST(DemoSite, ForbiddenSourceAnswers403) {
    const Fetched f = get(DemoSite::shared().url("/vod/forbidden/api.php/provide/vod?ac=detail&t=1&pg=1"));
    EXPECT_EQ(f.status, 403);
    EXPECT_FALSE(f.body.isEmpty());
}
