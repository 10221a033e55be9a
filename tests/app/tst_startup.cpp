// The client's start-up as a process: printed lines carry the prefix, a failing step ends start-up
// with the error printed and no window, a good start reaches its first frame.

#include "support/demo_site.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
struct ClientRun {
    int code;
    QByteArray out, err;
};

ClientRun runClient(const QStringList &args, int timeoutMs = 30000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MIVO_REPORT_FIRST_FRAME", "exit");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MIVO_BUILD_DIR "/src/mivo_video"), args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}
} // namespace

TEST(Startup, AFailingStepEndsStartupWithoutAWindow) {
    QTemporaryDir dir;
    QFile bad(dir.filePath("deployment.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"videoSources\": 3}");
    bad.close();
    for (const QString &file : {dir.filePath("missing.json"), bad.fileName()}) {
        const ClientRun r = runClient({"--data-dir", dir.filePath("data"), "--deployment", file});
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.out.contains("first-frame")) << "no window was shown";
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.contains("deployment file " + file + ": ")) << err.toStdString();
        // The error's text, one blank, the stack trace (frames numbered from #0).
        EXPECT_TRUE(err.contains(QRegularExpression(": [^\n]+ #0 "))) << err.toStdString();
    }
}

// A database that cannot be opened (here a folder in its place) ends start-up at the store step
// with its path and the reason, and is left where it is.
TEST(Startup, AStoreThatCannotBeOpenedEndsStartup) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data/mivo_store.sqlite");
    ASSERT_TRUE(QDir().mkpath(path));
    const ClientRun r = runClient({"--data-dir", dir.filePath("data")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.out.contains("first-frame")) << "no window was shown";
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.contains("local store: cannot open " + path + ": unable to open database file (Is a directory) #0 ")) << err.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(dir.filePath("data")).entryList({"mivo_store.sqlite*"}, QDir::AllEntries), QStringList{"mivo_store.sqlite"});
}

TEST(Startup, PrintedLinesCarryThePrefixAndTheWindowShows) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    QTemporaryDir dir;
    QFile deployment(dir.filePath("deployment.json"));
    ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
    deployment.write(DemoSite::shared().deploymentJson());
    deployment.close();
    const ClientRun r = runClient({"--data-dir", dir.filePath("data"), "--deployment", deployment.fileName()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("first-frame"));
    for (const QByteArray &line : r.err.split('\n'))
        if (!line.isEmpty()) EXPECT_TRUE(line.startsWith("Interceptor: ")) << line.toStdString();
}
