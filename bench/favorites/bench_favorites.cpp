// An update pass of the favourites: 200 favourites on 20 loopback hosts of the demo site, 20 of
// them on a server that accepts and never answers (their checks end at the 3-second time-out).
// Reports the time until the pass is complete (goal: the time-out plus at most 100 ms) and the
// event loop's longest stall meanwhile (goal: under 16 ms).
//
//   bench_favorites [--favorites N] [--hosts N] [--silent N] [--rounds N]

#include "common/bench_util.h"

#include "app/records/record_types.h"
#include "catalogue/api.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/store/f_strorage.h"
#include "features/favorite_list/favorite_list_controller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using bench::intOption;
using bench::median;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = intOption(args, "--favorites", 200);
    const int hosts = std::clamp(intOption(args, "--hosts", 20), 1, 200);
    const int silentCount = intOption(args, "--silent", 20);
    const int rounds = intOption(args, "--rounds", 3);

    QProcess site;
    const QString base = bench::startDemoSiteOnHosts(site, QStringLiteral(MIVO_DEMO_SITE_BIN), hosts);
    if (base.isEmpty()) return 1;
    Deployment::initialise();
    registerRecordTypes();
    QTemporaryDir data;
    FDatabase::instance().setDefaultDirectory(data.path());
    QTcpServer silent; // accepts and never answers
    if (!silent.listen(QHostAddress::LocalHost)) return 1;

    VideoHostSource a;
    a.name = QStringLiteral("演示a");
    a.api = base + QStringLiteral("/vod/a/api.php/provide/vod");
    const auto index = QCoro::waitFor(API::getIndexData(a));
    if (!index || index->list.isEmpty()) return 1;

    auto *c = getOrPutController<FavoriteListController>([] { return new FavoriteListController(false); });
    for (int n = 0; n < count; ++n) {
        VideoDetailModel v = index->list.at(n % index->list.size());
        v.host.name = QStringLiteral("源 %1").arg(n);
        if (n < silentCount) {
            v.host.api = QStringLiteral("http://127.0.0.1:%1/n%2").arg(silent.serverPort()).arg(n);
        } else {
            v.host.api = bench::onHost(base, n, hosts) + QStringLiteral("/vod/a/api.php/provide/vod?n=%1").arg(n);
        }
        c->add(v);
    }

    std::printf("update pass over %d favourites on %d hosts, %d never answering (%s)\n", count, hosts, silentCount, qPrintable(base));
    std::printf("%-8s %12s %14s %8s %8s\n", "round", "complete ms", "max stall ms", "updated", "failed");
    std::vector<double> completes, stalls;
    for (int r = 0; r <= rounds; ++r) {
        QElapsedTimer clock;
        bench::StallMeter meter;
        QEventLoop loop;
        QObject::connect(c, &FavoriteListController::countsChanged, &loop, [&] {
            if (c->isCheckComplete()) loop.quit();
        });
        meter.start();
        clock.start();
        c->checkUpdate();
        if (!c->isCheckComplete()) loop.exec();
        const double complete = clock.nsecsElapsed() / 1e6;
        meter.stop();
        std::printf("%-8s %12.1f %14.1f %8d %8d\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), complete, meter.longestMs(),
                    c->updateCount(), c->failCount());
        if (r == 0) continue;
        completes.push_back(complete);
        stalls.push_back(meter.longestMs());
    }
    std::printf("median   complete %.0f ms (goal <= 3100)   max stall %.1f ms (goal < 16)\n", median(completes), median(stalls));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
