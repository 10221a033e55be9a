// One user's evening with a TV remote, from a fresh data folder against the demo site: the real
// client window driven by nothing but the arrow keys, Return and Escape (and the text a remote's
// input method types into the search field). Controls are found by the name a screen reader reads
// for them; the test only reads state to check what the screen shows. Every step's screenshot is
// kept as a test artifact in MIVO_TEST_ARTIFACTS (default <build>/test-artifacts/remote_journey).

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "features/download/down_load_controller.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/home/float_video_model.h"
#include "features/home/home_controller.h"
#include "features/setting/external_url.h"
#include "features/setting/setting_controller.h"
#include "features/video_detail/video_detail_controller.h"
#include "player/player_adapter.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QTest>

#include <functional>
#include <iostream>

namespace {

// Fixture for one long journey: SetUp fixes the player outputs, the deployment, a fresh
// environment, the URL opener and the shot folder. The test body creates the engine and window
// itself. The helpers only send keys or read state, and each key first waits for the screen to
// settle.
class RemoteJourney : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the test body opens the app, so it is already in place when the app creates a
        // player.
        MpvEngine::setOutputs("libmpv", "null");
        // The demo site is made the deployment before the fresh environment is constructed.
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        // "去更新" would open the browser: recorded instead.
        ExternalUrl::setOpener([this](const QUrl &url) {
            // Returning true reports the URL as opened. The update step later checks that this
            // list stayed empty after 取消.
            opened << url.toString();
            return true;
        });
        folder = qEnvironmentVariable("MIVO_TEST_ARTIFACTS");
        if (folder.isEmpty()) folder = QStringLiteral(MIVO_BUILD_DIR "/test-artifacts/remote_journey");
        QDir dir(folder);
        // A fatal failure in SetUp stops the test before its body runs, so no journey runs without
        // a place for its shots.
        ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
        // Old PNGs are removed because step restarts at 0. A shorter run would otherwise leave a
        // previous run's higher-numbered shots beside its own.
        for (const QString &old : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) dir.remove(old);
        std::cout << "screenshots of the journey: " << QDir(folder).absolutePath().toStdString() << std::endl;
    }
    void TearDown() override {
        // The engine, with its window and QML, goes first while Router and the environment still
        // exist.
        engine.reset();
        Router::instance()->clear();
        env.reset();
        // The opener lambda captures this fixture, so it is cleared before the fixture is
        // destroyed.
        ExternalUrl::setOpener({});
    }

    // --- the remote -------------------------------------------------------------------------
    // No screen is sliding in or out and no popup is opening or closing: what a person waits for
    // before the next key.
    bool settled() {
        // Polls for up to 10000 ms. False means some transition never ended.
        return waitUntil([&] {
            QQuickItem *stack = ui::find(window, "navigationStack");
            // A missing navigation stack counts as at rest.
            if (stack && stack->property("busy").toBool()) return false;
            for (QObject *o : window->findChildren<QObject *>())
                if (o->inherits("QQuickPopup") && o->property("visible").toBool() != o->property("opened").toBool()) return false;
            return true;
        }, 10000);
    }
    void press(int key) {
        // EXPECT rather than ASSERT, so the key is still sent and the steps that follow report
        // what went wrong.
        EXPECT_TRUE(settled()) << "a transition did not end";
        if (!window->isActive()) {
            window->requestActivate();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "keys reach the active window only";
        }
        ui::key(window, key);
    }
    // What a remote's input method types: key events that carry the text.
    void type(const QString &text) {
        // Key code 0 carries only text. The focused field takes it as typed characters, and it is
        // sent at once without waiting for the screen to settle.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &up);
    }
    bool focusedIn(QQuickItem *target) const {
        // Walks up from the focus item through its parents. A container therefore counts as
        // focused when any item inside it has the focus. A null target is never matched.
        for (QQuickItem *i = window->activeFocusItem(); i; i = i->parentItem())
            if (i == target) return true;
        return false;
    }
    // Walks the focus to target with the arrows, always towards it: up or down while it lies
    // above or below, else left or right.
    bool goTo(QQuickItem *target, int presses = 30) {
        // Stops after `presses` keys, on a null target, or once the focus is inside target.
        for (int i = 0; i < presses && target && !focusedIn(target); ++i) {
            QQuickItem *at = window->activeFocusItem();
            // With no real focus item, Down first brings the focus into the page.
            if (!at || at == window->contentItem()) {
                press(Qt::Key_Down);
                continue;
            }
            // Both rectangles are mapped to scene coordinates, so items under different parents
            // compare directly.
            const QRectF from = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            const QRectF to = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            // Vertical moves win over horizontal ones. A one-pixel overlap still counts as below,
            // e.g. focus bottom 200 and target top 199.5 gives Down. Otherwise the horizontal side
            // is chosen by the centres' x.
            if (to.top() >= from.bottom() - 1) press(Qt::Key_Down);
            else if (to.bottom() <= from.top() + 1) press(Qt::Key_Up);
            else press(to.center().x() > from.center().x() ? Qt::Key_Right : Qt::Key_Left);
        }
        // Checked again after the loop, because the last press may be the one that reached target.
        return target && focusedIn(target);
    }
    // The shown control (a focusable item) a screen reader calls `name`, below root if given.
    QQuickItem *control(const QString &name, QQuickItem *root = nullptr) {
        QQuickItem *found = nullptr;
        // Waits up to 10 s for the first matching item that takes focus on Tab. The assignment
        // makes the lambda return true. On timeout the result is null.
        waitUntil([&] {
            for (QQuickItem *i : ui::findAccessible(window, name, root))
                if (i->activeFocusOnTab()) return (found = i) != nullptr;
            return false;
        }, 10000);
        return found;
    }
    QString focusName() const { return ui::focusName(window); }
    // Used in failure messages: the focused item's name, then its accessible name in quotes.
    std::string focus() const { return focusName().toStdString() + " \"" + ui::accessibleName(window->activeFocusItem()).toStdString() + "\""; }
    QString route() const { return Router::instance()->currentRoute(); }
    // Alias of settled, read at call sites as "the navigation stack is idle".
    bool stackIdle() { return settled(); }
    // The shown controls a remote can focus that a screen reader could not name.
    QStringList unnamedControls(int *named = nullptr) {
        QStringList out;
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *i) {
            // An invisible item is skipped together with everything below it.
            if (!i->isVisible()) return;
            if (i->activeFocusOnTab() && ui::shown(i) && i->isEnabled()) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(i);
                // A control fails the check with no accessible interface, a blank name, or the
                // role NoRole or Client. It is reported by objectName, or by class name when that
                // is empty.
                if (!a || a->text(QAccessible::Name).trimmed().isEmpty() || a->role() == QAccessible::NoRole || a->role() == QAccessible::Client)
                    out << (i->objectName().isEmpty() ? QString::fromUtf8(i->metaObject()->className()) : i->objectName());
                else if (named) {
                    ++*named;
                    // With MIVO_JOURNEY_NAMES set, each named control is printed with its numeric
                    // role.
                    if (qEnvironmentVariableIsSet("MIVO_JOURNEY_NAMES")) std::cout << "  " << a->text(QAccessible::Name).toStdString() << " [" << a->role() << "]\n";
                }
            }
            // Children are visited even below a control, so nested controls are checked too.
            for (QQuickItem *c : i->childItems()) visit(c);
        };
        visit(window->contentItem());
        return out;
    }
    // The screen of the step, saved as NN_name.png once the navigation stack is at rest; every
    // control on it carries a role and a name.
    void shot(const QString &name) {
        // Its result is not checked here. processEvents then lets pending layout and focus updates
        // land before the controls are inspected.
        stackIdle();
        QCoreApplication::processEvents();
        int named = 0;
        // EXPECT, so the screenshot is still saved when a control lacks a name.
        EXPECT_EQ(unnamedControls(&named), QStringList()) << "at " << name.toStdString();
        // step is incremented before use and padded to two digits: the third call with "detail"
        // writes folder/03_detail.png.
        const QString path = QStringLiteral("%1/%2_%3.png").arg(folder).arg(++step, 2, 10, QChar(u'0')).arg(name);
        EXPECT_TRUE(ui::saveShot(window, path)) << path.toStdString();
        std::cout << QFileInfo(path).fileName().toStdString() << ": " << named << " controls, each with a role and a name" << std::endl;
    }
    // Frames drawn by the video item below root (the player renders).
    bool framesIn(QQuickItem *root, int frames = 4, int ms = 20000) {
        return waitUntil([&] {
            QQuickItem *video = root ? ui::findIn(root, "mpvVideo") : nullptr;
            // Needs the video item shown and at least `frames` frames rendered (4 by default),
            // within `ms` (20 s by default).
            return ui::shown(video) && video->property("framesRendered").toInt() >= frames;
        }, ms);
    }
    // The open popup with that objectName, or null.
    QObject *popup(const char *name) {
        // Searches the window's whole object tree by objectName and returns the first popup of
        // that name that is currently opened.
        for (QObject *o : window->findChildren<QObject *>(QString::fromUtf8(name)))
            if (o->inherits("QQuickPopup") && o->property("opened").toBool()) return o;
        return nullptr;
    }
    // The floating player's close button, reached with the arrows like any control.
    void closeFloatingPlayer() {
        // An ASSERT failing in this helper leaves only the helper. The test body goes on and
        // reports at its own later checks.
        QQuickItem *close = control(QStringLiteral("关闭小窗"));
        ASSERT_TRUE(close);
        ASSERT_TRUE(goTo(close)) << focus();
        press(Qt::Key_Return);
        // Done only when the home controller has no floating video and the floating view is
        // hidden.
        ASSERT_TRUE(waitUntil([&] { return !floatVideo() && !ui::shown(ui::find(window, "floatVideoView")); }));
    }
    // The switch of a settings item has slid to where `on` puts it.
    bool switchAtRest(const char *name, bool on) {
        return waitUntil([&] {
            QQuickItem *track = ui::find(window, QString::fromUtf8(name));
            // The knob is the track's first child.
            QQuickItem *knob = track ? track->childItems().value(0) : nullptr;
            // On, the knob rests at track width minus knob width minus 4; off, at x = 7. A 50-wide
            // track with a 20-wide knob puts it at 26 when on. Each is matched within half a
            // pixel.
            return knob && qAbs(knob->x() - (on ? track->width() - knob->width() - 4 : 7)) < 0.5;
        });
    }
    // Every shown poster below root has loaded and faded in.
    bool postersIn(QQuickItem *root) {
        return waitUntil([&] {
            // &= records a failure but keeps visiting, so every shown item is checked on each
            // poll.
            bool all = true;
            std::function<void(QQuickItem *)> visit = [&](QQuickItem *i) {
                if (!i->isVisible()) return;
                const QVariant url = i->property("url"), status = i->property("status");
                // A card's face (poster and texts) is built after the card itself: it must be there.
                if (i->objectName().startsWith("videoCard_") && ui::shown(i)) all &= ui::shown(ui::findIn(i, "cardTitle"));
                // Items with a non-empty url and a status property count as posters. Status 1 is
                // Image.Ready, and the poster's QQuickImage child (the last one found) must have
                // faded in past 0.99 opacity.
                if (url.isValid() && status.isValid() && !url.toString().isEmpty() && ui::shown(i)) {
                    QQuickItem *image = nullptr;
                    for (QQuickItem *c : i->childItems())
                        if (c->inherits("QQuickImage")) image = c;
                    all &= status.toInt() == 1 && image && image->opacity() > 0.99;
                }
                for (QQuickItem *c : i->childItems()) visit(c);
            };
            visit(root);
            return all;
        }, 15000);
    }
    // Looked up in the registry on each call. Without a HomeController, floatVideo is empty.
    HomeController *home() { return ControllerRegistry::instance().find<HomeController>(); }
    std::optional<FloatVideoModel> floatVideo() { return home() ? home()->floatVideo() : std::nullopt; }
    // Waits up to 15 s for the named item to be shown, else null.
    QQuickItem *page(const char *name) { return ui::waitShown(window, name, 15000); }

    std::unique_ptr<TestEnv> env;
    // Created in the test body and reset first in TearDown.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned: it is the engine's window and goes away with it.
    QQuickWindow *window = nullptr;
    QString folder;
    // Counts shots so each file gets the next two-digit prefix.
    int step = 0;
    // URLs handed to the recording opener.
    QStringList opened;
};

TEST_F(RemoteJourney, AnEveningWithTheRemote) {
    engine = std::make_unique<QQmlApplicationEngine>();
    // 1280×720, so goTo's geometry and the screenshots share one layout.
    window = ui::openApp(*engine, {1280, 720});
    ASSERT_NE(window, nullptr);

    // A fresh data folder: the welcome sheet first; back closes it.
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_welcome"));
    ASSERT_TRUE(ui::waitShown(window, "welcomeView"));
    shot("welcome");
    press(Qt::Key_Escape);
    // Escape must close the welcome sheet before the category page takes the keys.
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "welcomeView")); }));

    // --- Browse a category and open a video --------------------------------------------------
    QQuickItem *classMain = page("classMainView");
    ASSERT_TRUE(classMain);
    // The first card being shown means the category page has its content.
    ASSERT_TRUE(ui::waitShown(window, "videoCard_0", 15000));
    QQuickItem *tvSeries = control(QStringLiteral("电视剧"), classMain);
    ASSERT_TRUE(tvSeries) << "the category tab reads its name";
    ASSERT_TRUE(goTo(tvSeries)) << focus();
    // The focused tab shows its category; Down enters its grid.
    QQuickItem *seriesPage = nullptr;
    // Finds the category list that is shown and has a second card. Only that list can be the
    // focused tab's grid.
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem *list : ui::findAll(window, "classList_"))
            if (ui::shown(list) && ui::shown(ui::findIn(list, "videoCard_1"))) return (seriesPage = list) != nullptr;
        return false;
    }, 15000));
    press(Qt::Key_Down);
    ASSERT_TRUE(focusName().startsWith("videoCard_")) << focus();
    ASSERT_TRUE(focusedIn(seriesPage)) << "the card belongs to the shown category";
    // The card's accessible name is the title later checked on the detail page, in the finished
    // download's name and on the favorite card.
    const QString title = ui::accessibleName(window->activeFocusItem());
    ASSERT_FALSE(title.isEmpty()) << "a card reads its video's title";
    EXPECT_TRUE(postersIn(seriesPage));
    shot("category");

    press(Qt::Key_Return);
    // Checked right after the key with no wait, so the route must change while Return is handled.
    ASSERT_EQ(route(), "/video-detail");
    QQuickItem *detail = page("videoDetailView");
    ASSERT_TRUE(detail);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *t = ui::findIn(detail, "detailTitle");
        return t && t->property("text").toString() == title;
    }, 15000)) << title.toStdString();
    // The page exposes its controller as a QObject property. A null cast fails here.
    auto *video = qobject_cast<VideoDetailController *>(detail->property("controller").value<QObject *>());
    ASSERT_NE(video, nullptr);
    QQuickItem *play = ui::findIn(detail, "playButton");
    // The detail page puts the focus on play by itself.
    ASSERT_TRUE(waitUntil([&] { return focusedIn(play); })) << focus();
    EXPECT_EQ(ui::accessibleName(play), QStringLiteral("播放"));
    // The other sources' lines for the same title are found.
    ASSERT_TRUE(waitUntil([&] { return video->sourceList()->rowCount() >= 2; }, 20000)) << video->sourceList()->rowCount();
    EXPECT_TRUE(postersIn(detail));
    shot("detail");

    // --- Play an episode: the player renders frames ------------------------------------------
    press(Qt::Key_Return);
    ASSERT_TRUE(framesIn(ui::findIn(detail, "detailPlayer"))) << "the episode plays";
    EXPECT_FALSE(ui::shown(ui::findIn(detail, "detailPoster")));
    EXPECT_EQ(ui::accessibleName(play), QStringLiteral("暂停"));
    shot("playing");

    // --- Switch to a matched play line --------------------------------------------------------
    QQuickItem *lineButton = ui::findIn(detail, "sourceButton");
    ASSERT_TRUE(goTo(lineButton)) << focus();
    const QString lineBefore = video->playSourceName();
    press(Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_sources"));
    MatchedLineModel *lines = video->sourceList();
    // Picks the first line not in use, e.g. rows [in use, free, free] give 1.
    int other = -1;
    for (int i = 0; i < lines->rowCount() && other < 0; ++i)
        if (!lines->data(lines->index(i), MatchedLineModel::InUseRole).toBool()) other = i;
    ASSERT_GE(other, 0);
    // The popup names its rows sourceLine_<model row>, so the model index finds the row on screen.
    QQuickItem *otherLine = ui::waitShown(window, QStringLiteral("sourceLine_%1").arg(other));
    ASSERT_TRUE(otherLine);
    ASSERT_TRUE(goTo(otherLine)) << focus();
    const QString otherSource = lines->data(lines->index(other), MatchedLineModel::SourceNameRole).toString();
    EXPECT_TRUE(ui::accessibleName(otherLine).contains(otherSource)) << ui::accessibleName(otherLine).toStdString();
    shot("play_lines");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "sourcesView")); }));
    // The switch is confirmed three ways: the chosen row is in use, the line name changed, and the
    // button shows the new name.
    ASSERT_TRUE(waitUntil([&] { return lines->data(lines->index(other), MatchedLineModel::InUseRole).toBool(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return video->playSourceName() != lineBefore; }, 15000)) << lineBefore.toStdString();
    EXPECT_EQ(ui::findIn(detail, "sourceButton")->property("text").toString(), video->playSourceName());
    ASSERT_TRUE(waitUntil([&] { return video->playerAdapter() && video->playerAdapter()->property("playing").toBool(); }, 20000));
    ASSERT_TRUE(framesIn(ui::findIn(detail, "detailPlayer"))) << "the other line plays";
    shot("line_switched");

    // --- Add the video to the favorites -------------------------------------------------------
    QQuickItem *favorite = control(QStringLiteral("收藏"), detail);
    ASSERT_TRUE(favorite);
    ASSERT_TRUE(goTo(favorite)) << focus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return video->isFavorite(); }));
    EXPECT_EQ(ui::accessibleName(favorite), QStringLiteral("取消收藏")) << "the button now says it is a favorite";
    shot("favorite_added");

    // --- Download an episode from the episode panel -------------------------------------------
    QQuickItem *episodes = ui::findIn(detail, "episodeButton");
    ASSERT_TRUE(goTo(episodes)) << focus();
    press(Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_episodes"));
    // The episode panel opens with the focus already on an episode tile.
    ASSERT_TRUE(waitUntil([&] { return focusName().startsWith("episode_"); })) << focus();
    QQuickItem *downloadSwitch = control(QStringLiteral("下载"), ui::find(window, "videoListView"));
    ASSERT_TRUE(downloadSwitch);
    ASSERT_TRUE(goTo(downloadSwitch)) << focus();
    press(Qt::Key_Return);
    // control waits up to 10 s, so this also waits for selection mode to show the manager button.
    QQuickItem *manager = control(QStringLiteral("下载管理"), ui::find(window, "videoListView"));
    ASSERT_TRUE(manager) << "download selection is on";
    // Left from the download switch lands on an episode tile again.
    press(Qt::Key_Left);
    ASSERT_TRUE(focusName().startsWith("episode_")) << focus();
    // mid(8) drops the 8 characters of "episode_": "episode_2" gives 2, the index into playList.
    const int episode = focusName().mid(8).toInt();
    const QString episodeUrl = video->playList().at(episode).url;
    press(Qt::Key_Return);
    QQuickItem *mark = ui::find(window, QStringLiteral("downloadMark_%1").arg(episode));
    // The mark is looked up once, right after Return. If it does not exist yet, the wait fails
    // after its timeout.
    ASSERT_TRUE(waitUntil([&] { return mark && mark->property("kind").toInt() != 3; })) << "the tile shows its download";
    shot("download_added");
    ASSERT_TRUE(goTo(manager)) << focus();
    press(Qt::Key_Return);
    QQuickItem *downloads = page("downLoadView");
    ASSERT_TRUE(downloads);
    EXPECT_EQ(route(), "/down-load");
    ASSERT_TRUE(stackIdle());
    shot("download_screen");
    // The finished tab lists it once its segments are in.
    QQuickItem *finishedTab = control(QStringLiteral("已完成"), downloads);
    ASSERT_TRUE(goTo(finishedTab)) << focus();
    press(Qt::Key_Return);
    // Up to 90 s, because the episode is actually downloaded from the demo site.
    QQuickItem *finished = ui::waitShown(window, "finishedCell_0", 90000);
    ASSERT_TRUE(finished) << "the download finishes";
    const QString episodeName = ui::accessibleName(finished);
    EXPECT_TRUE(episodeName.startsWith(title)) << episodeName.toStdString();
    auto *downLoads = ControllerRegistry::instance().find<DownLoadController>();
    ASSERT_TRUE(downLoads);
    // The controller maps the episode URL to the name the finished cell reads.
    EXPECT_EQ(downLoads->allLoadValue(episodeUrl), episodeName);
    shot("download_finished");

    // --- Play it offline in the floating player -------------------------------------------------
    ASSERT_TRUE(goTo(finished)) << focus();
    press(Qt::Key_Return);
    // The floating player must hold the same episode URL, with a local file behind it.
    ASSERT_TRUE(waitUntil([&] { return floatVideo() && floatVideo()->url == episodeUrl; }, 10000));
    EXPECT_FALSE(floatVideo()->localUrl.isEmpty()) << "played from the download folder";
    EXPECT_FALSE(floatVideo()->isLive);
    ASSERT_TRUE(framesIn(ui::waitShown(window, "floatVideoView", 10000))) << "the download plays";
    shot("offline_floating");
    closeFloatingPlayer();

    // Back twice: the download screen, then the detail page; the home page again.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return route() == "/video-detail"; })) << route().toStdString();
    ASSERT_TRUE(stackIdle());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return route() == "/home"; })) << route().toStdString();
    ASSERT_TRUE(stackIdle());
    // Fetched again, waiting until the home page is shown before the search button is looked up
    // under it.
    classMain = page("classMainView");

    // --- Search a word and open a result ----------------------------------------------------
    QQuickItem *search = control(QStringLiteral("搜索"), classMain);
    ASSERT_TRUE(search);
    ASSERT_TRUE(goTo(search)) << focus();
    press(Qt::Key_Return);
    // As with the detail page, the route must change while Return is handled.
    ASSERT_EQ(route(), "/search-main");
    ASSERT_TRUE(page("searchMainView"));
    ASSERT_TRUE(waitUntil([&] { return focusName() == "searchField"; })) << focus();
    EXPECT_EQ(ui::accessibleName(window->activeFocusItem()), QStringLiteral("搜索"));
    // Sent straight to the window and reaches the search field, which already has the focus.
    type(QStringLiteral("长夜"));
    ASSERT_TRUE(ui::waitShown(window, "suggest_0", 15000)) << "suggestions for the typed word";
    shot("search_typed");
    press(Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "section_0", 20000));
    // After submitting, the focus lands on the source status. Down enters the first section's
    // first result.
    ASSERT_TRUE(waitUntil([&] { return focusName() == "sourceStatus"; })) << focus();
    press(Qt::Key_Down);
    ASSERT_EQ(focusName(), "result_0_0");
    const QString found = ui::accessibleName(window->activeFocusItem());
    EXPECT_TRUE(found.contains(QStringLiteral("长夜"))) << found.toStdString();
    EXPECT_TRUE(postersIn(ui::find(window, "searchMainView")));
    shot("search_results");
    press(Qt::Key_Return);
    ASSERT_EQ(route(), "/video-detail");
    QQuickItem *foundDetail = page("videoDetailView");
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *t = ui::findIn(foundDetail, "detailTitle");
        // The detail title must equal the result's accessible name.
        return t && t->property("text").toString() == found;
    }, 15000)) << found.toStdString();
    EXPECT_TRUE(postersIn(foundDetail));
    shot("search_detail");
    // Back: the results, the search history, the home page.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return route() == "/search-main"; }));
    ASSERT_TRUE(stackIdle());
    // From the results, Escape shows the search history, which must now list the word.
    press(Qt::Key_Escape);
    ASSERT_TRUE(ui::waitShown(window, "history_0")) << "the word is in the history";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return route() == "/home"; })) << route().toStdString();
    ASSERT_TRUE(stackIdle());

    // --- The favorites page shows the video ---------------------------------------------------
    QQuickItem *favoritesTab = control(QStringLiteral("收藏"), ui::find(window, "bottomBar"));
    ASSERT_TRUE(favoritesTab);
    // Up to 40 presses instead of 30, because the bottom bar can be far from the focus.
    ASSERT_TRUE(goTo(favoritesTab, 40)) << focus();
    press(Qt::Key_Return);
    QQuickItem *favorites = page("favoriteListView");
    ASSERT_TRUE(favorites);
    QQuickItem *card = ui::waitShown(window, "favoriteCard_0", 15000);
    ASSERT_TRUE(card);
    EXPECT_EQ(ui::accessibleName(card), title);
    EXPECT_TRUE(postersIn(favorites));
    shot("favorites");

    // --- Live TV: a channel in the floating player ------------------------------------------
    QQuickItem *tvTab = control(QStringLiteral("TV"), ui::find(window, "bottomBar"));
    ASSERT_TRUE(tvTab);
    ASSERT_TRUE(goTo(tvTab)) << focus();
    press(Qt::Key_Return);
    QQuickItem *live = page("liveView");
    ASSERT_TRUE(live);
    // The channel at index 1 is opened. Its accessible name must become the floating player's
    // title.
    QQuickItem *channel = ui::waitShown(window, "liveChannel_1", 15000);
    ASSERT_TRUE(channel);
    const QString channelName = ui::accessibleName(channel);
    EXPECT_FALSE(channelName.isEmpty());
    ASSERT_TRUE(goTo(channel)) << focus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return floatVideo() && floatVideo()->isLive && floatVideo()->title == channelName; }, 10000));
    ASSERT_TRUE(framesIn(ui::waitShown(window, "floatVideoView", 10000))) << "the channel plays";
    shot("live_floating");
    closeFloatingPlayer();

    // --- Settings: the TV tab off and on, the update check ----------------------------------
    QQuickItem *settingsTab = control(QStringLiteral("设置"), ui::find(window, "bottomBar"));
    ASSERT_TRUE(settingsTab);
    ASSERT_TRUE(goTo(settingsTab, 40)) << focus();
    press(Qt::Key_Return);
    QQuickItem *settings = page("settingView");
    ASSERT_TRUE(settings);
    QQuickItem *tvSwitch = control(QStringLiteral("开启 TV"), settings);
    ASSERT_TRUE(tvSwitch);
    ASSERT_TRUE(goTo(tvSwitch)) << focus();
    // The interface is kept, and its state is read again after each toggle.
    QAccessibleInterface *tvAccess = QAccessible::queryAccessibleInterface(tvSwitch);
    ASSERT_TRUE(tvAccess);
    EXPECT_TRUE(tvAccess->state().checked);
    press(Qt::Key_Return);
    // Return toggles the setting: the TV tab leaves the bottom bar while the page and the focus
    // stay.
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "tab_TV")); })) << "the TV tab is gone";
    EXPECT_FALSE(tvAccess->state().checked);
    EXPECT_TRUE(ui::shown(settings)) << "the settings page stays";
    EXPECT_TRUE(focusedIn(tvSwitch));
    // Waits for the knob to finish sliding so the shot shows it at rest.
    ASSERT_TRUE(switchAtRest("settingItem_isShowTV_switch", false));
    shot("tv_off");
    press(Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "tab_TV")) << "the TV tab is back";
    EXPECT_TRUE(tvAccess->state().checked);
    ASSERT_TRUE(switchAtRest("settingItem_isShowTV_switch", true));
    shot("tv_on");

    QQuickItem *update = control(QStringLiteral("检查更新"), settings);
    ASSERT_TRUE(update);
    ASSERT_TRUE(goTo(update)) << focus();
    press(Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "alertDialog", 15000));
    QObject *dialog = popup("alertDialog");
    ASSERT_TRUE(dialog);
    // The dialog must have its second button.
    EXPECT_TRUE(ui::findIn(dialog->property("contentItem").value<QQuickItem *>(), "alertButton1")) << "it offers the update";
    // 取消 is searched inside the dialog's contentItem only, so no control on the page underneath
    // can match.
    QQuickItem *later = control(QStringLiteral("取消"), dialog->property("contentItem").value<QQuickItem *>());
    ASSERT_TRUE(later);
    ASSERT_TRUE(goTo(later)) << focus();
    shot("update_dialog");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !popup("alertDialog"); }));
    // Cancelling must not reach the URL opener.
    EXPECT_TRUE(opened.isEmpty()) << "取消 opens nothing";
    // Once the dialog closes, the focus must return somewhere inside the settings page.
    ASSERT_TRUE(waitUntil([&] { return focusedIn(settings); })) << "the focus is back on the page: " << focus();
    shot("update_answered");

    // --- Back to the home page ---------------------------------------------------------------
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ui::shown(ui::find(window, "classMainView")); })) << focus();
    EXPECT_EQ(route(), "/home");
    // After Escape the home page must be shown, and the focus must come back inside it for the
    // remote to go on.
    ASSERT_TRUE(waitUntil([&] { return focusedIn(ui::find(window, "classMainView")); })) << focus();
    shot("home");
}

} // namespace
