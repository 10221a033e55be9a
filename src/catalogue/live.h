#pragma once
// Live channel lists: one channel (`M3U8Entry`) and the parser that reads extended M3U and txt
// lists, or both mixed in one text, into a flat list of channels.

#include "core/json/json.h"

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct M3U8Entry {
    Q_GADGET
    QML_VALUE_TYPE(m3u8Entry)
    Q_PROPERTY(QString tvgId READ tvgIdText)
    Q_PROPERTY(QString tvgName READ tvgNameText)
    Q_PROPERTY(QString tvgLogo READ tvgLogoText)
    Q_PROPERTY(QString groupTitle READ groupTitleText)
    Q_PROPERTY(QString mediaDescription READ mediaDescriptionText)
    Q_PROPERTY(QString mediaUrl READ mediaUrlText)
public:
    std::optional<QString> tvgId;
    std::optional<QString> tvgName;
    std::optional<QString> tvgLogo;
    std::optional<QString> groupTitle;
    std::optional<QString> mediaDescription; // never filled by the parser
    std::optional<QString> mediaUrl;

    // "Tvg ID: …, Tvg Name: …, Tvg Logo: …, Group Title: …, Media Description: …, Media URL: …",
    // an absent field written as "null".
    QString toString() const;
    // {"tvgId", "tvgName", "tvgLogo", "groupTitle", "mediaDescription", "mediaUrl"}, absent as null.
    Json toJson() const;

    // For the views: absent reads as "".
    QString tvgIdText() const { return tvgId.value_or(QString()); }
    QString tvgNameText() const { return tvgName.value_or(QString()); }
    QString tvgLogoText() const { return tvgLogo.value_or(QString()); }
    QString groupTitleText() const { return groupTitle.value_or(QString()); }
    QString mediaDescriptionText() const { return mediaDescription.value_or(QString()); }
    QString mediaUrlText() const { return mediaUrl.value_or(QString()); }
    bool operator==(const M3U8Entry &) const = default;
};
Q_DECLARE_METATYPE(M3U8Entry)
// Only QStrings inside: a list may move entries by moving their bytes when it grows.
Q_DECLARE_TYPEINFO(M3U8Entry, Q_RELOCATABLE_TYPE);

// One tab of the live screen: a group name and its channels in list order.
struct LiveGroup {
    Q_GADGET
    QML_VALUE_TYPE(liveGroup)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariantList entries READ entriesValue)
    Q_PROPERTY(int count READ count)
public:
    QString name;
    QList<M3U8Entry> entries;

    int count() const { return int(entries.size()); }
    QVariantList entriesValue() const;
    // [name, [entry JSON, ...]]
    Json toJson() const;
    bool operator==(const LiveGroup &) const = default;
};
Q_DECLARE_METATYPE(LiveGroup)

// Reads a channel list, one pass over its lines, and never fails: lines it does not understand are
// skipped. Lines end at line feeds only; every line is trimmed of white space first, so a carriage
// return before the line feed disappears.
//  - "#EXTINF…" starts a channel; its attributes tvg-id, tvg-name, tvg-logo and group-title are the
//    matches of (tvg-id|tvg-name|tvg-logo|group-title)="(.*?)", left to right. After each match an
//    absent or empty name becomes the text after the line's last comma.
//  - The next non-empty line, whatever it holds, is that channel's address.
//  - "NAME,#genre#" starts a txt group; "NAME,URL" (exactly one comma, no "#") is a txt channel.
// The UTF-8 form is the fast path (network bodies); invalid UTF-8 reads as U+FFFD as a text
// decoder would, and a byte-order mark at the start of the text is dropped.
QList<M3U8Entry> parseLiveM3U8(QByteArrayView utf8);
QList<M3U8Entry> parseLiveM3U8(const QString &text);
