// The update manifest: UpdateManifest::fromBody over the whole input, and UpdateManifest::isNewer
// over its first two lines (installed version, published version), checked against a plain
// reading of the same rule: a version is ASCII digits separated by single dots (white space around
// it ignored, no part longer than 18 digits), compared part by part as numbers, a missing part
// counting as 0; a published version that is not one is never newer, an installed one that is not
// one counts as 0. Also: no version is newer than itself, and of two readable versions at most one
// is newer than the other.

#include "features/setting/update_manifest.h"
#include "fuzz_common.h"

#include <QStringList>

#include <optional>

namespace {

// The parts as digit texts without leading zeros, or nothing.
std::optional<QStringList> plainParts(const QString &version) {
    const QString text = version.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QStringList out;
    for (const QString &part : text.split(u'.')) {
        if (part.isEmpty() || part.size() > 18) return std::nullopt;
        for (QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        qsizetype first = 0;
        while (first < part.size() - 1 && part[first] == u'0')
            ++first;
        out << part.mid(first);
    }
    return out;
}

// -1, 0 or 1 as the digit texts a and b compare as numbers.
int compareDigits(const QString &a, const QString &b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool plainIsNewer(const QString &local, const QString &remote) {
    const std::optional<QStringList> r = plainParts(remote);
    if (!r) return false;
    const QStringList l = plainParts(local).value_or(QStringList{});
    for (qsizetype i = 0; i < std::max(l.size(), r->size()); ++i) {
        const int c = compareDigits(l.value(i, QStringLiteral("0")), r->value(i, QStringLiteral("0")));
        if (c != 0) return c < 0;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    if (const std::optional<UpdateManifest> m = UpdateManifest::fromBody(bytes)) {
        FUZZ_CHECK(!UpdateManifest::isNewer(m->version, m->version), m->version);
        FUZZ_CHECK(UpdateManifest::isNewer(QStringLiteral(MIVO_VERSION), m->version) ==
                       plainIsNewer(QStringLiteral(MIVO_VERSION), m->version),
                   m->version);
    }

    const QString text = QString::fromUtf8(bytes);
    const qsizetype nl = text.indexOf(u'\n');
    const QString local = nl < 0 ? QString() : text.left(nl);
    const QString remote = nl < 0 ? text : text.mid(nl + 1);
    const QString detail = local + QStringLiteral(" | ") + remote;
    const bool newer = UpdateManifest::isNewer(local, remote);
    FUZZ_CHECK(newer == plainIsNewer(local, remote), detail);
    FUZZ_CHECK(!UpdateManifest::isNewer(remote, remote), detail);
    if (plainParts(local) && plainParts(remote)) FUZZ_CHECK(!(newer && UpdateManifest::isNewer(remote, local)), detail);
    return 0;
}
