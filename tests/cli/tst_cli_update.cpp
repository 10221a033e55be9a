// mivo-cli update check against the demo site's manifests, and cache size / cache clear over real
// cached files in the data directory.

#include "support/cli_test.h"
#include "support/demo_site.h"

#include <QDir>
#include <QFile>

namespace {

// The fixture adds useManifest, which rewrites deployment.json from the demo site's deployment
// JSON with only updateManifestUrl changed. An ASSERT failure inside it returns from the helper
// only.
class CliUpdate : public CliTest {
protected:
    // Points the deployment's manifest at /update/<file>.
    void useManifest(const QString &file) {
        Json d = Json::parse(DemoSite::shared().deploymentJson().toStdString());
        d["updateManifestUrl"] = json::toStd(DemoSite::shared().url("/update/" + file));
        QFile f(m_dir.filePath("deployment.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(d.dump()));
    }
};

TEST_F(CliUpdate, CheckPrintsTheComparisonOrFails) {
    const std::string download = json::toStd(DemoSite::shared().url("/update/download"));
    struct Case {
        const char *file;
        const char *remote;
        bool update;
    };
    // The local version is 1.0.0 in every case. A remote "1.1" or "2" counts as newer, an equal
    // "1.0.0" does not, and a non-numeric "下一版" gives update false rather than an error.
    const Case cases[] = {{"manifest.json", "1.0.1", true}, {"same.json", "1.0.0", false}, {"bad.json", "下一版", false},
                          {"short.json", "1.1", true},      {"number.json", "2", true}};
    for (const Case &c : cases) {
        useManifest(c.file);
        const Json out = ok({"update", "check"});
        EXPECT_EQ(out, (Json{{"local", "1.0.0"}, {"remote", c.remote}, {"update", c.update}, {"url", download}})) << c.file;
    }
    // These manifests are not JSON, are an array, lack a version, or do not exist. Each must exit
    // 1 with an empty stdout and the update-check failure text on stderr.
    for (const char *file : {"notjson.json", "array.json", "noversion.json", "missing.json"}) {
        useManifest(file);
        const CliRun r = cli({"update", "check"});
        EXPECT_EQ(r.code, 1) << file;
        EXPECT_TRUE(r.out.isEmpty()) << file;
        EXPECT_TRUE(QString::fromUtf8(r.err).contains("检查更新失败~")) << file << ": " << r.err.toStdString();
    }
}

TEST_F(CliUpdate, CacheSizeAndClear) {
    // An empty cache reports 0 bytes, and the text is megabytes with one decimal.
    EXPECT_EQ(ok({"cache", "size"}), (Json{{"bytes", 0}, {"text", "0.0 MB"}}));
    // Files as the image cache lays them out: data and prepared folders.
    const QDir cache(m_dir.filePath("data/image_cache"));
    ASSERT_TRUE(QDir().mkpath(cache.filePath("data8/a")));
    ASSERT_TRUE(QDir().mkpath(cache.filePath("prepared")));
    const auto write = [&](const QString &name, qint64 size) {
        QFile f(cache.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    };
    write("data8/a/one.d", 1024 * 1024);
    write("data8/a/two.d", 300 * 1024);
    write("prepared/three.d", 12);
    // Worked number: 1048576 + 307200 + 12 = 1355788 bytes, and 1355788 / 1048576 is about 1.29,
    // printed as "1.3 MB".
    EXPECT_EQ(ok({"cache", "size"}), (Json{{"bytes", 1024 * 1024 + 300 * 1024 + 12}, {"text", "1.3 MB"}}));
    // clear prints the size left after clearing, which is zero.
    EXPECT_EQ(ok({"cache", "clear"}), (Json{{"bytes", 0}, {"text", "0.0 MB"}}));
    // The folders the running cache writes into stay.
    EXPECT_TRUE(cache.exists("data8/a"));
    EXPECT_TRUE(cache.exists("prepared"));
    // An unknown cache subcommand exits with code 1.
    EXPECT_EQ(cli({"cache", "wipe"}).code, 1);
}

} // namespace
