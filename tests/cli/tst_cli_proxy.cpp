// mivo-cli hls rewrite and mivo-cli proxy as separate processes against the demo site: the
// rewritten playlist on standard output, the proxy's root line, serving until SIGINT or SIGTERM,
// and the one-line failures.

#include "support/demo_site.h"
#include "support/proxy_address.h"
#include "support/test_env.h"

#include "core/hls/parser_m3u8.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

namespace {

class CliProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QFile deployment(m_dir.filePath("deployment.json"));
        ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
        deployment.write(proxyTestDeploymentJson(QStringLiteral("127.0.0.1")));
    }

    void startCli(QProcess &p, const QStringList &args) {
        p.setProgram(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"));
        p.setArguments(QStringList{"--data-dir", m_dir.filePath("data"), "--deployment", m_dir.filePath("deployment.json")} +
                       args);
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    QTemporaryDir m_dir;
};

// For example, "ads" gives the demo site's /hls/ads/demo/index.m3u8.
QString programUrl(const QString &name) { return DemoSite::shared().url("/hls/" + name + "/demo/index.m3u8"); }

} // namespace

TEST_F(CliProxy, HlsRewrite) {
    const QString url = programUrl("enc-noiv");
    // The expected text comes from the same parser and createM3u8Text run in this process, so the
    // CLI must print exactly that plus one newline.
    const M3u8Result direct = QCoro::waitFor(ParserM3u8::parserM3u8(url));
    ASSERT_TRUE(direct.ok());

    QProcess p;
    startCli(p, {"hls", "rewrite", url});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput(), ParserM3u8::createM3u8Text(*direct.playlist, *direct.text).toUtf8() + '\n');

    // A playlist that would grow to gigabytes once its variables are substituted is unreadable too.
    for (const QString &bad : {programUrl("master2"), programUrl("broken"), QStringLiteral("file:///etc/hostname"),
                               DemoSite::shared().url("/hostile/define-bomb.m3u8")}) {
        // Each of these, a second master, a broken list, a file: URL and the define bomb, must
        // print nothing on standard output and exactly one error line.
        SCOPED_TRACE(bad.toStdString());
        QProcess f;
        startCli(f, {"hls", "rewrite", bad});
        ASSERT_TRUE(f.waitForFinished(30000));
        EXPECT_EQ(f.exitCode(), 1);
        EXPECT_TRUE(f.readAllStandardOutput().isEmpty());
        const QByteArray err = f.readAllStandardError();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith("mivo-cli: ")) << err.toStdString();
    }
}

TEST_F(CliProxy, ProxyServesUntilASignal) {
    const QString address = proxyTestAddress();
    QNetworkAccessManager nam;
    // Each signal gets its own process, which must stop by itself with a normal exit and code 0.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess p;
        startCli(p, {"proxy", "--bind", address});
        // Stops waiting as soon as the process exits too, so a start-up failure is reported by the
        // next assertion with its error output.
        ASSERT_TRUE(waitUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 15000));
        const QString root = QString::fromUtf8(p.readLine()).trimmed();
        // The root is the bind address on port 7777 followed by 32 lowercase hex digits and a
        // slash.
        static const QRegularExpression form("^http://" + QRegularExpression::escape(address) + ":7777/[0-9a-f]{32}/$");
        ASSERT_TRUE(form.match(root).hasMatch()) << root.toStdString() << p.readAllStandardError().toStdString();

        // The upstream playlist address is appended after root + "mivoVideoApp"; the answer must
        // be the whole list, ending in #EXT-X-ENDLIST, with nothing containing ad9001 left in it.
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(root + "mivoVideoApp" + programUrl("ads"))));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 15000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray body = reply->readAll();
        EXPECT_TRUE(body.endsWith("\n#EXT-X-ENDLIST"));
        EXPECT_FALSE(body.contains("ad9001"));
        reply->deleteLater();

        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()); // the root line only, printed once
        // The token is printed only on that line, never on the error stream.
        EXPECT_FALSE(p.readAllStandardError().contains(root.section('/', 3, 3).toUtf8()));
    }

    // The port taken: one line on standard error, exit code 1.
    QTcpServer taken;
    // Holding port 7777 on the same address makes the proxy's start fail, which must end the
    // process with code 1.
    ASSERT_TRUE(taken.listen(QHostAddress(address), 7777));
    QProcess p;
    startCli(p, {"proxy", "--bind", address});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().startsWith("mivo-cli: cannot start the proxy"));
}
