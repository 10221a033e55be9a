/*
 * Derives a loopback address for each process from its id and writes it into a copy of the demo
 * site's deployment.
 */
#include "support/proxy_address.h"

#include "support/demo_site.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

QString proxyTestAddress() {
    const qint64 pid = QCoreApplication::applicationPid();
    // For pid 70000 (0x11170) this gives 127.77.17.112. A low byte of 0 becomes 1.
    return QStringLiteral("127.77.%1.%2").arg((pid >> 8) & 0xff).arg(qMax<qint64>(1, pid & 0xff));
}

QByteArray proxyTestDeploymentJson(const QString &address) {
    QJsonObject d = QJsonDocument::fromJson(DemoSite::shared().deploymentJson()).object();
    d["proxyBindAddress"] = address;
    return QJsonDocument(d).toJson(QJsonDocument::Indented);
}
