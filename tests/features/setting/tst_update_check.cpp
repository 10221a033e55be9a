// The update check: versions compared part by part, and the demo site's manifests (newer, same,
// not digits, not JSON, not an object, missing version, unreachable) through the settings
// controller: the busy panel always dismissed, then the dialog, the centred toast or the failure
// toast; "去更新" opens only a web address.

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/toast.h"
#include "features/setting/external_url.h"
#include "features/setting/setting_controller.h"
#include "features/setting/update_manifest.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// Each case gives an installed version, a remote version and whether the remote counts as newer.
// Parts compare as numbers, so "1.10" beats "1.9.9", and a missing part equals zero, so "1.0"
// against "1.0.0" is not newer. Leading zeros and surrounding spaces are accepted. A part that is
// not digits, an empty part, a sign, or a value too large for an integer makes the remote not
// newer. An empty installed version loses to any valid remote.
TEST(UpdateManifest, VersionsComparePartByPartAsNumbers) {
    struct Case {
        const char *local, *remote;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3", "1.2.4", true},   {"1.2.3", "1.2.3", false},    {"1.2.4", "1.2.3", false},
        {"1.0.0", "1.1", true},     {"1.9.9", "1.10", true},      {"1.10", "1.9.9", false},
        {"1.0", "1.0.0", false},    {"1.0.0", "1.0.0.1", true},   {"1.0.0", "2", true},
        {"1.2.3", "01.2.4", true},  {"1.2.3", " 1.2.4 ", true},   {"1.2.3", "下一版", false},
        {"1.2.3", "", false},       {"1.2.3", "v1.3", false},     {"1.2.3", "1.3-beta", false},
        {"1.2.3", "1..4", false},   {"1.2.3", "1.4.", false},     {"1.2.3", "-2", false},
        {"1.2.3", "99999999999999999999.0", false}, {"", "0.0.1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateManifest::isNewer(c.local, c.remote), c.newer) << c.local << " vs " << c.remote;
}

// Only a JSON object whose "version" is a string or a number is read, and a number is turned into
// text ("2", "1.5"). A null or array version, a top-level array or string, HTML and an empty body
// all give no manifest.
TEST(UpdateManifest, ReadsObjectsWithAVersionOnly) {
    struct Case {
        const char *body;
        bool read;
        const char *version;
    };
    const Case cases[] = {
        {R"({"version": "1.4.2", "apk": "http://h/a"})", true, "1.4.2"},
        {R"({"version": 2})", true, "2"},
        {R"({"version": 1.5})", true, "1.5"},
        {R"({"apk": "http://h/a"})", false, ""},
        {R"({"version": null})", false, ""},
        {R"({"version": ["1.0"]})", false, ""},
        {R"([{"version": "9.0"}])", false, ""},
        {R"("1.0.1")", false, ""},
        {"<html>502</html>", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        const auto m = UpdateManifest::fromBody(c.body);
        EXPECT_EQ(m.has_value(), c.read) << c.body;
        // The version is compared only when a manifest came back.
        if (m) EXPECT_EQ(m->version, QString::fromUtf8(c.version)) << c.body;
    }
}

// Answers every choice dialog with `answer` and keeps the centred toasts' alignment.
struct FakePresenter : QObject {
    int answer = 0;
    FakePresenter() {
        // While attached, this object is the Toast's presenter. Each choice dialog is answered
        // from the queued call below with the current answer.
        Toast::instance()->attachPresenter(this);
        connect(Toast::instance(), &Toast::alertRequested, this,
                [this](int id, const QStringList &, const QString &) {
                    // Answered from the event loop, as a person would, after the dialog is up.
                    QMetaObject::invokeMethod(this, [this, id] { Toast::instance()->finishAlert(id, answer); }, Qt::QueuedConnection);
                });
    }
    // Detaches in the destructor, so Toast no longer refers to this object once it is gone.
    ~FakePresenter() override { Toast::instance()->attachPresenter(nullptr); }
};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the deployment at the demo site before each test. TearDown does it again because
        // check() replaces the deployment's manifest address.
        DemoSite::shared().useAsDeployment();
        Toast::instance()->clearHistory();
        // Replaces the opener so "去更新" only records the address in opened. TearDown restores it
        // with an empty function.
        ExternalUrl::setOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override {
        ExternalUrl::setOpener({});
        // Restores the application version, which WiderPartIsNewerThanTheInstalledVersion changes.
        QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
        DemoSite::shared().useAsDeployment();
    }
    // Runs the check against /update/<file> to its end.
    void check(const QString &file) {
        // Copies the current deployment and swaps only the manifest address, so every other
        // deployment value stays as the demo site set it.
        Deployment d = Deployment::current();
        d.updateManifestUrl = DemoSite::shared().url("/update/" + file);
        Deployment::setCurrent(d);
        auto *c = getOrPutController<SettingController>();
        // The spy is created before checkUpdate, so it is already listening when the check starts.
        // wait fails the test if updateCheckFinished has not come within 10 seconds.
        QSignalSpy finished(c, &SettingController::updateCheckFinished);
        c->checkUpdate();
        ASSERT_TRUE(finished.wait(10000)) << file.toStdString();
    }
    // What the user saw after the busy panel, in order ("kind:text").
    static QStringList shown() {
        QStringList out;
        for (const Toast::Record &r : Toast::instance()->history())
            if (r.kind != QLatin1String("dismiss")) out << r.kind + ":" + r.text;
        return out;
    }
    // Addresses the fake opener was asked to open, in order.
    QStringList opened;
    TestEnv env;
};

TEST_F(UpdateCheck, EachManifestEndsWithItsMessageAndTheBusyPanelGone) {
    struct Case {
        const char *file;
        QStringList shown;
    };
    // The busy panel is expected first in every case.
    const QString hud = "hud:检查更新中";
    // A version that is newer shows the dialog with that version, including the shorter "1.1" and
    // the numeric 2. A version that is the same or not digits ends with the up-to-date toast. A
    // body that is not JSON, not an object, or has no version ends with the failure toast.
    const Case cases[] = {
        {"manifest.json", {hud, "alert:检测到最新版本 1.0.1"}},
        {"same.json", {hud, "toast:已是最新版本~"}},
        {"bad.json", {hud, "toast:已是最新版本~"}},
        {"short.json", {hud, "alert:检测到最新版本 1.1"}},
        {"number.json", {hud, "alert:检测到最新版本 2"}},
        {"notjson.json", {hud, "toast:检查更新失败~"}},
        {"array.json", {hud, "toast:检查更新失败~"}},
        {"noversion.json", {hud, "toast:检查更新失败~"}},
    };
    for (const Case &c : cases) {
        // History is cleared per case, so shown() holds only this check's records.
        Toast::instance()->clearHistory();
        check(c.file);
        EXPECT_EQ(shown(), c.shown) << c.file;
        EXPECT_FALSE(Toast::instance()->hudShown()) << c.file;
    }
    // An address that does not answer: the client's failure toast, then the check's.
    Toast::instance()->clearHistory();
    check("missing.json");
    const QStringList s = shown();
    // Three entries: the busy panel, a toast from the HTTP client whose text is not fixed here,
    // and then the check's own failure toast.
    ASSERT_EQ(s.size(), 3) << s.join(" | ").toStdString();
    EXPECT_EQ(s.first(), hud);
    EXPECT_TRUE(s[1].startsWith("toast:")) << s[1].toStdString();
    EXPECT_EQ(s.last(), "toast:检查更新失败~");
    EXPECT_FALSE(Toast::instance()->hudShown());
    // No dialog was answered in any of these checks, so nothing was opened.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheck, LatestVersionToastIsCentred) {
    // The presenter stays attached for this test. The last row of the toast list model is then
    // checked for the up-to-date message and the Center alignment.
    FakePresenter presenter;
    ToastListModel *model = Toast::instance()->toasts();
    check("same.json");
    ASSERT_GE(model->rowCount(), 1);
    const QModelIndex last = model->index(model->rowCount() - 1);
    EXPECT_EQ(model->data(last, ToastListModel::MessageRole).toString(), "已是最新版本~");
    EXPECT_EQ(model->data(last, ToastListModel::AlignmentRole).toInt(), int(Toast::Center));
}

TEST_F(UpdateCheck, GoToUpdateOpensTheManifestsWebAddressOnly) {
    FakePresenter presenter;
    // Answer 0 dismisses the dialog without opening anything.
    presenter.answer = 0; // "取消"
    check("manifest.json");
    EXPECT_TRUE(opened.isEmpty());

    presenter.answer = 1; // "去更新"
    check("manifest.json");
    // Answer 1 opens the manifest's "apk" address, here the demo site's /update/download.
    EXPECT_EQ(opened, QStringList{DemoSite::shared().url("/update/download")});

    opened.clear();
    check("local-apk.json"); // "apk" is a file: address
    EXPECT_TRUE(opened.isEmpty());
    // The dialog is still shown for a file: address, but choosing it opens nothing.
    EXPECT_TRUE(Toast::instance()->history().last().kind == "alert");
}

TEST_F(UpdateCheck, WiderPartIsNewerThanTheInstalledVersion) {
    // 1.10 after 1.9.9: joined digits would compare 110 with 199 and miss the update.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.9"));
    // Restarting makes the controller read the changed application version.
    env.restart();
    ASSERT_EQ(getOrPutController<SettingController>()->appVersion(), "1.9.9");
    check("wide.json");
    EXPECT_EQ(shown().last(), "alert:检测到最新版本 1.10");
    Toast::instance()->clearHistory();
    check("short.json"); // 1.1 is older than 1.9.9
    EXPECT_EQ(shown().last(), "toast:已是最新版本~");
}

TEST(ExternalUrl, OpensOnlyHttpAndHttps) {
    QStringList opened;
    ExternalUrl::setOpener([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    for (const char *address : {"http://127.0.0.1:1/a", "HTTPS://127.0.0.1/b", "file:///etc/passwd", "javascript:alert(1)",
                                "ftp://127.0.0.1/c", "/etc/passwd", "", "http://", "smb://host/share", "x-scheme-handler:q"})
        ExternalUrl::open(address);
    // Clears the opener so later tests cannot write into this local list after it goes out of
    // scope.
    ExternalUrl::setOpener({});
    EXPECT_EQ(opened, (QStringList{"http://127.0.0.1:1/a", "https://127.0.0.1/b"}));
}

} // namespace
