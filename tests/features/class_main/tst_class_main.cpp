// The category home and the category lists against the demo site: tab arrangement by saved names,
// hiding and showing, reordering, the source change, and paging.

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/store/f_strorage.h"
#include "features/class_main/class_list_controller.h"
#include "features/class_main/class_main_boxes.h"
#include "features/class_main/class_main_controller.h"
#include "features/home/home_controller.h"

namespace {

class ClassMain : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        getOrPutController<HomeController>();
    }
    void TearDown() override { env.reset(); }

    ClassMainController *load() {
        auto *c = getOrPutController<ClassMainController>();
        EXPECT_TRUE(waitUntil([c] { return c->loadState() != LoadStateEnum::loading; }));
        return c;
    }
    static QStringList names(const QList<VideoClassModel> &list) {
        QStringList out;
        for (const auto &c : list) out << ClassMainController::keyName(c);
        return out;
    }
    static void saveNames(const QStringList &names) {
        Json arr = Json::array();
        for (const auto &n : names) arr.push_back(json::str(n));
        FStrorage::categoryBox().clear();
        FStrorage::categoryBox().add(arr);
    }
    std::unique_ptr<TestEnv> env;
};

} // namespace

TEST_F(ClassMain, FirstStartShowsEveryCategoryAndStoresNothing) {
    auto *c = load();
    EXPECT_EQ(c->loadState(), LoadStateEnum::success);
    const QStringList shown = names(c->showClassList());
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.first(), "最新") << "a plain source begins with the latest tab";
    EXPECT_EQ(c->showClassList().first().type_id, "");
    EXPECT_TRUE(c->hideClassList().isEmpty());
    EXPECT_EQ(c->showNameList(), shown);
    EXPECT_EQ(FStrorage::categoryBox().length(), 0) << "nothing is written until the user arranges";
}

TEST_F(ClassMain, SavedNamesDecideTabsAndHiddenOnes) {
    saveNames({"电视剧", "电影", "不存在的分类"});
    auto *c = load();
    EXPECT_EQ(names(c->showClassList()), (QStringList{"电视剧", "电影"}));
    const QStringList hidden = names(c->hideClassList());
    EXPECT_TRUE(hidden.contains("综艺"));
    EXPECT_TRUE(hidden.contains("最新")) << "never saved, so hidden";
    EXPECT_EQ(c->showNameList(), (QStringList{"电视剧", "电影", "不存在的分类"})) << "unknown names stay";

    // Hiding a category and showing it again puts it last.
    c->changeAndSaveShowList("电视剧", false);
    EXPECT_EQ(names(c->showClassList()), QStringList{"电影"});
    EXPECT_TRUE(names(c->hideClassList()).contains("电视剧"));
    c->changeAndSaveShowList("电视剧", true);
    EXPECT_EQ(names(c->showClassList()), (QStringList{"电影", "电视剧"}));
    EXPECT_EQ(FStrorage::categoryBox().length(), 1);
    EXPECT_EQ(FStrorage::categoryBox().getAt(0), Json::parse(R"(["电影","不存在的分类","电视剧"])"));
}

TEST_F(ClassMain, DraggingReordersLikeTheDropTarget) {
    struct Case {
        const char *dragged, *target;
        QStringList expected;
    };
    const Case cases[] = {{"纪录片", "电视剧", {"电影", "纪录片", "电视剧", "综艺"}},
                          {"电影", "综艺", {"电视剧", "综艺", "电影", "纪录片"}},
                          {"电影", "纪录片", {"电视剧", "综艺", "纪录片", "电影"}},
                          {"电影", "没有这个", {"电影", "电视剧", "综艺", "纪录片"}}};
    for (const Case &k : cases) {
        saveNames({"电影", "电视剧", "综艺", "纪录片"});
        ControllerRegistry::instance().remove<ClassMainController>();
        auto *c = load();
        c->sortClassList(k.dragged, k.target);
        EXPECT_EQ(c->showNameList(), k.expected) << k.dragged << " onto " << k.target;
        EXPECT_EQ(names(c->showClassList()), k.expected);
    }
}

TEST_F(ClassMain, SourceChangeReloadsAndDropsListControllers) {
    auto *c = load();
    getOrPutController<ClassListController>([] { return new ClassListController("1"); }, "1");
    ASSERT_TRUE(ControllerRegistry::instance().isRegistered<ClassListController>("1"));
    HomeController::setCurrentSource(VideoHostSource::defaultHostList()[4]); // the refused source
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<ClassListController>("1"));
    EXPECT_TRUE(c->showClassList().isEmpty());
    ASSERT_TRUE(waitUntil([c] { return c->loadState() != LoadStateEnum::loading; }));
    EXPECT_EQ(c->loadState(), LoadStateEnum::error);
    HomeController::setCurrentSource(VideoHostSource::defaultHostList()[0]);
    ASSERT_TRUE(waitUntil([c] { return c->loadState() == LoadStateEnum::success; }));
}

TEST_F(ClassMain, ThreeFullPagesThenAnEmptyOne) {
    auto *list = getOrPutController<ClassListController>([] { return new ClassListController("1"); }, "1");
    auto *refresh = list->refreshController();
    int loads = 0;
    bool lastNoMore = false;
    QObject::connect(refresh, &RefreshController::loadFinished, [&](bool noMore) {
        ++loads;
        lastNoMore = noMore;
    });
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    EXPECT_EQ(list->videoList()->count(), 20);
    for (int i = 0; i < 3; ++i) {
        list->loadMore();
        ASSERT_TRUE(waitUntil([&] { return loads == i + 2; }));
    }
    EXPECT_EQ(list->videoList()->count(), 60);
    EXPECT_TRUE(lastNoMore) << "the empty fourth page ends paging";
    EXPECT_EQ(list->page, 4);
    EXPECT_EQ(list->loadState(), LoadStateEnum::success);
    list->refresh();
    ASSERT_TRUE(waitUntil([&] { return loads == 5; }));
    EXPECT_EQ(list->videoList()->count(), 20) << "a pull-down reloads page 1 only";
    EXPECT_FALSE(refresh->noMore()) << "and re-enables load-more";
    EXPECT_EQ(list->page, 1);
}
