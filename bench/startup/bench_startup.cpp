// Launches the client and the minimal window alternately and times each from process start to
// its "first-frame" line. Prints medians and the ratio. Usage: bench_startup [runs] [-- client args]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

static double launch(const QString &program, const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MIVO_REPORT_FIRST_FRAME", "exit");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray out;
    while (!out.contains("first-frame") && p.waitForReadyRead(20000)) out += p.readAllStandardOutput();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    p.waitForFinished(5000);
    if (!out.contains("first-frame")) {
        std::fprintf(stderr, "%s showed no frame: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int runs = args.isEmpty() ? 9 : args.takeFirst().toInt();
    QStringList extra;
    const qsizetype dd = args.indexOf("--");
    if (dd >= 0) extra = args.mid(dd + 1);

    std::vector<double> client, minimal;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir data; // a fresh data directory: a true first start each time
        const double c = launch(MIVO_APP, QStringList{"--data-dir", data.path()} + extra);
        const double m = launch(MINIMAL_APP, {});
        if (c < 0 || m < 0) return 1;
        client.push_back(c);
        minimal.push_back(m);
    }
    const double c = median(client), m = median(minimal);
    std::printf("runs: %d\nminimal Qt Quick window: median %.1f ms\nmivo_video first frame:  median %.1f ms\nratio: %.2fx\n", runs, m,
                c, c / m);
    return 0;
}
