// Hostile scripts and answers against mivo-cli, for one build or two compared in the same run:
//   (1) a script source whose searchVideo awaits in an endless loop, in a search over every source;
//   (1b) a script source whose getVideoList queues a promise that queues itself;
//   (2) a script awaiting "req" on an answer of 60,000 nested arrays;
//   (3) a plain source answering one object with 100,000 and 200,000 keys.
// Each run is capped (time and memory) and reports wall time, the child's peak memory, how it
// ended and what it answered.
//
//   bench_hostile_scripts [--before PATH_TO_OLD_MIVO_CLI] [--after PATH] [--cap-seconds N]

#include "common/bench_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString option(const QStringList &args, const QString &name, const QString &fallback = {}) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

QByteArray deploymentFor(const QString &base) {
    const QByteArray b = base.toUtf8();
    QByteArray vod, live;
    for (const char *key : {"a", "b", "c", "d", "delay10-1", "delay10-2"})
        vod += QByteArray(vod.isEmpty() ? "" : ",") + "{\"name\":\"演示" + key + "\",\"api\":\"" + b + "/vod/" + key + "/api.php/provide/vod\"}";
    for (const char *list : {"demo.m3u", "demo.txt", "mixed.m3u", "sports.m3u"})
        live += QByteArray(live.isEmpty() ? "" : ",") + "{\"name\":\"" + list + "\",\"url\":\"" + b + "/live/" + list + "\"}";
    return "{\"videoSources\":[" + vod + "],\"liveSources\":[" + live + "],\"suggestUrl\":\"" + b + "/suggest\",\"updateManifestUrl\":\"" + b +
           "/update/manifest.json\",\"ipv6TestUrl\":\"" + b + "/ipv6\",\"feedbackUrl\":\"" + b + "/feedback\",\"proxyBindAddress\":\"127.0.0.1\"}";
}

struct World {
    QString cli;
    QStringList common; // --data-dir, --deployment
    QString spinApi, deepApi;
    QString wideApi(int n) const { return base + QStringLiteral("/hostile-json/wide?n=%1").arg(n); }
    QString base;
};

// A data folder with the hostile sources added through the client's own import.
bool prepare(World &w, const QString &cli, const QString &base, const QString &dir) {
    w.cli = cli;
    w.base = base;
    QFile deployment(dir + "/deployment.json");
    if (!deployment.open(QIODevice::WriteOnly)) return false;
    deployment.write(deploymentFor(base));
    deployment.close();
    w.common = QStringList{"--data-dir", dir + "/data", "--deployment", deployment.fileName()};
    w.spinApi = base + "/script/spin.js";
    w.deepApi = base + "/script/demo.js?deep";
    QFile list(dir + "/hostile.json");
    if (!list.open(QIODevice::WriteOnly)) return false;
    list.write("[{\"name\":\"空转\",\"api\":\"" + w.spinApi.toUtf8() + "\",\"instance\":\"spinScript\",\"webSite\":\"" + base.toUtf8() +
               "/vod/c/api.php/provide/vod\"},{\"name\":\"深层\",\"api\":\"" + w.deepApi.toUtf8() +
               "\",\"instance\":\"demoScript\",\"webSite\":\"" + base.toUtf8() + "/hostile-json/deep?n=60000\"}]");
    list.close();
    auto setup = [&](const QStringList &args) {
        const bench::CappedRun r = bench::runCapped(cli, w.common + args, 60, 4096);
        if (r.exitCode != 0 || !r.killedFor.isEmpty()) std::fprintf(stderr, "setup %s failed: %s\n", qPrintable(args.join(' ')), r.err.constData());
        return r.exitCode == 0;
    };
    return setup({"sources", "import", list.fileName(), "--add", "all"});
}

void report(const char *what, const bench::CappedRun &r, const QString &answered) {
    std::printf("    %-34s %8.0f ms  peak %7.1f MiB  %-24s %s\n", what, r.wallMs, r.peakRssKiB / 1024.0, qPrintable(bench::endOf(r)),
                qPrintable(answered));
}

void runAll(const char *label, const QString &cli, const QString &base, double capSeconds) {
    QTemporaryDir dir;
    World w;
    std::printf("%s: %s\n", label, qPrintable(cli));
    if (!prepare(w, cli, base, dir.path())) return;
    const long capMiB = 3072;

    const bench::CappedRun search = bench::runCapped(cli, w.common + QStringList{"search", QStringLiteral("天")}, capSeconds, capMiB);
    const int lines = search.out.trimmed().isEmpty() ? 0 : int(search.out.trimmed().split('\n').size());
    report("(1) search, one source spins", search, QStringLiteral("%1 of 8 sources answered").arg(lines));

    const bench::CappedRun chain = bench::runCapped(cli, w.common + QStringList{"browse", "list", "1", "--source", w.spinApi}, capSeconds, capMiB);
    report("(1b) promise that queues itself", chain, chain.err.trimmed().right(90));

    const bench::CappedRun deep = bench::runCapped(cli, w.common + QStringList{"browse", "classes", "--source", w.deepApi}, capSeconds, capMiB);
    report("(2) req on 60,000 nested arrays", deep, deep.err.trimmed().right(90));

    for (int n : {100000, 200000}) {
        bench::runCapped(cli, w.common + QStringList{"sources", "add", QStringLiteral("宽%1").arg(n), w.wideApi(n)}, 60, capMiB);
        const bench::CappedRun wide = bench::runCapped(cli, w.common + QStringList{"browse", "classes", "--source", w.wideApi(n)}, capSeconds, capMiB);
        report(n == 100000 ? "(3) object with 100,000 keys" : "(3) object with 200,000 keys", wide, wide.err.trimmed().right(90));
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const double cap = option(args, "--cap-seconds", "30").toDouble();
    QProcess site;
    const QString base = bench::startDemoSite(site, QStringLiteral(MIVO_DEMO_SITE_BIN));
    if (base.isEmpty()) return 1;
    const QString before = option(args, "--before");
    if (!before.isEmpty()) runAll("before", before, base, cap);
    runAll("after", option(args, "--after", QStringLiteral(MIVO_CLI_BIN)), base, cap);
    site.kill();
    site.waitForFinished(5000);
    return 0;
}
