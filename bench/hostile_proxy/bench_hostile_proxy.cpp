// Hostile upstream answers and clients against two mivo-cli builds, measured in one run on loopback:
//
//  (a) a variable bomb: /hostile/define-bomb.m3u8 of the demo site defines a 64 KB value with
//      "#EXT-X-DEFINE" and uses it on 16,000 segment lines (about 320 KB of text).
//      - `mivo-cli hls rewrite URL`: wall time, peak RSS of the child (wait4), bytes it wrote,
//        and whether it failed cleanly (exit 1 with one line on standard error);
//      - `mivo-cli proxy`: its peak memory (VmHWM) on one request for the bomb, and the answer.
//  (b) the lock-out: six clients ask `mivo-cli proxy` for /hostile/slow-large.bin (64 KB every
//      100 ms) and hang up after the first 64 KB; then one more request to the same host through
//      the proxy: the time until it is answered (given up after 10 s), and how many of the six
//      upstream transfers the demo site still serves by then.
//  (c) a request body: one client sends the proxy a POST with a 512 MB body (outside the token
//      root, as anyone who reaches its port can): how much of it the proxy takes, and its peak
//      memory (VmHWM).
//
// A child that passes 4 GB of resident memory or 20 s is killed, so a build without bounds cannot
// take the machine down. Everything talks to 127.0.0.0/8 only: the demo site on 127.0.0.1, the
// proxy on a loopback address of this run's own (its port is fixed at 7777).
//
// usage: bench_hostile_proxy --before PATH --after PATH   (paths to mivo-cli builds)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/bench_util.h"

namespace {

constexpr qint64 kMemoryLimitKb = 4LL << 20; // 4 GB
constexpr int kTimeLimitMs = 20000;

long statusKb(pid_t pid, const char *field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return 0;
}

// ---- children ----

struct Child {
    pid_t pid = -1;
    int out = -1; // its standard output (non-blocking read end)
};

// Starts `argv` with standard output on a pipe and standard error into `errPath`.
Child spawn(const QStringList &argv, const QString &errPath) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        const int err = ::open(errPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, 2);
        ::close(fds[0]);
        std::vector<QByteArray> store;
        std::vector<char *> args;
        for (const QString &a : argv)
            store.push_back(a.toLocal8Bit());
        for (QByteArray &a : store)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return {pid, fds[0]};
}

struct Outcome {
    double seconds = 0;
    long peakRssKb = 0;
    qint64 stdoutBytes = 0;
    int exitCode = -1;
    QString killedFor; // "" when it ended by itself
};

// Waits for the child, draining its standard output, killing it past the limits.
Outcome watch(Child child) {
    Outcome o;
    QElapsedTimer clock;
    clock.start();
    char buf[1 << 16];
    for (;;) {
        ssize_t n;
        while ((n = ::read(child.out, buf, sizeof buf)) > 0)
            o.stdoutBytes += n;
        int status = 0;
        rusage usage{};
        const pid_t done = ::wait4(child.pid, &status, WNOHANG, &usage);
        if (done == child.pid) {
            o.seconds = clock.nsecsElapsed() / 1e9;
            o.peakRssKb = usage.ru_maxrss;
            o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (o.killedFor.isEmpty()) {
            if (statusKb(child.pid, "VmRSS:") > kMemoryLimitKb)
                o.killedFor = QStringLiteral("past 4 GB");
            else if (clock.elapsed() > kTimeLimitMs)
                o.killedFor = QStringLiteral("past 20 s");
            if (!o.killedFor.isEmpty()) ::kill(child.pid, SIGKILL);
        }
        ::usleep(5000);
    }
    ::close(child.out);
    return o;
}

// ---- a blocking HTTP client with a time limit ----

struct Answer {
    int status = 0; // 0: no answer
    qint64 bodyBytes = 0;
    QByteArray body; // its first 64 KB
    double ms = 0;
};

int connectTo(const QString &host, quint16 port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendGet(int fd, const QByteArray &path) {
    const QByteArray req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    return ::send(fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL) == req.size();
}

// One GET to the end of the answer (its Content-Length, or the server closes), or until
// `timeoutMs` passes.
Answer get(const QString &host, quint16 port, const QByteArray &path, int timeoutMs) {
    Answer a;
    QElapsedTimer clock;
    clock.start();
    const int fd = connectTo(host, port, timeoutMs);
    if (fd < 0 || !sendGet(fd, path)) {
        if (fd >= 0) ::close(fd);
        return a;
    }
    QByteArray head;
    char buf[1 << 16];
    ssize_t n;
    qint64 total = 0;
    qint64 length = -1;
    while ((length < 0 || total < length) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        if (a.status == 0) {
            head.append(buf, n);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end >= 0) {
                a.status = head.mid(9, 3).toInt();
                total = head.size() - end - 4;
                const QByteArray lower = head.left(end).toLower();
                const qsizetype cl = lower.indexOf("content-length:");
                if (cl >= 0) length = lower.mid(cl + 15, lower.indexOf("\r\n", cl) - cl - 15).trimmed().toLongLong();
                a.body = head.mid(end + 4);
            }
        } else {
            total += n;
            if (a.body.size() < 65536) a.body.append(buf, qMin<qsizetype>(n, 65536 - a.body.size()));
        }
        if (clock.elapsed() > timeoutMs) break;
    }
    ::close(fd);
    a.bodyBytes = total;
    a.ms = clock.nsecsElapsed() / 1e6;
    return a;
}

// ---- the proxy as a child ----

struct Proxy {
    Child child;
    QString root; // "http://ADDR:7777/<token>/"
    QByteArray rootPath() const { return QUrl(root).path().toUtf8(); }
};

bool startProxy(Proxy &p, const QString &cli, const QStringList &common, const QString &address, const QString &errPath) {
    p.child = spawn(QStringList{cli} + common + QStringList{"proxy", "--bind", address}, errPath);
    if (p.child.pid < 0) return false;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.contains('\n') && clock.elapsed() < 15000) {
        pollfd pfd{p.child.out, POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0) {
            char buf[512];
            const ssize_t n = ::read(p.child.out, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, n);
        }
    }
    p.root = QString::fromUtf8(line).trimmed();
    return p.root.startsWith(QLatin1String("http://"));
}

void stopProxy(Proxy &p) {
    if (p.child.pid < 0) return;
    ::kill(p.child.pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(p.child.pid, nullptr, WNOHANG) == p.child.pid) {
            p.child.pid = -1;
            break;
        }
        ::usleep(10000);
    }
    if (p.child.pid > 0) {
        ::kill(p.child.pid, SIGKILL);
        ::waitpid(p.child.pid, nullptr, 0);
    }
    ::close(p.child.out);
    p.child.pid = -1;
}

QString oneLine(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return QString::fromUtf8(all).trimmed() +
           (all.count('\n') == 1 ? QString() : QStringLiteral(" [%1 lines]").arg(all.count('\n')));
}

void runBuild(const char *label, const QString &cli, const QString &site, const QString &dir, const QString &address) {
    std::printf("\n== %s: %s\n", label, qPrintable(cli));
    const QStringList common{"--data-dir", dir + "/data-" + label, "--deployment", dir + "/deployment.json"};
    const QString bomb = site + "/hostile/define-bomb.m3u8";
    const QUrl siteUrl(site);

    // (a) hls rewrite on the bomb.
    const QString errPath = dir + "/" + label + "-rewrite.err";
    const Outcome o = watch(spawn(QStringList{cli} + common + QStringList{"hls", "rewrite", bomb}, errPath));
    std::printf("(a) hls rewrite of the variable bomb: %.2f s, peak RSS %.1f MB, %.1f MB written to stdout\n", o.seconds,
                o.peakRssKb / 1024.0, o.stdoutBytes / 1048576.0);
    if (!o.killedFor.isEmpty())
        std::printf("    killed %s\n", qPrintable(o.killedFor));
    else
        std::printf("    exit %d%s; stderr: %s\n", o.exitCode, o.exitCode == 1 && o.stdoutBytes == 0 ? " (a clean failure)" : "",
                    qPrintable(oneLine(errPath)));

    // (a) the proxy on one request for the bomb.
    Proxy proxy;
    if (!startProxy(proxy, cli, common, address, dir + "/" + label + "-proxy.err")) {
        std::printf("    the proxy did not start: %s\n", qPrintable(oneLine(dir + "/" + label + "-proxy.err")));
        stopProxy(proxy);
        return;
    }
    const long idleKb = statusKb(proxy.child.pid, "VmHWM:");
    Answer bombAnswer;
    std::atomic<bool> answered{false};
    std::thread client([&] {
        bombAnswer = get(address, 7777, proxy.rootPath() + "mivoVideoApp" + bomb.toUtf8(), kTimeLimitMs);
        answered = true;
    });
    QString killed;
    while (!answered) {
        if (statusKb(proxy.child.pid, "VmRSS:") > kMemoryLimitKb && killed.isEmpty()) {
            killed = QStringLiteral("past 4 GB");
            ::kill(proxy.child.pid, SIGKILL);
        }
        ::usleep(5000);
    }
    client.join();
    const long peakKb = killed.isEmpty() ? statusKb(proxy.child.pid, "VmHWM:") : kMemoryLimitKb;
    std::printf("(a) proxy, one request for the bomb: peak memory (VmHWM) %.1f MB (%.1f MB before the request); "
                "answer %d with %lld bytes after %.0f ms%s\n",
                peakKb / 1024.0, idleKb / 1024.0, bombAnswer.status, qlonglong(bombAnswer.bodyBytes), bombAnswer.ms,
                killed.isEmpty() ? "" : qPrintable(" (killed " + killed + ")"));
    stopProxy(proxy);

    // (b) the lock-out.
    if (!startProxy(proxy, cli, common, address, dir + "/" + label + "-proxy2.err")) {
        std::printf("    the proxy did not start again\n");
        stopProxy(proxy);
        return;
    }
    const QByteArray slow = proxy.rootPath() + site.toUtf8() + "/hostile/slow-large.bin";
    int started = 0;
    for (int i = 0; i < 6; ++i) {
        const int fd = connectTo(address, 7777, 10000);
        if (fd < 0 || !sendGet(fd, slow)) {
            if (fd >= 0) ::close(fd);
            continue;
        }
        qint64 got = 0;
        char buf[1 << 16];
        ssize_t n;
        while (got < 65536 + 100 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got += n;
        if (got > 65536) ++started;
        ::close(fd); // hangs up in the middle of the body
    }
    const Answer next = get(address, 7777, proxy.rootPath() + site.toUtf8() + "/test/text", 10000);
    const Answer open = get(siteUrl.host(), quint16(siteUrl.port()), "/hostile/open-transfers", 5000);
    std::printf("(b) six clients hung up on a slow large body (%d got its first 64 KB); the next request to that host:\n",
                started);
    if (next.status > 0)
        std::printf("    answered %d after %.0f ms", next.status, next.ms);
    else
        std::printf("    no answer within %.0f ms", next.ms);
    std::printf("; upstream transfers still open at the demo site: %d\n",
                QJsonDocument::fromJson(open.body).object().value("open").toInt(-1));

    // (c) a request body.
    {
        const long beforeKb = statusKb(proxy.child.pid, "VmHWM:");
        const int fd = connectTo(address, 7777, 5000);
        qint64 sent = 0;
        if (fd >= 0) {
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            const QByteArray head = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 536870912\r\n\r\n";
            ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            const QByteArray piece(1 << 20, 'a');
            while (sent < (qint64(512) << 20) && statusKb(proxy.child.pid, "VmRSS:") < kMemoryLimitKb) {
                const ssize_t n = ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            ::close(fd);
        }
        std::printf("(c) a 512 MB request body: %.1f MB of it sent before the proxy stopped taking it; proxy peak "
                    "memory %.1f MB (%.1f MB before)\n",
                    sent / 1048576.0, statusKb(proxy.child.pid, "VmHWM:") / 1024.0, beforeKb / 1024.0);
    }
    stopProxy(proxy);
    // The upstream side of the killed proxy's transfers goes with it.
    QThread::msleep(300);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&](const QString &name) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    const QString before = value("--before"), after = value("--after");
    if (before.isEmpty() || after.isEmpty()) {
        std::fprintf(stderr, "usage: bench_hostile_proxy --before PATH --after PATH (paths to mivo-cli)\n");
        return 2;
    }
    QTemporaryDir tmp;
    QProcess siteProcess;
    const QString site = bench::startDemoSite(siteProcess, QStringLiteral(MIVO_DEMO_SITE_BIN));
    if (site.isEmpty()) return 1;
    const qint64 pid = QCoreApplication::applicationPid();
    const QString address = QStringLiteral("127.79.%1.%2").arg((pid >> 8) & 0xff).arg(qMax<qint64>(1, pid & 0xff));

    // A deployment of the demo site only: nothing in these runs leaves the machine.
    QJsonObject d;
    const auto entry = [&](const char *name, const QString &path, const char *key) {
        return QJsonObject{{"name", QString::fromUtf8(name)}, {key, site + path}};
    };
    QJsonArray videos, lives;
    for (const char *k : {"a", "b", "c", "d", "forbidden", "slow"})
        videos.append(entry(k, QStringLiteral("/vod/%1/api.php/provide/vod").arg(QLatin1String(k)), "api"));
    for (const char *l : {"/live/demo.m3u", "/live/demo.txt", "/live/mixed.m3u", "/live/sports.m3u"})
        lives.append(entry(l, QLatin1String(l), "url"));
    d["videoSources"] = videos;
    d["liveSources"] = lives;
    d["suggestUrl"] = site + "/suggest";
    d["updateManifestUrl"] = site + "/update/manifest.json";
    d["ipv6TestUrl"] = site + "/ipv6";
    d["feedbackUrl"] = site + "/feedback";
    d["proxyBindAddress"] = address;
    QFile f(tmp.path() + "/deployment.json");
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(d).toJson());
    f.close();

    std::printf("demo site %s, proxy on %s:7777\n", qPrintable(site), qPrintable(address));
    runBuild("before", before, site, tmp.path(), address);
    runBuild("after", after, site, tmp.path(), address);
    siteProcess.kill();
    siteProcess.waitForFinished(5000);
    return 0;
}
