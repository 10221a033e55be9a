#pragma once
// A loopback address of this test process's own for the local proxy, whose port is fixed (7777):
// test programs that run at the same time (ctest --parallel, other checkouts on the machine) each
// bind another address of 127.0.0.0/8 and never meet on the port.

#include <QString>

// "127.77.X.Y" from the process id.
QString proxyTestAddress();
// A deployment like DemoSite::deploymentJson() with the proxy bound to `address`.
QByteArray proxyTestDeploymentJson(const QString &address);
