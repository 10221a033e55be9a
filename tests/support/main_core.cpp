// Test entry for controller and service tests: a Qt core application around GoogleTest.

#include "core/runtime/deployment.h"
#include "core/runtime/error_zone.h"

#include "support/private_network.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv) {
#ifdef MIVO_TEST_PRIVATE_NETWORK
    // Before anything opens a socket or starts a thread.
    private_network::enter();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    Deployment::initialise();
    const int result = RUN_ALL_TESTS();
    releaseThreadsBeforeExit();
    return result;
}
