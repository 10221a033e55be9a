// bench_live: generates a large m3u channel list and measures parsing it.
//   bench_live generate FILE [CHANNELS]   writes the list (50,000 channels by default)
//   bench_live time FILE [RUNS]           median wall time of reading the file and of parsing it
//   bench_live mem FILE                   peak extra memory of one parse (run in its own process)
// Results are printed as "key value" lines for run.sh to combine.

#include "catalogue/live.h"
#include "common/bench_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;

int fail(const char *message) {
    std::fprintf(stderr, "bench_live: %s\n", message);
    return 2;
}

// A realistic extended M3U list: a header with a guide address, then for each channel an
// "#EXTINF" line with the usual attributes (some the parser ignores) and a stream address.
// Groups are scattered, names mix Latin and Chinese text.
int generate(const QString &path, int channels) {
    static const char *groups[] = {"央视频道", "卫视频道", "News", "Sports", "体育", "Movies", "地方台", "Kids", "Music", "纪录片"};
    static const char *names[] = {"综合", "财经", "Channel", "新闻", "HD", "World", "电影", "少儿"};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail("cannot write the list");
    QByteArray out;
    out.reserve(channels * 260);
    out += "#EXTM3U x-tvg-url=\"http://127.0.0.1:17890/epg/guide.xml.gz\"\n";
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int i = 0; i < channels; ++i) {
        const char *group = groups[next() % 10];
        const QByteArray name = QByteArray(names[next() % 8]) + ' ' + QByteArray::number(i);
        char line[600];
        const int n = std::snprintf(line, sizeof line,
            "#EXTINF:-1 tvg-id=\"ch%05d.demo\" tvg-name=\"%s\" tvg-country=\"CN\" tvg-language=\"Chinese\" "
            "tvg-logo=\"http://127.0.0.1:17890/live/logo/%05d.png\" group-title=\"%s\",%s\n"
            "http://127.0.0.1:17890/live/ch/%05d/index.m3u8?token=%08x%08x\n",
            i, name.constData(), i, group, name.constData(), i, next(), next());
        out.append(line, n);
    }
    if (f.write(out) != out.size()) return fail("short write");
    std::printf("file %s\nbytes %lld\nchannels %d\n", qPrintable(path), qint64(out.size()), channels);
    return 0;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

int timeRuns(const QString &path, int runs) {
    std::vector<double> readMs, parseMs;
    qsizetype channels = 0, bytes = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray data = readAll(path);
        readMs.push_back(t.nsecsElapsed() / 1e6);
        if (data.isEmpty()) return fail("cannot read the list");
        bytes = data.size();
        t.restart();
        const QList<M3U8Entry> list = parseLiveM3U8(QByteArrayView(data));
        parseMs.push_back(t.nsecsElapsed() / 1e6);
        channels = list.size();
    }
    std::printf("bytes %lld\nchannels %lld\nread_ms %.3f\nparse_ms %.3f\n", qint64(bytes), qint64(channels),
                median(readMs), median(parseMs));
    return 0;
}

// Kilobytes of a "VmXXX:" line of /proc/self/status.
long statusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0+); false when not allowed.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

int memory(const QString &path) {
    const QByteArray data = readAll(path);
    if (data.isEmpty()) return fail("cannot read the list");
    const bool reset = resetPeak();
    const long rssBefore = statusKb("VmRSS:");
    const long hwmBefore = statusKb("VmHWM:");
    const QList<M3U8Entry> list = parseLiveM3U8(QByteArrayView(data));
    const long hwmAfter = statusKb("VmHWM:");
    const long rssAfter = statusKb("VmRSS:");
    // Without the reset the peak before parsing may lie above the resident size; measuring from
    // the earlier peak would then under-count, so the baseline is the resident size either way.
    const long extraPeak = hwmAfter - rssBefore;
    std::printf("bytes %lld\nchannels %lld\npeak_reset %d\nrss_before_kb %ld\nhwm_before_kb %ld\nhwm_after_kb %ld\n"
                "rss_after_kb %ld\nextra_peak_kb %ld\nretained_kb %ld\n",
                qint64(data.size()), qint64(list.size()), reset ? 1 : 0, rssBefore, hwmBefore, hwmAfter, rssAfter,
                extraPeak, rssAfter - rssBefore);
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) return fail("usage: bench_live generate|time|mem FILE [N]");
    const QString mode = args[0], file = args[1];
    if (mode == QLatin1String("generate")) return generate(file, args.size() > 2 ? args[2].toInt() : 50000);
    if (mode == QLatin1String("time")) return timeRuns(file, args.size() > 2 ? std::max(1, args[2].toInt()) : 9);
    if (mode == QLatin1String("mem")) return memory(file);
    return fail("unknown mode");
}
