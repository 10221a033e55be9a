// Test entry for controller and service tests: a Qt core application around GoogleTest.

#include "core/runtime/deployment.h"
#include "core/runtime/error_zone.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    Deployment::initialise();
    return RUN_ALL_TESTS();
}
