/*
 * Runs mivo-cli as a child process against a temporary directory per test. SetUp writes the demo
 * site's deployment file there. cli() passes that file and a data subdirectory ahead of the
 * caller's arguments. ok() runs the command, checks the exit code and parses standard output as
 * JSON.
 */
#include "support/cli_test.h"

#include "support/demo_site.h"

#include <QFile>
#include <QProcess>

void CliTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    QFile deployment(m_dir.filePath("deployment.json"));
    ASSERT_TRUE(deployment.open(QIODevice::WriteOnly));
    deployment.write(DemoSite::shared().deploymentJson());
}

CliRun CliTest::cli(const QStringList &args) {
    QProcess p;
    p.setProgram(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"));
    // The fixed options come first, so each test's own arguments follow them and can add to them.
    p.setArguments(QStringList{"--data-dir", m_dir.filePath("data"), "--deployment", m_dir.filePath("deployment.json")} + args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(30000)) << args.join(' ').toStdString();
    // A crash gives code -1 rather than whatever exit code QProcess holds after an abnormal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

QStringList CliTest::names(const Json &records) {
    QStringList out;
    for (const Json &r : records) out << json::toQString(r["name"].get<std::string>());
    return out;
}

Json CliTest::parse(const QByteArray &text) {
    Json value;
    // On unparsable output the failure message shows at most its first 300 bytes.
    EXPECT_TRUE(json::tryParse(text, value)) << text.left(300).toStdString();
    return value;
}

Json CliTest::ok(const QStringList &args) {
    const CliRun r = cli(args);
    EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    return parse(r.out);
}
