// Settings: defaults of a fresh and of a partial stored record, updates writing the whole record.

#include "support/test_env.h"

#include "core/net/image_cache.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QFile>

// With nothing stored, the registry builds the controller from the SetModel defaults. Reading them
// writes nothing: the box still lacks the "setMoel" key afterwards. The version comes from
// MIVO_VERSION, and an empty image cache reads "0.0 MB".
TEST(Settings, FreshDefaultsAreNotWrittenUntilAChange) {
    TestEnv env;
    auto *c = getOrPutController<SettingController>();
    const SetModel &m = c->setModel();
    EXPECT_TRUE(m.isFilterAd);
    EXPECT_FALSE(m.isShowAdult);
    EXPECT_TRUE(m.isMainSource);
    EXPECT_TRUE(m.isShowTV);
    EXPECT_TRUE(m.isSaveBrowserHistory);
    EXPECT_EQ(m.fastForwardTime, 10);
    EXPECT_EQ(m.currentSource, VideoHostSource::defaultHostList().first());
    EXPECT_EQ(m.currentLiveSource, LiveSource::defaultLiveSourceList().first());
    EXPECT_FALSE(FStrorage::settingBox().containsKey("setMoel"));
    EXPECT_EQ(c->appVersion(), QString(MIVO_VERSION));
    EXPECT_EQ(c->imageCacheSize(), "0.0 MB");
}

TEST(Settings, PartialStoredRecordTakesMissingKeyDefaults) {
    TestEnv env;
    // Only isFilterAd is stored, and restart() makes the next controller read this record.
    FStrorage::settingBox().put("setMoel", Json::parse(R"({"isFilterAd": false})"), "SetModel");
    env.restart();
    const SetModel &m = getOrPutController<SettingController>()->setModel();
    EXPECT_FALSE(m.isFilterAd);
    EXPECT_FALSE(m.isSaveBrowserHistory) << "a stored record without the key reads as false";
    // fastForwardTime and currentLiveSource are missing from the record too, yet they still take
    // their defaults (10 and the first live source), unlike isSaveBrowserHistory.
    EXPECT_EQ(m.fastForwardTime, 10);
    EXPECT_EQ(m.currentLiveSource, LiveSource::defaultLiveSourceList().first());
}

TEST(Settings, UpdateChangesOneFieldAndWritesOnce) {
    TestEnv env;
    auto *c = getOrPutController<SettingController>();
    int writes = 0;
    // Counts setModelChanged emissions, so the test can prove that one update gives exactly one
    // change signal.
    QObject::connect(c, &SettingController::setModelChanged, [&] { ++writes; });
    const SetModel before = c->setModel();
    // The initializer names only fastForwardTime. Every other field is expected to keep its value
    // from before, not the struct's default.
    SettingController::updateSetting({.fastForwardTime = 30});
    EXPECT_EQ(writes, 1);
    SetModel expected = before;
    expected.fastForwardTime = 30;
    EXPECT_EQ(c->setModel(), expected);
    env.restart();
    // After the restart the value is read back from the store, which shows the update was written.
    EXPECT_EQ(getOrPutController<SettingController>()->setModel(), expected);
    const Json stored = *FStrorage::settingBox().get("setMoel");
    std::vector<std::string> keys;
    // Collects the stored object's keys in iteration order. The expected list holds all eight
    // fields, so an update writes the whole record, not only the changed key.
    for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"isFilterAd", "isShowAdult", "isMainSource", "currentSource", "currentLiveSource",
                                              "isSaveBrowserHistory", "fastForwardTime", "isShowTV"}));
}

// A stored record of the wrong kinds does not stop the client: the defaults apply and the old
// record is kept in the store's backup table.
TEST(Settings, UnreadableRecordFallsBackToDefaults) {
    TestEnv env;
    // isFilterAd holds a string where a bool belongs, so the record cannot be read as a SetModel.
    FStrorage::settingBox().put("setMoel", Json::parse(R"({"isFilterAd": "no"})"), "SetModel");
    env.restart();
    const SetModel &m = getOrPutController<SettingController>()->setModel();
    EXPECT_TRUE(m.isFilterAd);
    // A count of one means the unreadable record went to the backup table exactly once, and a
    // toast was recorded.
    EXPECT_EQ(FDatabase::instance().quarantinedCount(), 1);
    EXPECT_FALSE(Toast::instance()->history().isEmpty());
}

TEST(Settings, ImageCacheSizeText) {
    // 1572864 is 1.5 × 1024 × 1024, so the text divides by 1024² and keeps one decimal.
    EXPECT_EQ(SettingController::formatCacheSize(1572864), "1.5 MB");
    EXPECT_EQ(SettingController::formatCacheSize(0), "0.0 MB");
    TestEnv env;
    // The file sits in a subdirectory of the cache directory, so imageCacheSize must count nested
    // files to reach 1.5 MB.
    QDir().mkpath(ImageCache::directory() + "/data7");
    QFile f(ImageCache::directory() + "/data7/x.d");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1572864, 'x'));
    f.close();
    EXPECT_EQ(getOrPutController<SettingController>()->imageCacheSize(), "1.5 MB");
}

TEST(Settings, ChangeOrientationsRecordsTheRequest) {
    TestEnv env;
    // A static call; the controller fetched afterwards reports the requested orientation.
    SettingController::changeOrientations(Qt::LandscapeOrientation);
    EXPECT_EQ(getOrPutController<SettingController>()->orientation(), Qt::LandscapeOrientation);
}
