#pragma once

// Small helpers the benchmark programs share.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench {

// CPU time the calling thread has used: set against wall time it tells work from waiting.
inline qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
inline double threadCpuMs() { return double(threadCpuNs()) / 1e6; }

// The median of the figures (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The standalone `mpv --vo=null --ao=null` reference: its own time to the first video frame of
// `url`, in ms from its start (so its initialisation included), read from its "--msg-time" log;
// -1 when it never got there.
inline double mpvFirstFrame(const QString &url) {
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    mpv.start("mpv", {"--no-config", "--load-scripts=no", "--ytdl=no", "--hwdec=no", "--vo=null", "--ao=null", "--msg-time",
                      "--msg-level=all=error,cplayer=trace", "--length=1", url});
    if (!mpv.waitForFinished(20000)) {
        mpv.kill();
        return -1;
    }
    static const QRegularExpression line(R"(\[\s*([0-9.]+)\]\s*\[cplayer\] first video frame after restart shown)");
    const auto m = line.match(QString::fromUtf8(mpv.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() * 1000.0 : -1;
}

// The integer after `name` on the command line, or the fallback.
inline int intOption(const QStringList &args, const QString &name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// Starts the demo site on a free loopback port (plus `extraArgs`) and returns its base address,
// "http://127.0.0.1:PORT", or an empty text after saying so when it does not start.
inline QString startDemoSite(QProcess &site, const QString &program, const QStringList &extraArgs = {}) {
    site.start(program, QStringList{"--port", "0", "--host", "127.0.0.1"} + extraArgs);
    if (!site.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the demo site did not start\n");
        return {};
    }
    const QString line = QString::fromUtf8(site.readLine()).trimmed(); // "listening on http://..."
    return line.mid(line.indexOf(QLatin1String("http://")));
}

// The demo site answering on `hosts` loopback addresses of one port (127.0.0.1 up to
// 127.0.0.<hosts>), so that each source can have a host of its own.
inline QString startDemoSiteOnHosts(QProcess &site, const QString &program, int hosts) {
    QStringList args;
    for (int n = 1; n < hosts; ++n) args << "--also-on" << QStringLiteral("127.0.0.%1").arg(1 + n);
    return startDemoSite(site, program, args);
}

// The site's base on its address number n (counted from 0, wrapping at `hosts`).
inline QString onHost(QString base, int n, int hosts) {
    return base.replace(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.%1").arg(1 + n % hosts));
}

// The event loop's longest stall while it runs: the longest time between two ticks of a 1 ms timer.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void start() {
        m_timer.start(1);
        m_sinceTick.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};


// One run of a child program, watched until it ends or passes a cap (then it is killed).
struct CappedRun {
    double wallMs = 0;
    long peakRssKiB = 0;  // the child's VmHWM, last seen
    int exitCode = -1;
    bool crashed = false; // ended by a signal
    QString killedFor;    // "time" or "memory" when the cap ended it
    QByteArray out;
    QByteArray err;
};

inline long peakRssKiBOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs `program args`, polling its peak memory; kills it past `capSeconds` or `capRssMiB`.
inline CappedRun runCapped(const QString &program, const QStringList &args, double capSeconds, long capRssMiB) {
    CappedRun run;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(10000)) return run;
    while (!p.waitForFinished(20)) {
        run.peakRssKiB = std::max(run.peakRssKiB, peakRssKiBOf(p.processId()));
        if (t.elapsed() > capSeconds * 1000) run.killedFor = QStringLiteral("time");
        else if (run.peakRssKiB > capRssMiB * 1024) run.killedFor = QStringLiteral("memory");
        if (!run.killedFor.isEmpty()) {
            p.kill();
            p.waitForFinished(5000);
            break;
        }
    }
    run.wallMs = double(t.nsecsElapsed()) / 1e6;
    run.crashed = run.killedFor.isEmpty() && p.exitStatus() == QProcess::CrashExit;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// How a capped run ended, in a few words.
inline QString endOf(const CappedRun &run) {
    if (!run.killedFor.isEmpty()) return QStringLiteral("killed at the %1 cap").arg(run.killedFor);
    if (run.crashed) return QStringLiteral("crashed");
    return QStringLiteral("exit %1").arg(run.exitCode);
}

} // namespace bench
