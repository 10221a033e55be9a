#include "core/hls/parser_m3u8.h"

#include "core/net/http.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

const QString ParserM3u8::formatFailedMessage = QStringLiteral("下载格式解析失败～");
const QString ParserM3u8::parseFailedPrefix = QStringLiteral("下载解析失败，");

namespace {

// Masters that lead to masters are followed this many times; a master listing itself (or a
// longer cycle) fails instead of fetching without end.
constexpr int kMaxMasterHops = 5;

QStringView fileNameOf(QStringView url) {
    // A plain backward scan: file names are short, and this runs for every segment.
    const char16_t *const begin = url.utf16();
    const char16_t *p = begin + url.size();
    while (p != begin && p[-1] != u'/')
        --p;
    return url.mid(p - begin);
}

// Control characters an address may carry into the playlist text: the proxy percent-decodes the
// address it is asked for (so a "%0A" there is a line feed here), and a URI line may hold a "\r"
// inside. Players end playlist lines at "\r" as well as "\n", so either would start a new line.
bool isControl(char16_t c) { return c < 0x20 || c == 0x7f; }

qsizetype controlCount(QStringView address) {
    return std::count_if(address.begin(), address.end(), [](QChar c) { return isControl(c.unicode()); });
}

// The address with its control characters percent-encoded (the form QUrl sends them in), so it
// stays one line of the playlist.
QString oneLine(const QString &address) {
    if (controlCount(address) == 0) return address;
    QString out;
    out.reserve(address.size() + 2 * controlCount(address));
    for (QChar c : address) {
        if (isControl(c.unicode())) out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else out += c;
    }
    return out;
}

// An address that names a scheme other than http and https (RFC 3986: a letter, then letters,
// digits, "+", "-" or ".", then ":"). One without a scheme is relative: the player resolves it
// against the playlist's own http address.
bool namesOtherScheme(QStringView address) {
    address = address.trimmed();
    qsizetype i = 0;
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (address.isEmpty() || !letter(address[0])) return false;
    while (i < address.size() && (letter(address[i]) || (address[i] >= u'0' && address[i] <= u'9') || address[i] == u'+' ||
                                  address[i] == u'-' || address[i] == u'.'))
        ++i;
    if (i >= address.size() || address[i] != u':') return false;
    const QStringView scheme = address.left(i);
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

// The address written inside a quoted attribute (URI="..."): one line, and a '"' (the proxy's
// decoded address may hold one) percent-encoded so it cannot end the value early.
QString quotedAttributeValue(const QString &address) {
    QString out = oneLine(address);
    out.replace(u'"', QLatin1String("%22"));
    return out;
}

// The end of the line starting at `pos`, after its line break: "\n", "\r\n" or a lone "\r" (players
// end lines at each), or the text's end.
qsizetype lineEnd(QStringView text, qsizetype pos) {
    for (qsizetype i = pos; i < text.size(); ++i) {
        if (text[i] == u'\n') return i + 1;
        if (text[i] == u'\r') return i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
    }
    return text.size();
}

// The header without its lines that lead a player to another scheme than http(s): tag lines whose
// URI attribute names one and address lines that do. Lines end where a player ends them (at "\r"
// too), so a "\r" inside what the parser reads as one line cannot hide a second one.
QString withoutForeignUris(const QString &header) {
    QString out;
    qsizetype pos = 0;
    bool dropped = false;
    while (pos < header.size()) {
        const qsizetype end = lineEnd(header, pos); // with its line break
        const QStringView line = QStringView(header).mid(pos, end - pos);
        // White space around a line does not count (the parser reads "  #EXT-X-MAP:..." as a tag).
        const QStringView trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(u':');
        std::optional<QString> uri;
        if (trimmed.startsWith(QLatin1String("#EXT")) && colon > 0)
            uri = HlsParser::attributeValue(trimmed.mid(colon + 1).trimmed(), u"URI");
        else if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
            uri = trimmed.toString();
        if (uri && namesOtherScheme(*uri)) {
            if (!dropped) out = header.left(pos);
            dropped = true;
            // A whole line goes. A part of what the parser reads as one line (after or before a
            // lone "\r") becomes an empty comment with the same line break instead, so neither the
            // parser nor the player reads the text around it differently.
            const bool wholeLine = (pos == 0 || header[pos - 1] == u'\n') && (end == header.size() || header[end - 1] == u'\n');
            if (!wholeLine) {
                qsizetype breakAt = line.size();
                while (breakAt > 0 && (line[breakAt - 1] == u'\r' || line[breakAt - 1] == u'\n'))
                    --breakAt;
                out += u'#';
                out += line.mid(breakAt);
            }
        } else if (dropped) {
            out += line;
        }
        pos = end;
    }
    return dropped ? out : header;
}

bool firstSegmentIsAbsolute(const HlsMediaPlaylist &playlist) {
    return !playlist.segments.isEmpty() && playlist.segments.first().url.contains(QLatin1String("http"));
}

} // namespace

// ---- the segment-numbering filter ----

AdSegmentFilter::AdSegmentFilter(const QString &firstSegmentUrl) {
    const QStringView name = fileNameOf(firstSegmentUrl);
    m_armed = name.contains(QLatin1String("00.ts")) || name.contains(QLatin1String("01.ts"));
}

AdSegmentFilter::Number AdSegmentFilter::segmentNumber(QStringView fileName) {
    // "(\d+)\.ts$": a run of decimal digits directly before ".ts" at the very end.
    const qsizetype size = fileName.size();
    if (size < 3 || fileName[size - 3] != u'.' || fileName[size - 2] != u't' || fileName[size - 1] != u's') return {};
    const qsizetype end = fileName.size() - 3;
    qsizetype start = end;
    while (start > 0 && fileName[start - 1] >= u'0' && fileName[start - 1] <= u'9')
        --start;
    if (start == end) return {};
    qsizetype first = start;
    while (first < end - 1 && fileName[first] == u'0')
        ++first; // leading zeros do not count
    // 9223372036854775807 has 19 digits: longer runs, or 19 digits above it, do not fit.
    static const QLatin1String maxText("9223372036854775807");
    const QStringView digits = fileName.mid(first, end - first);
    if (digits.size() > 19 || (digits.size() == 19 && digits.compare(maxText) > 0)) return {true, std::nullopt};
    qint64 value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return {true, value};
}

bool AdSegmentFilter::keep(const QString &segmentUrl) { return keepFileName(fileNameOf(segmentUrl)); }

bool AdSegmentFilter::keepFileName(QStringView fileName) {
    if (!m_armed) return true;
    const Number number = segmentNumber(fileName);
    if (!number.matched) return true;
    const bool next = m_last && number.value && *m_last < std::numeric_limits<qint64>::max() && *number.value == *m_last + 1;
    if (!m_last || next) {
        m_last = number.value; // a number too long leaves none remembered
        return true;
    }
    return false;
}

// ---- fetching ----

QCoro::Task<M3u8Result> ParserM3u8::parserM3u8(QString url, bool isDownload, std::optional<QPointer<QObject>> abortWith) {
    co_return co_await fetch(std::move(url), isDownload, {}, 0, std::move(abortWith));
}

QCoro::Task<M3u8Result> ParserM3u8::fetch(QString url, bool isDownload, QHash<QString, QString> imported, int depth,
                                          std::optional<QPointer<QObject>> abortWith) {
    HttpOptions options;
    options.responseType = HttpResponseType::bytes; // decoded here, whatever content type it declares
    options.maxBodyBytes = maxPlaylistBytes;
    options.abortWith = abortWith;
    const HttpResult result = co_await Http::share().get(url, false, options);
    // A failure tells a download why; the proxy path stays silent.
    const auto failed = [isDownload](const QString &text) {
        M3u8Result r;
        if (isDownload) r.toastText = text;
        return r;
    };
    if (!result.response || result.response->body.isEmpty()) co_return failed(formatFailedMessage);

    QString text = QString::fromUtf8(result.response->body);
    HlsPlaylist parsed;
    try {
        parsed = HlsParser::parse(text, url, imported);
    } catch (const HlsFormatError &e) {
        // Also a text without any playlist tag: the fetch fails like any other rejected text,
        // so callers always get an answer.
        co_return failed(parseFailedPrefix + e.message());
    }

    if (auto *master = std::get_if<HlsMasterPlaylist>(&parsed)) {
        if (master->variants.size() != 1 || depth >= kMaxMasterHops) co_return failed(formatFailedMessage);
        co_return co_await fetch(master->variants.first(), isDownload, master->variables, depth + 1, std::move(abortWith));
    }
    co_return M3u8Result{std::get<HlsMediaPlaylist>(std::move(parsed)), std::move(text)};
}

// ---- addresses ----

QString ParserM3u8::getFrontTrueUrl(const QString &url) {
    const qsizetype slash = url.lastIndexOf(u'/');
    if (slash < 0) throw MivoError(QStringLiteral("address without \"/\": %1").arg(url));
    return url.left(slash + 1);
}

QString ParserM3u8::getEndTrueUrl(const QString &url) { return fileNameOf(url).toString(); }

QString ParserM3u8::absoluteSegmentUrl(const HlsMediaPlaylist &playlist, const HlsSegment &segment) {
    if (firstSegmentIsAbsolute(playlist)) return segment.url;
    QString url = getFrontTrueUrl(playlist.baseUrl);
    url += fileNameOf(segment.url);
    return url;
}

std::optional<QString> ParserM3u8::absoluteKeyUrl(const HlsMediaPlaylist &playlist) {
    if (playlist.segments.isEmpty() || !playlist.segments.first().keyUrl) return std::nullopt;
    QString url = getFrontTrueUrl(playlist.baseUrl);
    url += fileNameOf(*playlist.segments.first().keyUrl);
    return url;
}

// ---- texts ----

namespace {

// The duration text into `buf` (at least 32 bytes); returns its length (at most 32).
qsizetype writeDuration(qint64 durationUs, char *buf) {
    // Fixed notation with the fewest digits that read back to the same double; whole
    // microseconds never need an exponent.
    const double seconds = double(durationUs) / 1000000.0;
    auto res = std::to_chars(buf, buf + 30, seconds, std::chars_format::fixed);
    if (res.ec != std::errc()) res = std::to_chars(buf, buf + 30, seconds); // not reached for 64-bit microseconds
    qsizetype n = res.ptr - buf;
    if (std::find(buf, res.ptr, '.') == res.ptr) {
        buf[n++] = '.';
        buf[n++] = '0';
    }
    return n;
}

} // namespace

QString ParserM3u8::durationText(qint64 durationUs) {
    char buf[48];
    return QString::fromLatin1(buf, writeDuration(durationUs, buf));
}

QString ParserM3u8::getM3u8StartText(const QString &targetDuration) {
    return QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:") + targetDuration +
           QStringLiteral("\n#EXT-X-MEDIA-SEQUENCE:0");
}

QString ParserM3u8::createM3u8Text(const HlsMediaPlaylist &playlist, const QString &text) {
    // The received header, up to the first segment. A playlist without segments keeps its whole
    // text as the header: the answer is still a playlist (an empty one) the player can read.
    const qsizetype firstInf = text.indexOf(QLatin1String("#EXTINF:"));
    QString header = firstInf < 0 ? text : text.left(firstInf);

    if (const std::optional<QString> key = absoluteKeyUrl(playlist)) {
        static const QRegularExpression keyLine(QStringLiteral("#EXT-X-KEY:.*?URI=\"(.*?)\""));
        const QRegularExpressionMatch m = keyLine.match(header);
        if (m.hasMatch()) {
            const QString written = m.captured(1);
            // The first occurrence of the written URI in the header; an empty URI is replaced
            // where it stands.
            const qsizetype at = written.isEmpty() ? m.capturedStart(1) : header.indexOf(written);
            header.replace(at, written.size(), quotedAttributeValue(*key));
        }
    }

    header = withoutForeignUris(header);

    const bool absolute = firstSegmentIsAbsolute(playlist);
    const QString directory = absolute || playlist.segments.isEmpty() ? QString() : oneLine(getFrontTrueUrl(playlist.baseUrl));
    // Relative addresses are made absolute in the playlist's directory: refused together when it
    // is not an http(s) one.
    const bool directoryRefused = !absolute && namesOtherScheme(directory);

    // The text is written straight into one buffer sized for the longest possible result (a
    // segment's "\n#EXTINF:...,\n" takes at most 43 characters: a duration of whole
    // microseconds has at most 17 significant digits), then cut to its length.
    static const QString endList = QStringLiteral("\n#EXT-X-ENDLIST");
    qsizetype bound = header.size() + endList.size();
    if (!absolute) bound += playlist.segments.size() * directory.size();
    // The file name is never longer than the written address; each control character in it
    // takes three characters once encoded.
    for (const HlsSegment &segment : playlist.segments)
        bound += 43 + segment.url.size() + 2 * controlCount(segment.url);
    QString out(bound, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *d = begin;
    const auto put = [&d](QStringView v) {
        std::memcpy(d, v.utf16(), size_t(v.size()) * sizeof(char16_t));
        d += v.size();
    };
    // A segment's address, its control characters percent-encoded.
    const auto putAddress = [&d, &put](QStringView v) {
        if (controlCount(v) == 0) return put(v);
        static constexpr char16_t hex[] = u"0123456789ABCDEF";
        for (QChar c : v) {
            const char16_t u = c.unicode();
            if (isControl(u)) {
                *d++ = u'%';
                *d++ = hex[u >> 4];
                *d++ = hex[u & 0xf];
            } else {
                *d++ = u;
            }
        }
    };
    put(header);

    AdSegmentFilter filter(playlist.segments.isEmpty() ? QString() : playlist.segments.first().url);
    // "\n#EXTINF:" + duration + ",\n" in one piece. Playlists repeat a handful of durations:
    // the lines of the last few are kept, by duration.
    struct Line {
        qint64 us = -1;
        qsizetype size = 0;
        char16_t text[64];
    };
    Line lines[8];
    for (const HlsSegment &segment : playlist.segments) {
        // A refused address is left out as if the playlist did not list it.
        if (absolute ? namesOtherScheme(segment.url) : directoryRefused) continue;
        const QStringView name = fileNameOf(segment.url);
        if (!filter.keepFileName(name)) continue;
        Line &line = lines[quint64(segment.durationUs) % 8];
        if (line.size == 0 || line.us != segment.durationUs) {
            char buf[64] = "\n#EXTINF:";
            qsizetype n = 9 + writeDuration(segment.durationUs, buf + 9);
            buf[n++] = ',';
            buf[n++] = '\n';
            for (qsizetype i = 0; i < n; ++i)
                line.text[i] = char16_t(uchar(buf[i]));
            line.size = n;
            line.us = segment.durationUs;
        }
        put(QStringView(line.text, line.size));
        if (absolute) {
            putAddress(segment.url);
        } else {
            put(directory);
            putAddress(name);
        }
    }
    put(endList);
    out.truncate(d - begin);
    return out;
}
