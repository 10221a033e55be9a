// The casting panel on the real interface, in this test program's own network namespace with
// gmediarender and a UPnP gateway (support/private_network.h): opened from the floating player's
// cast button, the spinner while searching, one row per device with its glyph, the radar button
// after the search, everything reached with the arrows and Return, the refusal and failure toasts,
// and Escape closing the panel (which removes its controller). MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/private_network.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/casting/casting_screens.h"
#include "features/casting/dlna_controller.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"

#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr const char *kRendererName = "客厅电视";
constexpr const char *kRendererUdn = "uuid:6d1a0021-7777-4c00-8000-000000000021";
constexpr const char *kGatewayName = "家用路由器";
constexpr const char *kGatewayUdn = "uuid:6d1a0022-7777-4c00-8000-000000000022";

bool toastShown(const QString &text) {
    for (const auto &t : Toast::instance()->history())
        if (t.text == text) return true;
    return false;
}

class DlnaView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!private_network::available()) GTEST_SKIP() << private_network::unavailableReason().toStdString();
        MpvEngine::setOutputs("libmpv", "null");
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        renderer = std::make_unique<TestRenderer>(kRendererName, kRendererUdn, dir.filePath("renderer.log"));
        gateway = std::make_unique<TestOtherDevice>(TestOtherDevice::Gateway, kGatewayName, kGatewayUdn);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    DLNAController *controller() {
        auto &registry = ControllerRegistry::instance();
        return registry.isRegistered<DLNAController>() ? registry.find<DLNAController>() : nullptr;
    }
    // The row of the device with that name, or nullptr.
    QQuickItem *row(const QString &name) {
        DLNAController *c = controller();
        if (!c) return nullptr;
        for (int i = 0; i < c->deviceList().size(); ++i)
            if (c->deviceList().at(i).friendlyName == name) return ui::find(window, "dlnaDevice_" + QString::number(i));
        return nullptr;
    }
    // Moves the focus with the arrows until the named item has it (at most `steps` presses).
    bool focusWithArrows(const QString &name, int key, int steps = 6) {
        for (int i = 0; i < steps && ui::focusName(window) != name; ++i)
            ui::key(window, key);
        return ui::focusName(window) == name;
    }

    QTemporaryDir dir;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<TestRenderer> renderer;
    std::unique_ptr<TestOtherDevice> gateway;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(DlnaView, ThePanelSearchesListsCastsAndClosesByKeys) {
    CastingScreens::setSearchTime(4s);
    auto *home = getOrPutController<HomeController>();
    const QString news = DemoSite::shared().url("/live/ch/news1/index.m3u8");
    home->startFloatVideo("新闻一台", news, "", true);
    QQuickItem *castButton = ui::waitShown(window, "floatCastButton", 10000);
    ASSERT_NE(castButton, nullptr);
    castButton->forceActiveFocus();
    Toast::instance()->clearHistory();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_dlna"));
    ASSERT_NE(controller(), nullptr) << "opening the panel makes its controller";
    EXPECT_TRUE(controller()->isSearching());
    EXPECT_TRUE(ui::shown(ui::find(window, "dlnaSpinner")));
    EXPECT_FALSE(ui::shown(ui::find(window, "dlnaRadarButton")));
    EXPECT_TRUE(ui::shown(ui::find(window, "dlnaTitle")));
    ui::shotIfAsked(window, "dlna_searching", 200);

    // Both devices appear, each once, with their glyphs; the first to answer takes the focus.
    ASSERT_TRUE(waitUntil([&] { return ui::shown(row(kRendererName)) && ui::shown(row(kGatewayName)); }, 20000));
    EXPECT_EQ(controller()->deviceList().size(), 2);
    EXPECT_TRUE(ui::shown(ui::findIn(row(kRendererName), "dlnaCastable")));
    EXPECT_TRUE(ui::shown(ui::findIn(row(kGatewayName), "dlnaNotCastable")));
    EXPECT_TRUE(ui::focusName(window).startsWith("dlnaDevice_")) << ui::focusName(window).toStdString();
    ui::shotIfAsked(window, "dlna_devices", 300);

    // After the search: the radar button instead of the spinner, the list kept; the arrows reach
    // the radar button, and Return on it searches again.
    ASSERT_TRUE(waitUntil([&] { return !controller()->isSearching(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return ui::shown(ui::find(window, "dlnaRadarButton")); }));
    EXPECT_FALSE(ui::shown(ui::find(window, "dlnaSpinner")));
    EXPECT_EQ(controller()->deviceList().size(), 2);
    ui::shotIfAsked(window, "dlna_search_over", 200);
    ASSERT_TRUE(focusWithArrows("dlnaRadarButton", Qt::Key_Up));
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(controller()->isSearching());
    ASSERT_TRUE(waitUntil([&] { return ui::shown(row(kRendererName)) && ui::shown(row(kGatewayName)); }, 20000));

    // Return on the gateway's row: refused.
    const QString gatewayRow = row(kGatewayName)->objectName();
    const QString rendererRow = row(kRendererName)->objectName();
    ASSERT_TRUE(focusWithArrows(gatewayRow, Qt::Key_Down) || focusWithArrows(gatewayRow, Qt::Key_Up));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return toastShown("该设备不支持投屏"); }));

    // The renderer dies; Return on its row tells the user that the cast failed.
    renderer->process().kill();
    ASSERT_TRUE(focusWithArrows(rendererRow, Qt::Key_Down) || focusWithArrows(rendererRow, Qt::Key_Up));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return toastShown("投屏失败：设备无响应"); }, 20000));
    ui::shotIfAsked(window, "dlna_failure_toast", 150);

    // Escape closes the panel, removes its controller and gives the focus back to the cast button.
    QPointer<DLNAController> gone(controller());
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(controller(), nullptr);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("floatCastButton"));
    home->closeFloatVideo();
}

} // namespace
