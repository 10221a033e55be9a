// The player adapter on the real mpv engine, headless (vo=null, ao=null), playing demo-site
// episodes over loopback and, where a rule needs a video longer than three minutes, a clip made
// with ffmpeg: opening and toggling, the resume rules across a restart, the bound of the position
// box, skip sections and the outro, seek clamps, the error rule, the ad-filter route through the
// local proxy, a downloaded copy preferred, and release.

#include "support/demo_site.h"
#include "support/test_clip.h"
#include "support/proxy_address.h"
#include "support/test_env.h"

#include "core/proxy/local_serve.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_controller.h"
#include "player/player_adapter.h"
#include "player/player_boxes.h"

#include <gtest/gtest.h>

#include <mpv/client.h>

#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A 400-second clip (5 frames a second, small), made once per test process.
QString longClip() { return testClip(400, QStringLiteral("96x54"), 25); }

QString episode(const QString &program, const QString &tag) {
    return DemoSite::shared().url("/hls/" + program + "/" + tag + "/index.m3u8");
}

QString enginePath(StreamPlayerAdapter &adapter) {
    char *path = mpv_get_property_string(adapter.player()->core()->handle(), "path");
    const QString out = path ? QString::fromUtf8(path) : QString();
    mpv_free(path);
    return out;
}

// The address the engine has opened, once it has taken it.
bool opened(StreamPlayerAdapter &adapter, const QString &address) {
    return waitUntil([&] { return enginePath(adapter) == address; }, 5000);
}

int toastCount(const QString &text) {
    int n = 0;
    for (const Toast::Record &r : Toast::instance()->history())
        if (r.text == text) ++n;
    return n;
}

class PlayerAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("null", "null");
        Deployment::setCurrent(Deployment::fromJsonText(proxyTestDeploymentJson(proxyTestAddress()), "test"));
        StreamPlayerAdapter::setLocalVideoLookup({});
        adapter = std::make_unique<StreamPlayerAdapter>();
    }
    void TearDown() override {
        if (adapter) QCoro::waitFor(adapter->release());
        adapter.reset();
        StreamPlayerAdapter::setLocalVideoLookup({});
    }

    void play(const QString &url, const QString &title = {}, bool allowAdFilter = false, bool isLive = false) {
        QCoro::waitFor(
            adapter->play(allowAdFilter, isLive, std::nullopt, url, title.isEmpty() ? std::nullopt : std::optional(title)));
    }
    bool waitPosition(qint64 atLeastMs, int ms = 15000) {
        return waitUntil([&] { return adapter->position() >= atLeastMs; }, ms);
    }

    TestEnv env;
    std::unique_ptr<StreamPlayerAdapter> adapter;
};

TEST_F(PlayerAdapterTest, SameAddressTogglesPauseAndOpensAgainAfterCompletion) {
    const QString url = episode("plain", "toggle");
    QCoro::waitFor(adapter->setRate(4));
    play(url, "演示 第1集");
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->position() > 0; }));
    EXPECT_EQ(adapter->playUrl(), url);
    EXPECT_EQ(adapter->positionKey(), "演示第1集");
    EXPECT_EQ(adapter->sectionKey(), "演示");

    play(url, "演示 第1集");
    ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
    const qint64 pausedAt = adapter->position();
    play(url, "演示 第1集");
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }));
    EXPECT_GE(adapter->position(), pausedAt); // resumed, not reopened

    ASSERT_TRUE(waitUntil([&] { return adapter->completed(); }, 20000));
    EXPECT_EQ(adapter->playUrl(), "");
    EXPECT_GE(adapter->duration(), 11900);

    // After completion the same address opens again, from the beginning.
    play(url, "演示 第1集");
    ASSERT_TRUE(waitUntil([&] { return !adapter->completed() && adapter->playing() && adapter->position() > 0; }));
    EXPECT_LT(adapter->position(), 6000);
    EXPECT_EQ(adapter->playUrl(), url);
}

TEST_F(PlayerAdapterTest, PositionsAreSavedTwoSecondsBackAndDroppedNearTheEnd) {
    const QString clip = longClip();
    ASSERT_FALSE(clip.isEmpty());
    FBox &box = FStrorage::videoPosBox();
    // Observed after the adapter has handled each position event (its connection came first).
    QList<std::pair<qint64, std::optional<Json>>> seen;
    play(clip, "长片 第1集");
    QObject::connect(adapter->player(), &MpvEngine::positionChanged, adapter.get(), [&](qint64 ms) {
        seen.append({ms / 1000, box.get("长片第1集")});
    });
    ASSERT_TRUE(waitPosition(3400));
    bool sawSecondThree = false;
    for (const auto &[s, stored] : seen) {
        if (s <= 2) {
            EXPECT_FALSE(stored.has_value()) << "second " << s;
        }
        if (s == 3) {
            sawSecondThree = true;
            EXPECT_EQ(stored, Json(1));
        }
    }
    EXPECT_TRUE(sawSecondThree);

    QCoro::waitFor(adapter->seek(100000));
    ASSERT_TRUE(waitUntil([&] { return box.get("长片第1集").value_or(Json(0)).get<int>() >= 98; }));
    // Within 180 s of the end the saved position goes.
    QCoro::waitFor(adapter->seek(230000));
    ASSERT_TRUE(waitUntil([&] { return !box.containsKey("长片第1集"); }));
}

TEST_F(PlayerAdapterTest, SavedPositionResumesAfterRestartWithToast) {
    const QString clip = longClip();
    ASSERT_FALSE(clip.isEmpty());
    play(clip, "长片 第2集");
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && !adapter->resumePending() && adapter->duration() > 0; }));
    QCoro::waitFor(adapter->seek(120000));
    ASSERT_TRUE(waitUntil([&] { return FStrorage::videoPosBox().get("长片第2集").value_or(Json(0)).get<int>() >= 118; }));
    QCoro::waitFor(adapter->release());
    adapter.reset();

    env.restart();
    const int saved = FStrorage::videoPosBox().get("长片第2集").value_or(Json(0)).get<int>();
    ASSERT_GE(saved, 118);
    adapter = std::make_unique<StreamPlayerAdapter>();
    play(clip, "长片 第2集");
    EXPECT_TRUE(adapter->resumePending());
    ASSERT_TRUE(waitUntil([&] { return toastCount("即将跳转到上次播放位置...") == 1; }, 8000));
    ASSERT_TRUE(waitPosition(qint64(saved) * 1000));
    EXPECT_FALSE(adapter->resumePending());
    EXPECT_LT(adapter->position(), qint64(saved + 5) * 1000);
}

TEST_F(PlayerAdapterTest, TheTwoHundredFirstSavedVideoDropsTheOldest) {
    const QString clip = longClip();
    ASSERT_FALSE(clip.isEmpty());
    FBox &box = FStrorage::videoPosBox();
    for (int i = 0; i < 200; ++i)
        box.put(QString("旧视频%1").arg(i), Json(10 + i));
    play(clip, "新视频");
    ASSERT_TRUE(waitUntil([&] { return adapter->duration() > 0; }));
    QCoro::waitFor(adapter->seek(50000));
    ASSERT_TRUE(waitUntil([&] { return box.containsKey("新视频"); }));
    EXPECT_EQ(box.length(), 200);
    EXPECT_FALSE(box.containsKey("旧视频0"));
    EXPECT_TRUE(box.containsKey("旧视频1"));
    EXPECT_EQ(box.keyAt(199), std::optional<QString>("新视频"));
}

TEST_F(PlayerAdapterTest, SkipSectionAppliesOncePerPlay) {
    FStrorage::timeSectionBox().put("跳过", Json::array({Json::array({3, 6})}));
    QCoro::waitFor(adapter->setRate(2));
    play(episode("plain", "skip"), "跳过 第1集");
    ASSERT_EQ(adapter->sections(), (QList<QList<int>>{{3, 6}}));
    ASSERT_TRUE(waitUntil([&] { return toastCount("跳过片段中") == 1; }));
    ASSERT_TRUE(waitPosition(6000, 3000));
    EXPECT_TRUE(adapter->sections().isEmpty());

    // Seeking back into the section plays it.
    QCoro::waitFor(adapter->seek(3500));
    qint64 lowest = 99999;
    ASSERT_TRUE(waitUntil([&] {
        lowest = std::min(lowest, adapter->position());
        return lowest < 4500 && adapter->position() >= 6500;
    }));
    EXPECT_EQ(toastCount("跳过片段中"), 1);
}

TEST_F(PlayerAdapterTest, OutroAndOverlongSectionsSeekToTheEnd) {
    struct Case {
        const char *name;
        Json sections;
        const char *toast;
        qint64 trigger; // ms at which the skip starts
    };
    const Case cases[] = {
        // Outro of 4 s on a 12 s episode: from second 8, to duration - 1 s.
        {"outro", Json::array({Json::array({99999999, 4})}), "跳过片尾", 8000},
        // A section ending beyond the duration: to the duration in whole seconds.
        {"beyond", Json::array({Json::array({2, 100})}), "跳过片段中", 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Toast::instance()->clearHistory();
        FStrorage::timeSectionBox().put(c.name, c.sections);
        QCoro::waitFor(adapter->setRate(2));
        play(episode("plain", c.name), QString(c.name) + " 第1集");
        qint64 before = 0;
        ASSERT_TRUE(waitUntil([&] {
            if (toastCount(c.toast) == 0) before = adapter->position();
            return toastCount(c.toast) == 1;
        }));
        EXPECT_GE(before, c.trigger - 1000);
        EXPECT_LT(before, c.trigger + 500);
        // The jump lands in the last second (or at the very end) and the episode completes.
        ASSERT_TRUE(waitUntil([&] { return adapter->completed() || adapter->position() >= 10900; }, 3000));
        ASSERT_TRUE(waitUntil([&] { return adapter->completed(); }, 5000));
        EXPECT_EQ(toastCount(c.toast), 1);
    }
}

TEST_F(PlayerAdapterTest, SeekIsClampedToTheVideo) {
    play(episode("plain", "seek"), "seek");
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->duration() > 0; }));
    QCoro::waitFor(adapter->playOrPause());
    ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
    QCoro::waitFor(adapter->seek(6000));
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->position() - 6000) < 300; }));
    QCoro::waitFor(adapter->seek(-5000));
    ASSERT_TRUE(waitUntil([&] { return adapter->position() < 300; }));
    QCoro::waitFor(adapter->seek(600000));
    // Past the end: one second before the end.
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->position() - (adapter->duration() - 1000)) < 300; }));
}

double engineNumber(StreamPlayerAdapter &adapter, const char *name) {
    char *text = mpv_get_property_string(adapter.player()->core()->handle(), name);
    const double value = text ? QString::fromUtf8(text).toDouble() : -1000;
    mpv_free(text);
    return value;
}

TEST_F(PlayerAdapterTest, TheEngineIsMadeByTheFirstPlayAndTakesWhatWasAskedBefore) {
    // No engine until something is played; levels and speed asked for meanwhile are kept.
    EXPECT_EQ(adapter->player(), nullptr);
    EXPECT_DOUBLE_EQ(adapter->volume(), 1.0);
    EXPECT_DOUBLE_EQ(adapter->brightness(), 0.5);
    QCoro::waitFor(adapter->setVolume(0.4));
    QCoro::waitFor(adapter->setBrightness(0.75));
    QCoro::waitFor(adapter->setRate(1.5));
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.4);
    EXPECT_DOUBLE_EQ(adapter->brightness(), 0.75);
    play(episode("plain", "early-levels"), "先设 第1集");
    ASSERT_NE(adapter->player(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }));
    EXPECT_DOUBLE_EQ(engineNumber(*adapter, "volume"), 40);
    EXPECT_DOUBLE_EQ(engineNumber(*adapter, "brightness"), 50);
    EXPECT_DOUBLE_EQ(engineNumber(*adapter, "speed"), 1.5);
    EXPECT_DOUBLE_EQ(adapter->volume(), 0.4);
    // After release nothing makes an engine again.
    QCoro::waitFor(adapter->release());
    play(episode("plain", "early-levels"), "先设 第1集");
    EXPECT_EQ(adapter->player(), nullptr);
}

// Two plays asked for in a row: the first still waiting (its downloaded-copy lookup is slow) when
// the second opens must not open its address over the second one afterwards.
TEST_F(PlayerAdapterTest, TheLastPlayAskedForWinsOverAnEarlierOneStillWaiting) {
    const QString first = episode("plain", "asked-first"), second = episode("plain", "asked-second");
    play(episode("plain", "warm-up"));
    // The first address's lookup waits until the gate opens.
    QPromise<void> gate;
    const QFuture<void> opens = gate.future();
    gate.start();
    bool firstLookedUp = false;
    StreamPlayerAdapter::setLocalVideoLookup([&](QString url) -> QCoro::Task<std::optional<QString>> {
        if (url == first) {
            co_await opens;
            firstLookedUp = true;
        }
        co_return std::nullopt;
    });
    QCoro::Task<void> waiting = adapter->play(false, false, std::nullopt, first, std::nullopt);
    play(second);
    ASSERT_TRUE(opened(*adapter, second));
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return firstLookedUp && waiting.isReady(); }));
    EXPECT_EQ(adapter->openedAddress().toStdString(), second.toStdString());
    EXPECT_EQ(adapter->playUrl().toStdString(), second.toStdString());
    EXPECT_TRUE(waitUntil([&] { return adapter->playing(); }));
    EXPECT_EQ(enginePath(*adapter).toStdString(), second.toStdString());
}

TEST_F(PlayerAdapterTest, VolumeAndBrightnessAreThePlayersOwnLevels) {
    // Once playing: mpv's full volume and neutral brightness, then what mpv reports.
    play(episode("plain", "levels"), "音量 第1集");
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }));
    ASSERT_TRUE(waitUntil([&] { return adapter->volume() == 1.0; }));
    EXPECT_DOUBLE_EQ(adapter->brightness(), 0.5);
    QList<std::pair<QString, double>> indicated;
    QObject::connect(adapter.get(), &StreamPlayerAdapter::levelIndicatorRequested, [&](const QString &kind, double value) {
        indicated.append({kind, value});
    });
    QCoro::waitFor(adapter->setVolume(0.3));
    QCoro::waitFor(adapter->setBrightness(0.25));
    ASSERT_TRUE(
        waitUntil([&] { return std::abs(adapter->volume() - 0.3) < 1e-6 && std::abs(adapter->brightness() - 0.25) < 1e-6; }));
    // Values outside 0..1 are refused and change nothing.
    QCoro::waitFor(adapter->setBrightness(1.5));
    QCoro::waitFor(adapter->setVolume(-0.1));
    // mpv applies changes in order: once a later valid one is in, a refused one would have shown.
    QCoro::waitFor(adapter->setBrightness(0.2));
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->brightness() - 0.2) < 1e-6; }));
    EXPECT_NEAR(adapter->volume(), 0.3, 1e-6);
    EXPECT_EQ(indicated, (QList<std::pair<QString, double>>{{"volume", 0.3}, {"brightness", 0.25}, {"brightness", 0.2}}));
}

TEST_F(PlayerAdapterTest, ErrorRule) {
    struct Case {
        QString text;
        bool localPlaying;
        QString shown; // "" = nothing shown
    };
    const QString marker = LocalServe::marker;
    const Case cases[] = {
        {"ffurl_read returned 0xffffffc4 while reading", false, ""},
        {"tcp: Operation timed out", false, ""},
        {"Error decoding audio.", false, ""},
        {"HTTP error 403 Forbidden Failed to open http://a/b.m3u8.", false, "当前源禁止您网络所在的地区访问，请换源～"},
        {"Failed to open http://a/b.m3u8.", false, "视频资源链接失败～"},
        {"unrecognized file format", false, "unrecognized file format"},
        {"Failed to open http://127.0.0.1:7777/t/" + marker + "http://a/b.m3u8.", false, "出错 http://a/b.m3u8."},
        {"HTTP error 404 on http://127.0.0.1:7777/t/" + marker + "http://a/403.m3u8", false,
         "当前源禁止您网络所在的地区访问，请换源～"},
        {"Failed to open /data/video/x/index.m3u8", true, ""},
        {"Operation timed out", true, ""},
    };
    const QString clip = longClip();
    ASSERT_FALSE(clip.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.localPlaying != !adapter->localUrl().isEmpty()) {
            QCoro::waitFor(adapter->play(false, false, c.localPlaying ? std::optional(clip) : std::nullopt,
                                         c.localPlaying ? std::nullopt : std::optional(episode("plain", "err")), "错误"));
        }
        Toast::instance()->clearHistory();
        adapter->_onError(c.text);
        const auto &history = Toast::instance()->history();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(history.isEmpty());
        } else {
            ASSERT_EQ(history.size(), 1);
            EXPECT_EQ(history.first().text, c.shown);
        }
    }
}

TEST_F(PlayerAdapterTest, EngineFailuresReachTheUser) {
    const struct {
        const char *path;
        const char *shown;
    } cases[] = {
        {"/test/status/403", "当前源禁止您网络所在的地区访问，请换源～"},
        {"/test/status/404", "视频资源链接失败～"},
    };
    QStringList errors; // the engine's own texts, for the overlay
    QObject::connect(adapter.get(), &StreamPlayerAdapter::error, [&](const QString &text) { errors << text; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Toast::instance()->clearHistory();
        errors.clear();
        play(DemoSite::shared().url(c.path), "坏地址");
        // The previous case's play may still report late (its toast can land after the clear), so
        // this case waits for its own toast and its own engine text.
        const auto toastShown = [&] {
            const auto &history = Toast::instance()->history();
            return std::any_of(history.begin(), history.end(), [&](const auto &t) { return t.text == c.shown; });
        };
        EXPECT_TRUE(waitUntil(toastShown, 10000));
        const QString failed = "Failed to open " + DemoSite::shared().url(c.path);
        EXPECT_TRUE(waitUntil([&] { return std::any_of(errors.begin(), errors.end(), [&](const QString &e) { return e.contains(failed); }); }))
            << errors.join(" | ").toStdString();
    }
}

TEST_F(PlayerAdapterTest, AdFilterRouteThroughTheProxyAndDirectOtherwise) {
    ASSERT_TRUE(getOrPutController<SettingController>()->setModel().isFilterAd);
    const QString url = episode("ads", "route");
    QCoro::waitFor(adapter->setRate(8));
    play(url, "广告 第1集", true);
    ASSERT_TRUE(LocalServe::instance().isRunning());
    EXPECT_TRUE(opened(*adapter, LocalServe::instance().adLocalServeUrl() + "mivoVideoApp" + url));
    ASSERT_TRUE(waitUntil([&] { return adapter->duration() > 0; }));
    // The three inserted advertisements are gone: 12 s of content remain.
    EXPECT_LT(adapter->duration(), 12500);
    ASSERT_TRUE(waitUntil([&] { return adapter->completed(); }, 20000));
    EXPECT_TRUE(Toast::instance()->history().isEmpty());

    // Not allowed by the caller (a script source), a live channel, or the setting off: the
    // address itself, advertisements included.
    const struct {
        const char *tag;
        bool allow, live, setting;
    } direct[] = {{"script", false, false, true}, {"live", true, true, true}, {"off", true, false, false}};
    for (const auto &d : direct) {
        SCOPED_TRACE(d.tag);
        SettingUpdate update;
        update.isFilterAd = d.setting;
        SettingController::updateSetting(update);
        const QString address = episode("ads", d.tag);
        play(address, QString("广告 ") + d.tag, d.allow, d.live);
        EXPECT_TRUE(opened(*adapter, address));
        ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->duration() > 0; }));
        EXPECT_GT(adapter->duration(), 17000);
    }

    // release stops the proxy.
    QCoro::waitFor(adapter->release());
    EXPECT_FALSE(LocalServe::instance().isRunning());
    EXPECT_EQ(adapter->player(), nullptr);
}

TEST_F(PlayerAdapterTest, ProxyThatCannotStartFallsBackToTheAddress) {
    // The proxy's port is taken on its address.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress(proxyTestAddress()), LocalServe::port));
    const QString url = episode("plain", "fallback");
    play(url, "回退", true);
    EXPECT_EQ(toastCount("广告过滤开启失败～"), 1);
    EXPECT_TRUE(opened(*adapter, url));
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->position() > 0; }));
}

TEST_F(PlayerAdapterTest, DownloadedCopyIsPreferredAndNeverProxied) {
    const QString clip = longClip();
    ASSERT_FALSE(clip.isEmpty());
    const QString url = episode("ads", "downloaded");
    QStringList asked;
    StreamPlayerAdapter::setLocalVideoLookup([&](QString u) -> QCoro::Task<std::optional<QString>> {
        asked << u;
        co_return u == url ? std::optional(clip) : std::nullopt;
    });
    play(url, "已下载", true);
    EXPECT_EQ(asked, QStringList{url});
    EXPECT_TRUE(opened(*adapter, clip));
    EXPECT_FALSE(LocalServe::instance().isRunning());
    EXPECT_EQ(adapter->playUrl(), url);
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->duration() > 300000; }));
}

} // namespace
