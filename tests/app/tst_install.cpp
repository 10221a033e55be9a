// `cmake --install` of the build into a fresh prefix: both programs, the desktop entry (checked by
// desktop-file-validate) and its icon land under the XDG data folders, and the installed client
// starts from there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs a program to completion with stdout and stderr merged, waiting up to two minutes. A timeout
// or an abnormal exit reports -1, so the callers' zero checks fail.
QString run(const QString &program, const QStringList &args, int *exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // On timeout the child is killed and the output is replaced by "timed out".
    if (!p.waitForFinished(120000)) {
        p.kill();
        *exitCode = -1;
        return QStringLiteral("timed out");
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

TEST(Install, ProgramsDesktopEntryAndIcon) {
    // A fresh temporary prefix, removed when the test ends, so files from an earlier install
    // cannot satisfy the checks.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    int code = 0;
    const QString out = run(QStringLiteral("cmake"), {"--install", MIVO_BUILD_DIR, "--prefix", prefix.path()}, &code);
    // Nothing else can be checked without an install, so the test stops here; the failure message
    // carries cmake's output.
    ASSERT_EQ(code, 0) << out.toStdString();

    const QDir root(prefix.path());
    // Each installed program must be a regular, executable file under bin.
    for (const char *program : {"bin/mivo_video", "bin/mivo-cli"}) {
        const QFileInfo f(root.filePath(program));
        EXPECT_TRUE(f.isFile() && f.isExecutable()) << program;
    }
    const QString desktop = root.filePath("share/applications/mivo_video.desktop");
    QFile file(desktop);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << desktop.toStdString();
    const QString entry = QString::fromUtf8(file.readAll());
    // The newline on each side makes the key match only as a whole line of its own, so a longer
    // value or a commented line does not pass.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nCategories=AudioVideo;Video;Player;TV;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=mivo_video\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=mivo_video\n")));
    EXPECT_TRUE(QFileInfo(root.filePath("share/icons/hicolor/scalable/apps/mivo_video.svg")).isFile());

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test rather than skipping it.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (scripts/setup.sh installs desktop-file-utils)";
    const QString report = run(validator, {desktop}, &code);
    EXPECT_EQ(code, 0) << report.toStdString();
    // The validator must exit 0 and also print nothing, so warnings count as failures too.
    EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString();

    // The installed command-line front end runs from its new place.
    const QString help = run(root.filePath("bin/mivo-cli"), {"--help"}, &code);
    EXPECT_EQ(code, 0) << help.toStdString();
    // Running the installed copy by its full path shows it works outside the build tree.
    EXPECT_TRUE(help.startsWith(QStringLiteral("usage: mivo-cli"))) << help.toStdString();
}

} // namespace
