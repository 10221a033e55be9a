#pragma once
// Playlist logic shared by the ad-filtering proxy and the downloads: fetching an HLS playlist down
// to one media playlist, the segment-numbering filter that drops inserted advertisements, absolute
// segment and key addresses, and the exact text of the two playlists the client writes (the
// rewritten playlist the proxy serves, the local playlist of a download). All static, no state.

#include "core/hls/hls_playlist.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

// The result of a fetch: the media playlist and the text it was parsed from; both absent on
// every failure. A download's failure (`isDownload`) also carries the top toast the caller shows.
struct M3u8Result {
    std::optional<HlsMediaPlaylist> playlist;
    std::optional<QString> text;
    QString toastText; // empty: nothing to show
    bool ok() const { return playlist.has_value(); }
};

// The segment-numbering filter. Armed when the first segment's file name contains "00.ts" or
// "01.ts" (decided once); when armed, a segment whose file name ends in digits + ".ts" stays only
// when no number is remembered yet or its number is the remembered one plus one, and then its
// number is remembered. File names without that ending always stay.
class AdSegmentFilter {
public:
    explicit AdSegmentFilter(const QString &firstSegmentUrl);
    bool isArmed() const { return m_armed; }
    // Decides for the next segment in playlist order.
    bool keep(const QString &segmentUrl);
    // The same for a segment's file name (the text after the last "/" of its address).
    bool keepFileName(QStringView fileName);

    // The "(\d+)\.ts$" test on a file name: `matched` when it ends in digits + ".ts"; `value` the
    // digits read as a decimal integer, absent when the run does not fit a signed 64-bit integer
    // (such a segment stays only while no number is remembered, and leaves none remembered).
    struct Number {
        bool matched = false;
        std::optional<qint64> value;
    };
    static Number segmentNumber(QStringView fileName);

private:
    bool m_armed = false;
    std::optional<qint64> m_last;
};

class ParserM3u8 {
public:
    // The top toast of a download whose playlist is not one media playlist.
    static const QString formatFailedMessage; // "下载格式解析失败～"
    // Prefix of the top toast of a download whose playlist text the parser rejects.
    static const QString parseFailedPrefix; // "下载解析失败，"

    // A playlist text longer than this is not read: the fetch stops there and fails like an
    // unreadable text. Real playlists stay far below it (a day of 2-second segments with long
    // signed addresses comes to about 6 MB), and it bounds the memory one fetch can take.
    static constexpr qint64 maxPlaylistBytes = 16 * 1024 * 1024;

    // Fetches the playlist at `url` (no error toasts from the HTTP client) and follows a master
    // playlist with exactly one variant. Failures give the empty result; only downloads
    // (`isDownload`) tell the user about them: their result's `toastText`, shown by the caller.
    // With `abortWith`, the fetch is aborted (and fails) once that object is destroyed.
    static QCoro::Task<M3u8Result> parserM3u8(QString url, bool isDownload = false,
                                              std::optional<QPointer<QObject>> abortWith = std::nullopt);

    // The playlist the proxy serves: the received header, the key line pointing at the absolute
    // key address, every segment the filter keeps with its absolute address, "#EXT-X-ENDLIST".
    // Only http and https addresses reach the player: a segment whose address names another
    // scheme is left out with its "#EXTINF", and so is a header line whose URI does (a tag's URI
    // attribute or an address line; header lines end at "\n", "\r\n" or "\r", as players end them).
    // Every address written stays one line: its control characters (a decoded "%0A", a "\r") are
    // percent-encoded, and in the key line's quoted URI a '"' as well.
    static QString createM3u8Text(const HlsMediaPlaylist &playlist, const QString &text);

    // The first lines of a download's local playlist; `targetDuration` is already text ("10.0").
    static QString getM3u8StartText(const QString &targetDuration);

    // The address up to and including its last "/"; throws MivoError when it has none.
    static QString getFrontTrueUrl(const QString &url);
    // The file name of an address: the text after its last "/", the whole text without one.
    static QString getEndTrueUrl(const QString &url);

    // The absolute address of a segment: as written when the first segment's address contains
    // "http", else the playlist's directory followed by the segment's file name.
    static QString absoluteSegmentUrl(const HlsMediaPlaylist &playlist, const HlsSegment &segment);
    // The key address of the first segment as the playlist's directory followed by the key's file
    // name; nullopt when the first segment has no key.
    static std::optional<QString> absoluteKeyUrl(const HlsMediaPlaylist &playlist);

    // Seconds of a duration in microseconds, shortest decimal that reads back, at least one digit
    // after the point ("10.0", "4.004", "4.099999").
    static QString durationText(qint64 durationUs);

private:
    static QCoro::Task<M3u8Result> fetch(QString url, bool isDownload, QHash<QString, QString> imported, int depth,
                                         std::optional<QPointer<QObject>> abortWith);
};
