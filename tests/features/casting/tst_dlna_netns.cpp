// Casting against a real renderer (gmediarender) and a UPnP device of another kind, in a network
// namespace of this test program's own (support/private_network.h): discovery with the castable
// rule, searches that end and start again, the ad-filter route (the renderer fetches the rewritten
// playlist through the proxy and never an advertisement), live channels sent as they are, the
// loopback proxy falling back to the direct address, DIDL-Lite metadata, Stop before a new address,
// SOAP faults read as such, and a renderer that died.

#include "support/private_network.h"
#include "support/test_env.h"

#include "core/dlna/dlna_cast.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/toast.h"
#include "features/casting/dlna_controller.h"
#include "features/setting/setting_controller.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Names and UDNs of the three devices the tests start. Rows are always found by UDN through
// index(), so the three UDNs must differ; the friendly names are compared as they stand in the
// discovery test and appear in failure messages.
constexpr const char *kRendererName = "客厅电视";
constexpr const char *kRendererUdn = "uuid:6d1a0001-7777-4c00-8000-000000000001";
constexpr const char *kGatewayName = "家用路由器";
constexpr const char *kGatewayUdn = "uuid:6d1a0002-7777-4c00-8000-000000000002";
constexpr const char *kRefusingName = "挑剔的电视";
constexpr const char *kRefusingUdn = "uuid:6d1a0003-7777-4c00-8000-000000000003";

// Keeps only history records of kind "toast", in history order, so other kinds (such as the
// "dismiss" records seen elsewhere) never enter the comparisons with an exact list of toast texts.
QStringList toasts() {
    QStringList out;
    for (const auto &r : Toast::instance()->history())
        if (r.kind == QLatin1String("toast")) out << r.text;
    return out;
}

// Each test gets a fresh environment, a demo site, one renderer and, later, a controller; tests
// that need a gateway or a refusing device create it themselves.
class Casting : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything is created, so nothing is started on a host where the
        // private network cannot be set up.
        if (!private_network::available()) GTEST_SKIP() << private_network::unavailableReason().toStdString();
        env = std::make_unique<TestEnv>();
        // The demo site keeps its request log in the test's temporary directory; siteServed() and
        // the request filters read what it answered.
        site = std::make_unique<PrivateDemoSite>(dir.filePath("requests.log"));
        ASSERT_FALSE(site->base().isEmpty()) << "the demo site did not start";
        // The proxy is bound to the client's address inside the private network so that the
        // renderer, at its own address, can reach it; the loopback test overrides this before it
        // searches.
        useProxyAddress(QString::fromLatin1(private_network::clientAddress));
        renderer = std::make_unique<TestRenderer>(kRendererName, kRendererUdn, dir.filePath("renderer.log"));
        ASSERT_TRUE(renderer->ready()) << "gmediarender did not start: " << renderer->log().toStdString();
        // Toasts from startup are cleared so that each toasts() check sees only what the test
        // itself caused.
        Toast::instance()->clearHistory();
    }
    // The controller goes first so no search or cast is left running, then the ad-filter proxy is
    // closed and awaited; the devices, the site and the environment go after, in the reverse of
    // their creation.
    void TearDown() override {
        controller.reset();
        QCoro::waitFor(LocalServe::instance().closeADFilterLocalServe());
        renderer.reset();
        gateway.reset();
        site.reset();
        env.reset();
    }

    // Copies the current Deployment, changes only the bind address and stores it back; a proxy
    // started after this call uses the new address.
    static void useProxyAddress(const QString &address) {
        Deployment d = Deployment::current();
        d.proxyBindAddress = address;
        Deployment::setCurrent(d);
    }

    // A controller searching for `searchTime`; returns once the renderer (and the gateway, when
    // one runs) are listed.
    DLNAController *search(std::chrono::milliseconds searchTime = 30s) {
        controller = std::make_unique<DLNAController>(searchTime);
        controller->startDLNA();
        // Waits up to 20 s; the gateway is required only when a test created one. The default 30 s
        // search outlasts this wait, so the list is not rebuilt meanwhile.
        const bool found = waitUntil([&] { return index(kRendererUdn) >= 0 && (!gateway || index(kGatewayUdn) >= 0); }, 20000);
        // EXPECT rather than ASSERT because this function returns a value; the message lists what
        // was found.
        EXPECT_TRUE(found) << "devices found: " << names().toStdString();
        return controller.get();
    }
    // Linear lookup by UDN; -1 when the device is not listed, and castTo is then given -1.
    int index(const QString &udn) const {
        const QList<DlnaDevice> &list = controller->deviceList();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].udn == udn) return i;
        return -1;
    }
    // Builds "name (type)" for every listed device, only for failure messages.
    QString names() const {
        QStringList n;
        for (const DlnaDevice &d : controller->deviceList())
            n << d.friendlyName + " (" + d.deviceType + ")";
        return n.join(", ");
    }
    // Taps the row of `udn` and returns what the cast did.
    DlnaCastOutcome cast(const QString &udn, const QString &url, bool isLive, const QString &title = QStringLiteral("测试")) {
        // The spy exists before castTo runs, so an outcome emitted synchronously inside castTo is
        // already recorded when the wait is checked.
        QSignalSpy finished(controller.get(), &DLNAController::castFinished);
        controller->castTo(index(udn), url, isLive, title);
        // (A refusal ends at once, inside castTo.)
        EXPECT_TRUE(!finished.isEmpty() || finished.wait(30000)) << "the cast did not end";
        // On a timeout a default-constructed outcome comes back, so the caller's check on kind
        // fails instead of reading an empty spy; otherwise it is the first argument of the first
        // emission.
        return finished.isEmpty() ? DlnaCastOutcome{} : finished.first().first().value<DlnaCastOutcome>();
    }
    bool rendererLogShows(const QString &text, int ms = 20000) {
        return waitUntil([&] { return renderer->log().contains(text); }, ms);
    }
    bool siteServed(const QString &pathPart, int ms = 30000) {
        return waitUntil([&] { return site->requests().filter(pathPart).size() > 0; }, ms);
    }

    // Declared first, so it is destroyed after every member whose files live inside it.
    QTemporaryDir dir;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<PrivateDemoSite> site;
    std::unique_ptr<TestRenderer> renderer;
    // Stays empty except in the discovery test; search() waits for the gateway only when this
    // holds one.
    std::unique_ptr<TestOtherDevice> gateway;
    std::unique_ptr<DLNAController> controller;
};

TEST_F(Casting, DiscoveryListsEachDeviceOnceAndRefusesWhatIsNoRenderer) {
    gateway = std::make_unique<TestOtherDevice>(TestOtherDevice::Gateway, kGatewayName, kGatewayUdn);
    search();
    // GUPnP reports a device once per network (lo, v0, v1): the list has each UDN once.
    ASSERT_EQ(controller->deviceList().size(), 2) << names().toStdString();
    const DlnaDevice tv = controller->deviceList().at(index(kRendererUdn));
    const DlnaDevice gw = controller->deviceList().at(index(kGatewayUdn));
    EXPECT_EQ(tv.friendlyName, kRendererName);
    EXPECT_TRUE(tv.deviceType.contains("MediaRenderer")) << tv.deviceType.toStdString();
    // The base URL must carry the renderer's address in the private network, the one a cast is
    // sent to.
    EXPECT_TRUE(tv.baseUrl.contains(private_network::rendererAddress)) << tv.baseUrl.toStdString();
    EXPECT_TRUE(tv.castable());
    EXPECT_EQ(gw.friendlyName, kGatewayName);
    EXPECT_FALSE(gw.castable());
    // The view rows are in the same order as deviceList(), so index() picks the matching row.
    const QVariantList rows = controller->deviceListForView();
    EXPECT_EQ(rows.at(index(kRendererUdn)).toMap().value("castable").toBool(), true);
    EXPECT_EQ(rows.at(index(kGatewayUdn)).toMap().value("castable").toBool(), false);

    // The refused cast uses its own path under /hls/plain/gw/, so any fetch caused by it would
    // show in the site's requests.
    const DlnaCastOutcome refused = cast(kGatewayUdn, site->url("/hls/plain/gw/index.m3u8"), false);
    EXPECT_EQ(refused.kind, DlnaCastOutcome::NotCastable);
    EXPECT_EQ(toasts(), QStringList{"该设备不支持投屏"});
    // Nothing was started for it: no proxy, no request anywhere.
    EXPECT_FALSE(LocalServe::instance().isRunning());
    EXPECT_TRUE(site->requests().filter("/hls/plain/gw/").isEmpty());
}

TEST_F(Casting, ASearchEndsAfterItsTimeAndTheNextFindsTheRendererAgain) {
    // A 1.5 s search ends well before the 10 s wait; the devices found by then are checked to
    // remain listed.
    search(1500ms);
    ASSERT_TRUE(waitUntil([&] { return !controller->isSearching(); }, 10000));
    EXPECT_GE(index(kRendererUdn), 0) << "the list found so far stays";

    QSignalSpy listChanged(controller.get(), &DLNAController::deviceListChanged);
    controller->startDLNA();
    EXPECT_TRUE(controller->isSearching());
    // Right after startDLNA the list is empty, before any device has answered.
    EXPECT_TRUE(controller->deviceList().isEmpty()) << "a new search starts from an empty list";
    EXPECT_TRUE(waitUntil([&] { return index(kRendererUdn) >= 0; }, 20000));
    // The renderer reappears while this search is still running, and the search then ends on its
    // own again.
    EXPECT_TRUE(controller->isSearching());
    ASSERT_TRUE(waitUntil([&] { return !controller->isSearching(); }, 10000));
}

TEST_F(Casting, WithTheAdFilterTheRendererFetchesTheCleanedPlaylistThroughTheProxy) {
    search();
    // The ad filter is on in the settings model by default; the test requires that rather than
    // setting it.
    ASSERT_TRUE(getOrPutController<SettingController>()->setModel().isFilterAd);
    const QString episode = site->url("/hls/ads/tv/index.m3u8");
    // The title holds &, < and > so the check on the DIDL-Lite title can see whether each is
    // escaped exactly once.
    const DlnaCastOutcome outcome = cast(kRendererUdn, episode, false, QStringLiteral("演示 & 第1集 <高清>"));
    ASSERT_EQ(outcome.kind, DlnaCastOutcome::Cast) << outcome.reason.toStdString();
    const QString root = LocalServe::instance().adLocalServeUrl();
    // The proxy root must be at the client address set in SetUp, port 7777, or the renderer could
    // not reach it.
    ASSERT_TRUE(root.startsWith(QStringLiteral("http://%1:7777/").arg(private_network::clientAddress))) << root.toStdString();
    // The proxy root followed directly by the address: no marker.
    EXPECT_EQ(outcome.uri, root + episode);
    EXPECT_TRUE(outcome.viaProxy);

    // Both the address line and the metadata line must appear before the log is read once for the
    // checks below.
    ASSERT_TRUE(rendererLogShows(QStringLiteral("AVTransportURI: ") + outcome.uri));
    // The metadata arrived as DIDL-Lite: a video item, the title escaped once, a res with the
    // address sent and the HLS protocolInfo with the DLNA fields.
    ASSERT_TRUE(rendererLogShows(QStringLiteral("AVTransportURIMetaData:")));
    const QString log = renderer->log();
    EXPECT_TRUE(log.contains("object.item.videoItem"));
    // Escaped once: "&" becomes "&amp;", not "&amp;amp;", and "<" and ">" become "&lt;" and
    // "&gt;".
    EXPECT_TRUE(log.contains("<dc:title>演示 &amp; 第1集 &lt;高清&gt;</dc:title>")) << log.toStdString();
    EXPECT_TRUE(log.contains(
        "protocolInfo=\"http-get:*:application/vnd.apple.mpegurl:DLNA.ORG_OP=00;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000\""));
    EXPECT_TRUE(log.contains(">" + outcome.uri + "</res>"));

    // The proxy fetched the playlist; the renderer then fetched the content segments, and not
    // one advertisement (two stand between seg001 and seg002, one between seg003 and seg004).
    EXPECT_TRUE(siteServed("GET /hls/ads/tv/index.m3u8"));
    // The last content segment is given the longest wait, 60 s; once it has been served the
    // earlier ones are checked without waiting.
    EXPECT_TRUE(siteServed("/hls/ads/tv/seg004.ts", 60000)) << site->requests().join('\n').toStdString();
    for (const char *segment : {"seg000.ts", "seg001.ts", "seg002.ts", "seg003.ts"})
        EXPECT_FALSE(site->requests().filter(segment).isEmpty()) << segment;
    // No request in the whole site log names anything containing "ad900".
    EXPECT_TRUE(site->requests().filter("ad900").isEmpty()) << site->requests().join('\n').toStdString();
    EXPECT_TRUE(rendererLogShows("TransportState: PLAYING"));
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join(',').toStdString();
}

TEST_F(Casting, ALiveChannelIsSentAsItIs) {
    search();
    const QString channel = site->url("/live/ch/news1/index.m3u8");
    // isLive is true, so the address goes out unchanged and no proxy is involved.
    const DlnaCastOutcome outcome = cast(kRendererUdn, channel, true);
    ASSERT_EQ(outcome.kind, DlnaCastOutcome::Cast) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.uri, channel);
    EXPECT_FALSE(outcome.viaProxy);
    EXPECT_TRUE(rendererLogShows(QStringLiteral("AVTransportURI: ") + channel)) << renderer->log().toStdString();
    EXPECT_TRUE(siteServed("GET /live/ch/news1/index.m3u8"));
    // Checked after the cast has finished, so a proxy started at any point of it would still show
    // as running.
    EXPECT_FALSE(LocalServe::instance().isRunning()) << "a live cast never starts the proxy";
}

TEST_F(Casting, AProxyOnLoopbackCannotServeTheRendererSoTheDirectAddressGoes) {
    // Replaces SetUp's client address with loopback before any search or cast, so the proxy could
    // not be reached from the renderer.
    useProxyAddress(QStringLiteral("127.0.0.1"));
    search();
    const QString episode = site->url("/hls/plain/tv/index.m3u8");
    const DlnaCastOutcome outcome = cast(kRendererUdn, episode, false);
    ASSERT_EQ(outcome.kind, DlnaCastOutcome::Cast) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.uri, episode);
    EXPECT_FALSE(outcome.viaProxy);
    // Unlike toasts(), this collects records of every kind, so the failure message counts whatever
    // kind it was shown as.
    QStringList top;
    for (const auto &r : Toast::instance()->history()) top << r.text;
    EXPECT_TRUE(top.contains("广告过滤开启失败～")) << top.join(',').toStdString();
    EXPECT_TRUE(rendererLogShows(QStringLiteral("AVTransportURI: ") + episode));
    EXPECT_TRUE(siteServed("GET /hls/plain/tv/index.m3u8"));
}

TEST_F(Casting, APlayingRendererIsStoppedBeforeItGetsTheNextAddress) {
    search();
    const QString first = site->url("/live/ch/news1/index.m3u8");
    const QString second = site->url("/live/ch/news2/index.m3u8");
    // The second cast starts only after the renderer reports PLAYING, so there is a playing state
    // to stop.
    ASSERT_EQ(cast(kRendererUdn, first, true).kind, DlnaCastOutcome::Cast);
    ASSERT_TRUE(rendererLogShows("TransportState: PLAYING"));
    ASSERT_EQ(cast(kRendererUdn, second, true).kind, DlnaCastOutcome::Cast);
    ASSERT_TRUE(rendererLogShows(QStringLiteral("AVTransportURI: ") + second));
    const QString log = renderer->log();
    // STOPPED is searched only after the first PLAYING; when it is missing, indexOf gives -1 and
    // the first EXPECT fails.
    const qsizetype playing = log.indexOf("TransportState: PLAYING");
    const qsizetype stopped = log.indexOf("TransportState: STOPPED", playing);
    const qsizetype next = log.indexOf(QStringLiteral("AVTransportURI: ") + second);
    EXPECT_GT(stopped, playing) << log.toStdString();
    EXPECT_LT(stopped, next) << "stopped before the new address arrived";
}

TEST_F(Casting, SoapFaultsAreReadWithTheirCodeAndText) {
    search();
    // An action the renderer does not have: its SOAP fault is read, not taken for success or for
    // silence.
    const DlnaActionResult fault = QCoro::waitFor(controller->controlPoint()->callAVTransport(
        kRendererUdn, QStringLiteral("NoSuchAction"), {}, {}, 8000ms));
    EXPECT_EQ(fault.kind, DlnaActionResult::Fault);
    EXPECT_GE(fault.code, 401) << "libupnp answers an unknown action with a fault (401 or 501)";
    EXPECT_FALSE(fault.description.isEmpty());
    // reason() is the fault code, a space, then the fault description.
    EXPECT_EQ(fault.reason(), QString::number(fault.code) + " " + fault.description);

    const DlnaActionResult state = QCoro::waitFor(controller->controlPoint()->callAVTransport(
        kRendererUdn, QStringLiteral("GetTransportInfo"), {}, {QStringLiteral("CurrentTransportState")}, 8000ms));
    ASSERT_TRUE(state.ok());
    EXPECT_FALSE(state.out.value("CurrentTransportState").isEmpty());
}

TEST_F(Casting, ARefusedCastSaysWhyWithTheRenderersFault) {
    // A device that answers the cast with a fault; it is waited for on its own instead of through
    // search(), which waits for the fixture's renderer.
    TestOtherDevice refusing(TestOtherDevice::RefusingRenderer, kRefusingName, kRefusingUdn);
    controller = std::make_unique<DLNAController>(30s);
    controller->startDLNA();
    ASSERT_TRUE(waitUntil([&] { return index(kRefusingUdn) >= 0; }, 20000)) << names().toStdString();
    const DlnaCastOutcome outcome = cast(kRefusingUdn, site->url("/live/ch/news1/index.m3u8"), true);
    EXPECT_EQ(outcome.kind, DlnaCastOutcome::Failed);
    // The toast is the failure prefix followed by the fault's reason(), code then description.
    EXPECT_EQ(toasts(), QStringList{"投屏失败：714 Illegal MIME-type"});
}

TEST_F(Casting, ARendererThatDiedGivesTheFailureToastAndNothingElseBreaks) {
    search();
    // The renderer is killed after discovery, so it stays listed while its actions get no answer.
    renderer->process().kill();
    const DlnaCastOutcome outcome = cast(kRendererUdn, site->url("/live/ch/news1/index.m3u8"), true);
    EXPECT_EQ(outcome.kind, DlnaCastOutcome::Failed);
    // A renderer that gives no answer yields this reason, and the toast shows it after the same
    // prefix as a fault does.
    EXPECT_EQ(outcome.reason, QStringLiteral("设备无响应"));
    EXPECT_EQ(toasts(), QStringList{"投屏失败：设备无响应"});
    // The controller goes on: a new search runs.
    controller->startDLNA();
    EXPECT_TRUE(controller->isSearching());
}

TEST_F(Casting, TheRegistryRunsOneSearchPerPanelAndClosingStopsIt) {
    auto &registry = ControllerRegistry::instance();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        // The factory is used only when no DLNAController is registered, which holds in both
        // rounds because the first round removes it.
        auto *c = getOrPutController<DLNAController>([] { return new DLNAController(30s); });
        EXPECT_TRUE(c->isSearching()) << "opening the panel starts a search";
        EXPECT_TRUE(waitUntil([&] { return !c->deviceList().isEmpty(); }, 20000));
        // The QPointer turns null once the controller is deleted; the wait allows the deletion to
        // happen later than remove() returning.
        QPointer<DLNAController> gone(c);
        registry.remove<DLNAController>();
        EXPECT_FALSE(registry.isRegistered<DLNAController>());
        EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
    }
}

} // namespace
