#include "core/hls/hls_playlist.h"

#include <QSet>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A plain prefix test on ASCII text (the tag names), cheaper than the general comparison for the
// many short lines of a long playlist.
template <qsizetype N> bool hasPrefix(QStringView line, const char (&prefix)[N]) {
    constexpr qsizetype n = N - 1;
    if (line.size() < n) return false;
    const char16_t *p = line.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] != char16_t(prefix[i])) return false;
    return true;
}

// The line without the white space around it (a "\r" of CRLF line ends included).
QStringView trimLine(QStringView line) {
    const char16_t *b = line.utf16();
    const char16_t *e = b + line.size();
    const auto space = [](char16_t c) {
        return c == u' ' || c == u'\r' || c == u'\t' || c == u'\f' || c == u'\v' || (c > 127 && QChar(c).isSpace());
    };
    while (b != e && space(*b))
        ++b;
    while (e != b && space(e[-1]))
        --e;
    return QStringView(b, e - b);
}

// Tags that only a media playlist carries; one of them (or a segment) makes the text a media
// playlist.
bool isMediaTag(QStringView line) {
    static const QLatin1String tags[] = {QLatin1String("#EXTINF"),
                                         QLatin1String("#EXT-X-TARGETDURATION"),
                                         QLatin1String("#EXT-X-MEDIA-SEQUENCE"),
                                         QLatin1String("#EXT-X-KEY"),
                                         QLatin1String("#EXT-X-ENDLIST"),
                                         QLatin1String("#EXT-X-PLAYLIST-TYPE"),
                                         QLatin1String("#EXT-X-DISCONTINUITY"),
                                         QLatin1String("#EXT-X-BYTERANGE"),
                                         QLatin1String("#EXT-X-MAP"),
                                         QLatin1String("#EXT-X-PROGRAM-DATE-TIME"),
                                         QLatin1String("#EXT-X-I-FRAMES-ONLY")};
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
        while (i < n && (list[i] == u' ' || list[i] == u','))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && list[i] != u'=' && list[i] != u',')
            ++i;
        const QStringView key = list.mid(nameStart, i - nameStart).trimmed();
        if (i >= n || list[i] == u',') continue; // a bare word without value
        ++i;                                     // '='
        QStringView value;
        if (i < n && list[i] == u'"') {
            const qsizetype end = list.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? n : end;
            value = list.mid(i + 1, stop - i - 1);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && list[i] != u',')
                ++i;
            value = list.mid(start, i - start).trimmed();
        }
        if (key == name) return value.toString();
    }
    return std::nullopt;
}

// Text that "#EXT-X-DEFINE" values may add to one playlist, in characters. Real playlists use
// variables to shorten a repeated address prefix: even a day of 2-second segments (43,200 lines)
// with a 200-character value adds under 9 M characters. A fixed ceiling far above that stops a
// small text that uses a long value thousands of times from growing into gigabytes; the count is
// kept while the lines are built, so nothing beyond it is ever allocated.
constexpr qsizetype kMaxSubstitutedChars = 16 * 1024 * 1024;

// Replaces every "{$name}" whose name is defined; an undefined reference stays as written.
// `budget` is what the playlist's substitutions may still add; running out fails the playlist.
QString substitute(QString text, const QHash<QString, QString> &variables, qsizetype &budget) {
    if (variables.isEmpty()) return text;
    qsizetype from = text.indexOf(QLatin1String("{$"));
    if (from < 0) return text;
    QString out;
    qsizetype copied = 0; // text before this is in `out`
    while (from >= 0) {
        const qsizetype close = text.indexOf(u'}', from + 2);
        if (close < 0) break;
        const auto it = variables.constFind(QStringView(text).mid(from + 2, close - from - 2).toString());
        if (it != variables.constEnd()) {
            if (it->size() > budget)
                throw HlsFormatError(QStringLiteral("Variable substitution makes the playlist too large."));
            budget -= it->size();
            out += QStringView(text).mid(copied, from - copied);
            out += *it;
            copied = close + 1;
        }
        from = text.indexOf(QLatin1String("{$"), close + 1);
    }
    out += QStringView(text).mid(copied);
    return out;
}

// A decimal-integer attribute (never negative).
qint64 parseInteger(QStringView value, const char *tag) {
    bool ok = false;
    const qint64 v = value.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        throw HlsFormatError(QStringLiteral("Couldn't parse %1 value \"%2\".").arg(QLatin1String(tag), value.toString()));
    return v;
}

// A plain decimal ("4.004", "-1", "10.000") read exactly as from_chars would, when its digits
// fit the cases where one division is correctly rounded: at most 15 significant digits and at most
// 22 after the point (powers of ten up to 1e22 are exact doubles). False: not such a number.
bool fastDecimal(const char *p, const char *end, double &value) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    quint64 mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false, any = false;
    for (; p != end; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        any = true;
        if (mantissa == 0 && *p == '0') {
            if (point) ++fraction; // leading zeros after the point only shift the value
            continue;
        }
        if (++digits > 15) return false;
        mantissa = mantissa * 10 + quint64(*p - '0');
        if (point) ++fraction;
    }
    if (!any || fraction > 22) return false;
    value = double(mantissa) / powers[fraction];
    if (negative) value = -value;
    return true;
}

// Seconds of "#EXTINF:<seconds>,<title>" as whole microseconds, truncated toward zero.
qint64 parseDurationUs(QStringView rest) {
    const qsizetype comma = rest.indexOf(u',');
    const QStringView number = (comma < 0 ? rest : rest.left(comma)).trimmed();
    // A decimal number is ASCII: read it with from_chars (exact, no locale) from a small copy.
    char buf[64];
    bool ok = number.size() > 0 && number.size() < qsizetype(sizeof buf);
    for (qsizetype i = 0; ok && i < number.size(); ++i) {
        const char16_t c = number[i].unicode();
        ok = c < 128;
        buf[i] = char(c);
    }
    double seconds = 0;
    if (ok) {
        const char *begin = buf + (buf[0] == '+' ? 1 : 0);
        const char *end = buf + number.size();
        if (!fastDecimal(begin, end, seconds)) {
            const auto [stop, error] = std::from_chars(begin, end, seconds);
            ok = error == std::errc() && stop == end;
        }
    }
    // Far beyond any real segment; also keeps the product inside the 64-bit range.
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        throw HlsFormatError(QStringLiteral("Couldn't parse #EXTINF duration \"%1\".").arg(number.toString()));
    return qint64(seconds * 1000000.0);
}

bool startsWithHeader(QStringView text) {
    qsizetype i = 0;
    if (!text.isEmpty() && text[0] == QChar(0xFEFF)) ++i; // byte order mark
    while (i < text.size() && text[i].isSpace())
        ++i;
    const QLatin1String header("#EXTM3U");
    if (!text.mid(i).startsWith(header)) return false;
    i += header.size();
    return i >= text.size() || text[i].isSpace();
}

} // namespace

std::optional<QString> HlsParser::attributeValue(QStringView list, QStringView name) { return attribute(list, name); }

HlsPlaylist HlsParser::parse(QStringView text, const QString &baseUrl, const QHash<QString, QString> &imported) {
    if (!startsWithHeader(text)) throw HlsFormatError(QString::fromLatin1(noHeaderMessage));

    HlsMediaPlaylist media;
    media.baseUrl = baseUrl;
    HlsMasterPlaylist master;
    master.baseUrl = baseUrl;
    bool isMaster = false;
    bool isMedia = false;

    QHash<QString, QString> variables;
    qsizetype substitutionBudget = kMaxSubstitutedChars;
    QSet<QString> variantSet; // the variants listed so far, for the repeat test
    qint64 pendingDuration = 0; // from the last "#EXTINF", waiting for its URI line
    bool hasPendingDuration = false;
    bool pendingVariant = false; // after "#EXT-X-STREAM-INF", waiting for its URI line
    std::optional<QString> keyUrl;
    std::optional<QString> keyIv;
    const QUrl base(baseUrl);
    media.segments.reserve(text.size() / 48); // about one segment per 48 characters in real playlists

    qsizetype pos = text.startsWith(QChar(0xFEFF)) ? 1 : 0; // byte order mark
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0) end = size;
        const QStringView line = trimLine(text.mid(pos, end - pos));
        pos = end + 1;
        if (line.isEmpty()) continue;

        if (line[0] != u'#') {
            // A URI line: a segment of a media playlist or the address of a variant.
            QString uri = substitute(line.toString(), variables, substitutionBudget);
            if (pendingVariant) {
                pendingVariant = false;
                const QString resolved = base.resolved(QUrl(uri)).toString();
                if (!variantSet.contains(resolved)) {
                    variantSet.insert(resolved);
                    master.variants.append(resolved);
                }
                continue;
            }
            if (!hasPendingDuration) {
                if (isMaster) continue; // a stray line in a master playlist
                throw HlsFormatError(QStringLiteral("Missing #EXTINF before the segment \"%1\".").arg(uri));
            }
            HlsSegment segment;
            segment.url = std::move(uri);
            segment.durationUs = pendingDuration;
            segment.keyUrl = keyUrl;
            if (keyUrl) segment.iv = keyIv; // filled from the media sequence below when absent
            media.segments.append(std::move(segment));
            hasPendingDuration = false;
            isMedia = true;
            continue;
        }
        if (!hasPrefix(line, "#EXT")) continue; // a comment

        if (hasPrefix(line, "#EXTINF:")) {
            pendingDuration = parseDurationUs(line.mid(8));
            hasPendingDuration = true;
            isMedia = true;
        } else if (hasPrefix(line, "#EXT-X-STREAM-INF")) {
            isMaster = true;
            pendingVariant = true;
        } else if (hasPrefix(line, "#EXT-X-TARGETDURATION:")) {
            media.targetDuration = parseInteger(line.mid(22), "#EXT-X-TARGETDURATION");
            isMedia = true;
        } else if (hasPrefix(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            media.mediaSequence = parseInteger(line.mid(22), "#EXT-X-MEDIA-SEQUENCE");
            isMedia = true;
        } else if (hasPrefix(line, "#EXT-X-KEY:")) {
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
                    keyUrl = substitute(*uri, variables, substitutionBudget);
                    keyIv = attribute(attrs, u"IV");
                } else {
                    keyUrl.reset();
                    keyIv.reset();
                }
            }
            // Keys in other formats (DRM systems) stand beside the identity key and change nothing.
            isMedia = true;
        } else if (hasPrefix(line, "#EXT-X-ENDLIST")) {
            media.hasEndList = true;
            isMedia = true;
        } else if (hasPrefix(line, "#EXT-X-DEFINE:")) {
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
    if (media.mediaSequence > std::numeric_limits<qint64>::max() - media.segments.size())
        throw HlsFormatError(QStringLiteral("Couldn't parse #EXT-X-MEDIA-SEQUENCE value \"%1\".").arg(media.mediaSequence));
    qint64 sequence = media.mediaSequence;
    for (HlsSegment &segment : media.segments) {
        segment.mediaSequence = sequence++;
        if (segment.keyUrl && !segment.iv) segment.iv = QString::number(segment.mediaSequence, 16);
    }
    return media;
}
