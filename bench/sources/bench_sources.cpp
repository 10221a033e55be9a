// Checking an import list the way the import panel does: every entry's request sent at once (3 s
// send and receive time-outs), each answer applied on the UI thread as it arrives.
//
// The list holds --sources entries on the demo site, spread over --hosts loopback addresses (real
// lists name many sites), plus --silent entries on a local port that accepts connections and never
// answers. Prints, per round and as the median over the rounds:
//   - wall time until the check is complete (every entry passed or failed); with silent entries it
//     is bounded by the time-outs, so about 3 s plus the connection time;
//   - the time until the last answer of the demo site (the answering part alone);
//   - the longest gap between two ticks of a 1 ms timer meanwhile, i.e. the longest stall of the
//     event loop (goal < 16 ms: the interface keeps drawing).
//
// usage: bench_sources [--sources 300] [--hosts 30] [--silent 100] [--rounds 3]

#include "common/bench_util.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "features/video_sources/video_sources_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using bench::median;
using bench::intOption;

struct Round {
    double completeMs = 0;
    double lastAnswerMs = 0;
    double longestStallMs = 0;
    double startMs = 0; // time spent inside praserList (parse, duplicates, sending every request)
    int passed = 0;
    int failed = 0;
};

Round checkOnce(const Json &list, int answering) {
    auto *controller = getOrPutController<VideoSourcesController>();
    Round round;
    QElapsedTimer clock;
    bench::StallMeter stalls;
    // The answering entries come first; the moment the last of them is done is noted.
    QObject::connect(controller->importList(), &QAbstractItemModel::dataChanged, controller, [&](const QModelIndex &from) {
        if (from.row() < answering && controller->importList()->at(from.row()).state != VideoSourceState::checking)
            round.lastAnswerMs = std::max(round.lastAnswerMs, clock.nsecsElapsed() / 1e6);
    });
    QEventLoop loop;
    QObject::connect(controller, &VideoSourcesController::checkCompleted, &loop, &QEventLoop::quit);
    stalls.start();
    clock.start();
    controller->praserList(list);
    round.startMs = clock.nsecsElapsed() / 1e6;
    if (!controller->checkComplete()) loop.exec();
    round.completeMs = clock.nsecsElapsed() / 1e6;
    stalls.stop();
    round.longestStallMs = stalls.longestMs();
    round.passed = controller->successCount();
    round.failed = controller->errorCount();
    ControllerRegistry::instance().remove<VideoSourcesController>();
    return round;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = intOption(args, "--sources", 300);
    const int hosts = std::clamp(intOption(args, "--hosts", 30), 1, 200);
    const int silentCount = intOption(args, "--silent", 100);
    const int rounds = intOption(args, "--rounds", 3);

    QProcess site;
    const QString base = bench::startDemoSiteOnHosts(site, QStringLiteral(MIVO_DEMO_SITE_BIN), hosts);
    if (base.isEmpty()) return 1;
    Deployment::initialise();

    QTcpServer silent; // accepts and never answers
    if (!silent.listen(QHostAddress::LocalHost)) return 1;

    Json list = Json::array();
    for (int n = 0; n < count; ++n) {
        const QString host = bench::onHost(base, n, hosts);
        list.push_back({{"name", json::toStd(QStringLiteral("源 %1").arg(n))},
                        {"api", json::toStd(QStringLiteral("%1/vod/delay1-%2/api.php/provide/vod").arg(host).arg(n))}});
    }
    for (int n = 0; n < silentCount; ++n)
        list.push_back({{"name", json::toStd(QStringLiteral("无响应 %1").arg(n))},
                        {"api", json::toStd(QStringLiteral("http://127.0.0.1:%1/n%2").arg(silent.serverPort()).arg(n))}});

    std::printf("check of %d entries on %d hosts + %d that never answer (%s)\n", count, hosts, silentCount, qPrintable(base));
    std::printf("%-8s %9s %12s %15s %14s %8s %8s\n", "round", "start ms", "complete ms", "last answer ms", "max stall ms", "passed",
                "failed");
    std::vector<double> completes, answers, stalls;
    for (int r = 0; r <= rounds; ++r) {
        const Round round = checkOnce(list, count);
        std::printf("%-8s %9.1f %12.1f %15.1f %14.1f %8d %8d\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), round.startMs,
                    round.completeMs,
                    round.lastAnswerMs, round.longestStallMs, round.passed, round.failed);
        if (r == 0) continue;
        completes.push_back(round.completeMs);
        answers.push_back(round.lastAnswerMs);
        stalls.push_back(round.longestStallMs);
    }
    std::printf("median   complete %.0f ms   last answer %.0f ms   max stall %.1f ms (goal < 16)\n", median(completes),
                median(answers), median(stalls));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
