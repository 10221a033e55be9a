#pragma once
// Runs mivo-cli as a separate process in a fresh data directory, with a deployment that points at
// the demo site.

#include "core/json/json.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    // mivo-cli --data-dir <dir>/data --deployment <dir>/deployment.json ARGS...
    CliRun cli(const QStringList &args);
    // Runs it, expects exit code 0 and JSON on standard output, and returns that JSON.
    Json ok(const QStringList &args);
    static Json parse(const QByteArray &text);
    // The "name" of each record of a printed list.
    static QStringList names(const Json &records);

    QTemporaryDir m_dir;
};
