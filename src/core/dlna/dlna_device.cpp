#include "core/dlna/dlna_device.h"

#include <QUrl>

#include <libgupnp-av/gupnp-av.h>
#include <libxml/tree.h>

bool isCastableDevice(const QString &baseUrl, const QString &deviceType) {
    const QString text = (baseUrl + QStringLiteral("\r\n") + deviceType).toLower();
    return text.contains(QLatin1String("mediarenderer")) || text.contains(QLatin1String("avtransport")) ||
           text.contains(QLatin1String("mediaserver"));
}

std::optional<DlnaDevice> dlna::deviceFromDescription(const QString &udn, const QString &friendlyName,
                                                      const QString &deviceType, const QString &location,
                                                      const std::optional<QString> &urlBase) {
    if (udn.isEmpty()) return std::nullopt;
    DlnaDevice device;
    device.udn = udn;
    device.friendlyName = friendlyName;
    device.deviceType = deviceType;
    device.descriptionUrl = location;
    device.baseUrl = urlBase ? *urlBase : location;
    return device;
}

bool DlnaDevice::castable() const { return isCastableDevice(baseUrl, deviceType); }

Json DlnaDevice::toJson() const {
    Json j = Json::object();
    j["name"] = json::str(friendlyName);
    j["type"] = json::str(deviceType);
    j["udn"] = json::str(udn);
    j["url"] = json::str(descriptionUrl);
    j["castable"] = castable();
    return j;
}

namespace dlna {

QByteArray contentFeatures() {
    // OP=00: no byte or time seeking offered; CI=0: not transcoded; FLAGS: streaming and
    // background transfer, connection stalling allowed, DLNA 1.5.
    return "DLNA.ORG_OP=00;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000";
}

QString mimeTypeForUri(const QString &uri) {
    const QString path = QUrl(uri).path().toLower();
    if (path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u")))
        return QStringLiteral("application/vnd.apple.mpegurl");
    if (path.endsWith(QLatin1String(".ts"))) return QStringLiteral("video/mp2t");
    if (path.endsWith(QLatin1String(".mp4")) || path.endsWith(QLatin1String(".m4v"))) return QStringLiteral("video/mp4");
    return QStringLiteral("*");
}

QString protocolInfo(const QString &uri) {
    return QStringLiteral("http-get:*:") + mimeTypeForUri(uri) + u':' + QString::fromLatin1(contentFeatures());
}

QString sendableUri(const QString &uri) {
    // An address never holds control characters or the non-characters U+FFFE and U+FFFF; QUrl
    // sends them percent-encoded (as UTF-8), and XML 1.0 (the SOAP body, the DIDL-Lite) cannot
    // carry them at all.
    QString out;
    out.reserve(uri.size());
    for (QChar c : uri) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f) out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else if (u == 0xfffe || u == 0xffff) out += u == 0xfffe ? QLatin1String("%EF%BF%BE") : QLatin1String("%EF%BF%BF");
        else out += c;
    }
    return out;
}

namespace {
// The text without the characters XML 1.0 cannot carry (control characters other than tab, line
// feed and carriage return, U+FFFE, U+FFFF): libxml would write them as character references the
// renderer's parser rejects, and the whole metadata with them.
QString xmlText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xfffe || u == 0xffff) continue;
        out += c;
    }
    return out;
}
} // namespace

QString didlLiteMetadata(const QString &address, const QString &title) {
    const QString uri = sendableUri(address);
    GUPnPDIDLLiteWriter *writer = gupnp_didl_lite_writer_new(nullptr);
    GUPnPDIDLLiteItem *item = gupnp_didl_lite_writer_add_item(writer);
    auto *object = GUPNP_DIDL_LITE_OBJECT(item);
    gupnp_didl_lite_object_set_id(object, "0");
    gupnp_didl_lite_object_set_parent_id(object, "-1");
    gupnp_didl_lite_object_set_restricted(object, TRUE);
    gupnp_didl_lite_object_set_title(object, xmlText(title).toUtf8().constData());
    gupnp_didl_lite_object_set_upnp_class(object, "object.item.videoItem");
    GUPnPDIDLLiteResource *res = gupnp_didl_lite_object_add_resource(object);
    gupnp_didl_lite_resource_set_uri(res, uri.toUtf8().constData());
    // gupnp-av writes protocolInfo's DLNA fields only for a known DLNA profile, and HLS has none:
    // the attribute is set on the element directly (libxml escapes it).
    xmlSetProp(gupnp_didl_lite_resource_get_xml_node(res), reinterpret_cast<const xmlChar *>("protocolInfo"),
               reinterpret_cast<const xmlChar *>(protocolInfo(uri).toUtf8().constData()));
    char *text = gupnp_didl_lite_writer_get_string(writer);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    g_object_unref(res);
    g_object_unref(item);
    g_object_unref(writer);
    return result;
}

} // namespace dlna
