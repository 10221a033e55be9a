// mivo-cli cast devices and cast play as separate processes, in this test program's own network
// namespace with gmediarender and two small UPnP devices (support/private_network.h): one JSON line
// per device, a cast through the proxy that goes on serving until SIGTERM, a live cast that ends at
// once, and the one-line failures.

#include "support/private_network.h"
#include "support/proxy_address.h"
#include "support/test_env.h"

#include "core/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Names and UDNs the three devices advertise; the tests pick devices by name or by UDN and check
// both in the output.
constexpr const char *kRendererName = "卧室电视";
constexpr const char *kRendererUdn = "uuid:6d1a0011-7777-4c00-8000-000000000011";
constexpr const char *kGatewayName = "家用路由器";
constexpr const char *kGatewayUdn = "uuid:6d1a0012-7777-4c00-8000-000000000012";
constexpr const char *kRefusingName = "挑剔的电视";
constexpr const char *kRefusingUdn = "uuid:6d1a0013-7777-4c00-8000-000000000013";

class CliCast : public ::testing::Test {
protected:
    // Runs once for the whole suite. Without the private network nothing is created, and SetUp
    // skips every test before a null pointer is used.
    static void SetUpTestSuite() {
        if (!private_network::available()) return;
        dir = new QTemporaryDir;
        site = new PrivateDemoSite(dir->filePath("requests.log"));
        renderer = new TestRenderer(kRendererName, kRendererUdn, dir->filePath("renderer.log"));
        gateway = new TestOtherDevice(TestOtherDevice::Gateway, kGatewayName, kGatewayUdn);
        refusing = new TestOtherDevice(TestOtherDevice::RefusingRenderer, kRefusingName, kRefusingUdn);
        // The deployment file is built from the client address and handed to every CLI run through
        // `--deployment`.
        QFile deployment(dir->filePath("deployment.json"));
        if (deployment.open(QIODevice::WriteOnly))
            deployment.write(proxyTestDeploymentJson(QString::fromLatin1(private_network::clientAddress)));
    }
    // Deletes in reverse order of creation; when the suite was skipped every pointer is null, and
    // deleting null does nothing.
    static void TearDownTestSuite() {
        delete refusing;
        delete gateway;
        delete renderer;
        delete site;
        delete dir;
    }
    void SetUp() override {
        if (!private_network::available()) GTEST_SKIP() << private_network::unavailableReason().toStdString();
        // Each test needs the demo site serving and the renderer process alive.
        ASSERT_FALSE(site->base().isEmpty());
        ASSERT_TRUE(renderer->process().running());
    }

    // Starts the built mivo-cli with the suite's data directory and deployment file ahead of the
    // test's own arguments.
    void start(QProcess &p, const QStringList &args) {
        p.setProgram(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"));
        p.setArguments(QStringList{"--data-dir", dir->filePath("data"), "--deployment", dir->filePath("deployment.json")} + args);
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    struct Run {
        int code = -1;
        QByteArray out, err;
    };
    // Waits up to 60 s and returns the exit code with everything written to stdout and stderr.
    Run run(const QStringList &args) {
        QProcess p;
        start(p, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline PrivateDemoSite *site = nullptr;
    static inline TestRenderer *renderer = nullptr;
    static inline TestOtherDevice *gateway = nullptr;
    static inline TestOtherDevice *refusing = nullptr;
};

TEST_F(CliCast, DevicesPrintsOneLinePerDevice) {
    // Discovers devices for 4 seconds; stdout must hold one JSON object per line.
    const Run r = run({"cast", "devices", "--seconds", "4"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QHash<QString, Json> byUdn;
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty()) continue;
        const Json device = json::parse(line);
        const QString udn = QString::fromStdString(device.at("udn").get<std::string>());
        // A UDN printed twice fails the test; a device may appear only once.
        EXPECT_FALSE(byUdn.contains(udn)) << "printed twice: " << udn.toStdString();
        byUdn.insert(udn, device);
        for (const char *key : {"name", "type", "udn", "url", "castable"}) EXPECT_TRUE(device.contains(key)) << key;
    }
    ASSERT_TRUE(byUdn.contains(kRendererUdn)) << r.out.toStdString();
    ASSERT_TRUE(byUdn.contains(kGatewayUdn)) << r.out.toStdString();
    const Json tv = byUdn.value(kRendererUdn), gw = byUdn.value(kGatewayUdn);
    EXPECT_EQ(tv.at("name").get<std::string>(), kRendererName);
    EXPECT_TRUE(tv.at("castable").get<bool>());
    // The renderer's description URL must point at the renderer's address in the namespace.
    EXPECT_NE(tv.at("url").get<std::string>().find(private_network::rendererAddress), std::string::npos);
    EXPECT_EQ(gw.at("name").get<std::string>(), kGatewayName);
    EXPECT_FALSE(gw.at("castable").get<bool>());
}

TEST_F(CliCast, PlayThroughTheProxyServesTheRendererUntilSigterm) {
    const QString episode = site->url("/hls/ads/cli/index.m3u8");
    QProcess p;
    start(p, {"cast", "play", episode, "--to", kRendererName, "--title", "演示 第2集"});
    // The first stdout line is the JSON announcing the cast.
    ASSERT_TRUE(p.waitForReadyRead(30000)) << p.readAllStandardError().toStdString();
    const Json line = json::parse(p.readLine());
    EXPECT_EQ(line.at("device").get<std::string>(), kRendererName);
    EXPECT_EQ(line.at("udn").get<std::string>(), kRendererUdn);
    const QString uri = QString::fromStdString(line.at("uri").get<std::string>());
    // A non-live cast goes through the local proxy on port 7777, whose path ends with the original
    // episode URL.
    EXPECT_TRUE(uri.startsWith(QStringLiteral("http://%1:7777/").arg(private_network::clientAddress))) << uri.toStdString();
    EXPECT_TRUE(uri.endsWith("/" + episode)) << uri.toStdString();
    // The renderer gets the playlist from the proxy that this process keeps running.
    EXPECT_TRUE(waitUntil([&] { return renderer->log().contains("AVTransportURI: " + uri); }, 20000));
    // A segment request reaching the demo site shows the renderer played the playlist through the
    // proxy.
    EXPECT_TRUE(waitUntil([&] { return !site->requests().filter("/hls/ads/cli/seg000.ts").isEmpty(); }, 30000))
        << site->requests().join('\n').toStdString();
    EXPECT_EQ(p.state(), QProcess::Running) << "it serves until told to stop";
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(CliCast, PlayLiveSendsTheAddressAndEndsAtOnce) {
    const QString channel = site->url("/live/ch/news2/index.m3u8");
    // With `--live` the channel address itself is sent, no proxy is involved, and the process
    // exits on its own.
    const Run r = run({"cast", "play", channel, "--to", kRendererUdn, "--live"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Json line = json::parse(r.out.trimmed());
    EXPECT_EQ(line.at("uri").get<std::string>(), channel.toStdString());
    EXPECT_EQ(line.at("device").get<std::string>(), kRendererName);
    EXPECT_TRUE(waitUntil([&] { return renderer->log().contains("AVTransportURI: " + channel); }, 20000));
}

TEST_F(CliCast, FailuresAreOneLineAndExitOne) {
    const QString channel = site->url("/live/ch/news1/index.m3u8");
    struct Case {
        const char *name;
        QStringList args;
        QByteArray err;
    };
    const Case cases[] = {
        {"no such device", {"--to", "不存在的设备", "--seconds", "3"}, "未找到设备：不存在的设备\n"},
        {"not a renderer", {"--to", kGatewayName}, "该设备不支持投屏\n"},
        {"refused by the renderer", {"--to", kRefusingName}, "投屏失败：714 Illegal MIME-type\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every failure exits 1 with exactly one stderr line and nothing on stdout.
        const Run r = run(QStringList{"cast", "play", channel, "--live"} + c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(QString::fromUtf8(r.err), QString::fromUtf8(c.err));
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

} // namespace
