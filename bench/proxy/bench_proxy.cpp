// The ad-filter proxy against nginx, all on loopback, measured in one run:
//
//  (a) createM3u8Text on a 10,000-segment playlist (about 620 KB), as a ratio to reading the same
//      file from the page cache (goal ≤ 5). Parsing is reported beside it.
//  (b) the rewritten playlist served by LocalServe: requests per second on one keep-alive
//      connection, as a ratio to nginx reverse-proxying the same playlist unchanged (goal ≥ 1.0).
//      LocalServe fetches the playlist from upstream, parses and rewrites it on every request (it
//      keeps no cache); both proxies fetch from the same nginx static server.
//  (c) a 100 MB body passed through: throughput as a ratio to nginx's buffered reverse proxy
//      (goal ≥ 0.8), and the proxy process's peak memory.
//
// Our own nginx instance runs from a temporary directory (Debian's nginx-light), one worker, on
// free ports of 127.0.0.1; LocalServe binds 127.0.0.1:7777. The client is a small blocking
// HTTP/1.1 client on its own thread; LocalServe runs on the main thread's event loop, as in the app.
//
// usage: bench_proxy [--rounds 5] [--seconds 2] [--rewrite-only]

#include "common/bench_util.h"
#include "core/hls/parser_m3u8.h"
#include "core/net/http.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/deployment.h"
#include "core/runtime/memory_tuning.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::median;

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// ---- a blocking HTTP/1.1 client on one keep-alive connection ----

class Client {
public:
    Client(const char *host, quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &a.sin_addr);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    // Sends one GET and reads the whole answer; returns the body size, or -1 on a failure.
    // The body is counted, not kept, unless `keep` is given.
    qint64 get(const std::string &path, std::string *keep = nullptr) {
        const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(m_fd, req.data(), req.size(), 0) != ssize_t(req.size())) return -1;
        std::string head;
        size_t end;
        while ((end = m_buf.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return -1;
        head = m_buf.substr(0, end);
        m_buf.erase(0, end + 4);
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) return -1;
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const size_t cl = lower.find("content-length:");
        if (cl != std::string::npos) return body(std::stoll(lower.substr(cl + 15)), keep);
        if (lower.find("transfer-encoding: chunked") == std::string::npos) return -1;
        qint64 total = 0;
        for (;;) {
            size_t eol;
            while ((eol = m_buf.find("\r\n")) == std::string::npos)
                if (!fill()) return -1;
            const qint64 size = std::stoll(m_buf.substr(0, eol), nullptr, 16);
            m_buf.erase(0, eol + 2);
            if (size == 0) {
                while (m_buf.size() < 2)
                    if (!fill()) return -1;
                m_buf.erase(0, 2);
                return total;
            }
            if (body(size, keep) < 0) return -1;
            while (m_buf.size() < 2)
                if (!fill()) return -1;
            m_buf.erase(0, 2);
            total += size;
        }
    }

private:
    bool fill() {
        char chunk[1 << 16];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        m_buf.append(chunk, size_t(n));
        return true;
    }
    qint64 body(qint64 size, std::string *keep) {
        qint64 left = size;
        for (;;) {
            const qint64 take = std::min<qint64>(left, qint64(m_buf.size()));
            if (keep) keep->append(m_buf, 0, size_t(take));
            m_buf.erase(0, size_t(take));
            left -= take;
            if (left == 0) return size;
            // Large bodies: read straight into a scratch buffer instead of growing m_buf.
            char chunk[1 << 16];
            const ssize_t n = ::recv(m_fd, chunk, size_t(std::min<qint64>(left, sizeof chunk)), 0);
            if (n <= 0) return -1;
            if (keep) keep->append(chunk, size_t(n));
            left -= n;
            if (left == 0) return size;
        }
    }

    int m_fd = -1;
    std::string m_buf;
};

// Runs `work` on a client thread while the main thread keeps serving its event loop.
template <class T> T onClientThread(std::function<T()> work) {
    std::packaged_task<T()> task(std::move(work));
    std::future<T> result = task.get_future();
    std::thread thread(std::move(task));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    thread.join();
    return result.get();
}

struct Rate {
    double perSecond = 0;
    qint64 requests = 0;
    bool failed = false;
};

// Requests per second of `path` on one connection for `seconds`.
Rate requestRate(quint16 port, const std::string &path, double seconds) {
    return onClientThread<Rate>([=] {
        Rate r;
        Client c("127.0.0.1", port);
        if (!c.ok()) return Rate{0, 0, true};
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < qint64(seconds * 1e9)) {
            if (c.get(path) <= 0) return Rate{0, r.requests, true};
            ++r.requests;
        }
        r.perSecond = r.requests / (t.nsecsElapsed() / 1e9);
        return r;
    });
}

// Megabytes per second of one download of `path`.
double throughput(quint16 port, const std::string &path, qint64 expected) {
    return onClientThread<double>([=] {
        Client c("127.0.0.1", port);
        QElapsedTimer t;
        t.start();
        const qint64 n = c.get(path);
        const double s = t.nsecsElapsed() / 1e9;
        return n == expected ? n / 1e6 / s : 0.0;
    });
}

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

long peakRssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A playlist of `count` segments written as relative addresses, with an advertisement of another
// numbering after every 500th segment.
QByteArray makePlaylist(int count) {
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:5\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    text.reserve(count * 64);
    for (int i = 0; i < count; ++i) {
        text += i % 3 ? "#EXTINF:4.004000,\n" : "#EXTINF:4.170833,\n";
        text += "media/v720p/episode01/segment_" + QByteArray::number(i).rightJustified(6, '0') + ".ts\n";
        if (i % 500 == 499)
            text += "#EXT-X-DISCONTINUITY\n#EXTINF:5.000000,\nads/break/ad_90" + QByteArray::number(i / 500) +
                    ".ts\n#EXT-X-DISCONTINUITY\n";
    }
    return text + "#EXT-X-ENDLIST\n";
}

bool startNginx(QProcess &nginx, const QString &dir, quint16 origin, quint16 front) {
    const QString conf = QStringLiteral(R"(
%1
worker_processes 1;
pid %2/nginx.pid;
error_log %2/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path %2/tmp-body;
    proxy_temp_path %2/tmp-proxy;
    fastcgi_temp_path %2/tmp-fcgi;
    uwsgi_temp_path %2/tmp-uwsgi;
    scgi_temp_path %2/tmp-scgi;
    types { application/vnd.apple.mpegurl m3u8; application/octet-stream bin; }
    upstream origin { server 127.0.0.1:%3; keepalive 8; }
    server { listen 127.0.0.1:%3; root %2/www; keepalive_requests 1000000; }
    server {
        listen 127.0.0.1:%4;
        keepalive_requests 1000000;
        location / {
            proxy_pass http://origin;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_buffering on;
        }
    }
}
)")
                             .arg(geteuid() == 0 ? "user root;" : "", dir)
                             .arg(origin)
                             .arg(front);
    QFile f(dir + "/nginx.conf");
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(conf.toUtf8());
    f.close();
    nginx.setProgram(QStringLiteral(MIVO_NGINX_BIN));
    nginx.setArguments({"-p", dir, "-c", dir + "/nginx.conf", "-g", "daemon off;"});
    nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nginx.start();
    if (!nginx.waitForStarted(5000)) return false;
    // Ready when both ports answer.
    for (int i = 0; i < 100; ++i) {
        Client a("127.0.0.1", origin), b("127.0.0.1", front);
        if (a.ok() && b.ok()) return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    tuneMemoryAllocator(); // as the client and mivo-cli do
    QCoreApplication app(argc, argv);
    int rounds = 5;
    double seconds = 2;
    const QStringList args = app.arguments();
    const bool rewriteOnly = args.contains("--rewrite-only"); // (a) alone, for profiling
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds") rounds = args[i + 1].toInt();
        if (args[i] == "--seconds") seconds = args[i + 1].toDouble();
    }

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QDir().mkpath(dir + "/www");
    const QByteArray playlist = makePlaylist(10000);
    {
        QFile f(dir + "/www/index.m3u8");
        f.open(QIODevice::WriteOnly);
        f.write(playlist);
        QFile big(dir + "/www/body.bin");
        big.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            big.write(block);
    }
    const qint64 bigSize = qint64(100) << 20;

    // ---- (a) ----
    // Each operation is timed on its own, many times in a row after a warm-up, so every one of
    // them runs in the steady state of a long-running process (memory reused, file cached).
    const QString file = dir + "/www/index.m3u8";
    const int repeats = std::max(rounds, 5) * (rewriteOnly ? 100 : 20);
    const auto timeUs = [repeats](const std::function<void()> &work) {
        for (int i = 0; i < 5; ++i)
            work();
        std::vector<double> us;
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer t;
            t.start();
            work();
            us.push_back(t.nsecsElapsed() / 1e3);
        }
        return median(us);
    };
    QByteArray bytes;
    QString text;
    HlsMediaPlaylist parsed;
    qsizetype outSize = 0;
    const double readUs = timeUs([&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    });
    const double decodeUs = timeUs([&] { text = QString::fromUtf8(bytes); });
    const double parseUs =
        timeUs([&] { parsed = std::get<HlsMediaPlaylist>(HlsParser::parse(text, "http://127.0.0.1/vod/index.m3u8")); });
    const double createUs = timeUs([&] { outSize = ParserM3u8::createM3u8Text(parsed, text).size(); });
    std::printf("(a) playlist: %lld bytes, %lld segments; rewritten %lld characters\n", qlonglong(playlist.size()),
                qlonglong(parsed.segments.size()), qlonglong(outSize));
    std::printf("    read from page cache   %8.1f us (median of %d)\n", readUs, repeats);
    std::printf("    UTF-8 decode           %8.1f us\n", decodeUs);
    std::printf("    parse                  %8.1f us\n", parseUs);
    std::printf("    createM3u8Text         %8.1f us\n", createUs);
    std::printf("    createM3u8Text / read  %8.2fx (goal <= 5)\n", createUs / readUs);
    std::printf("    createM3u8Text / (read + decode) %.2fx; (decode + parse + create) / read %.2fx\n",
                createUs / (readUs + decodeUs), (decodeUs + parseUs + createUs) / readUs);

    if (rewriteOnly) return 0;

    // ---- nginx and the proxy ----
    const quint16 origin = freePort(), front = freePort();
    QProcess nginx;
    if (!startNginx(nginx, dir, origin, front)) {
        std::fprintf(stderr, "bench_proxy: nginx did not start (see %s/error.log)\n", qPrintable(dir));
        return 1;
    }
    Deployment d = Deployment::current();
    d.proxyBindAddress = "127.0.0.1";
    Deployment::setCurrent(d);
    if (!QCoro::waitFor(LocalServe::instance().startADFilterLocalServe())) {
        std::fprintf(stderr, "bench_proxy: LocalServe could not bind 127.0.0.1:7777\n");
        return 1;
    }
    const std::string root = QUrl(LocalServe::instance().adLocalServeUrl()).path().toStdString();
    const std::string upstream = "http://127.0.0.1:" + std::to_string(origin);

    // ---- (b) ----
    std::string check;
    onClientThread<int>([&] {
        Client c("127.0.0.1", 7777);
        return int(c.get(root + "mivoVideoApp" + upstream + "/index.m3u8", &check));
    });
    std::printf("\n(b) rewritten playlist through LocalServe: %zu bytes (upstream %lld), fetched and rewritten per request\n",
                check.size(), qlonglong(playlist.size()));
    {
        // Where LocalServe's time per request goes: the upstream fetch alone, and the handler
        // (fetch, parse, rewrite) without the serving socket.
        const QString playlistUrl = QString::fromStdString(upstream) + "/index.m3u8";
        std::vector<double> fetchMs, handleMs;
        HttpOptions options;
        options.responseType = HttpResponseType::bytes;
        LocalServeRequest request{"GET", QByteArray::fromStdString(root + "mivoVideoApp" + upstream + "/index.m3u8")};
        long faultsFetch = 0, faultsHandle = 0;
        for (int i = 0; i < 20; ++i) {
            const long f0 = minorFaults();
            QElapsedTimer t;
            t.start();
            QCoro::waitFor(Http::share().get(playlistUrl, false, options));
            fetchMs.push_back(t.nsecsElapsed() / 1e6);
            const long f1 = minorFaults();
            t.restart();
            QCoro::waitFor(LocalServe::instance()._adHandleRequest(request));
            handleMs.push_back(t.nsecsElapsed() / 1e6);
            faultsFetch += f1 - f0;
            faultsHandle += minorFaults() - f1;
        }
        std::printf("    page faults per call: fetch %ld, handler %ld\n", faultsFetch / 20, faultsHandle / 20);
        std::printf("    upstream fetch alone %.2f ms, handler (fetch + parse + rewrite) %.2f ms (medians)\n", median(fetchMs),
                    median(handleMs));
    }
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        const Rate a = requestRate(7777, root + "mivoVideoApp" + upstream + "/index.m3u8", seconds);
        const Rate b = requestRate(front, "/index.m3u8", seconds);
        if (a.failed || b.failed) {
            std::fprintf(stderr, "bench_proxy: a request failed (%s)\n", a.failed ? "LocalServe" : "nginx");
            return 1;
        }
        ours.push_back(a.perSecond);
        theirs.push_back(b.perSecond);
        std::printf("    round %d: LocalServe %7.1f req/s, nginx %7.1f req/s\n", r + 1, a.perSecond, b.perSecond);
    }
    std::printf("    median: LocalServe %.1f req/s, nginx %.1f req/s, ratio %.3f (goal >= 1.0)\n", median(ours), median(theirs),
                median(ours) / median(theirs));

    // ---- (c) ----
    std::printf("\n(c) 100 MB pass-through\n");
    const long rssBefore = peakRssKb();
    std::vector<double> oursMb, theirsMb;
    for (int r = 0; r < rounds; ++r) {
        const double a = throughput(7777, root + "mivoVideoApp" + upstream + "/body.bin", bigSize);
        const double b = throughput(front, "/body.bin", bigSize);
        if (a <= 0 || b <= 0) {
            std::fprintf(stderr, "bench_proxy: the 100 MB body did not arrive whole (%s)\n", a <= 0 ? "LocalServe" : "nginx");
            return 1;
        }
        oursMb.push_back(a);
        theirsMb.push_back(b);
        std::printf("    round %d: LocalServe %7.1f MB/s, nginx %7.1f MB/s\n", r + 1, a, b);
    }
    std::printf("    median: LocalServe %.1f MB/s, nginx (buffered) %.1f MB/s, ratio %.3f (goal >= 0.8)\n", median(oursMb),
                median(theirsMb), median(oursMb) / median(theirsMb));
    std::printf("    peak resident memory of this process: %ld KB before (c), %ld KB after\n", rssBefore, peakRssKb());

    QCoro::waitFor(LocalServe::instance().closeADFilterLocalServe());
    nginx.terminate();
    nginx.waitForFinished(5000);
    return 0;
}
