// Launches the client and a minimal Qt Quick window (same OpenGL scene graph) alternately and
// times each from process start to its first frame. With --grid the client runs against the demo
// site and is timed to the first frame that shows a filled category grid, and the proportional set
// size (PSS) of both processes is read 3 s after that frame (--settle S: S seconds after, when the
// client is idle). --mappings prints, for the last run, where each process's PSS goes (its
// /proc/PID/smaps summed by mapped file, anonymous memory and heap apart).
// With --against OTHER the client binary OTHER (an earlier build) is launched in the same rotation
// and reported beside this one, so a change is measured before and after in one run.
// Usage (under a display, e.g. xvfb-run): bench_startup [--grid] [--settle S] [--mappings] [--against OTHER] [runs]

#include "common/bench_util.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;

struct Launch {
    double ms = -1;
    double pssMiB = -1;
    QMap<QString, double> byMapping; // MiB per mapped file name, "[anon]", "[heap]", "[stack]"…
};

int settleMs = 3000;
bool mappings = false;

QMap<QString, double> pssByMapping(qint64 pid) {
    QMap<QString, double> result;
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return result;
    QString current;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (line.startsWith("Pss:")) {
            result[current] += line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
            continue;
        }
        // A mapping's header: "start-end perms offset dev inode [path]"; field lines end in ':'.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || !fields.first().contains('-')) continue;
        const QString path = fields.size() >= 6 ? QString::fromUtf8(fields.mid(5).join(' ')) : QStringLiteral("[anon]");
        current = path.startsWith('/') ? QFileInfo(path).fileName() : path;
    }
    return result;
}

void printMappings(const char *title, const QMap<QString, double> &m) {
    std::vector<std::pair<double, QString>> rows;
    double total = 0;
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        rows.emplace_back(it.value(), it.key());
        total += it.value();
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("%s: PSS %.1f MiB by mapping (largest first)\n", title, total);
    double rest = 0;
    int restCount = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i < 25) std::printf("  %8.1f  %s\n", rows[i].first, qPrintable(rows[i].second));
        else rest += rows[i].first, ++restCount;
    }
    if (restCount) std::printf("  %8.1f  (%d other mappings)\n", rest, restCount);
}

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
        QThread::msleep(settleMs);
        result.pssMiB = pssOf(p.processId());
        if (mappings) result.byMapping = pssByMapping(p.processId());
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
    if (const qsizetype i = args.indexOf(QStringLiteral("--settle")); i >= 0 && i + 1 < args.size()) {
        settleMs = int(args.at(i + 1).toDouble() * 1000);
        args.remove(i, 2);
    }
    mappings = args.removeAll(QStringLiteral("--mappings")) > 0;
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
    QMap<QString, double> clientMappings, minimalMappings, otherMappings;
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
        clientMappings = c.byMapping;
        minimalMappings = m.byMapping;
        if (!against.isEmpty()) {
            QTemporaryDir otherData;
            const Launch o = launch(against, QStringList{"--data-dir", otherData.path()} + clientArgs, grid ? "grid-frame" : "first-frame",
                                    grid, clientEnv);
            if (o.ms < 0) return 1;
            other.push_back(o.ms);
            otherPss.push_back(o.pssMiB);
            otherMappings = o.byMapping;
        }
    }
    const double c = median(client), m = median(minimal);
    std::printf("runs: %d\nminimal Qt Quick window, first frame: median %.1f ms\n", runs, m);
    std::printf("mivo_video, %s: median %.1f ms\nratio: %.2fx\n", grid ? "first frame of a filled category grid" : "first frame", c, c / m);
    if (grid) {
        const double cp = median(clientPss), mp = median(minimalPss);
        std::printf("PSS %.1f s later: mivo_video %.1f MiB, minimal window %.1f MiB, ratio %.2fx\n", settleMs / 1000.0, cp, mp,
                    cp / mp);
    }
    if (!against.isEmpty()) {
        std::printf("%s (--against), same measure: median %.1f ms, ratio to minimal %.2fx\n", qPrintable(against), median(other),
                    median(other) / m);
        if (grid) std::printf("PSS %.1f s later (--against): %.1f MiB\n", settleMs / 1000.0, median(otherPss));
    }
    if (grid && mappings) {
        printMappings("mivo_video", clientMappings);
        printMappings("minimal window", minimalMappings);
        if (!against.isEmpty()) printMappings(qPrintable(against), otherMappings);
    }
    if (grid) {
        demo.kill();
        demo.waitForFinished();
    }
    return 0;
}
