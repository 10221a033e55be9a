/*
 * Makes synthetic H.264 test clips with ffmpeg and caches them for the whole process in one
 * temporary directory. Each combination of length, frame size and key-frame interval is encoded
 * only once.
 */
#include "support/test_clip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

QString testClip(int seconds, const QString &size, int gop) {
    static QTemporaryDir dir;
    static QHash<QString, QString> made;
    // The key, for example "4-320x240-5", names both the cache entry and the output file.
    const QString key = QStringLiteral("%1-%2-%3").arg(seconds).arg(size).arg(gop);
    if (made.contains(key)) return made.value(key);
    const QString out = dir.filePath(key + ".mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(MIVO_FFMPEG_BIN),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=%1:rate=5:duration=%2").arg(size).arg(seconds), "-c:v", "libx264", "-preset",
                  "ultrafast", "-g", QString::number(gop), "-pix_fmt", "yuv420p", out});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    // A failed encode is not cached, so a later call with the same arguments tries again.
    if (!QFile::exists(out)) return {};
    made.insert(key, out);
    return out;
}
