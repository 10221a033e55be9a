// The search screen driven with the keyboard only, against the demo site: the empty state, typing
// with suggestions, submitting, results with sections and the source-status line and panel, the
// history rows, "取消" back to the history. MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/search/search_list_view_controller.h"
#include "features/search/search_main_controller.h"
#include "features/setting/setting_box.h"

#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTest>

namespace {

class SearchView : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
    }
    void start(const QSize &size = ui::windowSize()) {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine, size);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
        Router::instance()->push(QStringLiteral("/search-main"), {{QStringLiteral("isPush"), true}});
        ASSERT_TRUE(ui::waitShown(window, "searchMainView"));
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    void type(const QString &text) {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1() ? c.toLatin1() : 'x');
    }
    void typeText(const QString &text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &release);
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(SearchView, TypeSubmitBrowseResultsAndGoBackWithKeysOnly) {
    start();
    EXPECT_TRUE(ui::waitShown(window, "noHistory"));
    EXPECT_EQ(ui::focusName(window), QStringLiteral("searchField"));
    shot("search_empty");

    // Typing shows suggestions; Return submits the text.
    typeText(QStringLiteral("长夜"));
    ASSERT_TRUE(ui::waitShown(window, "suggest_0")) << "no suggestions";
    shot("search_suggest");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "section_0", 15000));
    QQuickItem *status = ui::find(window, "sourceStatus");
    ASSERT_TRUE(status);
    auto *controller = getOrPutController<SearchListViewController>();
    ASSERT_TRUE(waitUntil([&] { return controller->statusLine().startsWith(QStringLiteral("%1/%1").arg(controller->statuses().size())); }, 15000));
    EXPECT_FALSE(ui::shown(ui::find(window, "suggestList")));
    EXPECT_TRUE(ui::find(window, "sectionTitle_0")->property("text").toString().contains(u'('));
    shot("search_results");

    // Down moves from the status line into the first row of cards; right walks the row.
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("sourceStatus"); }, 3000)) << ui::focusName(window).toStdString();
    ui::key(window, Qt::Key_Down);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("result_0_0"));
    ui::key(window, Qt::Key_Right);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("result_0_1"));
    // Left on the first card is the remote's pull: the row reloads its first page in its place and
    // keeps the focus.
    ui::key(window, Qt::Key_Left);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("result_0_0"));
    const QString firstApi = controller->resultSources().first().api;
    QSignalSpy changed(controller, &SearchListViewController::configChanged);
    const int pageBefore = controller->config(firstApi)->page;
    ui::key(window, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return changed.size() >= 2 && !controller->config(firstApi)->busy; }));
    EXPECT_EQ(changed.first().first().toString(), firstApi);
    EXPECT_EQ(controller->config(firstApi)->page, 1);
    EXPECT_LE(controller->config(firstApi)->page, pageBefore);
    EXPECT_EQ(controller->resultSources().first().api, firstApi);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("result_0_0"));
    ui::key(window, Qt::Key_Right);
    // Up returns to the status line, and once more to the field; Return on the line opens the panel
    // of every searched source.
    ui::key(window, Qt::Key_Up);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("sourceStatus"));
    ui::key(window, Qt::Key_Up);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("searchField"));
    ui::key(window, Qt::Key_Down);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("sourceStatus"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "sourceStatusPanel")) << ui::focusName(window).toStdString() << " " << ui::findAll(window, "present_").size();
    EXPECT_EQ(ui::findAll(window, "sourceStatus_").size(), controller->statuses().size());
    shot("search_status_panel");
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "sourceStatusPanel")); }));

    // Escape ("取消") goes back to the history, with the suggestions still hidden.
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(ui::waitShown(window, "history_0"));
    EXPECT_FALSE(ui::shown(ui::find(window, "suggestList")));
    EXPECT_EQ(getOrPutController<SearchMainController>()->historyList(), QStringList{QStringLiteral("长夜")});
    shot("search_history");
}

// A long row (the big demo source finds a title on several pages) asks for its next page a screen
// ahead of its end, not three cards before it; cards that left the row come back for the new ones
// and carry their own index and the focus.
TEST_F(SearchView, ALongRowAsksForItsNextPageAScreenAhead) {
    start();
    VideoHostSource big;
    big.api = DemoSite::shared().url("/vod/big/api.php/provide/vod");
    big.name = QStringLiteral("演示大片库");
    big.isShow = true;
    // The only source searched.
    auto *home = getOrPutController<HomeController>();
    home->setSources({big});
    home->saveSources();
    typeText(QStringLiteral("长夜"));
    ui::key(window, Qt::Key_Return);
    auto *controller = getOrPutController<SearchListViewController>();
    ASSERT_TRUE(ui::waitShown(window, "section_0", 15000));
    QQuickItem *row = ui::find(window, "row_0");
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return row->property("count").toInt() == 20 && !controller->config(big.api)->busy; }));
    ASSERT_TRUE(controller->config(big.api)->canLoadMore) << "the big source has more than one page of this word";
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("sourceStatus"); }, 3000));
    ui::key(window, Qt::Key_Down);
    ASSERT_EQ(ui::focusName(window), QStringLiteral("result_0_0"));

    // Right to the 13th card, each press waiting until the row has brought the card into view:
    // the row has scrolled by then, and the second page is asked for, well before the old rule's
    // three cards before the end.
    const auto inView = [&] {
        QQuickItem *card = ui::find(window, ui::focusName(window));
        if (!card) return false;
        const QRectF r = card->mapRectToItem(row, QRectF(0, 0, card->width(), card->height()));
        return r.left() >= 0 && r.right() <= row->width();
    };
    int at = 0;
    for (; at < 12; ++at) {
        ui::key(window, Qt::Key_Right);
        ASSERT_TRUE(waitUntil(inView)) << ui::focusName(window).toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return row->property("count").toInt() > 20; }));

    // On through the second page: every card reached names its own place.
    const int last = row->property("count").toInt() - 1;
    while (at < last) {
        ui::key(window, Qt::Key_Right);
        ++at;
        ASSERT_EQ(ui::focusName(window), QStringLiteral("result_0_%1").arg(at));
        ASSERT_TRUE(waitUntil(inView));
    }
}

} // namespace
