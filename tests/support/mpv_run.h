#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Plays an address to its end in the standalone mpv, headless and untimed, within 60 s.
struct MpvRun {
    bool ended = false;      // mpv quit by itself in time
    int exitCode = -1;
    bool reachedEnd = false; // mpv said it stopped at the end of the file
    std::optional<double> duration; // the duration mpv reported, in seconds
    QByteArray log;
};
MpvRun playToEnd(const QString &address);
