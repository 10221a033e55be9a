// Cost of the store's hot writes against a bare prepared SQLite statement, in the same run:
//  - a resume-position put into "vpb" with its trim (the player does one per position event);
//  - rewriting a 250-entry "vds" (clear, then add all, one transaction);
// each as median / p99 / max, and as a ratio to a bare `INSERT OR REPLACE` of the same row (WAL).
// Usage: bench_store [iterations]

#include "app/records/record_types.h"
#include "catalogue/video_host_source.h"
#include "core/runtime/deployment.h"
#include "core/store/f_strorage.h"
#include "features/home/home_boxes.h"
#include "features/home/home_controller.h"
#include "player/player_boxes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

struct Stats {
    double median, p99, max;
};

static Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[size_t(double(v.size()) * 0.99)], v.back()};
}

static void print(const char *name, const Stats &s, const Stats &ref) {
    std::printf("%-34s median %7.2f us  p99 %8.2f us  max %8.2f us   ratio median %.2fx  p99 %.2fx\n", name, s.median, s.p99,
                s.max, s.median / ref.median, s.p99 / ref.p99);
}

// A bare table with one prepared INSERT OR REPLACE per row, autocommit, WAL.
static std::vector<double> bare(const QString &dir, int n, bool autoCheckpoint) {
    sqlite3 *db = nullptr;
    const QByteArray path = (dir + (autoCheckpoint ? "/bare_ckpt.sqlite" : "/bare.sqlite")).toUtf8();
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (!autoCheckpoint) sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(key TEXT PRIMARY KEY, value BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v3(db, "INSERT OR REPLACE INTO t(key, value) VALUES(?1, ?2)", -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    std::vector<double> out;
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        const QByteArray key = QByteArray("第") + QByteArray::number(i % 300) + "集的视频标题";
        const QByteArray value = QByteArray::number(100 + i);
        t.start();
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
        out.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir dir;
    Deployment::initialise();
    FDatabase::instance().setDefaultDirectory(dir.path());
    registerRecordTypes();

    // Warm up both paths once.
    bare(dir.path() + "/warm", 100, true);

    const Stats bareStats = stats(bare(dir.path(), n, false));
    const Stats bareCkpt = stats(bare(dir.path(), n, true));

    FBox &vpb = FStrorage::videoPosBox();
    std::vector<double> puts;
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        // 300 rotating keys into a box bounded at 200: most puts add a key and trim the oldest.
        const QString key = QStringLiteral("第%1集的视频标题").arg(i % 300);
        t.start();
        vpb.put(key, 100 + i);
        puts.push_back(double(t.nsecsElapsed()) / 1000.0);
        if (i % 512 == 0) QCoreApplication::processEvents();
    }
    const Stats putStats = stats(puts);

    QList<VideoHostSource> sources;
    for (int i = 0; i < 250; ++i) {
        VideoHostSource s;
        s.api = QStringLiteral("https://example-%1.invalid/api.php/provide/vod").arg(i);
        s.name = QStringLiteral("源 %1").arg(i);
        sources.append(s);
    }
    std::vector<double> rewrites;
    const int rounds = std::max(50, n / 100);
    for (int i = 0; i < rounds; ++i) {
        t.start();
        FStrorage::videoHostBox().replaceAllRecords(sources);
        rewrites.push_back(double(t.nsecsElapsed()) / 1000.0);
        QCoreApplication::processEvents();
    }
    const Stats rewriteStats = stats(rewrites);

    std::printf("iterations: %d puts, %d rewrites\n", n, rounds);
    print("bare INSERT OR REPLACE (no ckpt)", bareStats, bareStats);
    print("bare INSERT OR REPLACE (auto ckpt)", bareCkpt, bareStats);
    print("vpb put-and-trim", putStats, bareStats);
    print("vds rewrite of 250 entries", rewriteStats, bareStats);
    const long over1ms = std::count_if(puts.begin(), puts.end(), [](double us) { return us > 1000.0; });
    std::printf("vpb puts over 1 ms on the calling thread: %ld of %d\n", over1ms, n);
    FDatabase::instance().close();
    return 0;
}
