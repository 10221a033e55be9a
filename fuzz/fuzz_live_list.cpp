// parseLiveM3U8 reads UTF-8 bytes in place for speed. Its documented result is the one of a plain
// reading of the decoded text, line by line, with the attribute expression of the m3u form; this
// target builds that plain reading and requires both overloads to agree with it on every input.

#include "catalogue/live.h"
#include "fuzz_common.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString describe(const QList<M3U8Entry> &list) {
    QString out;
    for (const M3U8Entry &e : list) out += e.toString() + u'\n';
    return out;
}

QList<M3U8Entry> plainReading(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    // One decoder over the whole text: a byte-order mark inside it stays a character.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decode(bytes);
    // The value is the shortest text up to the next double quote, whatever characters it holds.
    static const QRegularExpression attribute(QStringLiteral("(tvg-id|tvg-name|tvg-logo|group-title)=\"(.*?)\""),
                                              QRegularExpression::DotMatchesEverythingOption);

    QList<M3U8Entry> out;
    std::optional<QString> group;
    std::optional<M3U8Entry> pending;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            M3U8Entry entry;
            auto it = attribute.globalMatch(line);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const QString key = m.captured(1), value = m.captured(2);
                if (key == QLatin1String("tvg-id")) entry.tvgId = value;
                else if (key == QLatin1String("tvg-name")) entry.tvgName = value;
                else if (key == QLatin1String("tvg-logo")) entry.tvgLogo = value;
                else entry.groupTitle = value;
                if (!entry.tvgName || entry.tvgName->isEmpty()) entry.tvgName = line.mid(line.lastIndexOf(u',') + 1);
            }
            pending = entry;
            continue;
        }
        if (line.isEmpty()) continue;
        if (pending) {
            pending->mediaUrl = line;
            out.append(*pending);
            pending.reset();
            continue;
        }
        if (line.contains(QLatin1String("#genre#"))) {
            group = line.left(line.indexOf(u','));
            continue;
        }
        if (line.contains(u'#') || line.count(u',') != 1) continue;
        const qsizetype comma = line.indexOf(u',');
        M3U8Entry entry;
        entry.tvgName = line.left(comma).trimmed();
        entry.mediaUrl = line.mid(comma + 1).trimmed();
        entry.groupTitle = group;
        out.append(entry);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const QList<M3U8Entry> fast = parseLiveM3U8(QByteArrayView(bytes));
    const QList<M3U8Entry> plain = plainReading(bytes);
    FUZZ_CHECK(fast == plain, QStringLiteral("bytes reading:\n") + describe(fast) + QStringLiteral("plain reading:\n") + describe(plain));
    // The text overload over a decoded text (no lone surrogates, so its UTF-8 form reads back to it).
    const QString text = QString::fromUtf8(bytes);
    const QList<M3U8Entry> fromText = parseLiveM3U8(text);
    const QList<M3U8Entry> plainText = plainReading(text.toUtf8());
    FUZZ_CHECK(fromText == plainText, QStringLiteral("text reading:\n") + describe(fromText) + QStringLiteral("plain reading:\n") + describe(plainText));
    return 0;
}
