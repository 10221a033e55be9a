#pragma once
// A small HLS (RFC 8216) playlist parser for exactly the values the ad filter and the downloads
// read: media playlists (target duration, media sequence, segments with their address, duration,
// AES-128 key address and IV) and master playlists (their variant addresses). Everything else a
// playlist may carry (byte ranges, maps, dates, renditions...) is skipped.

#include "core/runtime/errors.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The text is not a playlist this parser can read; the message says why (in the parser's own
// English wording, shown to the user after a Chinese prefix).
class HlsFormatError : public MivoError {
public:
    using MivoError::MivoError;
};

struct HlsSegment {
    QString url;                   // the URI line as written, after "#EXT-X-DEFINE" substitution
    qint64 durationUs = 0;         // "#EXTINF" seconds × 1,000,000, truncated toward zero
    qint64 mediaSequence = 0;      // "#EXT-X-MEDIA-SEQUENCE" of the first segment, then +1 each
    std::optional<QString> keyUrl; // URI of the AES-128 identity key in force, as written
    std::optional<QString> iv;     // with a key: the IV attribute as written, else the media
                                   // sequence number in lower-case hexadecimal without prefix
};

struct HlsMediaPlaylist {
    QString baseUrl;           // the address the playlist was fetched from
    qint64 targetDuration = 0; // "#EXT-X-TARGETDURATION", 0 when absent
    qint64 mediaSequence = 0;  // "#EXT-X-MEDIA-SEQUENCE", 0 when absent
    bool hasEndList = false;
    QList<HlsSegment> segments;
};

struct HlsMasterPlaylist {
    QString baseUrl;
    // Variant stream addresses in playlist order, resolved against baseUrl (RFC 3986), without
    // repeats.
    QList<QString> variants;
    // The "#EXT-X-DEFINE" variables of the master, which a media playlist may import.
    QHash<QString, QString> variables;
};

using HlsPlaylist = std::variant<HlsMediaPlaylist, HlsMasterPlaylist>;

namespace HlsParser {

// The header check's message, as the user sees it after "下载解析失败，".
inline constexpr const char *noHeaderMessage = "Input does not start with the #EXTM3U header.";
// The message for a text that starts like a playlist but carries no tag that says which kind.
inline constexpr const char *noTagsMessage = "Failed to parse the playlist, could not identify any tags.";

// Parses `text` fetched from `baseUrl`. `imported` holds the master playlist's variables for
// "#EXT-X-DEFINE:IMPORT=". Throws HlsFormatError when the text is not a playlist.
HlsPlaylist parse(QStringView text, const QString &baseUrl, const QHash<QString, QString> &imported = {});

// The value of one attribute of a tag's attribute list (`NAME=VALUE,NAME="quoted, value"`), as
// the parser reads it: quoted values without their quotes, others trimmed; nullopt when absent.
std::optional<QString> attributeValue(QStringView list, QStringView name);

} // namespace HlsParser
