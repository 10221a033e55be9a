#pragma once
// A UPnP device as the casting code sees it, the rule that says whether it can take a cast, and the
// texts a cast writes for renderers (DIDL-Lite metadata, protocolInfo, the DLNA answer headers).

#include "core/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct DlnaDevice {
    QString udn;
    QString friendlyName;
    QString deviceType;
    QString baseUrl;        // the device's base URL (URLBase, else its description's address)
    QString descriptionUrl; // the address of its device description

    // The device's base URL, CR LF and its device type, in lower case, name a media renderer, an
    // AVTransport or a media server.
    bool castable() const;
    // {"name", "type", "udn", "url", "castable"} (url: the description's address).
    Json toJson() const;
    bool operator==(const DlnaDevice &) const = default;
};

bool isCastableDevice(const QString &baseUrl, const QString &deviceType);

namespace dlna {
// The device a search reports, from the fields of its description: nothing without a UDN; the base
// URL is URLBase when the description has one, else the description's own address.
std::optional<DlnaDevice> deviceFromDescription(const QString &udn, const QString &friendlyName,
                                                const QString &deviceType, const QString &location,
                                                const std::optional<QString> &urlBase);

// The fourth field of protocolInfo and the value of "contentFeatures.dlna.org": no seeking, not
// converted, streamed.
QByteArray contentFeatures();
// "http-get:*:" + the MIME type the address names + ":" + contentFeatures().
QString protocolInfo(const QString &uri);
// The MIME type by the address's path: HLS playlists, MPEG-TS segments, MP4 files; "*" otherwise.
QString mimeTypeForUri(const QString &uri);
// The address as a cast sends it: its control characters and U+FFFE, U+FFFF percent-encoded (the
// form QUrl sends them in); any other address unchanged.
QString sendableUri(const QString &uri);
// CurrentURIMetaData for a cast: one object.item.videoItem titled `title`, whose res holds
// sendableUri(uri) with protocolInfo(uri). Written by gupnp-av's DIDL-Lite writer (the title is
// escaped once, here; characters XML 1.0 cannot carry are left out of it).
QString didlLiteMetadata(const QString &uri, const QString &title);
} // namespace dlna
