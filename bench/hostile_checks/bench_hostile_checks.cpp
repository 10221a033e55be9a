// `mivo-cli sources import` of a list of --sources entries on one host (the demo site's
// /hostile/slow-source, answering each check after --ms milliseconds), run with two builds of
// mivo-cli, round by round in turn. Prints per build and round, and the median per build:
//   - checks passed and failed (every entry is healthy: all should pass);
//   - wall time of the mivo-cli run (start to exit, including its start-up);
//   - peak resident memory of the mivo-cli process (ru_maxrss from wait4).
// Both builds talk to this build's demo site on 127.0.0.1.
//
// usage: bench_hostile_checks --before MIVO_CLI --after MIVO_CLI [--sources 100] [--ms 250] [--rounds 3]

#include "common/bench_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs mivo-cli `sources import` on the demo site's slow-source list with two builds in turn, and
// reports checks passed and failed, wall time and the child's peak resident memory. main starts
// the demo site, builds the list URL from --sources and --ms, then in each round calls importOnce
// for the "before" build and then the "after" build. importOnce writes a deployment.json that
// points only at the demo site into a fresh temporary folder, spawns mivo-cli with its output sent
// to files, waits on it with wait4 and parses its JSON report. Round 0 is printed as a warm-up and
// kept out of the medians, and any run with an error stops the program with exit 1.
extern char **environ;

namespace {

// passed and failed stay -1 unless the child exits 0 with a non-empty JSON report; otherwise error
// holds the child's trimmed standard error.
struct Run {
    int passed = -1;
    int failed = -1;
    double wallMs = 0;
    double peakMiB = 0;
    QString error;
};

// Returns the argument after the first occurrence of name, or an empty string when the flag is
// absent or is the last argument.
QString option(const QStringList &args, const QString &name) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

// Every URL is built under base, so all video, live and service endpoints of the child's
// deployment resolve to the demo site.
QByteArray deployment(const QString &base) {
    // The key differs by kind: video sources take "api" and live sources take "url".
    auto source = [&](const char *name, const QString &path, const char *key) {
        return QJsonObject{{"name", QString::fromUtf8(name)}, {key, base + path}};
    };
    QJsonObject d;
    d["videoSources"] = QJsonArray{source("演示影院", "/vod/a/api.php/provide/vod", "api"), source("演示影视", "/vod/b/api.php/provide/vod", "api"),
                                   source("演示资源", "/vod/c/api.php/provide/vod", "api"), source("演示剧场", "/vod/d/api.php/provide/vod", "api"),
                                   source("演示五", "/vod/nocat/api.php/provide/vod", "api"), source("演示六", "/vod/empty/api.php/provide/vod", "api")};
    d["liveSources"] = QJsonArray{source("演示直播", "/live/demo.m3u", "url"), source("演示直播 txt", "/live/demo.txt", "url"),
                                  source("混合列表", "/live/mixed.m3u", "url"), source("体育频道", "/live/sports.m3u", "url")};
    d["suggestUrl"] = base + "/suggest";
    d["updateManifestUrl"] = base + "/update/manifest.json";
    d["ipv6TestUrl"] = base + "/ipv6";
    d["feedbackUrl"] = base + "/feedback";
    d["proxyBindAddress"] = QStringLiteral("127.0.0.1");
    return QJsonDocument(d).toJson();
}

// One `sources import` in a fresh data folder, through fork/exec so that wait4 reports the
// child's own peak memory.
Run importOnce(const QString &cli, const QString &base, const QString &listUrl) {
    Run run;
    QTemporaryDir dir;
    QFile dep(dir.filePath("deployment.json"));
    if (!dep.open(QIODevice::WriteOnly) || dep.write(deployment(base)) < 0) return run;
    dep.close();
    const QByteArray out = QFile::encodeName(dir.filePath("out.json"));
    const QByteArray err = QFile::encodeName(dir.filePath("err.txt"));
    // posix_spawn does not search PATH, so --before and --after must be paths to the binaries.
    QList<QByteArray> words{QFile::encodeName(cli), "--data-dir", QFile::encodeName(dir.filePath("data")), "--deployment",
                            QFile::encodeName(dep.fileName()), "sources", "import", listUrl.toUtf8()};
    std::vector<char *> argv;
    // The char pointers point into words, which must stay alive until posix_spawn has copied them.
    for (QByteArray &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These file actions run in the child only, sending its standard output to out.json and its
    // standard error to err.txt while this process's descriptors stay as they are.
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The clock starts before the spawn, so the wall time includes the child's start-up.
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        run.error = QStringLiteral("cannot start %1").arg(cli);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and reports that child's own usage. ru_maxrss is in KiB
    // on Linux, so 51200 becomes 50.0 MiB below.
    wait4(pid, &status, 0, &usage);
    run.wallMs = clock.nsecsElapsed() / 1e6;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    QFile result(QString::fromLocal8Bit(out));
    result.open(QIODevice::ReadOnly);
    const QJsonObject report = QJsonDocument::fromJson(result.readAll()).object();
    // A non-zero exit, death by a signal, or an empty or unparsable report counts as a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.isEmpty()) {
        QFile e(QString::fromLocal8Bit(err));
        e.open(QIODevice::ReadOnly);
        run.error = QString::fromUtf8(e.readAll()).trimmed();
        return run;
    }
    // toInt gives 0 when the report lacks the key.
    run.passed = report["successCount"].toInt();
    run.failed = report["errorCount"].toInt();
    return run;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString before = option(args, "--before"), after = option(args, "--after");
    if (before.isEmpty() || after.isEmpty()) {
        std::fprintf(stderr, "usage: bench_hostile_checks --before MIVO_CLI --after MIVO_CLI [--sources 100] [--ms 250] [--rounds 3]\n");
        return 2;
    }
    const int sources = bench::intOption(args, "--sources", 100);
    const int ms = bench::intOption(args, "--ms", 250);
    const int rounds = bench::intOption(args, "--rounds", 3);

    QProcess site;
    const QString base = bench::startDemoSite(site, QStringLiteral(MIVO_DEMO_SITE_BIN));
    if (base.isEmpty()) return 1;
    // For example, --sources 100 --ms 250 gives <base>/hostile/slow-sources.json?n=100&ms=250.
    const QString listUrl = QStringLiteral("%1/hostile/slow-sources.json?n=%2&ms=%3").arg(base, QString::number(sources), QString::number(ms));

    std::printf("sources import of %d entries on one host, each answering after %d ms (%s)\n", sources, ms, qPrintable(base));
    std::printf("%-7s %-6s %7s %7s %10s %12s\n", "build", "round", "passed", "failed", "wall ms", "peak RSS MiB");
    const struct {
        const char *name;
        QString cli;
    } builds[] = {{"before", before}, {"after", after}};
    // Index 0 is the "before" build and index 1 the "after" build, matching the order in builds.
    std::vector<double> wall[2], rss[2], passed[2];
    // The loop runs rounds + 1 times because r == 0 is the warm-up, and within each round the two
    // builds alternate.
    for (int r = 0; r <= rounds; ++r) {
        for (int b = 0; b < 2; ++b) {
            const Run run = importOnce(builds[b].cli, base, listUrl);
            if (!run.error.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", builds[b].name, qPrintable(run.error));
                return 1;
            }
            std::printf("%-7s %-6s %7d %7d %10.0f %12.1f\n", builds[b].name, r == 0 ? "warm" : qPrintable(QString::number(r)), run.passed,
                        run.failed, run.wallMs, run.peakMiB);
            if (r == 0) continue;
            wall[b].push_back(run.wallMs);
            rss[b].push_back(run.peakMiB);
            passed[b].push_back(run.passed);
        }
    }
    // The median of passed is printed against the requested entry count, so 100/100 means every
    // check passed.
    for (int b = 0; b < 2; ++b)
        std::printf("median %-7s passed %.0f/%d   wall %.0f ms   peak RSS %.1f MiB\n", builds[b].name, bench::median(passed[b]), sources,
                    bench::median(wall[b]), bench::median(rss[b]));
    // The demo site is killed outright, and waitForFinished reaps it, waiting at most 3 s.
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
