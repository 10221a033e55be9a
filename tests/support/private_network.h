#pragma once
// A network of the test program's own, for everything that multicasts (SSDP) or must look like a
// second machine (a DLNA renderer): the test program moves itself, before it starts anything, into
// a new network namespace with loopback and a veth pair, v0 (CLIENT_ADDRESS: this program, the
// proxy, the demo site) and v1 (RENDERER_ADDRESS: the renderer and other devices), plus a
// multicast route. Nothing there reaches the machine's real networks, and every test program has
// its own (ctest --parallel is fine; the fixed proxy port 7777 is free in each).
//
// Making a namespace needs root (CI runs as root); without it the tests that need the network
// skip with the reason.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace private_network {

inline constexpr const char *clientInterface = "v0";
inline constexpr const char *rendererInterface = "v1";
inline constexpr const char *clientAddress = "10.77.0.1";
inline constexpr const char *rendererAddress = "10.77.0.2";

// Called first thing in main (one thread, nothing open yet). Never fails the program: a failure is
// kept as the reason the network tests skip.
void enter();
bool available();
QString unavailableReason();

} // namespace private_network

// A helper program run by a test: killed when the test process dies (SIGKILL with its parent) and
// when this object goes, so none is left behind.
class TestProcess {
public:
    TestProcess(const QString &program, const QStringList &arguments);
    ~TestProcess();
    bool running() const;
    qint64 pid() const;
    // Kills it at once (SIGKILL) and waits for it to be gone.
    void kill();
    QProcess &process() { return *m_process; }

private:
    std::unique_ptr<QProcess> m_process;
};

// gmediarender on v1, with real-time fake sinks and a log file. Made, it has announced itself and
// is ready for commands (it logs what it is told only from then on).
class TestRenderer {
public:
    TestRenderer(const QString &name, const QString &udn, const QString &logFile);
    bool ready() const;
    QString name() const { return m_name; }
    QString udn() const { return m_udn; }
    QString log() const; // the log so far
    TestProcess &process() { return m_process; }

private:
    QString m_name, m_udn, m_logFile;
    TestProcess m_process;
};

// A small UPnP root device on v1 (support/upnp_device): an Internet gateway (not castable), or a
// media renderer whose AVTransport refuses every address with the fault 714 "Illegal MIME-type".
class TestOtherDevice {
public:
    enum Kind { Gateway, RefusingRenderer };
    TestOtherDevice(Kind kind, const QString &name, const QString &udn);
    QString name() const { return m_name; }
    QString udn() const { return m_udn; }

private:
    QString m_name, m_udn;
    QTemporaryDir m_dir; // its description
    TestProcess m_process;
};

// The demo site bound to v0's address, writing its request log to a file.
class PrivateDemoSite {
public:
    explicit PrivateDemoSite(const QString &logFile);
    QString base() const { return m_base; }
    QString url(const QString &path) const { return m_base + path; }
    QStringList requests() const; // "GET /path?query", in order

private:
    QString m_logFile;
    TestProcess m_process;
    QString m_base;
};
