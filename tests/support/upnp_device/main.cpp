// mivo-test-upnp-device KIND IFACE ADDRESS NAME UDN DIR: announces a small UPnP root device on one
// interface until it is killed, and prints "ready" once it is available. Its description is written
// to DIR (which the caller owns and removes), from where it is served. Tests use it for the devices
// gmediarender cannot stand for:
//   gateway   an Internet gateway (no services): a device a cast must refuse;
//   refusing  a media renderer whose AVTransport answers SetAVTransportURI with the SOAP fault
//             714 "Illegal MIME-type" (GetTransportInfo says STOPPED; the other actions succeed).

#include <libgupnp/gupnp.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Service description for the refusing kind's AVTransport: the four actions the device handles,
// each argument tied to a state variable, with no variable sending events. main writes it next to
// the device description as AVTransport.xml, the path named by its SCPDURL.
const char *kScpd = R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<actionList>
<action><name>GetTransportInfo</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>CurrentTransportState</name><direction>out</direction><relatedStateVariable>TransportState</relatedStateVariable></argument>
<argument><name>CurrentTransportStatus</name><direction>out</direction><relatedStateVariable>TransportStatus</relatedStateVariable></argument>
<argument><name>CurrentSpeed</name><direction>out</direction><relatedStateVariable>TransportPlaySpeed</relatedStateVariable></argument>
</argumentList></action>
<action><name>SetAVTransportURI</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>CurrentURI</name><direction>in</direction><relatedStateVariable>AVTransportURI</relatedStateVariable></argument>
<argument><name>CurrentURIMetaData</name><direction>in</direction><relatedStateVariable>AVTransportURIMetaData</relatedStateVariable></argument>
</argumentList></action>
<action><name>Play</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>Speed</name><direction>in</direction><relatedStateVariable>TransportPlaySpeed</relatedStateVariable></argument>
</argumentList></action>
<action><name>Stop</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
</argumentList></action>
</actionList>
<serviceStateTable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType></stateVariable>
<stateVariable sendEvents="no"><name>TransportState</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>TransportStatus</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>TransportPlaySpeed</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>AVTransportURI</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>AVTransportURIMetaData</name><dataType>string</dataType></stateVariable>
</serviceStateTable>
</scpd>
)";

// Handles every action that main connects. SetAVTransportURI fails with error 714.
// GetTransportInfo fills its three out arguments and then succeeds. Play and Stop succeed without
// changing any state, so a later GetTransportInfo still answers STOPPED.
void onAction(GUPnPService *, GUPnPServiceAction *action, gpointer) {
    const char *name = gupnp_service_action_get_name(action);
    if (std::strcmp(name, "SetAVTransportURI") == 0) {
        // Returns straight after the error so that a success is not sent for the same action as
        // well.
        gupnp_service_action_return_error(action, 714, "Illegal MIME-type");
        return;
    }
    if (std::strcmp(name, "GetTransportInfo") == 0)
        gupnp_service_action_set(action, "CurrentTransportState", G_TYPE_STRING, "STOPPED", "CurrentTransportStatus",
                                 G_TYPE_STRING, "OK", "CurrentSpeed", G_TYPE_STRING, "1", nullptr);
    gupnp_service_action_return_success(action);
}

bool writeFile(const std::string &path, const std::string &text) {
    // A length of -1 makes GLib write the text up to its terminating NUL; the GError is discarded,
    // so a failure shows only as false.
    return g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    // Exits with 2 for a wrong argument count and with 1 for any failure during setup.
    if (argc != 7) {
        std::fprintf(stderr, "usage: mivo-test-upnp-device gateway|refusing IFACE ADDRESS NAME UDN DIR\n");
        return 2;
    }
    const std::string kind = argv[1];
    const char *iface = argv[2], *address = argv[3], *name = argv[4], *udn = argv[5], *dir = argv[6];
    // Any kind other than "refusing", not only "gateway", gives the gateway device.
    const bool refusing = kind == "refusing";

    std::string device = refusing ? "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
                                  : "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>";
    device += std::string("<friendlyName>") + name + "</friendlyName><manufacturer>mivo tests</manufacturer>"
              "<modelName>" + kind + "</modelName><UDN>" + udn + "</UDN>";
    // Only the renderer lists a service; the gateway's device element has no serviceList.
    if (refusing)
        device += "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                  "<serviceId>urn:upnp-org:serviceId:AVTransport</serviceId><SCPDURL>/AVTransport.xml</SCPDURL>"
                  "<controlURL>/AVTransport/control</controlURL><eventSubURL>/AVTransport/event</eventSubURL>"
                  "</service></serviceList>";
    const std::string description = "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                                    "<specVersion><major>1</major><minor>0</minor></specVersion><device>" +
                                    device + "</device></root>\n";
    // The description has to be on disk before the root device is made, because
    // gupnp_root_device_new reads description.xml from dir.
    if (!writeFile(std::string(dir) + "/description.xml", description)) return 1;
    if (refusing && !writeFile(std::string(dir) + "/AVTransport.xml", kScpd)) return 1;

    GError *error = nullptr;
    GInetAddress *inet = g_inet_address_new_from_string(address);
    // Port 0 leaves the choice of HTTP port to the library.
    GUPnPContext *context = gupnp_context_new_full(iface, inet, 0, GSSDP_UDA_VERSION_1_0, &error);
    if (!context) {
        std::fprintf(stderr, "mivo-test-upnp-device: %s\n", error ? error->message : "no context");
        return 1;
    }
    GUPnPRootDevice *root = gupnp_root_device_new(context, "description.xml", dir, &error);
    if (!root) {
        std::fprintf(stderr, "mivo-test-upnp-device: %s\n", error ? error->message : "no device");
        return 1;
    }
    if (refusing) {
        // The service is looked up by type in the parsed description, so this string must match
        // the serviceType written above.
        GUPnPServiceInfo *service =
            gupnp_device_info_get_service(GUPNP_DEVICE_INFO(root), "urn:schemas-upnp-org:service:AVTransport:1");
        if (!service) {
            std::fprintf(stderr, "mivo-test-upnp-device: no AVTransport service\n");
            return 1;
        }
        for (const char *action : {"GetTransportInfo", "SetAVTransportURI", "Play", "Stop"})
            g_signal_connect(service, (std::string("action-invoked::") + action).c_str(), G_CALLBACK(onAction), nullptr);
    }
    // Announcing happens after the handlers are connected, so no control request can arrive before
    // they exist.
    gupnp_root_device_set_available(root, TRUE);
    std::printf("ready\n");
    // A caller reading through a pipe would otherwise not see the line until the output buffer
    // filled.
    std::fflush(stdout);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    // Nothing quits this loop, so the device keeps serving until the process is killed.
    g_main_loop_run(loop);
    return 0;
}
