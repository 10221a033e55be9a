// Benchmarks of the script runtime.
//
// (a) Overhead of one script call through WebApiController whose method awaits one host "req" and
//     returns a 2 KB result; the "req" handler answers at once, so no network is involved.
//     Goal: at most 50 µs per call.
// (b) A "req" round trip against the demo site on loopback (a script method that awaits one req,
//     called through WebApiController) as a ratio to a direct Http.get of the same address, in the
//     same run, alternating rounds. Goal: ratio at most 1.2.

#include "common/bench_util.h"
#include "core/net/http.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/async.h"
#include "core/store/f_strorage.h"
#include "script/code_box.h"
#include "script/jsruntime_controller.h"
#include "script/req_channel.h"
#include "script/web_api_controller.h"

#include <QCoreApplication>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

// CPU time of the whole process (all threads, the engine's collector included), in microseconds.
// Wall time is printed beside it: on a shared machine it also holds the time other processes ran.
double processCpuUs() {
    // Zero-initialised so an unfilled reading gives 0; callers only ever subtract two readings, so
    // where the process clock starts does not matter.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Both fields are turned into microseconds, e.g. 2 s and 500,000 ns give 2,000,000 + 500 =
    // 2,000,500 µs.
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// A source whose getVideoList awaits one "req" and answers with ten videos (about 2 KB of JSON).
const char *kScript = R"JS(
var benchScript = {
  async getVideoList(p) {
    const r = await req("http://127.0.0.1/list?t=" + p.url + "&pg=" + p.page);
    if (r.error !== "null") return {error: r.error, data: "null"};
    const list = [];
    for (let i = 0; i < 10; i++) list.push({
      vod_id: String(p.page * 100 + i), vod_name: "示例视频 " + i, type_id: p.url, type_name: "电影",
      vod_pic: "http://127.0.0.1/pic/" + i + ".jpg", vod_remarks: "更新至第" + i + "集",
      vod_time: "2024-01-01 12:00:00", vod_year: "2024", vod_content: "简介" + r.data.note });
    return {error: "null", data: list, total: r.data.total};
  },
  async getVideoDetail(p) {
    const r = await req(p.url);
    return {error: r.error, data: {vod_id: "1", vod_name: typeof r.data}};
  },
  syncNoop(p) { return {error: "null"}; },
  async asyncNoop(p) { return {error: "null"}; },
  async reqNoop(p) { const r = await req("http://127.0.0.1/"); return {error: r.error}; }
};
)JS";

QCoro::Task<void> benchCallOverhead() {
    auto *runtime = JSRuntimeController::shared();
    // Replaces the "req" channel with a handler that answers at once, so part (a) times only the
    // script path. The script reads this answer's data.note into vod_content and data.total into
    // total; part (b) registers the real handler again.
    runtime->registerChannel(QStringLiteral("req"), [](const Json &) -> QCoro::Task<Json> {
        co_return Json{{"data", {{"note", "ok"}, {"total", 60}}}, {"error", "null"}};
    });
    // The script is stored under the instance name benchScript before forInstance looks that name
    // up.
    FStrorage::codeBox().put(QStringLiteral("benchScript"), json::str(QString::fromUtf8(kScript)));
    auto *source = WebApiController::forInstance(QStringLiteral("benchScript"));

    // One untimed call first shows that the script runs. Its dumped text also gives the byte size
    // printed in (a) and the input for the json::parse line of the breakdown.
    const Json sample = co_await source->getVideoList(QStringLiteral("1"), 1);
    const QByteArray sampleText = json::dump(sample);
    // A result with no "error" key reads as "" here, so it counts as a failure too.
    if (sample.value("error", "") != "null") {
        std::fprintf(stderr, "bench script failed: %s\n", sampleText.constData());
        co_return;
    }

    // Where the time goes: the same loop over smaller pieces of a call.
    auto timeIt = [](const char *what, auto &&body) -> QCoro::Task<void> {
        // Each breakdown line prints the average per iteration over 3000 iterations, e.g. 150,000
        // µs of CPU for the loop prints 50.0.
        constexpr int n = 3000;
        QElapsedTimer t;
        t.start();
        const double cpu0 = processCpuUs();
        for (int i = 0; i < n; ++i) co_await body(i);
        std::printf("    %-44s cpu %6.1f us   wall %6.1f us\n", what, (processCpuUs() - cpu0) / n, double(t.nsecsElapsed()) / n / 1000.0);
    };
    std::printf("    breakdown:\n");
    // The same text on every iteration; the next line varies it with the index (0+1, 1+1, ...) so
    // the two timings can be set side by side.
    co_await timeIt("evaluate 1+1", [&](int) -> QCoro::Task<void> { runtime->evaluate(QStringLiteral("1+1")); co_return; });
    co_await timeIt("evaluate distinct text", [&](int i) -> QCoro::Task<void> { runtime->evaluate(QStringLiteral("%1+1").arg(i)); co_return; });
    co_await timeIt("evaluateForJson sync method", [&](int i) -> QCoro::Task<void> { co_await runtime->evaluateForJson(QStringLiteral("benchScript.syncNoop({page: %1});").arg(i)); });
    co_await timeIt("evaluateForJson async method", [&](int i) -> QCoro::Task<void> { co_await runtime->evaluateForJson(QStringLiteral("benchScript.asyncNoop({page: %1});").arg(i)); });
    // The argument text handed to callForJson, identical on every iteration, while the
    // evaluateForJson lines build a new expression per index.
    const QByteArray arg("{\"url\":\"1\",\"page\":1,\"searchWord\":\"\"}");
    co_await timeIt("callForJson sync method", [&](int) -> QCoro::Task<void> { co_await runtime->callForJson(QStringLiteral("(function (p) { return benchScript.syncNoop(p); })"), arg); });
    co_await timeIt("callForJson async method", [&](int) -> QCoro::Task<void> { co_await runtime->callForJson(QStringLiteral("(function (p) { return benchScript.asyncNoop(p); })"), arg); });
    co_await timeIt("callForJson awaiting one req", [&](int) -> QCoro::Task<void> { co_await runtime->callForJson(QStringLiteral("(function (p) { return benchScript.reqNoop(p); })"), arg); });
    // Parses the sample text from above on its own, so decoding a result can be told apart from
    // the engine's share of a call.
    co_await timeIt("json::parse of the call's result text", [&](int) -> QCoro::Task<void> { json::parse(sampleText); co_return; });
    co_await timeIt("evaluateForJson awaiting one req", [&](int i) -> QCoro::Task<void> { co_await runtime->evaluateForJson(QStringLiteral("benchScript.reqNoop({page: %1});").arg(i)); });

    // 500 untimed calls come first; then 5 rounds of 5000 calls, and each round adds one per-call
    // average to cpu and wall.
    constexpr int warmup = 500, calls = 5000, rounds = 5;
    // The page runs i+1, so the script builds a different req address on each call.
    for (int i = 0; i < warmup; ++i) co_await source->getVideoList(QStringLiteral("1"), i + 1);
    std::vector<double> cpu, wall;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = processCpuUs();
        for (int i = 0; i < calls; ++i) {
            const Json result = co_await source->getVideoList(QStringLiteral("1"), i + 1);
            // The script's loop always pushes ten videos; any other count is reported, but timing
            // goes on.
            if (result["data"].size() != 10) std::fprintf(stderr, "unexpected result\n");
        }
        cpu.push_back((processCpuUs() - cpu0) / calls);
        wall.push_back(double(t.nsecsElapsed()) / calls / 1000.0);
    }
    // After sorting, index rounds/2 (2 of 0..4) is the median and front() is the best round.
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    std::printf("(a) script call overhead (WebApiController.getVideoList awaiting one \"req\", result %lld bytes), %d calls x %d rounds:\n"
                "    median cpu %.1f us/call (best %.1f), median wall %.1f us/call (best %.1f); goal <= 50 us\n",
                static_cast<long long>(sampleText.size()), calls, rounds, cpu[rounds / 2], cpu.front(), wall[rounds / 2], wall.front());
}

QCoro::Task<void> benchReqRoundTrip() {
    QProcess site;
    const QString base = bench::startDemoSite(site, QStringLiteral(DEMO_SITE));
    // Without a running demo site part (b) prints nothing and ends here.
    if (base.isEmpty()) co_return;
    const QString url = base + QStringLiteral("/test/json");

    // The real "req" handler again (the overhead benchmark replaces it).
    JSRuntimeController::shared()->registerChannel(QStringLiteral("req"), &ReqChannel::handle);
    FStrorage::codeBox().put(QStringLiteral("benchScript"), json::str(QString::fromUtf8(kScript)));
    auto *source = WebApiController::forInstance(QStringLiteral("benchScript"));
    // getVideoDetail passes the address straight to req, so this single call checks the whole
    // loopback path before any timing.
    const Json check = co_await source->getVideoDetail(url);
    if (check.value("error", "") != "null") {
        std::fprintf(stderr, "req failed: %s\n", json::dump(check).constData());
        co_return;
    }

    constexpr int perRound = 300, rounds = 7;
    std::vector<double> direct, viaScript, ratio;
    // 50 untimed pairs warm up both the direct path and the script path before the measured
    // rounds.
    for (int i = 0; i < 50; ++i) {
        co_await Http::share().get(url, false);
        co_await source->getVideoDetail(url);
    }
    // Each round times 300 direct gets and then 300 script calls. Because the two alternate within
    // each round, a slower stretch of the machine tends to affect both sides of the same ratio.
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < perRound; ++i) {
            const HttpResult result = co_await Http::share().get(url, false);
            if (!result.ok()) std::fprintf(stderr, "direct request failed\n");
        }
        direct.push_back(double(t.nsecsElapsed()) / perRound / 1000.0);
        t.restart();
        for (int i = 0; i < perRound; ++i) {
            const Json result = co_await source->getVideoDetail(url);
            if (result.value("error", "") != "null") std::fprintf(stderr, "req failed\n");
        }
        viaScript.push_back(double(t.nsecsElapsed()) / perRound / 1000.0);
        // The ratio is taken per round, e.g. 132 µs through the script over 110 µs direct gives
        // 1.20, just at the goal.
        ratio.push_back(viaScript.back() / direct.back());
    }
    std::sort(direct.begin(), direct.end());
    std::sort(viaScript.begin(), viaScript.end());
    // Sorted on its own, so the median ratio (index 3 of 0..6) need not equal the ratio of the two
    // medians printed beside it.
    std::sort(ratio.begin(), ratio.end());
    std::printf("(b) req round trip to the demo site (%s), %d requests x %d rounds each way:\n"
                "    direct Http.get median %.1f us, script call awaiting req median %.1f us; ratio median %.2f (best %.2f, worst %.2f); goal <= 1.2\n",
                qPrintable(url), perRound, rounds, direct[rounds / 2], viaScript[rounds / 2], ratio[rounds / 2], ratio.front(), ratio.back());
    // The demo site child is stopped once both ways have been measured.
    site.kill();
    site.waitForFinished();
}

// Arguments: "a" or "b" runs only that part.
QCoro::Task<void> runAll(QString only) {
    // An empty argument runs both parts, a before b; b then puts back the real "req" handler that
    // a replaced.
    if (only.isEmpty() || only == QLatin1String("a")) co_await benchCallOverhead();
    if (only.isEmpty() || only == QLatin1String("b")) co_await benchReqRoundTrip();
    // Ends app.exec() in main once the chosen parts are done.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The store and app paths point into a temporary directory, so what the benchmarks put into
    // codeBox is written there.
    FDatabase::instance().setDefaultDirectory(AppPaths::initialise(dir.path()));
    const QString only = app.arguments().value(1);
    // The coroutine starts from a zero-delay timer, so it runs only once app.exec() is processing
    // events.
    QTimer::singleShot(0, [only] { spawn(runAll(only)); });
    const int code = app.exec();
    // The database is closed after the event loop has returned, before the temporary directory
    // goes away.
    FDatabase::instance().close();
    return code;
}
