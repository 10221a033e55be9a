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

// The lines the client printed itself (Qt's own warnings come with the zone's prefix).
static QStringList ownLines(const QByteArray &err) {
    QStringList out;
    for (const QString &line : QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith("Interceptor: ")) out << line;
    return out;
}

// A missing or damaged deployment file ends start-up with one line naming the file and what is
// wrong with it: no stack trace (the file is at fault, not the client).
TEST(Startup, AFailingStepEndsStartupWithoutAWindow) {
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray text; // empty: the file is missing
        const char *reason;
    } cases[] = {
        {"missing.json", {}, "does not exist"},
        {"kinds.json", "{\"videoSources\": 3}", "\"videoSources\" must be an array of 6 objects"},
        {"cut.json", "{\"videoSources\": [{\"name\": \"a\"", "not a JSON object"},
        {"binary.json", QByteArray("\x00\xff\xfe garbage", 12), "not a JSON object"},
    };
    for (const auto &c : cases) {
        const QString file = dir.filePath(c.name);
        if (!c.text.isEmpty()) {
            QFile bad(file);
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write(c.text);
        }
        const ClientRun r = runClient({"--data-dir", dir.filePath("data"), "--deployment", file});
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.out.contains("first-frame")) << "no window was shown";
        EXPECT_EQ(ownLines(r.err), QStringList{"deployment file " + file + ": " + c.reason}) << r.err.toStdString();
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
    EXPECT_EQ(ownLines(r.err), QStringList{"local store: cannot open " + path + ": unable to open database file (Is a directory)"})
        << err.toStdString();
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
