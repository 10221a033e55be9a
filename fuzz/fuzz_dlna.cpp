// What the casting code reads from renderers and writes for them. The input's lines are: a device's
// URLBase (an empty line: none), its device type, its UDN, its description's address, a
// CurrentTransportState, a UPnP fault code and text, a media address, and (the rest, line breaks
// included) a title.
//
// - dlna::deviceFromDescription: nothing without a UDN; else the fields as read, the base URL being
//   URLBase or the description's address; castable() is the rule read plainly (either text, in lower
//   case, names a media renderer, an AVTransport or a media server); toJson() reads back the same.
// - dlna::actionFailure and reason(): a fault says its code and text, anything else "设备无响应".
// - dlna::transportBusy over the state.
// - dlna::didlLiteMetadata(address, title): the DIDL-Lite a renderer receives parses (gupnp-av's
//   reader) to one item with that title (less what XML 1.0 cannot carry) and one resource with the
//   address as sent (dlna::sendableUri: no control characters, U+FFFE or U+FFFF; one without them is
//   unchanged, and one without "%" decodes back to itself), whose protocolInfo names its MIME type.

#include "core/dlna/dlna_cast.h"
#include "core/dlna/dlna_device.h"
#include "core/json/json.h"
#include "fuzz_common.h"

#include <QUrl>

#include <algorithm>

#include <libgupnp-av/gupnp-av.h>

namespace {

QString field(const QStringList &lines, qsizetype i) { return lines.value(i); }

bool namesCastable(const QString &text) {
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("mediarenderer")) || lower.contains(QLatin1String("avtransport")) ||
           lower.contains(QLatin1String("mediaserver"));
}

struct ReadItem {
    int items = 0;
    int others = 0;
    QString title;
    QStringList uris;
    QStringList mimeTypes;
};

void onObject(GUPnPDIDLLiteParser *, GUPnPDIDLLiteObject *object, gpointer data) {
    auto *read = static_cast<ReadItem *>(data);
    if (!GUPNP_IS_DIDL_LITE_ITEM(object)) {
        ++read->others;
        return;
    }
    ++read->items;
    read->title = QString::fromUtf8(gupnp_didl_lite_object_get_title(object));
    GList *resources = gupnp_didl_lite_object_get_resources(object);
    for (GList *r = resources; r; r = r->next) {
        auto *res = GUPNP_DIDL_LITE_RESOURCE(r->data);
        read->uris << QString::fromUtf8(gupnp_didl_lite_resource_get_uri(res));
        GUPnPProtocolInfo *info = gupnp_didl_lite_resource_get_protocol_info(res);
        read->mimeTypes << (info ? QString::fromUtf8(gupnp_protocol_info_get_mime_type(info)) : QString());
        g_object_unref(res);
    }
    g_list_free(resources);
}

void checkMetadata(const QString &uri, const QString &title) {
    const QString didl = dlna::didlLiteMetadata(uri, title);
    const QString detail = didl;
    GUPnPDIDLLiteParser *parser = gupnp_didl_lite_parser_new();
    ReadItem read;
    g_signal_connect(parser, "object-available", G_CALLBACK(onObject), &read);
    GError *error = nullptr;
    const gboolean parsed = gupnp_didl_lite_parser_parse_didl(parser, didl.toUtf8().constData(), &error);
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    g_object_unref(parser);
    FUZZ_CHECK(parsed, message + QStringLiteral("\n---\n") + detail);
    FUZZ_CHECK(read.items == 1 && read.others == 0, detail);
    // The title without what XML 1.0 cannot carry; the address as sent, which has no control
    // character left and is the same address to the renderer.
    QString expectedTitle;
    for (QChar c : title)
        if (c.unicode() >= 0x20 ? c.unicode() != 0xfffe && c.unicode() != 0xffff : (c == u'\t' || c == u'\n' || c == u'\r'))
            expectedTitle += c;
    const QString sent = dlna::sendableUri(uri);
    const auto unsendable = [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0xfffe || c.unicode() == 0xffff;
    };
    FUZZ_CHECK(std::none_of(sent.begin(), sent.end(), unsendable), sent);
    FUZZ_CHECK(std::any_of(uri.begin(), uri.end(), unsendable) || sent == uri, sent);
    // (A '%' the address already holds would make the decoded text ambiguous.)
    if (!uri.contains(u'%')) FUZZ_CHECK(QUrl::fromPercentEncoding(sent.toUtf8()) == uri, sent);
    FUZZ_CHECK(read.title == expectedTitle, read.title + QStringLiteral("\n---\n") + detail);
    FUZZ_CHECK(read.uris == QStringList{sent}, read.uris.join(u'|') + QStringLiteral("\n---\n") + detail);
    FUZZ_CHECK(read.mimeTypes == QStringList{dlna::mimeTypeForUri(sent)},
               read.mimeTypes.join(u'|') + QStringLiteral("\n---\n") + detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList lines = text.split(u'\n');
    const QString urlBase = field(lines, 0), type = field(lines, 1), udn = field(lines, 2), location = field(lines, 3);
    const QString state = field(lines, 4), code = field(lines, 5), uri = field(lines, 6);
    const QString title = lines.size() > 7 ? lines.mid(7).join(u'\n') : QString();

    const std::optional<QString> base = urlBase.isEmpty() ? std::nullopt : std::optional<QString>(urlBase);
    const std::optional<DlnaDevice> device = dlna::deviceFromDescription(udn, title, type, location, base);
    FUZZ_CHECK(device.has_value() == !udn.isEmpty(), udn);
    if (device) {
        FUZZ_CHECK(device->baseUrl == (base ? urlBase : location), device->baseUrl);
        FUZZ_CHECK(device->castable() == (namesCastable(device->baseUrl) || namesCastable(type)), device->baseUrl + u'|' + type);
        FUZZ_CHECK(device->castable() == isCastableDevice(device->baseUrl, type), type);
        const Json back = json::parse(QByteArray::fromStdString(device->toJson().dump()));
        FUZZ_CHECK(json::toQString(back["name"].get<std::string>()) == device->friendlyName &&
                       json::toQString(back["type"].get<std::string>()) == type &&
                       json::toQString(back["udn"].get<std::string>()) == udn &&
                       json::toQString(back["url"].get<std::string>()) == location &&
                       back["castable"].get<bool>() == device->castable(),
                   QString::fromStdString(back.dump()));
    }

    bool ok = false;
    const int faultCode = code.toInt(&ok);
    const DlnaActionResult fault = dlna::actionFailure(true, faultCode, title);
    FUZZ_CHECK(fault.kind == DlnaActionResult::Fault && fault.reason() == QString::number(faultCode) + u' ' + title,
               fault.reason());
    const DlnaActionResult none = dlna::actionFailure(false, faultCode, title);
    FUZZ_CHECK(none.kind == DlnaActionResult::NoAnswer && none.reason() == QStringLiteral("设备无响应"), none.reason());
    FUZZ_CHECK(dlna::transportBusy(state) == (state == QLatin1String("PLAYING") || state == QLatin1String("TRANSITIONING")),
               state);

    checkMetadata(uri, title);
    return 0;
}
