#include "catalogue/live.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

QString nullText(const std::optional<QString> &s) { return s ? *s : QStringLiteral("null"); }

using uchar8 = unsigned char;

// Length of the Unicode white-space character (UTF-8) that starts at p, or 0. The set is the one
// QChar::isSpace knows: ASCII 09-0D and 20, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
inline int spaceAt(const char *p, const char *end) {
    const uchar8 c = uchar8(*p);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c < 0xc2 || c > 0xe3) return 0;
    const qsizetype left = end - p;
    if (c == 0xc2) return left >= 2 && (uchar8(p[1]) == 0x85 || uchar8(p[1]) == 0xa0) ? 2 : 0;
    if (left < 3) return 0;
    const uchar8 c1 = uchar8(p[1]), c2 = uchar8(p[2]);
    if (c == 0xe1) return c1 == 0x9a && c2 == 0x80 ? 3 : 0;
    if (c == 0xe3) return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
    if (c == 0xe2) {
        if (c1 == 0x80) return (c2 >= 0x80 && c2 <= 0x8a) || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf ? 3 : 0;
        if (c1 == 0x81) return c2 == 0x9f ? 3 : 0;
    }
    return 0;
}

// Length of the white-space character that ends just before e, or 0.
inline int spaceBefore(const char *b, const char *e) {
    const uchar8 c = uchar8(e[-1]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c < 0x80 || c > 0xbf) return 0; // only a continuation byte can end a multi-byte space
    if (e - b >= 2 && spaceAt(e - 2, e) == 2) return 2;
    if (e - b >= 3 && spaceAt(e - 3, e) == 3) return 3;
    return 0;
}

inline void trim(const char *&b, const char *&e) {
    while (b < e) {
        const int n = spaceAt(b, e);
        if (!n) break;
        b += n;
    }
    while (e > b) {
        const int n = spaceBefore(b, e);
        if (!n) break;
        e -= n;
    }
}

inline bool startsWith(const char *b, const char *e, std::string_view prefix) {
    return size_t(e - b) >= prefix.size() && std::memcmp(b, prefix.data(), prefix.size()) == 0;
}

// Turns byte ranges of the text into strings, decoding exactly as decoding the whole text first
// would: invalid UTF-8 becomes U+FFFD, and a byte-order mark inside the text stays.
class Fields {
public:
    QString text(const char *b, const char *e) const {
        const QByteArrayView bytes(b, e - b);
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            // QString::fromUtf8 would drop it as if it started a text.
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            return decode(bytes);
        }
        return QString::fromUtf8(bytes);
    }

    // Group titles repeat a lot: equal short values share one string. The keys are views into the text being parsed, which outlives this object.
    QString shared(const char *b, const char *e) {
        const QByteArrayView key(b, e - b);
        if (key.size() > 64) return text(b, e);
        auto it = m_pool.constFind(key);
        if (it != m_pool.cend()) return *it;
        QString s = text(b, e);
        if (m_pool.size() < 4096) m_pool.insert(key, s);
        return s;
    }

private:
    QHash<QByteArrayView, QString> m_pool;
};

enum class Key { none, tvgId, tvgName, tvgLogo, groupTitle };

// The key that ends just before the '=' at eq and starts at or after `from`.
inline Key keyBefore(const char *from, const char *eq) {
    auto ends = [&](std::string_view k) {
        return size_t(eq - from) >= k.size() && std::memcmp(eq - k.size(), k.data(), k.size()) == 0;
    };
    switch (eq > from ? eq[-1] : 0) {
    case 'd': return ends("tvg-id") ? Key::tvgId : Key::none;
    case 'e':
        if (ends("tvg-name")) return Key::tvgName;
        return ends("group-title") ? Key::groupTitle : Key::none;
    case 'o': return ends("tvg-logo") ? Key::tvgLogo : Key::none;
    default: return Key::none;
    }
}

// The attributes of an "#EXTINF" line [b, e): every match, left to right, of
// (tvg-id|tvg-name|tvg-logo|group-title)="(.*?)". No key is a suffix of another and none holds
// '=' or '"', so scanning for '="' and looking back for a key finds exactly the expression's
// matches; the value is the shortest text up to the next '"'.
void readAttributes(M3U8Entry &entry, const char *b, const char *e, Fields &fields) {
    std::optional<QString> afterComma; // the name fallback, built on first use
    const char *s = b;
    while (s < e) {
        const char *eq = static_cast<const char *>(std::memchr(s, '=', size_t(e - s)));
        if (!eq || eq + 1 >= e) return;
        if (eq[1] != '"') {
            s = eq + 1;
            continue;
        }
        const Key key = keyBefore(s, eq);
        if (key == Key::none) {
            s = eq + 1;
            continue;
        }
        const char *v = eq + 2;
        const char *close = static_cast<const char *>(std::memchr(v, '"', size_t(e - v)));
        if (!close) return; // no closing quote: nothing further on the line can match either
        switch (key) {
        case Key::tvgId: entry.tvgId = fields.text(v, close); break;
        case Key::tvgName: entry.tvgName = fields.text(v, close); break;
        case Key::tvgLogo: entry.tvgLogo = fields.text(v, close); break;
        case Key::groupTitle: entry.groupTitle = fields.shared(v, close); break;
        case Key::none: break;
        }
        if (!entry.tvgName || entry.tvgName->isEmpty()) {
            if (!afterComma) {
                const char *comma = static_cast<const char *>(memrchr(b, ',', size_t(e - b)));
                afterComma = fields.text(comma ? comma + 1 : b, e);
            }
            entry.tvgName = *afterComma;
        }
        s = close + 1;
    }
}

} // namespace

QString M3U8Entry::toString() const {
    return QStringLiteral("Tvg ID: ") + nullText(tvgId) + QStringLiteral(", Tvg Name: ") + nullText(tvgName) +
           QStringLiteral(", Tvg Logo: ") + nullText(tvgLogo) + QStringLiteral(", Group Title: ") + nullText(groupTitle) +
           QStringLiteral(", Media Description: ") + nullText(mediaDescription) + QStringLiteral(", Media URL: ") +
           nullText(mediaUrl);
}

Json M3U8Entry::toJson() const {
    Json j = Json::object();
    j["tvgId"] = json::fromOpt(tvgId);
    j["tvgName"] = json::fromOpt(tvgName);
    j["tvgLogo"] = json::fromOpt(tvgLogo);
    j["groupTitle"] = json::fromOpt(groupTitle);
    j["mediaDescription"] = json::fromOpt(mediaDescription);
    j["mediaUrl"] = json::fromOpt(mediaUrl);
    return j;
}

QVariantList LiveGroup::entriesValue() const {
    QVariantList out;
    out.reserve(entries.size());
    for (const M3U8Entry &e : entries) out.append(QVariant::fromValue(e));
    return out;
}

Json LiveGroup::toJson() const {
    Json list = Json::array();
    for (const M3U8Entry &e : entries) list.push_back(e.toJson());
    return Json::array({json::str(name), std::move(list)});
}

QList<M3U8Entry> parseLiveM3U8(QByteArrayView utf8) {
    QList<M3U8Entry> out;
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    if (startsWith(p, end, "\xEF\xBB\xBF")) p += 3;

    Fields fields;
    // An m3u channel takes two lines: reserving for that avoids copying the list while it grows
    // (a txt list grows past it once).
    out.reserve(qsizetype(std::count(p, end, '\n') / 2 + 1));
    std::optional<QString> group; // the current txt group
    M3U8Entry pending;
    bool hasPending = false;

    while (p) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *b = p;
        const char *e = nl ? nl : end;
        p = nl ? nl + 1 : nullptr;
        trim(b, e);

        if (startsWith(b, e, "#EXTINF")) {
            pending = M3U8Entry();
            hasPending = true;
            readAttributes(pending, b, e, fields);
            continue;
        }
        if (b == e) continue;
        if (hasPending) {
            pending.mediaUrl = fields.text(b, e);
            out.append(std::move(pending));
            pending = M3U8Entry();
            hasPending = false;
            continue;
        }
        const std::string_view line(b, size_t(e - b));
        if (line.find("#genre#") != std::string_view::npos) {
            const size_t comma = line.find(',');
            group = fields.text(b, comma == std::string_view::npos ? e : b + comma);
            continue;
        }
        if (line.find('#') != std::string_view::npos) continue;
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos) continue;
        const char *nb = b, *ne = b + comma;
        const char *ub = b + comma + 1, *ue = e;
        trim(nb, ne);
        trim(ub, ue);
        M3U8Entry entry;
        entry.tvgName = fields.text(nb, ne);
        entry.mediaUrl = fields.text(ub, ue);
        entry.groupTitle = group;
        out.append(std::move(entry));
    }
    if (out.size() < out.capacity() / 2) out.squeeze(); // mostly other lines: give the room back
    return out;
}

QList<M3U8Entry> parseLiveM3U8(const QString &text) { return parseLiveM3U8(QByteArrayView(text.toUtf8())); }
