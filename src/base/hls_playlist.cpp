#include "base/hls_playlist.h"

#include <QUrl>

#include <cmath>

namespace {

// Tags that only a media playlist carries; one of them (or a segment) makes the text a media
// playlist.
bool isMediaTag(QStringView line) {
    static const QLatin1String tags[] = {
        QLatin1String("#EXTINF"), QLatin1String("#EXT-X-TARGETDURATION"), QLatin1String("#EXT-X-MEDIA-SEQUENCE"),
        QLatin1String("#EXT-X-KEY"), QLatin1String("#EXT-X-ENDLIST"), QLatin1String("#EXT-X-PLAYLIST-TYPE"),
        QLatin1String("#EXT-X-DISCONTINUITY"), QLatin1String("#EXT-X-BYTERANGE"), QLatin1String("#EXT-X-MAP"),
        QLatin1String("#EXT-X-PROGRAM-DATE-TIME"), QLatin1String("#EXT-X-I-FRAMES-ONLY")};
    for (const auto &tag : tags)
        if (line.startsWith(tag)) return true;
    return false;
}

// The value of one attribute of a tag's attribute list (`NAME=VALUE,NAME="quoted, value"`):
// quoted values without their quotes, others trimmed; nullopt when the attribute is absent.
std::optional<QString> attribute(QStringView list, QStringView name) {
    qsizetype i = 0;
    const qsizetype n = list.size();
    while (i < n) {
        while (i < n && (list[i] == u' ' || list[i] == u',')) ++i;
        const qsizetype nameStart = i;
        while (i < n && list[i] != u'=' && list[i] != u',') ++i;
        const QStringView key = list.mid(nameStart, i - nameStart).trimmed();
        if (i >= n || list[i] == u',') continue; // a bare word without value
        ++i; // '='
        QStringView value;
        if (i < n && list[i] == u'"') {
            const qsizetype end = list.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? n : end;
            value = list.mid(i + 1, stop - i - 1);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && list[i] != u',') ++i;
            value = list.mid(start, i - start).trimmed();
        }
        if (key == name) return value.toString();
    }
    return std::nullopt;
}

// Replaces every "{$name}" whose name is defined; an undefined reference stays as written.
QString substitute(QString text, const QHash<QString, QString> &variables) {
    if (variables.isEmpty()) return text;
    qsizetype from = 0;
    while ((from = text.indexOf(QLatin1String("{$"), from)) >= 0) {
        const qsizetype close = text.indexOf(u'}', from + 2);
        if (close < 0) break;
        const auto it = variables.constFind(text.mid(from + 2, close - from - 2));
        if (it == variables.constEnd()) {
            from = close + 1;
            continue;
        }
        text.replace(from, close - from + 1, *it);
        from += it->size();
    }
    return text;
}

qint64 parseInteger(QStringView value, const char *tag) {
    bool ok = false;
    const qint64 v = value.trimmed().toLongLong(&ok);
    if (!ok) throw HlsFormatError(QStringLiteral("Couldn't parse %1 value \"%2\".").arg(QLatin1String(tag), value.toString()));
    return v;
}

// Seconds of "#EXTINF:<seconds>,<title>" as whole microseconds, truncated toward zero.
qint64 parseDurationUs(QStringView rest) {
    const qsizetype comma = rest.indexOf(u',');
    const QStringView number = (comma < 0 ? rest : rest.left(comma)).trimmed();
    bool ok = false;
    const double seconds = number.toDouble(&ok);
    // Far beyond any real segment; also keeps the product inside the 64-bit range.
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        throw HlsFormatError(QStringLiteral("Couldn't parse #EXTINF duration \"%1\".").arg(number.toString()));
    return qint64(seconds * 1000000.0);
}

bool startsWithHeader(QStringView text) {
    qsizetype i = 0;
    if (!text.isEmpty() && text[0] == QChar(0xFEFF)) ++i; // byte order mark
    while (i < text.size() && text[i].isSpace()) ++i;
    const QLatin1String header("#EXTM3U");
    if (!text.mid(i).startsWith(header)) return false;
    i += header.size();
    return i >= text.size() || text[i].isSpace();
}

} // namespace

HlsPlaylist HlsParser::parse(QStringView text, const QString &baseUrl, const QHash<QString, QString> &imported) {
    if (!startsWithHeader(text)) throw HlsFormatError(QString::fromLatin1(noHeaderMessage));

    HlsMediaPlaylist media;
    media.baseUrl = baseUrl;
    HlsMasterPlaylist master;
    master.baseUrl = baseUrl;
    bool isMaster = false;
    bool isMedia = false;

    QHash<QString, QString> variables;
    std::optional<qint64> pendingDuration; // from the last "#EXTINF", waiting for its URI line
    bool pendingVariant = false;           // after "#EXT-X-STREAM-INF", waiting for its URI line
    std::optional<QString> keyUrl;
    std::optional<QString> keyIv;
    const QUrl base(baseUrl);

    qsizetype pos = text.startsWith(QChar(0xFEFF)) ? 1 : 0; // byte order mark
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0) end = size;
        const QStringView line = text.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty()) continue;

        if (line[0] != u'#') {
            // A URI line: a segment of a media playlist or the address of a variant.
            QString uri = substitute(line.toString(), variables);
            if (pendingVariant) {
                pendingVariant = false;
                const QString resolved = base.resolved(QUrl(uri)).toString();
                if (!master.variants.contains(resolved)) master.variants.append(resolved);
                continue;
            }
            if (!pendingDuration) {
                if (isMaster) continue; // a stray line in a master playlist
                throw HlsFormatError(QStringLiteral("Missing #EXTINF before the segment \"%1\".").arg(uri));
            }
            HlsSegment segment;
            segment.url = std::move(uri);
            segment.durationUs = *pendingDuration;
            segment.keyUrl = keyUrl;
            if (keyUrl) segment.iv = keyIv; // filled from the media sequence below when absent
            media.segments.append(std::move(segment));
            pendingDuration.reset();
            isMedia = true;
            continue;
        }
        if (!line.startsWith(QLatin1String("#EXT"))) continue; // a comment

        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            pendingDuration = parseDurationUs(line.mid(8));
            isMedia = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF"))) {
            isMaster = true;
            pendingVariant = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-TARGETDURATION:"))) {
            media.targetDuration = parseInteger(line.mid(22), "#EXT-X-TARGETDURATION");
            isMedia = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-MEDIA-SEQUENCE:"))) {
            media.mediaSequence = parseInteger(line.mid(22), "#EXT-X-MEDIA-SEQUENCE");
            isMedia = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-KEY:"))) {
            const QStringView attrs = line.mid(11);
            const QString method = attribute(attrs, u"METHOD").value_or(QString());
            const std::optional<QString> format = attribute(attrs, u"KEYFORMAT");
            const bool identity = !format || *format == QLatin1String("identity");
            if (method == QLatin1String("NONE")) {
                keyUrl.reset();
                keyIv.reset();
            } else if (identity) {
                // Only AES-128 with the identity format gives a key address; another method
                // (SAMPLE-AES...) in that format replaces it with none.
                const std::optional<QString> uri = attribute(attrs, u"URI");
                if (method == QLatin1String("AES-128") && uri) {
                    keyUrl = substitute(*uri, variables);
                    keyIv = attribute(attrs, u"IV");
                } else {
                    keyUrl.reset();
                    keyIv.reset();
                }
            }
            // Keys in other formats (DRM systems) stand beside the identity key and change nothing.
            isMedia = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-ENDLIST"))) {
            media.hasEndList = true;
            isMedia = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-DEFINE:"))) {
            const QStringView attrs = line.mid(14);
            if (const auto name = attribute(attrs, u"NAME")) {
                variables.insert(*name, attribute(attrs, u"VALUE").value_or(QString()));
            } else if (const auto import = attribute(attrs, u"IMPORT")) {
                const auto it = imported.constFind(*import);
                if (it != imported.constEnd()) variables.insert(*import, *it);
            }
        } else if (isMediaTag(line)) {
            isMedia = true;
        }
    }

    if (isMaster) {
        master.variables = variables;
        return master;
    }
    if (!isMedia) throw HlsFormatError(QString::fromLatin1(noTagsMessage));
    qint64 sequence = media.mediaSequence;
    for (HlsSegment &segment : media.segments) {
        segment.mediaSequence = sequence++;
        if (segment.keyUrl && !segment.iv) segment.iv = QString::number(segment.mediaSequence, 16);
    }
    return media;
}
