#include "features/setting/update_manifest.h"

#include "core/json/json.h"
#include "core/runtime/extension_convert.h"

#include <QList>
#include <QRegularExpression>

namespace {

// The parts of "1.2.3", or nothing when the text is not digits separated by single dots.
std::optional<QList<qint64>> parts(const QString &version) {
    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
    const QString text = version.trimmed();
    if (!dotted.match(text).hasMatch()) return std::nullopt;
    QList<qint64> out;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        // More than 18 digits does not fit: such a part is not a version anyone publishes.
        if (part.size() > 18) return std::nullopt;
        out.append(part.toLongLong());
    }
    return out;
}

} // namespace

std::optional<UpdateManifest> UpdateManifest::fromBody(const QByteArray &body) {
    Json data;
    try {
        data = json::parse(body);
    } catch (...) {
        return std::nullopt;
    }
    if (!data.is_object()) return std::nullopt;
    const auto version = data.find("version");
    if (version == data.end() || !(version->is_string() || version->is_number())) return std::nullopt;
    UpdateManifest m;
    m.version = toStringX(*version);
    const auto apk = data.find("apk");
    if (apk != data.end() && apk->is_string()) m.apk = toStringX(*apk);
    return m;
}

bool UpdateManifest::isNewer(const QString &local, const QString &remote) {
    const auto r = parts(remote);
    if (!r) return false;
    // An installed version that cannot be read counts as 0, so any readable release is newer.
    const QList<qint64> l = parts(local).value_or(QList<qint64>{});
    for (qsizetype i = 0; i < std::max(l.size(), r->size()); ++i) {
        const qint64 a = l.value(i, 0), b = r->value(i, 0);
        if (a != b) return b > a;
    }
    return false;
}
