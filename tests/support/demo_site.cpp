#include "support/demo_site.h"

#include "core/runtime/deployment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>

#ifndef MIVO_DEMO_SITE_BIN
#error "MIVO_DEMO_SITE_BIN must name the mivo-demo-site binary"
#endif

namespace {
DemoSite *g_site = nullptr;
} // namespace

DemoSite::DemoSite() {
    m_process = new QProcess;
    m_process->setProgram(QStringLiteral(MIVO_DEMO_SITE_BIN));
    m_process->setArguments({"--port", "0", "--host", "127.0.0.1", "--slow-ms", "3000"});
    // stdout carries the one "listening on" line; the site's warnings go to the test's stderr.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setReadChannel(QProcess::StandardOutput);
    // The site must not outlive a test process that crashes.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start();
    if (!m_process->waitForStarted(10000)) return;
    QDeadlineTimer deadline(15000);
    while (!m_process->canReadLine() && !deadline.hasExpired() && m_process->state() == QProcess::Running)
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (line.startsWith(prefix)) m_base = line.mid(prefix.size());
}

DemoSite &DemoSite::shared() {
    if (!g_site) {
        g_site = new DemoSite;
        // Killed when the application object goes away, or at exit for tests that never made one.
        qAddPostRoutine([] { if (g_site) g_site->stop(); });
        std::atexit([] { if (g_site) g_site->stop(); });
    }
    if (g_site->m_base.isEmpty()) ADD_FAILURE() << "the demo site did not start: " << MIVO_DEMO_SITE_BIN;
    return *g_site;
}

void DemoSite::stop() {
    // Once only: the second call (at exit) comes after the application object is gone.
    if (!m_process || m_stopped) return;
    m_stopped = true;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    // The object is left to the OS at exit (deleting a QProcess after the application is gone
    // warns); the pointer stays, so it is still reachable for the leak checker.
}

QByteArray DemoSite::deploymentJson() const {
    auto source = [&](const char *name, const QString &path, const char *key) {
        return QJsonObject{{"name", QString::fromUtf8(name)}, {key, url(path)}};
    };
    QJsonObject d;
    d["videoSources"] = QJsonArray{
        source("演示影院", "/vod/a/api.php/provide/vod", "api"),
        source("演示影视", "/vod/b/api.php/provide/vod", "api"),
        source("演示资源", "/vod/c/api.php/provide/vod", "api"),
        source("演示剧场", "/vod/d/api.php/provide/vod", "api"),
        source("区域限制源", "/vod/forbidden/api.php/provide/vod", "api"),
        source("慢速源", "/vod/slow/api.php/provide/vod", "api"),
    };
    d["liveSources"] = QJsonArray{
        source("演示直播", "/live/demo.m3u", "url"),
        source("演示直播 txt", "/live/demo.txt", "url"),
        source("混合列表", "/live/mixed.m3u", "url"),
        source("体育频道", "/live/sports.m3u", "url"),
    };
    d["suggestUrl"] = url("/suggest");
    d["updateManifestUrl"] = url("/update/manifest.json");
    d["ipv6TestUrl"] = url("/ipv6");
    d["feedbackUrl"] = url("/feedback");
    d["proxyBindAddress"] = QStringLiteral("127.0.0.1");
    return QJsonDocument(d).toJson(QJsonDocument::Indented);
}

void DemoSite::useAsDeployment() {
    Deployment::setCurrent(Deployment::fromJsonText(deploymentJson(), QStringLiteral("demo site")));
}

QByteArray DemoSite::demoKey() { return QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0"); }
