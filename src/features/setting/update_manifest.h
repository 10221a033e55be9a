#pragma once
// The update manifest the project publishes ({"version": ..., "apk": ...}) and how its version is
// compared with the installed one.

#include <QByteArray>
#include <QString>

#include <optional>

struct UpdateManifest {
    QString version; // the manifest's "version" as text (a number is read as its text)
    QString apk;     // the download page, "" when absent

    // The manifest in a response body: a JSON object with a "version" (text or number). Anything
    // else (not JSON, not an object, no usable "version") gives nothing.
    static std::optional<UpdateManifest> fromBody(const QByteArray &body);

    // True when `remote` is a later version than `local`. Both are compared part by part as
    // numbers ("1.10" > "1.9.9", "1.1" > "1.0.0"), a missing part counting as 0. A version that is
    // not digits separated by dots is never newer.
    static bool isNewer(const QString &local, const QString &remote);
};
