// Favourites and browsing history on the real store and the demo site: keys, toggling, order,
// the same video from two sources, the update pass (counters with a failing and a slow source, and
// late answers that must not land on another video or count in a newer pass), history stamps, one
// entry per video and the isSaveBrowserHistory switch.

#include "script/script_test_support.h"
#include "support/demo_site.h"

#include "catalogue/api.h"
#include "core/runtime/controller_registry.h"
#include "features/favorite_list/browser_history_controller.h"
#include "features/favorite_list/favorite_boxes.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/setting/setting_controller.h"

#include <QCryptographicHash>
#include <QRegularExpression>

using scripttest::finish;

namespace {

VideoHostSource source(const QString &name, const QString &api) {
    VideoHostSource s;
    s.name = name;
    s.api = api;
    return s;
}

VideoHostSource vod(const QString &key) {
    return source(QStringLiteral("演示") + key, DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(key)));
}

VideoDetailModel video(const QString &id, const VideoHostSource &host, const QString &name = QStringLiteral("片")) {
    VideoDetailModel v;
    v.vod_id = id;
    v.vod_name = name;
    v.host = host;
    return v;
}

QStringList ids(const QList<VideoDetailModel> &list) {
    QStringList out;
    for (const auto &v : list) out << v.vod_id + u'@' + v.host.name.value_or(QString());
    return out;
}

class FavoriteTest : public StoreTest {
protected:
    void SetUp() override { DemoSite::shared().useAsDeployment(); }
    // A fresh controller over what the box holds now, without an update pass.
    FavoriteListController *restart(bool check = false) {
        ControllerRegistry::instance().remove<FavoriteListController>();
        return getOrPutController<FavoriteListController>([check] { return new FavoriteListController(check); });
    }
    // A real video of demo source a (its detail answers on every source serving a's catalogue).
    VideoDetailModel realVideo(int n = 0) {
        const auto page = finish(API::getIndexData(vod(QStringLiteral("a"))));
        EXPECT_TRUE(page && page->list.size() > n);
        return page->list.value(n);
    }
};

TEST_F(FavoriteTest, KeysToggleOrderAndTwoSources) {
    auto *c = restart();
    const VideoDetailModel a = video(QStringLiteral("7"), vod(QStringLiteral("a")));
    const VideoDetailModel b = video(QStringLiteral("7"), vod(QStringLiteral("b")));
    EXPECT_EQ(FavoriteListController::getKey(a),
              QString::fromLatin1(QCryptographicHash::hash((a.host.api + QStringLiteral("7")).toUtf8(), QCryptographicHash::Md5).toHex()));
    EXPECT_FALSE(c->isFavorite(std::nullopt));

    // Toggling twice leaves nothing.
    c->addOrRemove(a);
    EXPECT_TRUE(c->isFavorite(a));
    c->addOrRemove(a);
    EXPECT_FALSE(c->isFavorite(a));
    EXPECT_EQ(c->count(), 0);
    EXPECT_EQ(FStrorage::favoriteBox().length(), 0);

    // The same video from two sources is two favourites; adding one again moves it to the front
    // and makes its record the newest.
    c->add(a);
    c->add(b);
    c->add(a);
    EXPECT_EQ(ids(c->favoriteList()), (QStringList{"7@演示a", "7@演示b"}));
    EXPECT_EQ(FStrorage::favoriteBox().length(), 2);
    EXPECT_EQ(FStrorage::favoriteBox().keyAt(1), FavoriteListController::getKey(a));
    // Removing a video that is not there changes nothing.
    c->remove(video(QStringLiteral("8"), vod(QStringLiteral("a"))));
    EXPECT_EQ(c->count(), 2);

    // After a restart: newest first, update times cleared in memory only.
    VideoDetailModel dated = video(QStringLiteral("9"), vod(QStringLiteral("c")));
    dated.vod_time = QStringLiteral("2024-01-01 00:00:00");
    c->add(dated);
    c = restart();
    EXPECT_EQ(ids(c->favoriteList()), (QStringList{"9@演示c", "7@演示a", "7@演示b"}));
    EXPECT_EQ(c->favoriteList()[0].vod_time, QString());
    EXPECT_EQ(FStrorage::favoriteBox().recordAt<VideoDetailModel>(2).vod_time, QStringLiteral("2024-01-01 00:00:00"));
}

TEST_F(FavoriteTest, UpdatePassCountsEveryFavouriteOnceAndRefreshesWhatAnswers) {
    const VideoDetailModel real = realVideo();
    auto *c = restart();
    c->add(video(real.vod_id, source(QStringLiteral("死"), QStringLiteral("http://127.0.0.1:1/api.php/provide/vod"))));
    c->add(video(real.vod_id, vod(QStringLiteral("delay600-1"))));
    c->add(video(real.vod_id, vod(QStringLiteral("a"))));
    c = restart(true);
    ASSERT_TRUE(waitUntil([c] { return c->isCheckComplete(); }, 10000));
    EXPECT_EQ(c->updateCount(), 2);
    EXPECT_EQ(c->failCount(), 1);
    // Refreshed entries carry the source's update time and keep their own source.
    EXPECT_EQ(ids(c->favoriteList()), (QStringList{real.vod_id + "@演示a", real.vod_id + "@演示delay600-1", real.vod_id + "@死"}));
    EXPECT_EQ(c->favoriteList()[0].vod_time, real.vod_time);
    EXPECT_FALSE(c->favoriteList()[1].vod_time.isEmpty());
    EXPECT_TRUE(c->favoriteList()[2].vod_time.isEmpty());
    // The store keeps the records as they were added.
    EXPECT_TRUE(FStrorage::favoriteBox().recordAt<VideoDetailModel>(0).vod_time.isEmpty());
}

TEST_F(FavoriteTest, LateAnswersNeitherLandOnAnotherVideoNorCountInANewerPass) {
    const VideoDetailModel first = realVideo(0), second = realVideo(1);
    auto *c = restart();
    c->add(video(second.vod_id, vod(QStringLiteral("a")), QStringLiteral("second")));
    c->add(video(first.vod_id, vod(QStringLiteral("delay800-1")), QStringLiteral("slow")));
    // [slow, second]: the slow one's answer comes after it was removed, when "second" sits where it was.
    c->checkUpdate();
    c->remove(c->favoriteList()[0]);
    ASSERT_TRUE(waitUntil([c] { return c->isCheckComplete() && c->checksInFlight() == 0; }));
    ASSERT_EQ(c->count(), 1);
    EXPECT_EQ(c->favoriteList()[0].vod_id, second.vod_id);
    EXPECT_EQ(c->updateCount() + c->failCount(), 1);

    // A newer pass started while the first is out counts only its own answers.
    c->add(video(first.vod_id, vod(QStringLiteral("delay800-2"))));
    c->checkUpdate();
    c->checkUpdate();
    ASSERT_TRUE(waitUntil([c] { return c->isCheckComplete() && c->checksInFlight() == 0; }, 10000));
    EXPECT_EQ(c->updateCount() + c->failCount(), 2);

    // Removing a selection ends the pass as complete.
    c->checkUpdate();
    c->removeList({c->favoriteList()[0]});
    EXPECT_TRUE(c->isCheckComplete());
    EXPECT_EQ(c->updateCount(), c->count());
    EXPECT_EQ(c->failCount(), 0);
}

TEST_F(FavoriteTest, SelectionModeSelectAllAndDelete) {
    auto *c = restart();
    for (const char *id : {"1", "2", "3"}) c->add(video(QString::fromLatin1(id), vod(QStringLiteral("a"))));
    // [3, 2, 1]
    c->toggleManage();
    EXPECT_TRUE(c->isManage());
    c->toggleSelected(0);
    c->toggleSelected(2);
    EXPECT_TRUE(c->isSelected(0));
    EXPECT_FALSE(c->isSelected(1));
    EXPECT_FALSE(c->isSelectedAll());
    // Leaving selection mode clears the selection; entering again starts with none.
    c->toggleManage();
    c->toggleManage();
    EXPECT_EQ(c->selectedCount(), 0);
    // Select all ticks the box; tapping it again clears.
    c->toggleSelectAll();
    EXPECT_TRUE(c->isSelectedAll());
    c->toggleSelectAll();
    EXPECT_EQ(c->selectedCount(), 0);
    // Deleting the selection: the others stay, the pass counts as complete.
    c->toggleSelected(0);
    c->toggleSelected(2);
    c->removeSelected();
    EXPECT_EQ(ids(c->favoriteList()), QStringList{"2@演示a"});
    EXPECT_EQ(FStrorage::favoriteBox().length(), 1);
    EXPECT_TRUE(c->isCheckComplete());
    EXPECT_EQ(c->updateCount(), 1);
    c->toggleSelectAll();
    c->removeSelected();
    EXPECT_EQ(c->count(), 0);
    EXPECT_TRUE(c->isSelectedAll()); // nothing left, nothing selected
}

class HistoryTest : public StoreTest {
protected:
    BrowserHistoryController *restart() {
        ControllerRegistry::instance().remove<BrowserHistoryController>();
        return getOrPutController<BrowserHistoryController>();
    }
};

TEST_F(HistoryTest, StampedVisitsOneEntryPerVideoAndTheSwitch) {
    auto *h = restart();
    const VideoDetailModel a = video(QStringLiteral("1"), vod(QStringLiteral("a")));
    const VideoDetailModel b = video(QStringLiteral("2"), vod(QStringLiteral("a")));
    const VideoDetailModel a2 = video(QStringLiteral("1"), vod(QStringLiteral("b")));
    h->addHistory(std::nullopt);
    h->addHistory(a);
    h->addHistory(b);
    h->addHistory(a2);
    h->addHistory(a); // again: to the front with a new stamp
    EXPECT_EQ(ids(h->browseHistoryList()), (QStringList{"1@演示a", "1@演示b", "2@演示a"}));
    static const QRegularExpression stampForm(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)"));
    for (const auto &v : h->browseHistoryList()) EXPECT_TRUE(stampForm.match(v.vod_time).hasMatch()) << v.vod_time.toStdString();
    EXPECT_EQ(BrowserHistoryController::stamp(QDateTime(QDate(2024, 5, 1), QTime(20, 15, 3, 123))), QStringLiteral("2024-05-01 20:15:03.123"));
    // The box holds the same entries oldest first.
    FBox &box = FStrorage::videoBrowseBox();
    ASSERT_EQ(box.length(), 3);
    EXPECT_EQ(ids({box.recordAt<VideoDetailModel>(0), box.recordAt<VideoDetailModel>(1), box.recordAt<VideoDetailModel>(2)}),
              (QStringList{"2@演示a", "1@演示b", "1@演示a"}));

    // Removing takes the matching record out of the box, whatever its place.
    h->removeHistory(a2);
    EXPECT_EQ(ids(restart()->browseHistoryList()), (QStringList{"1@演示a", "2@演示a"}));

    // With the switch off visits change nothing; what is there stays.
    SettingUpdate off;
    off.isSaveBrowserHistory = false;
    SettingController::updateSetting(off);
    h = restart();
    h->addHistory(video(QStringLiteral("3"), vod(QStringLiteral("c"))));
    h->addHistory(b);
    EXPECT_EQ(ids(restart()->browseHistoryList()), (QStringList{"1@演示a", "2@演示a"}));

    // The history's selection deletes its entries and their records.
    h = restart();
    h->toggleManage();
    h->toggleSelected(1);
    h->removeSelected();
    EXPECT_EQ(ids(restart()->browseHistoryList()), QStringList{"1@演示a"});
}

} // namespace
