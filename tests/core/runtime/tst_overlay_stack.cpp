// One back-navigation stack: the Router's overlays (dialogs and panels) over its screens. The back
// action and Toast.dismiss both close from it; the busy panel is closed first by a dismiss.

#include "support/test_env.h"

#include "core/runtime/router.h"
#include "core/runtime/toast.h"

#include <QSignalSpy>

namespace {

// A presenter's overlay: it leaves the stack when the view closes it.
QObject *overlay(const QString &tag, QObject *parent) {
    // Each overlay is a plain QObject owned by the given parent, so destroying that parent
    // destroys the overlay as well.
    auto *o = new QObject(parent);
    o->setProperty("tag", tag);
    // An empty tag keeps "" as its tag property but is named "untagged", so assertions can still
    // identify it by object name.
    o->setObjectName(tag.isEmpty() ? QStringLiteral("untagged") : tag);
    // The lambda reports back only when the signal names this overlay; with `o` as the context
    // object, the connection ends when `o` is destroyed.
    QObject::connect(Router::instance(), &Router::closeOverlay, o, [o](QObject *which) {
        if (which == o) Router::instance()->overlayClosed(o);
    });
    Router::instance()->overlayOpened(o);
    return o;
}

class OverlayStack : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from clear() and then reset plus push gives two screens, so back() has a screen
        // to pop once the overlays are gone.
        Router::instance()->clear();
        Router::instance()->reset("/home");
        Router::instance()->push("/video-detail");
        // A busy panel left over from an earlier test would take an untagged dismiss first, so it
        // is removed here.
        if (Toast::instance()->hudShown()) Toast::dismiss();
    }
    void TearDown() override { Router::instance()->clear(); }
    TestEnv env;
    QObject owner;
};

} // namespace

TEST_F(OverlayStack, DismissClosesTheNewestOverlayWithTheTag) {
    struct Case {
        QString tag;
        QString closed; // "" when none
    };
    // An empty tag closes the newest overlay, "c", while "none" matches nothing and leaves all
    // three open.
    const Case cases[] = {{"", "c"}, {"a", "a"}, {"b", "b"}, {"none", ""}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.tag.toStdString());
        // When `scope` is destroyed at the end of each pass, its three overlays go with it; the
        // check after the loop expects the stack to be empty.
        QObject scope;
        overlay("a", &scope);
        overlay("b", &scope);
        overlay("c", &scope);
        QSignalSpy closing(Router::instance(), &Router::closeOverlay);
        Toast::dismiss(k.tag);
        ASSERT_EQ(closing.count(), k.closed.isEmpty() ? 0 : 1);
        if (!k.closed.isEmpty()) EXPECT_EQ(closing.first().first().value<QObject *>()->objectName(), k.closed);
        EXPECT_EQ(Router::instance()->overlayCount(), k.closed.isEmpty() ? 3 : 2);
    }
    EXPECT_EQ(Router::instance()->overlayCount(), 0) << "destroyed overlays leave the stack";
}

TEST_F(OverlayStack, BackClosesOverlaysNewestFirstThenPopsTheScreen) {
    overlay("panel", &owner);
    overlay("", &owner);
    QSignalSpy closing(Router::instance(), &Router::closeOverlay);
    EXPECT_TRUE(Router::instance()->back());
    EXPECT_TRUE(Router::instance()->back());
    ASSERT_EQ(closing.count(), 2);
    EXPECT_EQ(closing[0].first().value<QObject *>()->objectName(), "untagged");
    EXPECT_EQ(closing[1].first().value<QObject *>()->objectName(), "panel");
    EXPECT_EQ(Router::instance()->currentRoute(), "/video-detail") << "overlays went first";
    EXPECT_TRUE(Router::instance()->back());
    EXPECT_EQ(Router::instance()->currentRoute(), "/home");
    EXPECT_FALSE(Router::instance()->back()) << "the last screen stays";
}

TEST_F(OverlayStack, TheBusyPanelIsDismissedBeforeAnyOverlay) {
    overlay("panel", &owner);
    QSignalSpy closing(Router::instance(), &Router::closeOverlay);
    // The busy panel carries the tag "busy", so a dismiss with any other tag passes it by.
    Toast::showHud("加载中", "busy");
    EXPECT_TRUE(Toast::instance()->hudShown());
    EXPECT_EQ(Toast::instance()->hudText(), "加载中");
    Toast::dismiss("panel"); // another tag: the panel closes, the busy panel stays
    EXPECT_TRUE(Toast::instance()->hudShown());
    EXPECT_EQ(closing.count(), 1);
    overlay("panel", &owner);
    // An untagged dismiss closes only the busy panel, so the count stays at 1 and the second panel
    // stays open.
    Toast::dismiss();
    EXPECT_FALSE(Toast::instance()->hudShown()) << "without a tag the busy panel goes first";
    EXPECT_EQ(closing.count(), 1);
    Toast::showHud("再等等", "busy");
    Toast::dismiss("busy");
    EXPECT_FALSE(Toast::instance()->hudShown());
    EXPECT_EQ(Router::instance()->overlayCount(), 1) << "the panel is still open";
}
