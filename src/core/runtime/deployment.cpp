/*
 * Parses and validates the deployment JSON into a Deployment, and keeps the process-wide current
 * one together with a replacement counter. Every validation failure throws a stackless MivoError
 * that names the origin, so start-up ends with one line. current() loads lazily through
 * initialise() on first use. initialise() and setCurrent() both replace the deployment and
 * increment the generation.
 */
#include "core/runtime/deployment.h"

#include "core/runtime/errors.h"

#include <QFile>

#include <optional>

namespace {
// Empty until the first initialise() or setCurrent().
std::optional<Deployment> g_current;
int g_generation = 0;

// The one line that ends start-up: the file and what is wrong with it (no stack: it is the file).
[[noreturn]] void bad(const QString &origin, const QString &why) {
    // Trace::none makes the error zone print only this message.
    throw MivoError(QStringLiteral("deployment file %1: %2").arg(origin, why), MivoError::Trace::none);
}

QString text(const Json &obj, const char *key, const QString &origin) {
    auto it = obj.find(key);
    // A missing key and a non-string value are both rejected; "suggestUrl": 5 gives
    // "\"suggestUrl\" must be a string".
    if (it == obj.end() || !it->is_string()) bad(origin, QStringLiteral("\"%1\" must be a string").arg(QString::fromLatin1(key)));
    return json::toQString(it->get<std::string>());
}

QList<DeploymentSource> sources(const Json &obj, const char *key, const char *addressKey, int count, const QString &origin) {
    auto it = obj.find(key);
    // The count must be exact: a "videoSources" array with five entries fails.
    if (it == obj.end() || !it->is_array() || int(it->size()) != count)
        bad(origin, QStringLiteral("\"%1\" must be an array of %2 objects").arg(QString::fromLatin1(key)).arg(count));
    QList<DeploymentSource> out;
    for (const Json &s : *it) {
        if (!s.is_object()) bad(origin, QStringLiteral("\"%1\" must hold objects").arg(QString::fromLatin1(key)));
        // Each element needs "name" and the address key ("api" for video sources, "url" for live
        // ones).
        out.append({text(s, "name", origin), text(s, addressKey, origin)});
    }
    return out;
}
} // namespace

Deployment Deployment::fromJsonText(const QByteArray &data, const QString &origin) {
    Json root;
    if (!json::tryParse(data, root) || !root.is_object()) bad(origin, QStringLiteral("not a JSON object"));
    static const char *known[] = {"videoSources", "liveSources", "suggestUrl", "updateManifestUrl", "ipv6TestUrl", "feedbackUrl", "proxyBindAddress",
                                  "forceUpdateAfter"};
    // Every top-level key must be in known, so a misspelt key stops start-up instead of being
    // ignored. The required keys are then enforced by text() and sources().
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (std::none_of(std::begin(known), std::end(known), [&](const char *k) { return it.key() == k; }))
            bad(origin, QStringLiteral("unknown key \"%1\"").arg(json::toQString(it.key())));
    }
    Deployment d;
    d.videoSources = sources(root, "videoSources", "api", 6, origin);
    d.liveSources = sources(root, "liveSources", "url", 4, origin);
    d.suggestUrl = text(root, "suggestUrl", origin);
    d.updateManifestUrl = text(root, "updateManifestUrl", origin);
    d.ipv6TestUrl = text(root, "ipv6TestUrl", origin);
    d.feedbackUrl = text(root, "feedbackUrl", origin);
    d.proxyBindAddress = text(root, "proxyBindAddress", origin);
    // An absent key keeps the member's default cut-off; an explicit null removes it.
    if (auto it = root.find("forceUpdateAfter"); it != root.end()) {
        if (it->is_null()) {
            d.forceUpdateAfter.reset();
        } else {
            // A non-string becomes empty text, which parses as invalid and fails the check below.
            const QString when = it->is_string() ? json::toQString(it->get<std::string>()) : QString();
            const QDateTime parsed = QDateTime::fromString(when, Qt::ISODate);
            // A local date and time: a text with a zone or an offset would mean something else.
            if (!parsed.isValid() || parsed.timeSpec() != Qt::LocalTime)
                bad(origin, QStringLiteral("\"forceUpdateAfter\" must be null or a local date-time such as \"2024-10-27T00:00:00\""));
            d.forceUpdateAfter = parsed;
        }
    }
    return d;
}

Deployment Deployment::fromFile(const QString &path) {
    QFile f(path);
    // The message tells a missing file apart from one that exists but cannot be opened.
    if (!f.open(QIODevice::ReadOnly)) bad(path, f.exists() ? QStringLiteral("cannot be read") : QStringLiteral("does not exist"));
    return fromJsonText(f.readAll(), path);
}

void Deployment::initialise(const QString &explicitFile) {
    QString file = explicitFile;
    if (file.isEmpty()) file = qEnvironmentVariable("MIVO_DEPLOYMENT");
    // If the file is empty both as the argument and in the environment, the compiled-in resource
    // is used. A throwing load leaves g_current and the generation unchanged.
    g_current = file.isEmpty() ? fromFile(QStringLiteral(":/assets/deployment.json")) : fromFile(file);
    ++g_generation;
}

void Deployment::setCurrent(const Deployment &deployment) {
    g_current = deployment;
    ++g_generation;
}

int Deployment::generation() { return g_generation; }

const Deployment &Deployment::current() {
    // The first use without initialise() resolves from MIVO_DEPLOYMENT or the resource, and throws
    // if that file is invalid.
    if (!g_current) initialise();
    return *g_current;
}
