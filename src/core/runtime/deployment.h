#pragma once
// Deployment constants: the outside addresses the client is built against (default sources,
// suggestion service, update manifest, links) and the proxy's bind address. One JSON resource is
// compiled in (assets/deployment.json); packagers and tests replace it with --deployment FILE or
// MIVO_DEPLOYMENT.

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct DeploymentSource {
    QString name;
    QString address; // "api" of a video source, "url" of a live source
};

class Deployment {
public:
    static const Deployment &current();
    // Loads and validates a deployment file; throws MivoError with a one-line message naming the file.
    static Deployment fromFile(const QString &path);
    static Deployment fromJsonText(const QByteArray &text, const QString &origin);
    // Replaces the deployment used for the rest of the run.
    static void setCurrent(const Deployment &deployment);
    // Resolves the deployment of this run: an explicit file, else $MIVO_DEPLOYMENT, else the built-in one.
    static void initialise(const QString &explicitFile = {});
    // Counts replacements, so lists derived from the constants know when to rebuild.
    static int generation();

    QList<DeploymentSource> videoSources; // six
    QList<DeploymentSource> liveSources;  // four
    QString suggestUrl;
    QString updateManifestUrl;
    QString ipv6TestUrl;
    QString feedbackUrl;
    QString proxyBindAddress; // "" = the LAN IPv4 address
    // Videos updated after this local time are refused by the detail page ("forceUpdateAfter": an
    // ISO local date-time text, null for no cut-off; absent keeps this default).
    std::optional<QDateTime> forceUpdateAfter = defaultForceUpdateAfter();
    static QDateTime defaultForceUpdateAfter() { return QDateTime(QDate(2024, 10, 27), QTime(0, 0), Qt::LocalTime); }
};
