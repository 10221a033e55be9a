// Launches the client and a minimal Qt Quick window (same OpenGL scene graph) alternately and
// times each from process start to its first frame. With --grid the client runs against the demo
// site and is timed to the first frame that shows a filled category grid, and the proportional set
// size (PSS) of both processes is read 3 s after that frame.
// With --against OTHER the client binary OTHER (an earlier build) is launched in the same rotation
// and reported beside this one, so a change is measured before and after in one run.
// Usage (under a display, e.g. xvfb-run): bench_startup [--grid] [--against OTHER] [runs]

#include "common/bench_util.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;

struct Launch {
    double ms = -1;
    double pssMiB = -1;
};

double pssOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

Launch launch(const QString &program, const QStringList &args, const QByteArray &marker, bool measurePss,
              const QProcessEnvironment &env) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    while (!out.contains(marker) && p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
    Launch result;
    if (!out.contains(marker)) {
        std::fprintf(stderr, "%s showed no frame: %s\n", qPrintable(program), p.readAllStandardError().constData());
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.ms = double(t.nsecsElapsed()) / 1e6;
    if (measurePss) {
        QThread::msleep(3000);
        result.pssMiB = pssOf(p.processId());
    }
    p.kill();
    p.waitForFinished(5000);
    return result;
}

QByteArray deploymentFor(const QString &base) {
    auto vod = [&](const char *key) { return (base + "/vod/" + key + "/api.php/provide/vod").toUtf8(); };
    return "{\"videoSources\":[{\"name\":\"演示影院\",\"api\":\"" + vod("a") + "\"},{\"name\":\"演示影视\",\"api\":\"" + vod("b") +
           "\"},{\"name\":\"演示资源\",\"api\":\"" + vod("c") + "\"},{\"name\":\"演示剧场\",\"api\":\"" + vod("d") +
           "\"},{\"name\":\"区域限制源\",\"api\":\"" + vod("forbidden") + "\"},{\"name\":\"慢速源\",\"api\":\"" + vod("slow") +
           "\"}],\"liveSources\":[{\"name\":\"1\",\"url\":\"" + base.toUtf8() + "/live/demo.m3u\"},{\"name\":\"2\",\"url\":\"" +
           base.toUtf8() + "/live/demo.txt\"},{\"name\":\"3\",\"url\":\"" + base.toUtf8() + "/live/mixed.m3u\"},{\"name\":\"4\",\"url\":\"" +
           base.toUtf8() + "/live/sports.m3u\"}],\"suggestUrl\":\"" + base.toUtf8() + "/suggest\",\"updateManifestUrl\":\"" +
           base.toUtf8() + "/update/manifest.json\",\"ipv6TestUrl\":\"" + base.toUtf8() + "/ipv6\",\"feedbackUrl\":\"" +
           base.toUtf8() + "/feedback\",\"proxyBindAddress\":\"127.0.0.1\"}";
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool grid = args.removeAll(QStringLiteral("--grid")) > 0;
    QString against;
    if (const qsizetype i = args.indexOf(QStringLiteral("--against")); i >= 0 && i + 1 < args.size()) {
        against = args.at(i + 1);
        args.remove(i, 2);
    }
    const int runs = args.isEmpty() ? 9 : args.first().toInt();

    QProcess demo;
    QTemporaryDir work;
    QStringList clientArgs;
    if (grid) {
        const QString base = bench::startDemoSite(demo, QStringLiteral(DEMO_SITE));
        if (base.isEmpty()) return 1;
        QFile f(work.filePath("deployment.json"));
        f.open(QIODevice::WriteOnly);
        f.write(deploymentFor(base));
        f.close();
        clientArgs << "--deployment" << f.fileName();
    }

    QProcessEnvironment clientEnv = QProcessEnvironment::systemEnvironment();
    clientEnv.insert("MIVO_REPORT_FIRST_FRAME", grid ? "grid" : "exit");
    QProcessEnvironment minimalEnv = QProcessEnvironment::systemEnvironment();
    if (grid) minimalEnv.insert("MINIMAL_STAY", "1");

    std::vector<double> client, minimal, clientPss, minimalPss, other, otherPss;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir data; // a fresh data directory: a true first start each time
        const Launch c = launch(MIVO_APP, QStringList{"--data-dir", data.path()} + clientArgs, grid ? "grid-frame" : "first-frame",
                                grid, clientEnv);
        const Launch m = launch(MINIMAL_APP, {}, "first-frame", grid, minimalEnv);
        if (c.ms < 0 || m.ms < 0) return 1;
        client.push_back(c.ms);
        minimal.push_back(m.ms);
        clientPss.push_back(c.pssMiB);
        minimalPss.push_back(m.pssMiB);
        if (!against.isEmpty()) {
            QTemporaryDir otherData;
            const Launch o = launch(against, QStringList{"--data-dir", otherData.path()} + clientArgs, grid ? "grid-frame" : "first-frame",
                                    grid, clientEnv);
            if (o.ms < 0) return 1;
            other.push_back(o.ms);
            otherPss.push_back(o.pssMiB);
        }
    }
    const double c = median(client), m = median(minimal);
    std::printf("runs: %d\nminimal Qt Quick window, first frame: median %.1f ms\n", runs, m);
    std::printf("mivo_video, %s: median %.1f ms\nratio: %.2fx\n", grid ? "first frame of a filled category grid" : "first frame", c, c / m);
    if (grid) {
        const double cp = median(clientPss), mp = median(minimalPss);
        std::printf("PSS 3 s later: mivo_video %.1f MiB, minimal window %.1f MiB, ratio %.2fx\n", cp, mp, cp / mp);
    }
    if (!against.isEmpty()) {
        std::printf("%s (--against), same measure: median %.1f ms, ratio to minimal %.2fx\n", qPrintable(against), median(other),
                    median(other) / m);
        if (grid) std::printf("PSS 3 s later (--against): %.1f MiB\n", median(otherPss));
    }
    if (grid) {
        demo.kill();
        demo.waitForFinished();
    }
    return 0;
}
