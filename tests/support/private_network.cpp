/*
 * Moves the test process into a network namespace of its own and records why when it cannot. It
 * also wraps the helper programs the network tests start. TestProcess owns one child and kills it
 * with SIGKILL. TestRenderer, TestOtherDevice and PrivateDemoSite each hold a TestProcess and wait
 * in their own way until their program is ready. enter() must run before anything else, and
 * available() reads the reason it left behind.
 */
#include "support/private_network.h"

#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#ifndef MIVO_GMEDIARENDER_BIN
#error "MIVO_GMEDIARENDER_BIN must name gmediarender"
#endif

namespace private_network {
namespace {
// Empty means the namespace is ready. It starts non-empty, so a program that never calls enter()
// reports this text when its network tests skip.
QString g_reason = QStringLiteral("the test program did not ask for a network of its own");

// Writes one value to a /proc/sys file; false when the file cannot be opened, written or closed.
bool writeSysctl(const char *path, const char *value) {
    FILE *f = std::fopen(path, "w");
    if (!f) return false;
    const bool ok = std::fputs(value, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Runs a shell command with all its output discarded; true only for a zero status from
// std::system.
bool run(const QByteArray &command) {
    return std::system((command + " >/dev/null 2>&1").constData()) == 0;
}
} // namespace

void enter() {
    if (::geteuid() != 0) {
        g_reason = QStringLiteral("making a network namespace (unshare -n) needs root; CI runs as root");
        return;
    }
    // Every failure below only records a reason and returns, leaving the process as far as it got.
    if (::unshare(CLONE_NEWNET) != 0) {
        g_reason = QStringLiteral("unshare -n is not possible here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Without duplicate address detection the renderer binds at once (else its first bind fails
    // for about 2 s); accept_local lets the two ends of the pair talk like two machines. IPv6 may
    // be missing altogether, which is fine.
    writeSysctl("/proc/sys/net/ipv6/conf/all/accept_dad", "0");
    writeSysctl("/proc/sys/net/ipv6/conf/default/accept_dad", "0");
    // Only the IPv4 setting is required, as both veth ends are addresses of this same host.
    if (!writeSysctl("/proc/sys/net/ipv4/conf/all/accept_local", "1")) {
        g_reason = QStringLiteral("cannot set net.ipv4.conf.all.accept_local in the test's namespace");
        return;
    }
    const QByteArray client = clientAddress, renderer = rendererAddress;
    const QByteArray steps[] = {
        "ip link set lo up",
        "ip link add v0 type veth peer name v1",
        "ip addr add " + client + "/24 dev v0",
        "ip addr add " + renderer + "/24 dev v1",
        "ip link set v0 up",
        "ip link set v1 up",
        "ip route add 239.0.0.0/8 dev v0",
    };
    for (const QByteArray &step : steps) {
        if (!run(step)) {
            g_reason = QStringLiteral("\"%1\" failed in the test's network namespace (is iproute2 installed?)").arg(QString::fromLatin1(step));
            return;
        }
    }
    // Cleared only once every step has succeeded, which is what available() tests.
    g_reason.clear();
}

bool available() { return g_reason.isEmpty(); }
QString unavailableReason() { return g_reason; }

} // namespace private_network

TestProcess::TestProcess(const QString &program, const QStringList &arguments) : m_process(std::make_unique<QProcess>()) {
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The modifier runs in the child before exec, so the helper dies with the test process.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Device names are Chinese: the helpers (gmediarender does not set a locale) read their
    // arguments as UTF-8 whatever the test's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CHARSET"), QStringLiteral("UTF-8"));
    m_process->setProcessEnvironment(environment);
    m_process->start();
    // A failed start is not reported here; running() then returns false.
    m_process->waitForStarted(10000);
}

TestProcess::~TestProcess() { kill(); }

bool TestProcess::running() const { return m_process->state() == QProcess::Running; }

qint64 TestProcess::pid() const { return m_process->processId(); }

void TestProcess::kill() {
    // Does nothing once the process has ended, so the destructor after an explicit kill() is a
    // no-op.
    if (m_process->state() == QProcess::NotRunning) return;
    m_process->kill();
    m_process->waitForFinished(5000);
}

TestRenderer::TestRenderer(const QString &name, const QString &udn, const QString &logFile)
    : m_name(name), m_udn(udn), m_logFile(logFile),
      m_process(QStringLiteral(MIVO_GMEDIARENDER_BIN),
                // gmediarender writes the "uuid:" of the UDN itself.
                {"-I", private_network::rendererInterface, "-f", name, "-u", QString(udn).remove(QStringLiteral("uuid:")),
                 "--gstout-videosink", "fakevideosink",
                 "--gstout-audiosink", "fakeaudiosink", "--logfile", logFile}) {
    // Waits up to 15 s for the ready line, stopping early if gmediarender exits. The constructor
    // returns either way, and ready() tells which happened.
    waitUntil([&] { return ready() || !m_process.running(); }, 15000);
}

bool TestRenderer::ready() const { return log().contains(QLatin1String("Ready for rendering")); }

QString TestRenderer::log() const {
    QFile f(m_logFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// m_dir is declared before m_process and so constructed first; its path exists when it is passed
// to the helper.
TestOtherDevice::TestOtherDevice(Kind kind, const QString &name, const QString &udn)
    : m_name(name), m_udn(udn),
      m_process(QStringLiteral(MIVO_TEST_UPNP_DEVICE_BIN),
                {kind == Gateway ? "gateway" : "refusing", private_network::rendererInterface, private_network::rendererAddress, name,
                 udn, m_dir.path()}) {
    // It prints one line when it is announced.
    QProcess &p = m_process.process();
    p.setReadChannel(QProcess::StandardOutput);
    // Waits up to 10 s for that line, stopping early if the helper exits. The line itself is never
    // read.
    QDeadlineTimer deadline(10000);
    while (!p.canReadLine() && !deadline.hasExpired() && p.state() == QProcess::Running)
        p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
}

PrivateDemoSite::PrivateDemoSite(const QString &logFile)
    : m_logFile(logFile),
      m_process(QStringLiteral(MIVO_DEMO_SITE_BIN),
                {"--port", "0", "--host", private_network::clientAddress, "--request-log", logFile}) {
    QProcess &p = m_process.process();
    p.setReadChannel(QProcess::StandardOutput);
    QDeadlineTimer deadline(15000);
    while (!p.canReadLine() && !deadline.hasExpired() && p.state() == QProcess::Running)
        p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QString line = QString::fromUtf8(p.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    // m_base stays empty when no line came in time or it had another form.
    if (line.startsWith(prefix)) m_base = line.mid(prefix.size());
}

QStringList PrivateDemoSite::requests() const {
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
