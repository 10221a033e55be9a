// The user's source list: first start, toggling, adding, moving, the name lookup, persistence of
// the current source.

#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/store/f_strorage.h"
#include "features/home/home_boxes.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_controller.h"

// Display name is "名" followed by the api; show sets isShow.
static VideoHostSource source(const QString &api, bool show = true) {
    VideoHostSource s;
    s.api = api;
    s.name = "名" + api;
    s.isShow = show;
    return s;
}

static QStringList apis(const QList<VideoHostSource> &list) {
    QStringList out;
    for (const auto &s : list) out << s.api;
    return out;
}

TEST(SourceList, FirstStartWritesTheDefaults) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    const auto &defaults = VideoHostSource::defaultHostList();
    EXPECT_EQ(home->sources(), defaults);
    EXPECT_EQ(HomeController::displaySourcesList(), defaults);
    EXPECT_EQ(HomeController::currentSource(), defaults.first());
    // After the first start the box holds six records.
    EXPECT_EQ(FStrorage::videoHostBox().length(), 6);

    // Deleting every source and restarting brings the defaults back.
    home->setSources({});
    // Saving an empty list empties the box; on restart the controller finds nothing stored and
    // writes the defaults again.
    home->saveSources();
    EXPECT_EQ(FStrorage::videoHostBox().length(), 0);
    env.restart();
    EXPECT_EQ(getOrPutController<HomeController>()->sources(), defaults);
}

TEST(SourceList, ToggleTwiceRestoresVisibility) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    home->setSources({source("a"), source("b", false), source("c")});
    home->saveSources();
    // Toggling shows only the hidden sources and sets displaySwitch; a second toggle shows the
    // visible ones again.
    home->toggleDisplaySource();
    EXPECT_EQ(apis(HomeController::displaySourcesList()), QStringList{"b"});
    EXPECT_TRUE(home->displaySwitch());
    home->toggleDisplaySource();
    EXPECT_EQ(apis(HomeController::displaySourcesList()), (QStringList{"a", "c"}));
    EXPECT_FALSE(home->displaySwitch());
    env.restart();
    // displaySourcesList is static and stays empty until a HomeController is built and reads the
    // box.
    EXPECT_EQ(apis(HomeController::displaySourcesList()), QStringList()) << "nothing read until the controller exists";
    getOrPutController<HomeController>();
    EXPECT_EQ(apis(HomeController::displaySourcesList()), (QStringList{"a", "c"}));
}

TEST(SourceList, AddMoveAndLookUp) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    home->setSources({source("a"), source("b"), source("c"), source("d")});
    home->saveSources();
    home->addSource(source("first"), true);
    home->addSource(source("last"));
    // addSource with true puts the source at the front, without it at the end; addListSource
    // appends in order, hidden ones included.
    home->addListSource({source("x"), source("hidden", false)});
    // The box keeps the list order, so "first" is record 0.
    EXPECT_EQ(FStrorage::videoHostBox().recordAt<VideoHostSource>(0).api, "first");
    // From first,a,b,c,d,last,x,hidden the row at index 3 ("c") moves to index 0.
    home->moveSource(0, 3); // the fourth source goes to the front
    EXPECT_EQ(apis(home->sources()), (QStringList{"c", "first", "a", "b", "d", "last", "x", "hidden"}));
    // "c" is removed from index 0, leaving first,a,b,d,last,x,hidden, and is inserted at index 5
    // of that list.
    home->moveSource(5, 0); // to is counted after the removal
    EXPECT_EQ(apis(home->sources()), (QStringList{"first", "a", "b", "d", "last", "c", "x", "hidden"}));
    EXPECT_EQ(HomeController::getVideoHostName("x"), "名x");
    EXPECT_EQ(HomeController::getVideoHostName("hidden"), "") << "hidden sources are not searched";
    EXPECT_EQ(HomeController::getVideoHostName("nope"), "");
    env.restart();
    EXPECT_EQ(apis(getOrPutController<HomeController>()->sources()), (QStringList{"first", "a", "b", "d", "last", "c", "x", "hidden"}));
}

TEST(SourceList, CurrentSourceIsPersistedThroughTheSettings) {
    TestEnv env;
    getOrPutController<HomeController>();
    const VideoHostSource chosen = VideoHostSource::defaultHostList()[2];
    // Static setter: the choice goes into the settings model's currentSource, which is read back
    // after the restart.
    HomeController::setCurrentSource(chosen);
    EXPECT_EQ(getOrPutController<SettingController>()->setModel().currentSource, chosen);
    env.restart();
    getOrPutController<HomeController>();
    EXPECT_EQ(HomeController::currentSource(), chosen);
}

TEST(SourceList, UnreadableStoredSourceIsSetAsideNotFatal) {
    TestEnv env;
    FStrorage::videoHostBox().add(Json::parse(R"({"api":"ok"})"), "VideoHostSource");
    // isShow holds a string where a bool is expected, so this record cannot be read back.
    FStrorage::videoHostBox().add(Json::parse(R"({"api":"bad","isShow":"yes"})"), "VideoHostSource");
    env.restart();
    auto *home = getOrPutController<HomeController>();
    EXPECT_EQ(apis(home->sources()), QStringList{"ok"});
    // The controller loads only the readable record, and the database sets the other aside.
    EXPECT_EQ(FDatabase::instance().quarantinedCount(), 1);
}
