#pragma once
// The demo collection site (tools/demo-site) as seen by tests: started once per test process on a
// free loopback port, killed when the process ends (also when it dies: the site gets SIGKILL with
// its parent). Every integration test talks to it instead of any outside host.

#include <QByteArray>
#include <QString>

class QProcess;

class DemoSite {
public:
    // Starts the site on first use; a start failure fails the calling test with a fatal error.
    static DemoSite &shared();

    QString base() const { return m_base; }                               // "http://127.0.0.1:PORT"
    QString url(const QString &path) const { return m_base + path; }      // base() + path
    // A deployment whose sources, live lists, suggestions, update manifest and pages all point at
    // this site, with the proxy bound to 127.0.0.1.
    QByteArray deploymentJson() const;
    // Deployment::setCurrent(...) with deploymentJson().
    void useAsDeployment();

    // The demo key the site encrypts segments with (16 bytes), for tests that decrypt.
    static QByteArray demoKey();

private:
    DemoSite();
    void stop();

    QProcess *m_process = nullptr;
    bool m_stopped = false;
    QString m_base;
};
