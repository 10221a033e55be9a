#include "base/parser_m3u8.h"

#include "base/http.h"
#include "base/toast.h"

#include <QRegularExpression>

#include <charconv>
#include <limits>

const QString ParserM3u8::formatFailedMessage = QStringLiteral("下载格式解析失败～");
const QString ParserM3u8::parseFailedPrefix = QStringLiteral("下载解析失败，");

namespace {

// Masters that lead to masters are followed this many times; a master listing itself (or a
// longer cycle) fails instead of fetching without end.
constexpr int kMaxMasterHops = 5;

QStringView fileNameOf(QStringView url) {
    const qsizetype slash = url.lastIndexOf(u'/');
    return slash < 0 ? url : url.mid(slash + 1);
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
    if (!fileName.endsWith(QLatin1String(".ts"))) return {};
    const qsizetype end = fileName.size() - 3;
    qsizetype start = end;
    while (start > 0 && fileName[start - 1] >= u'0' && fileName[start - 1] <= u'9') --start;
    if (start == end) return {};
    qsizetype first = start;
    while (first < end - 1 && fileName[first] == u'0') ++first; // leading zeros do not count
    // 9223372036854775807 has 19 digits: longer runs, or 19 digits above it, do not fit.
    static const QLatin1String maxText("9223372036854775807");
    const QStringView digits = fileName.mid(first, end - first);
    if (digits.size() > 19 || (digits.size() == 19 && digits.compare(maxText) > 0)) return {true, std::nullopt};
    qint64 value = 0;
    for (QChar c : digits) value = value * 10 + (c.unicode() - u'0');
    return {true, value};
}

bool AdSegmentFilter::keep(const QString &segmentUrl) {
    if (!m_armed) return true;
    const Number number = segmentNumber(fileNameOf(segmentUrl));
    if (!number.matched) return true;
    const bool next = m_last && number.value && *m_last < std::numeric_limits<qint64>::max() && *number.value == *m_last + 1;
    if (!m_last || next) {
        m_last = number.value; // a number too long leaves none remembered
        return true;
    }
    return false;
}

// ---- fetching ----

QCoro::Task<M3u8Result> ParserM3u8::parserM3u8(QString url, bool isDownload) {
    co_return co_await fetch(std::move(url), isDownload, {}, 0);
}

QCoro::Task<M3u8Result> ParserM3u8::fetch(QString url, bool isDownload, QHash<QString, QString> imported, int depth) {
    HttpOptions options;
    options.responseType = HttpResponseType::bytes; // decoded here, whatever content type it declares
    const HttpResult result = co_await Http::share().get(url, false, options);
    if (!result.response || result.response->body.isEmpty()) {
        if (isDownload) Toast::showTopToast(formatFailedMessage);
        co_return M3u8Result{};
    }

    QString text = QString::fromUtf8(result.response->body);
    HlsPlaylist parsed;
    try {
        parsed = HlsParser::parse(text, url, imported);
    } catch (const HlsFormatError &e) {
        // Also a text without any playlist tag: the fetch fails like any other rejected text,
        // so callers always get an answer.
        if (isDownload) Toast::showTopToast(parseFailedPrefix + e.message());
        co_return M3u8Result{};
    }

    if (auto *master = std::get_if<HlsMasterPlaylist>(&parsed)) {
        if (master->variants.size() != 1 || depth >= kMaxMasterHops) {
            if (isDownload) Toast::showTopToast(formatFailedMessage);
            co_return M3u8Result{};
        }
        co_return co_await fetch(master->variants.first(), isDownload, master->variables, depth + 1);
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

QString ParserM3u8::durationText(qint64 durationUs) {
    // Fixed notation with the fewest digits that read back to the same double; whole
    // microseconds never need an exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, double(durationUs) / 1000000.0, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    if (!text.contains(u'.')) text += QLatin1String(".0");
    return text;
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
            header.replace(at, written.size(), *key);
        }
    }

    const bool absolute = firstSegmentIsAbsolute(playlist);
    const QString directory = absolute || playlist.segments.isEmpty() ? QString() : getFrontTrueUrl(playlist.baseUrl);

    QString out;
    out.reserve(text.size() + playlist.segments.size() * directory.size() + 32);
    out += header;
    AdSegmentFilter filter(playlist.segments.isEmpty() ? QString() : playlist.segments.first().url);
    // Most playlists repeat a handful of durations: the text of the last one is kept.
    qint64 lastUs = -1;
    QString lastText;
    for (const HlsSegment &segment : playlist.segments) {
        if (!filter.keep(segment.url)) continue;
        if (segment.durationUs != lastUs || lastText.isEmpty()) {
            lastUs = segment.durationUs;
            lastText = durationText(lastUs);
        }
        out += QLatin1String("\n#EXTINF:");
        out += lastText;
        out += QLatin1String(",\n");
        if (absolute) {
            out += segment.url;
        } else {
            out += directory;
            out += fileNameOf(segment.url);
        }
    }
    out += QLatin1String("\n#EXT-X-ENDLIST");
    return out;
}
