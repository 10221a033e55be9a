#pragma once

// Small helpers the benchmark programs share.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// The median of the figures (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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

} // namespace bench
