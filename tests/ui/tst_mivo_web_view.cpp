// The web page view with the real Qt WebEngine against the demo site: the engine is not in the
// process until the screen first opens (from the settings page's IPv6 item, with the keys), the
// two scroll buttons move the page (window.scrollY read back: 100, then 0, then 0), and the page
// itself takes the remote's keys after Return and gives them back on Escape; a video keeps
// rendering through libmpv in the same scene graph while the engine is loaded and a page shows.
// MIVO_SHOT_DIR=dir saves a screenshot of the demo page.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/home/float_video_state.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"
#include "player/player_adapter.h"
#include "features/setting_view/mivo_web_view_controller.h"

#include <QFile>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside QtWebEngineCore deletes one of its own objects through a type of another size
// when a page goes (WebContentsAdapter's destructor). AddressSanitizer cannot suppress that report
// by place, only the whole check, so it is off for this test alone.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

bool engineLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

class WebView : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("libmpv", "null");
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    QString focus() { return ui::focusName(window); }
    QQuickItem *web() { return ui::find(window, "webEngineView"); }
    // The page has loaded and shows its title.
    bool loaded(const QString &title) {
        return waitUntil([&] { return web() && !web()->property("loading").toBool() && web()->property("title").toString() == title; }, 30000);
    }
    // Runs `script` in the page and returns its result as text.
    QString evaluate(const QString &script) {
        auto *probe = new QObject(engine.get());
        QQmlEngine::setObjectOwnership(probe, QQmlEngine::CppOwnership);
        const QJSValue make = engine->evaluate(QStringLiteral("(function (target) { return function (v) { target.objectName = 'v:' + String(v) } })"));
        const QJSValue callback = make.call({engine->newQObject(probe)});
        QMetaObject::invokeMethod(web(), "runJavaScript", Q_ARG(QString, script), Q_ARG(QJSValue, callback));
        waitUntil([&] { return !probe->objectName().isEmpty(); }, 10000);
        const QString out = probe->objectName().mid(2);
        delete probe;
        return out;
    }
    // window.scrollY once it settles at `expected` (scrolling is applied by the page's own loop).
    bool scrolledTo(const QString &expected) {
        QString last;
        const bool ok = waitUntil([&] { return (last = evaluate("window.scrollY")) == expected; }, 10000);
        if (!ok) ADD_FAILURE() << "scrollY " << last.toStdString() << ", expected " << expected.toStdString();
        return ok;
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(WebView, EngineLoadsWhenTheIpv6PageFirstOpens) {
    EXPECT_FALSE(engineLoaded()) << "the client started without the web engine";
    // The settings tab, then its IPv6 item, with the keys.
    ui::find(window, "tab_设置")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "settingView"));
    ui::key(window, Qt::Key_Up);
    for (int key : {Qt::Key_Up, Qt::Key_Down})
        for (int i = 0; i < 12 && focus() != "settingItem_ipv6"; ++i) ui::key(window, key);
    ASSERT_EQ(focus(), "settingItem_ipv6");
    EXPECT_FALSE(engineLoaded());
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "mivoWebView"));
    EXPECT_EQ(Router::instance()->currentRoute(), "/mivo-web-view");
    ASSERT_TRUE(loaded("IPv6 连接测试"));
    EXPECT_TRUE(engineLoaded());
    EXPECT_EQ(ui::find(window, "webTitle")->property("text").toString(), "IPv6 连接测试");
    EXPECT_EQ(evaluate("document.body.innerText.includes('演示站的 IPv6 测试页')"), "true");
    // Escape on the page (not entered) leaves the screen.
    ASSERT_TRUE(waitUntil([&] { return focus() == "webPage"; })) << focus().toStdString();
    ui::key(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return Router::instance()->currentRoute() == QLatin1String("/home"); }));
}

TEST_F(WebView, ScrollButtonsAndThePageWorkWithTheKeys) {
    Router::instance()->push(QStringLiteral("/mivo-web-view"), {{"url", DemoSite::shared().url("/long")}});
    ASSERT_TRUE(ui::waitShown(window, "mivoWebView"));
    ASSERT_TRUE(loaded("长页面"));
    auto *controller = ControllerRegistry::instance().find<MivoWebViewController>();
    ASSERT_TRUE(controller);
    QSignalSpy scripts(controller, &MivoWebViewController::runScript);
    ASSERT_TRUE(waitUntil([&] { return focus() == "webPage"; })) << focus().toStdString();
    ui::shotIfAsked(window, "web_view_demo_page", 800);

    // Up to the title bar, then to the downward arrow.
    ui::key(window, Qt::Key_Up);
    for (int i = 0; i < 4 && focus() != "webScrollDown"; ++i) ui::key(window, focus() == "webScrollUp" ? Qt::Key_Left : Qt::Key_Right);
    ASSERT_EQ(focus(), "webScrollDown");
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(controller->offset(), 100.0);
    EXPECT_TRUE(scrolledTo("100"));
    ui::key(window, Qt::Key_Right);
    ASSERT_EQ(focus(), "webScrollUp");
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(scrolledTo("0"));
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(controller->offset(), 0.0);
    EXPECT_TRUE(scrolledTo("0"));
    QStringList sent;
    for (const QList<QVariant> &args : scripts) sent << args.first().toString();
    EXPECT_EQ(sent, (QStringList{"window.scrollTo(0, 100.0)", "window.scrollTo(0, 0.0)", "window.scrollTo(0, 0.0)"}));

    // Down to the page; Return hands it the keys: the arrows scroll the page itself.
    ui::key(window, Qt::Key_Down);
    ASSERT_EQ(focus(), "webPage");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return web()->hasActiveFocus(); }));
    EXPECT_TRUE(waitUntil([&] {
        QTest::keyClick(window, Qt::Key_Down);
        return evaluate("window.scrollY").toDouble() > 0;
    }));
    // Escape takes the keys back to the client without leaving the screen.
    ui::key(window, Qt::Key_Escape);
    EXPECT_EQ(focus(), "webPage");
    EXPECT_EQ(Router::instance()->currentRoute(), "/mivo-web-view");
    // The arrows are the client's again: up to the title bar.
    ui::key(window, Qt::Key_Up);
    EXPECT_TRUE(focus() == "webScrollDown" || focus() == "webScrollUp" || focus() == "webBack") << focus().toStdString();
}

TEST_F(WebView, VideoKeepsRenderingBesideTheEngine) {
    // The engine loaded first, then a video in the floating player (libmpv into the scene graph).
    Router::instance()->push(QStringLiteral("/mivo-web-view"), {{"url", DemoSite::shared().url("/long")}});
    ASSERT_TRUE(loaded("长页面"));
    Router::instance()->pop();
    ASSERT_TRUE(waitUntil([&] { return !ui::find(window, "mivoWebView"); }));
    getOrPutController<HomeController>()->startFloatVideo("演示 第1集", DemoSite::shared().url("/hls/plain/float/index.m3u8"), "", false);
    FloatVideoState *state = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *view = ui::find(window, "floatVideoView");
        state = view && ui::shown(view) ? view->property("floatState").value<FloatVideoState *>() : nullptr;
        return state != nullptr;
    }));
    ASSERT_TRUE(waitUntil([&] { return state->adapter()->playing(); }, 10000));
    QQuickItem *video = ui::findIn(ui::find(window, "floatVideo"), "mpvVideo");
    ASSERT_NE(video, nullptr);
    const auto frames = [&] { return video->property("framesRendered").toInt(); };
    ASSERT_TRUE(waitUntil([&] { return frames() > 3; }, 10000));
    const int before = frames();
    EXPECT_TRUE(waitUntil([&] { return frames() > before + 5; }, 10000)) << "frames keep coming";

    // A page opened while the video plays, then the video again.
    Router::instance()->push(QStringLiteral("/mivo-web-view"), {{"url", DemoSite::shared().url("/ipv6")}});
    ASSERT_TRUE(loaded("IPv6 连接测试"));
    EXPECT_EQ(evaluate("document.title"), "IPv6 连接测试");
    Router::instance()->pop();
    ASSERT_TRUE(waitUntil([&] { return !ui::find(window, "mivoWebView"); }));
    const int after = frames();
    EXPECT_TRUE(waitUntil([&] { return frames() > after + 5; }, 10000)) << "the video renders after the page";
    EXPECT_TRUE(state->adapter()->playing());
}

} // namespace
