// The casting panel against gmediarender, in a network namespace of this program's own (root):
//  (a) opening the panel to the renderer's row on screen, and the renderer's SSDP answer (seen on
//      the wire with a packet socket) to that row (goal: within 1 s of the answer);
//  (b) Return on the renderer's row to the renderer's first request for the playlist, on the
//      namespace's local links (goal: under 200 ms), with the time to the renderer's acceptance of
//      Play (our part); measured while the search runs (spinner drawing) and after it ended.
// Each round opens a new panel (a new search of 3 s) for a new address and casts it twice.
// Run under a display: xvfb-run -a build/bench/casting/bench_casting [--rounds N]

#include "common/bench_util.h"
#include "ui/ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/private_network.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/controller_registry.h"
#include "core/store/f_strorage.h"
#include "features/casting/casting_screens.h"
#include "features/casting/dlna_controller.h"
#include "features/setting/setting_box.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

using bench::intOption;
using bench::median;

namespace {

constexpr const char *kRendererName = "客厅电视";
constexpr const char *kRendererUdn = "uuid:6d1a0031-7777-4c00-8000-000000000031";

// Notes the time of every SSDP message the renderer sends that tells a control point it is there:
// an answer to a search ("HTTP/1.1 200 OK") or an announcement ("NOTIFY" with "ssdp:alive").
class SsdpAnswerWatch {
public:
    explicit SsdpAnswerWatch(const QElapsedTimer &clock) : m_clock(clock) {
        m_fd = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (m_fd < 0) return;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    ~SsdpAnswerWatch() {
        m_notifier.reset();
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // The first answer seen at or after `since` (ms on the clock), or -1.
    qint64 firstAfter(qint64 since) const {
        for (qint64 t : m_answers)
            if (t >= since) return t;
        return -1;
    }

private:
    void read() {
        unsigned char buf[2048];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return;
            if (size_t(n) < sizeof(iphdr) + sizeof(udphdr)) continue;
            const auto *ip = reinterpret_cast<const iphdr *>(buf);
            if (ip->protocol != IPPROTO_UDP) continue;
            char src[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &ip->saddr, src, sizeof src);
            if (qstrcmp(src, private_network::rendererAddress) != 0) continue;
            const size_t payload = size_t(ip->ihl) * 4 + sizeof(udphdr);
            if (size_t(n) <= payload) continue;
            const QByteArray text(reinterpret_cast<const char *>(buf + payload), int(size_t(n) - payload));
            if (text.startsWith("HTTP/1.1 200 OK") || (text.startsWith("NOTIFY") && text.contains("ssdp:alive")))
                m_answers.push_back(m_clock.elapsed());
        }
    }
    const QElapsedTimer &m_clock;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<qint64> m_answers;
};

// Answers every request 404 and notes when the first request line for `path` arrived.
class PlaylistWatch : public QTcpServer {
public:
    explicit PlaylistWatch(const QElapsedTimer &clock) : m_clock(clock) {
        listen(QHostAddress(QString::fromLatin1(private_network::clientAddress)), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    if (m_first < 0 && head.contains(" " + m_path.toLatin1() + " ")) m_first = m_clock.elapsed();
                    s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString expect(const QString &path) {
        m_path = path;
        m_first = -1;
        return QStringLiteral("http://%1:%2%3").arg(private_network::clientAddress).arg(serverPort()).arg(path);
    }
    qint64 first() const { return m_first; }

private:
    const QElapsedTimer &m_clock;
    QString m_path;
    qint64 m_first = -1;
};

} // namespace

int main(int argc, char **argv) {
    private_network::enter();
    UiBenchApp app(argc, argv);
    if (!private_network::available()) {
        std::fprintf(stderr, "bench_casting: %s\n", qPrintable(private_network::unavailableReason()));
        return 1;
    }
    const int rounds = intOption(app.arguments(), "--rounds", 5);
    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    QTemporaryDir dir;
    TestRenderer renderer(kRendererName, kRendererUdn, dir.filePath("renderer.log"));

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;

    QElapsedTimer clock;
    clock.start();
    SsdpAnswerWatch ssdp(clock);
    if (!ssdp.ok()) std::fprintf(stderr, "bench_casting: no packet socket, SSDP answers not timed\n");
    PlaylistWatch server(clock);

    QQmlComponent opener(&engine);
    opener.setData("import QtQuick\nimport MivoCasting\nQtObject { property string url; function open() { DLNAPanel.show(url, true, \"bench\", null) } }",
                   QUrl(QStringLiteral("bench_casting.qml")));
    std::unique_ptr<QObject> panelOpener(opener.create());
    if (!panelOpener) {
        std::fprintf(stderr, "bench_casting: %s\n", qPrintable(opener.errorString()));
        return 1;
    }

    std::vector<double> openToRow, answerToRow;
    std::vector<double> playWhileSearching, requestWhileSearching, playAfterSearch, requestAfterSearch;
    // Searches of 3 s, so that each round also casts with the search over.
    CastingScreens::setSearchTime(std::chrono::milliseconds(3000));
    auto &registry = ControllerRegistry::instance();
    for (int round = 0; round < rounds; ++round) {
        const QString path = QStringLiteral("/round%1/index.m3u8").arg(round);
        panelOpener->setProperty("url", server.expect(path));
        // (a) the panel opens; frames are checked for the renderer's row as they are swapped.
        const qint64 opened = clock.elapsed();
        qint64 rowShown = -1;
        QQuickItem *rowItem = nullptr;
        QMetaObject::Connection frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (rowShown >= 0 || !registry.isRegistered<DLNAController>()) return;
            const QList<DlnaDevice> &list = registry.find<DLNAController>()->deviceList();
            for (int i = 0; i < list.size(); ++i) {
                if (list[i].udn != QLatin1String(kRendererUdn)) continue;
                QQuickItem *item = ui::find(window, "dlnaDevice_" + QString::number(i));
                if (ui::shown(item)) {
                    rowShown = clock.elapsed();
                    rowItem = item;
                }
            }
        });
        QMetaObject::invokeMethod(panelOpener.get(), "open");
        waitUntil([&] { return rowShown >= 0; }, 20000);
        QObject::disconnect(frames);
        if (rowShown < 0) {
            std::fprintf(stderr, "bench_casting: round %d: the renderer's row never showed\n", round);
            return 1;
        }
        openToRow.push_back(double(rowShown - opened));
        const qint64 answer = ssdp.firstAfter(opened);
        if (answer >= 0) answerToRow.push_back(double(rowShown - answer));

        // (b) Return on the row: to the renderer accepting Play, and to its first request for the
        // playlist; once while the search runs (the header's spinner keeps the interface drawing
        // frames) and once after it ended.
        // (The panel casts the address it was opened with; the server starts listening for it again.)
        auto castOnce = [&](std::vector<double> &toPlay, std::vector<double> &toRequest) -> bool {
            server.expect(path);
            // The row is made again when the list changes: found by the renderer's UDN.
            const QList<DlnaDevice> &list = registry.find<DLNAController>()->deviceList();
            for (int i = 0; i < list.size(); ++i)
                if (list[i].udn == QLatin1String(kRendererUdn)) rowItem = ui::find(window, "dlnaDevice_" + QString::number(i));
            rowItem->forceActiveFocus();
            qint64 playAccepted = -1;
            QMetaObject::Connection done = QObject::connect(
                registry.find<DLNAController>(), &DLNAController::castFinished, window,
                [&](const DlnaCastOutcome &o) { if (o.kind == DlnaCastOutcome::Cast) playAccepted = clock.elapsed(); });
            const qint64 selected = clock.elapsed();
            ui::key(window, Qt::Key_Return);
            waitUntil([&] { return server.first() >= 0 && playAccepted >= 0; }, 20000);
            QObject::disconnect(done);
            if (server.first() < 0 || playAccepted < 0) return false;
            toPlay.push_back(double(playAccepted - selected));
            toRequest.push_back(double(server.first() - selected));
            std::printf("  select->Play accepted %lld ms, select->playlist request %lld ms\n", playAccepted - selected,
                        server.first() - selected);
            return true;
        };
        std::printf("round %d: open->row %lld ms, SSDP answer->row %s ms\n", round, rowShown - opened,
                    answer >= 0 ? qPrintable(QString::number(rowShown - answer)) : "?");
        if (!castOnce(playWhileSearching, requestWhileSearching)) {
            std::fprintf(stderr, "bench_casting: round %d: no cast while searching\n", round);
            return 1;
        }
        waitUntil([&] { return !registry.find<DLNAController>()->isSearching(); }, 20000);
        if (!castOnce(playAfterSearch, requestAfterSearch)) {
            std::fprintf(stderr, "bench_casting: round %d: no cast after the search\n", round);
            return 1;
        }
        std::fflush(stdout);
        ui::key(window, Qt::Key_Escape);
        waitUntil([&] { return !registry.isRegistered<DLNAController>(); });
    }
    auto report = [](const char *what, std::vector<double> v) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        std::printf("%s: median %.0f ms, min %.0f, max %.0f (%zu rounds)\n", what, median(v), v.front(), v.back(), v.size());
    };
    report("(a) panel opened -> renderer's row on screen", openToRow);
    report("(a) renderer's SSDP answer -> its row on screen (goal <= 1000 ms)", answerToRow);
    report("(b) while searching: Return on the row -> the renderer accepted Play", playWhileSearching);
    report("(b) while searching: Return on the row -> renderer's first playlist request (goal < 200 ms)", requestWhileSearching);
    report("(b) search over: Return on the row -> the renderer accepted Play", playAfterSearch);
    report("(b) search over: Return on the row -> renderer's first playlist request (goal < 200 ms)", requestAfterSearch);
    return 0;
}
