/*
 * Runs the standalone mpv on an address with no video or audio output and no timing. It collects
 * mpv's merged output until mpv quits or 60 s pass, then reads the outcome from that log.
 */
#include "support/mpv_run.h"

#include "support/test_env.h"

#include <QProcess>
#include <QRegularExpression>

MpvRun playToEnd(const QString &address) {
    MpvRun run;
    QProcess mpv;
    mpv.setProgram(QStringLiteral(MIVO_MPV_BIN));
    mpv.setArguments({"--no-config", "--vo=null", "--ao=null", "--ao-null-untimed", "--untimed", "--keep-open=no",
                      "--term-playing-msg=duration=${=duration}", address});
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    mpv.start();
    if (!mpv.waitForStarted(5000)) return run;
    run.ended = waitUntil(
        [&] {
            run.log += mpv.readAll();
            return mpv.state() == QProcess::NotRunning;
        },
        60000);
    if (!run.ended) {
        mpv.kill();
        mpv.waitForFinished(5000);
    }
    run.log += mpv.readAll();
    // exitCode stays -1 when mpv had to be killed or crashed.
    if (run.ended && mpv.exitStatus() == QProcess::NormalExit) run.exitCode = mpv.exitCode();
    run.reachedEnd = run.log.contains("Exiting... (End of file)");
    static const QRegularExpression durationLine("duration=([0-9.]+)");
    const auto m = durationLine.match(QString::fromUtf8(run.log));
    if (m.hasMatch()) run.duration = m.captured(1).toDouble();
    return run;
}
