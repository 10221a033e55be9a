// The category home and the category lists against the demo site: tab arrangement by saved names,
// hiding and showing, reordering (by name and by row), the lists as models, retry, the source
// change, paging, and how the screens get their controllers.

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/store/f_strorage.h"
#include "features/class_main/class_list_controller.h"
#include "features/class_main/class_main_boxes.h"
#include "features/class_main/class_main_controller.h"
#include "features/class_main/class_main_screens.h"
#include "features/home/home_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The demo site is the deployment and a HomeController is registered before any category
// controller, because source changes go through it.
class ClassMain : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        getOrPutController<HomeController>();
    }
    void TearDown() override { env.reset(); }

    // Returns once loading is over, whether it ended in success or error; callers check which.
    ClassMainController *load() {
        auto *c = getOrPutController<ClassMainController>();
        EXPECT_TRUE(waitUntil([c] { return c->loadState() != LoadStateEnum::loading; }));
        return c;
    }
    // Reads one role, found by name through roleNames(), for every row. A role name that is not
    // there makes key() return 0, which is Qt::DisplayRole.
    static QStringList names(CategoryListModel *model, const QByteArray &role = "name") {
        const int r = model->roleNames().key(role);
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) out << model->index(row).data(r).toString();
        return out;
    }
    // Names a plain list with ClassMainController::keyName, the same names the saved arrangement
    // and showNameList() use in these tests.
    static QStringList names(const QList<VideoClassModel> &list) {
        QStringList out;
        for (const auto &c : list) out << ClassMainController::keyName(c);
        return out;
    }
    // Clears the box and stores one record, a JSON array of names, which the next load reads; test
    // 377 relies on there being exactly one record.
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
    // At least four categories, so the arrangement tests below have names to work with.
    const QStringList shown = names(c->showClassList());
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.first(), "最新") << "a plain source begins with the latest tab";
    // The latest tab is the one whose type id is empty.
    EXPECT_EQ(c->showClassList().first().type_id, "");
    EXPECT_TRUE(c->hideClassList().isEmpty());
    EXPECT_EQ(c->showNameList(), shown);
    EXPECT_EQ(FStrorage::categoryBox().length(), 0) << "nothing is written until the user arranges";
}

TEST_F(ClassMain, SavedNamesDecideTabsAndHiddenOnes) {
    // The third name matches no category of the source, to show it is kept but not shown.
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
    // The stored record keeps the unknown name in its place and puts the re-shown name at the end.
    EXPECT_EQ(FStrorage::categoryBox().getAt(0), Json::parse(R"(["电影","不存在的分类","电视剧"])"));
}

TEST_F(ClassMain, DraggingReordersLikeTheDropTarget) {
    struct Case {
        const char *dragged, *target;
        QStringList expected;
    };
    // Worked cases: dragging 纪录片 (row 3) onto 电视剧 (row 1) puts it in the target's row and pushes
    // the target down; dragging 电影 (row 0) onto 综艺 (row 2) takes the target's row after removal,
    // so it lands behind it; an unknown target changes nothing.
    const Case cases[] = {{"纪录片", "电视剧", {"电影", "纪录片", "电视剧", "综艺"}},
                          {"电影", "综艺", {"电视剧", "综艺", "电影", "纪录片"}},
                          {"电影", "纪录片", {"电视剧", "综艺", "纪录片", "电影"}},
                          {"电影", "没有这个", {"电影", "电视剧", "综艺", "纪录片"}}};
    for (const Case &k : cases) {
        saveNames({"电影", "电视剧", "综艺", "纪录片"});
        // Each case removes the controller so load() builds a new one from the freshly saved
        // names.
        ControllerRegistry::instance().remove<ClassMainController>();
        auto *c = load();
        c->sortClassList(k.dragged, k.target);
        EXPECT_EQ(c->showNameList(), k.expected) << k.dragged << " onto " << k.target;
        EXPECT_EQ(names(c->showClassList()), k.expected);
    }
}

TEST_F(ClassMain, SourceChangeReloadsAndDropsListControllers) {
    auto *c = load();
    // The list controller is registered under the type id "1", the key checked below.
    getOrPutController<ClassListController>([] { return new ClassListController("1"); }, "1");
    ASSERT_TRUE(ControllerRegistry::instance().isRegistered<ClassListController>("1"));
    HomeController::setCurrentSource(VideoHostSource::defaultHostList()[4]); // the refused source
    // Switching the source drops the list controllers and clears the shown tabs at once, before
    // the new load ends.
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<ClassListController>("1"));
    EXPECT_TRUE(c->showClassList().isEmpty());
    ASSERT_TRUE(waitUntil([c] { return c->loadState() != LoadStateEnum::loading; }));
    EXPECT_EQ(c->loadState(), LoadStateEnum::error);
    // Switching back to the first source reloads to success on the same controller.
    HomeController::setCurrentSource(VideoHostSource::defaultHostList()[0]);
    ASSERT_TRUE(waitUntil([c] { return c->loadState() == LoadStateEnum::success; }));
}

// The site serves three pages of 20 and an empty fourth, counted through the refresh controller's
// loadFinished.
TEST_F(ClassMain, ThreeFullPagesThenAnEmptyOne) {
    auto *list = getOrPutController<ClassListController>([] { return new ClassListController("1"); }, "1");
    auto *refresh = list->refreshController();
    int loads = 0;
    bool lastNoMore = false;
    QObject::connect(refresh, &RefreshController::loadFinished, [&](bool noMore) {
        ++loads;
        lastNoMore = noMore;
    });
    // The first load is page 1; the three loadMore calls bring the count of loads to 4 and the
    // pages to 2, 3 and the empty 4.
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
    // A refresh is the fifth load.
    list->refresh();
    ASSERT_TRUE(waitUntil([&] { return loads == 5; }));
    EXPECT_EQ(list->videoList()->count(), 20) << "a pull-down reloads page 1 only";
    EXPECT_FALSE(refresh->noMore()) << "and re-enables load-more";
    EXPECT_EQ(list->page, 1);
}

TEST_F(ClassMain, ModelsFollowTheListsRowByRow) {
    saveNames({"电影", "电视剧", "综艺", "纪录片"});
    auto *c = getOrPutController<ClassMainController>();
    // Fatal testers stop the test at the first inconsistent change of either model during loading,
    // hiding, showing or sorting.
    QAbstractItemModelTester shownTester(c->showClassModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester hiddenTester(c->hideClassModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies are attached before the load, so the load itself must also change rows without a
    // model reset.
    QSignalSpy shownReset(c->showClassModel(), &QAbstractItemModel::modelReset);
    QSignalSpy hiddenReset(c->hideClassModel(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(waitUntil([c] { return c->loadState() == LoadStateEnum::success; }));
    // After every change each model must list the same names in the same order as its plain list.
    auto same = [&] {
        EXPECT_EQ(names(c->showClassModel()), names(c->showClassList()));
        EXPECT_EQ(names(c->hideClassModel()), names(c->hideClassList()));
    };
    same();
    // With these categories the typeName role holds the same text as name.
    EXPECT_EQ(names(c->showClassModel(), "typeName"), (QStringList{"电影", "电视剧", "综艺", "纪录片"}));
    EXPECT_EQ(names(c->hideClassModel()).first(), "最新");
    EXPECT_EQ(names(c->hideClassModel(), "typeId").first(), "") << "the latest tab has no type id";
    c->changeAndSaveShowList("综艺", false);
    same();
    c->changeAndSaveShowList("最新", true);
    same();
    // Dragging 最新 onto the first shown tab puts it first.
    c->sortClassList("最新", "电影");
    same();
    EXPECT_EQ(names(c->showClassModel()).first(), "最新");
    EXPECT_EQ(shownReset.count() + hiddenReset.count(), 0);
}

TEST_F(ClassMain, DroppingAChipOnAnotherMovesByRow) {
    struct Case {
        int from, to;
        QStringList expected;
    };
    const QStringList saved{"电影", "电视剧", "综艺", "纪录片"};
    // Worked cases: (3, 1) moves the last chip before row 1; (0, 2) moves the first chip to row 2;
    // the same row, a negative row, and row 4 of four rows all leave the order as saved.
    const Case cases[] = {{3, 1, {"电影", "纪录片", "电视剧", "综艺"}}, {0, 2, {"电视剧", "综艺", "电影", "纪录片"}},
                          {1, 1, saved}, {-1, 2, saved}, {0, 4, saved}};
    for (const Case &k : cases) {
        saveNames(saved);
        ControllerRegistry::instance().remove<ClassMainController>();
        auto *c = load();
        c->moveShownCategory(k.from, k.to);
        EXPECT_EQ(c->showNameList(), k.expected) << k.from << " onto " << k.to;
        EXPECT_EQ(names(c->showClassModel()), k.expected);
    }
}

TEST_F(ClassMain, RetryShowsLoadingAtOnceThenLoadsAgain) {
    // The first load runs against the refused source so the controller starts in error.
    HomeController::setCurrentSource(VideoHostSource::defaultHostList()[4]); // the refused source
    auto *c = load();
    ASSERT_EQ(c->loadState(), LoadStateEnum::error);
    HomeController::setCurrentSource(VideoHostSource::defaultHostList()[0]);
    ASSERT_TRUE(waitUntil([c] { return c->loadState() == LoadStateEnum::success; }));
    auto *list = getOrPutController<ClassListController>([] { return new ClassListController("1"); }, "1");
    ASSERT_TRUE(waitUntil([list] { return list->loadState() == LoadStateEnum::success; }));
    // Both controllers are driven through the FBaseController interface they share.
    for (FBaseController *controller : std::initializer_list<FBaseController *>{c, list}) {
        QSignalSpy states(controller, &FBaseController::loadStateChanged);
        controller->retry();
        // retry() sets loading synchronously, before the request returns.
        EXPECT_EQ(controller->loadState(), LoadStateEnum::loading) << "before the request returns";
        ASSERT_TRUE(waitUntil([controller] { return controller->loadState() == LoadStateEnum::success; }));
        // Exactly two state changes: to loading, then to success.
        EXPECT_EQ(states.count(), 2);
    }
    EXPECT_EQ(list->videoList()->count(), 20);
}

TEST_F(ClassMain, ScreensGetTheRegistrysControllers) {
    ClassMainScreens *screens = ClassMainScreens::instance();
    ClassMainController *first = screens->putClassMain();
    ASSERT_TRUE(first);
    EXPECT_EQ(ControllerRegistry::instance().find<ClassMainController>(), first);
    QPointer<ClassMainController> old(first);
    ClassMainController *second = screens->putClassMain();
    // Deferred deletions are processed so that the QPointer can show whether the first controller
    // was deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull()) << "a new category home replaces the one before";
    EXPECT_EQ(ControllerRegistry::instance().find<ClassMainController>(), second);
    // C++ ownership keeps the QML engine from deleting a controller the registry still holds.
    EXPECT_EQ(QJSEngine::objectOwnership(second), QJSEngine::CppOwnership);

    // Asking twice for the same type id gives the same controller; another id gives another.
    ClassListController *one = screens->classList("1");
    EXPECT_EQ(screens->classList("1"), one);
    EXPECT_NE(screens->classList("2"), one);
    EXPECT_EQ(one->typeId(), "1");
    EXPECT_EQ(ControllerRegistry::instance().find<ClassListController>("1"), one);
    EXPECT_EQ(QJSEngine::objectOwnership(one), QJSEngine::CppOwnership);
}
