// Downloads of an encrypted HLS episode over loopback, measured in one run against references:
//
//  (a) wall time of our download (playlist, key, 60 segments fetched one after another and each
//      decrypted on a worker) as a ratio to `ffmpeg -i URL -c copy` of the same playlist
//      (goal ≤ 0.5: we do not remux).
//  (b) with a server that adds 50 ms to every answer: wall time as a ratio to fetching the same
//      requests (playlist, key, segments) one at a time with one curl process (goal ≤ 1.05).
//  (c) five such tasks at once: aggregate throughput as a ratio to one task (goal ≥ 4), with the
//      50 ms server and, for information, without the delay.
//  (d) decryption's share of the wall time of (a): every segment decrypted as the worker does it
//      (read, AES-128-CBC, overwrite), summed.
//
// The episode (60 segments of 2 s, about 500 KB each, AES-128 with the IV from the media
// sequence) is made with ffmpeg once into the work folder. It is served by this same program in
// a separate process (`--serve DIR --delay-ms N`): files from memory, a timer per delayed answer.
// The client runs the real DownLoadController on this process's event loop.
//
// usage: bench_downloads [--rounds 3] [--work DIR]

#include "app/records/record_types.h"
#include "common/bench_util.h"
#include "core/net/download_manager.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/store/f_strorage.h"
#include "features/download/down_load_controller.h"
#include "features/download/task_info_encrypted.h"
#include "features/home/home_controller.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpServerRequest>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;

constexpr int kSegments = 60;

// ---- the file server (--serve) ----

class FileServer : public QAbstractHttpServer {
public:
    FileServer(const QString &dir, int delayMs) : m_delayMs(delayMs) {
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly)) m_files.insert(f.fileName(), file.readAll());
        }
    }

protected:
    // Any folder serves the same files: /t1/index.m3u8 and /t2/index.m3u8 are two episodes.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        const QString name = request.url().path().section(u'/', -1);
        const auto it = m_files.constFind(name);
        QByteArray out;
        if (it == m_files.cend()) {
            out = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        } else {
            const QByteArray type = name.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "application/octet-stream";
            out = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(it->size()) + "\r\n\r\n" + *it;
        }
        if (m_delayMs <= 0) {
            socket->write(out);
            return true;
        }
        QPointer<QTcpSocket> guard(socket);
        // A precise timer: a coarse one may fire up to 5% early or late, aligned to the clock,
        // which makes the added delay depend on when the request arrived.
        QTimer::singleShot(m_delayMs, Qt::PreciseTimer, this, [guard, out] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState) guard->write(out);
        });
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    QHash<QString, QByteArray> m_files;
    int m_delayMs;
};

int serve(const QString &dir, int delayMs) {
    auto *server = new FileServer(dir, delayMs);
    auto *tcp = new QTcpServer(server);
    if (!tcp->listen(QHostAddress::LocalHost, 0)) return 1;
    server->bind(tcp);
    std::printf("listening on http://127.0.0.1:%d\n", tcp->serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ---- helpers ----

bool run(const QString &program, const QStringList &args, int timeoutMs = 600000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// Wall time of a process in seconds (-1 on failure).
double timed(const QString &program, const QStringList &args) {
    QElapsedTimer t;
    t.start();
    return run(program, args) ? t.nsecsElapsed() / 1e9 : -1;
}

// Makes the encrypted episode in dir (once): index.m3u8, key.key, seg000.ts ... seg059.ts.
bool makeEpisode(const QString &dir) {
    if (QFile::exists(dir + "/index.m3u8") && QFile::exists(dir + QStringLiteral("/seg%1.ts").arg(kSegments - 1, 3, 10, QChar(u'0'))))
        return true;
    QDir().mkpath(dir);
    QFile key(dir + "/key.key");
    if (!key.open(QIODevice::WriteOnly)) return false;
    key.write(QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    key.close();
    QFile info(dir + "/keyinfo");
    if (!info.open(QIODevice::WriteOnly)) return false;
    info.write("key.key\n" + QFile::encodeName(dir + "/key.key") + "\n"); // no IV: the media sequence
    info.close();
    std::fprintf(stderr, "making the episode with ffmpeg (once, into %s)...\n", qPrintable(dir));
    return run(QStringLiteral(MIVO_FFMPEG_BIN), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000", "-t", QString::number(kSegments * 2), "-c:v", "libx264",
                          "-preset", "ultrafast", "-b:v", "1900k", "-maxrate", "1900k", "-bufsize", "1900k", "-g", "50",
                          "-keyint_min", "50", "-sc_threshold", "0", "-c:a", "aac", "-b:a", "64k", "-f", "hls",
                          "-hls_time", "2", "-hls_list_size", "0", "-hls_playlist_type", "vod", "-hls_key_info_file",
                          dir + "/keyinfo", "-hls_segment_filename", dir + "/seg%03d.ts", dir + "/index.m3u8"});
}

struct Server {
    QProcess process;
    QString base;
    bool start(const QString &dir, int delayMs) {
        process.start(QCoreApplication::applicationFilePath(), {"--serve", dir, "--delay-ms", QString::number(delayMs)});
        if (!process.waitForReadyRead(10000)) return false;
        base = QString::fromUtf8(process.readLine()).trimmed().section(u' ', -1);
        return base.startsWith("http://127.0.0.1:");
    }
    ~Server() {
        process.kill();
        process.waitForFinished(3000);
    }
};

struct Client {
    QTemporaryDir data;
    DownLoadController *controller = nullptr;
    Client() {
        AppPaths::initialise(data.path());
        FDatabase::instance().setDefaultDirectory(data.path());
        registerRecordTypes();
        DownloadManager::initialise();
        getOrPutController<HomeController>();
        controller = getOrPutController<DownLoadController>();
    }
    // Downloads every episode address at once; wall time in seconds until all are finished.
    double download(const QStringList &urls) {
        QElapsedTimer t;
        t.start();
        for (const QString &url : urls)
            spawn(controller->addLoadVideoSource(SingleVideoModel{"bench", url.section(u'/', -2, -2), url}));
        const auto done = [&] {
            return std::all_of(urls.begin(), urls.end(), [&](const QString &u) {
                const auto v = controller->allLoadValue(u);
                return v && !v->isEmpty();
            });
        };
        // Waits in an event loop (processEvents with a time limit would spin and take a core
        // from the servers and the client's own workers).
        QEventLoop loop;
        QObject::connect(controller, &DownLoadController::allLoadMapChanged, &loop, [&] {
            if (done()) loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        if (!done()) loop.exec();
        if (!done()) return -1;
        const double s = t.nsecsElapsed() / 1e9;
        for (const QString &url : urls) {
            QDir(controller->getVideoDataPathByNameUrl(*controller->allLoadValue(url), url)).removeRecursively();
            controller->removeUrl(url);
        }
        return s;
    }
};

qint64 episodeBytes(const QString &dir) {
    qint64 n = 0;
    for (const QFileInfo &f : QDir(dir).entryInfoList({"seg*.ts"}, QDir::Files)) n += f.size();
    return n;
}

// Seconds spent decrypting every segment as the worker does (read, decrypt, overwrite).
double decryptionSeconds(const QString &dir, const QString &scratch) {
    double total = 0;
    for (int i = 0; i < kSegments; ++i) {
        const QString name = QStringLiteral("seg%1").arg(i, 3, 10, QChar(u'0'));
        const QString path = scratch + "/" + name + ".ts";
        QFile::remove(path);
        QFile::copy(dir + "/" + name + ".ts", path);
        const SegmentDecryption job{*_hexToBytes("0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
                                    *_generateIVForSegment(std::optional<QString>(QString::number(i, 16))), path};
        QElapsedTimer t;
        t.start();
        if (!_decryptInBackground(job)) return -1;
        total += t.nsecsElapsed() / 1e9;
    }
    return total;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    if (args.contains("--serve")) return serve(option("--serve", "."), option("--delay-ms", "0").toInt());

    const int rounds = std::max(1, option("--rounds", "3").toInt());
    QTemporaryDir scratch;
    const QString work = option("--work", QDir::tempPath() + "/mivo-bench-downloads");
    const QString media = work + "/episode";
    if (!makeEpisode(media)) return 1;
    const qint64 bytes = episodeBytes(media);
    Deployment::initialise();

    Server fast, slow;
    if (!fast.start(media, 0) || !slow.start(media, 50)) {
        std::fprintf(stderr, "cannot start the file servers\n");
        return 1;
    }
    Client client;
    int serial = 0;
    const auto episode = [&](const Server &s) { return s.base + QStringLiteral("/e%1/index.m3u8").arg(++serial); };

    std::printf("episode: %d segments, %.1f MB, AES-128 (IV from the media sequence); %d rounds, medians\n", kSegments,
                bytes / 1e6, rounds);

    // (a) against ffmpeg -c copy
    std::vector<double> ours, ffmpeg;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(client.download({episode(fast)}));
        ffmpeg.push_back(timed(QStringLiteral(MIVO_FFMPEG_BIN), {"-v", "error", "-y", "-i", episode(fast), "-c", "copy", scratch.filePath("copy.ts")}));
    }
    const double a = median(ours), af = median(ffmpeg);
    std::printf("(a) download %.3f s, ffmpeg -c copy %.3f s: ratio %.2f (goal <= 0.5)\n", a, af, a / af);

    // (b) every answer 50 ms late: against curl fetching the same requests one at a time
    std::vector<double> oursSlow, curl;
    for (int r = 0; r < rounds; ++r) {
        oursSlow.push_back(client.download({episode(slow)}));
        const QString base = episode(slow).section(u'/', 0, -2);
        QStringList curlArgs{"-s", "-f"};
        curlArgs << base + "/index.m3u8" << "-o" << "/dev/null" << base + "/key.key" << "-o" << "/dev/null";
        for (int i = 0; i < kSegments; ++i) curlArgs << base + QStringLiteral("/seg%1.ts").arg(i, 3, 10, QChar(u'0')) << "-o" << "/dev/null";
        curl.push_back(timed(QStringLiteral(MIVO_CURL_BIN), curlArgs));
    }
    const double b = median(oursSlow), bc = median(curl);
    std::printf("(b) 50 ms per answer: download %.3f s, curl one at a time %.3f s (%d requests): ratio %.3f (goal <= 1.05)\n", b,
                bc, kSegments + 2, b / bc);

    // (c) five at once
    std::vector<double> five, fiveFast, oneFast;
    for (int r = 0; r < rounds; ++r) {
        QStringList urls;
        for (int i = 0; i < 5; ++i) urls << episode(slow);
        five.push_back(client.download(urls));
        urls.clear();
        for (int i = 0; i < 5; ++i) urls << episode(fast);
        fiveFast.push_back(client.download(urls));
    }
    const double c5 = median(five), c5f = median(fiveFast);
    std::printf("(c) five at once, 50 ms per answer: %.3f s, %.1f MB/s vs one %.1f MB/s: ratio %.2f (goal >= 4)\n", c5,
                5 * bytes / 1e6 / c5, bytes / 1e6 / b, (5 * bytes / c5) / (bytes / b));
    std::printf("    five at once, no delay: %.3f s, %.1f MB/s vs one %.1f MB/s: ratio %.2f\n", c5f, 5 * bytes / 1e6 / c5f,
                bytes / 1e6 / a, (5 * bytes / c5f) / (bytes / a));

    // (d) decryption's share
    const double d = decryptionSeconds(media, scratch.path());
    std::printf("(d) decryption of all %d segments %.3f s: %.1f%% of the download's %.3f s\n", kSegments, d, 100 * d / a, a);

    ControllerRegistry::instance().removeAll();
    FDatabase::instance().close();
    return 0;
}
