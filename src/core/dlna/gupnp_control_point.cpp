// The control point on GUPnP 1.6. A search makes a fresh context manager for IPv4; each network
// context it reports gets a control point for "ssdp:all". GUPnP reports a device once per context
// (a machine reached through several interfaces, loopback included), so devices are kept by UDN.
// SOAP faults are read with gupnp_service_proxy_action_get_result: the finish call alone reports
// only transport errors.

#include "core/dlna/dlna_control_point.h"

#include "core/runtime/async.h"

#include <QPointer>
#include <QTimer>

#include <libgupnp/gupnp.h>

#include <vector>

namespace {

std::pair<QString, QString> instanceArgument() { return {QStringLiteral("InstanceID"), QStringLiteral("0")}; }

QString takeString(char *text) {
    const QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// One action in flight: the GLib callback finds it through a QPointer, so an action whose caller
// gave up (time-out, control point gone) is answered into nothing.
class PendingAction : public QObject {
    Q_OBJECT
public:
    GCancellable *cancellable = g_cancellable_new();
    GUPnPServiceProxy *service = nullptr; // a reference of ours while the call runs
    QStringList outNames;
    ~PendingAction() override {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (service) g_object_unref(service);
    }
Q_SIGNALS:
    void finished(DlnaActionResult result);
};

struct CallData {
    QPointer<PendingAction> pending;
};

static DlnaActionResult failureFrom(const GError *error) {
    const bool control = error && error->domain == GUPNP_CONTROL_ERROR;
    return dlna::actionFailure(control, control ? error->code : 0, control ? QString::fromUtf8(error->message) : QString());
}

void onActionDone(GObject *source, GAsyncResult *res, gpointer userData) {
    std::unique_ptr<CallData> data(static_cast<CallData *>(userData));
    GError *error = nullptr;
    GUPnPServiceProxyAction *action =
        gupnp_service_proxy_call_action_finish(GUPNP_SERVICE_PROXY(source), res, &error);
    DlnaActionResult result;
    if (!action) {
        // GUPnP 1.6.3 reports a SOAP fault here as well (as a control error with the UPnP code).
        result = failureFrom(error);
        if (error) g_error_free(error);
    } else {
        // The out arguments are read one by one (a missing one is not a failure).
        GList *names = nullptr, *types = nullptr, *values = nullptr;
        QList<QByteArray> keep;
        if (data->pending) {
            for (const QString &name : std::as_const(data->pending->outNames)) {
                keep.append(name.toUtf8());
                names = g_list_append(names, keep.last().data());
                types = g_list_append(types, GSIZE_TO_POINTER(G_TYPE_STRING));
            }
        }
        if (gupnp_service_proxy_action_get_result_list(action, names, types, &values, &error)) {
            result.kind = DlnaActionResult::Ok;
            int i = 0;
            for (GList *v = values; v; v = v->next, ++i) {
                auto *value = static_cast<GValue *>(v->data);
                if (G_VALUE_HOLDS_STRING(value))
                    result.out.insert(QString::fromUtf8(keep.at(i)), QString::fromUtf8(g_value_get_string(value)));
                g_value_unset(value);
                g_free(value);
            }
            g_list_free(values);
        } else {
            result = failureFrom(error);
        }
        if (error) g_error_free(error);
        g_list_free(names);
        g_list_free(types);
        // The finished action is GUPnP's (transfer none): it goes with the call.
    }
    if (data->pending) Q_EMIT data->pending->finished(result);
}

class GupnpControlPoint final : public DlnaControlPoint {
public:
    GupnpControlPoint() = default;
    ~GupnpControlPoint() override { teardown(); }

    bool startSearch() override {
        teardown();
        m_manager = gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_IPV4, 0);
        if (!m_manager) return false;
        g_signal_connect(m_manager, "context-available", G_CALLBACK(&GupnpControlPoint::onContextAvailable), this);
        m_active = true;
        return true;
    }

    void stopSearch() override {
        m_active = false;
        for (GUPnPControlPoint *cp : m_points)
            gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), FALSE);
    }

    QList<DlnaDevice> devices() const override {
        QList<DlnaDevice> list;
        for (const Known &k : m_devices)
            list.append(k.device);
        return list;
    }

    QCoro::Task<DlnaActionResult> callAVTransport(QString udn, QString actionName,
                                                  QList<std::pair<QString, QString>> arguments, QStringList outNames,
                                                  std::chrono::milliseconds timeout) override {
        GUPnPServiceProxy *service = avTransport(udn);
        if (!service) {
            // A device without AVTransport answers a transport action as an unknown action would.
            DlnaActionResult result;
            result.kind = DlnaActionResult::Fault;
            result.code = 401;
            result.description = QString::fromLatin1("Invalid Action");
            co_return result;
        }
        GList *names = nullptr, *values = nullptr;
        std::vector<QByteArray> keep;
        keep.reserve(size_t(arguments.size()) + 1);
        arguments.prepend(instanceArgument());
        for (const auto &[name, value] : std::as_const(arguments)) {
            keep.push_back(name.toUtf8());
            names = g_list_append(names, keep.back().data());
            auto *gvalue = g_new0(GValue, 1);
            g_value_init(gvalue, G_TYPE_STRING);
            g_value_set_string(gvalue, value.toUtf8().constData());
            values = g_list_append(values, gvalue);
        }
        const QByteArray name = actionName.toUtf8();
        GUPnPServiceProxyAction *action = gupnp_service_proxy_action_new_from_list(name.constData(), names, values);
        g_list_free(names);
        g_list_free_full(values, [](gpointer v) {
            g_value_unset(static_cast<GValue *>(v));
            g_free(v);
        });

        auto *pending = new PendingAction;
        pending->outNames = outNames;
        pending->service = service;
        gupnp_service_proxy_call_action_async(service, action, pending->cancellable, onActionDone,
                                              new CallData{QPointer<PendingAction>(pending)});
        gupnp_service_proxy_action_unref(action);
        std::optional<DlnaActionResult> result = co_await nextSignal(pending, &PendingAction::finished, timeout);
        delete pending; // cancels the call when it is still running
        co_return result.value_or(DlnaActionResult{});
    }

private:
    struct Known {
        DlnaDevice device;
        GUPnPDeviceProxy *proxy; // a reference of ours
    };

    static void onContextAvailable(GUPnPContextManager *manager, GUPnPContext *context, gpointer self) {
        auto *me = static_cast<GupnpControlPoint *>(self);
        GUPnPControlPoint *cp = gupnp_control_point_new(context, "ssdp:all");
        g_signal_connect(cp, "device-proxy-available", G_CALLBACK(&GupnpControlPoint::onDeviceAvailable), self);
        gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), me->m_active);
        gupnp_context_manager_manage_control_point(manager, cp);
        me->m_points.push_back(cp); // keeps our reference
    }

    static void onDeviceAvailable(GUPnPControlPoint *, GUPnPDeviceProxy *proxy, gpointer self) {
        auto *me = static_cast<GupnpControlPoint *>(self);
        auto *info = GUPNP_DEVICE_INFO(proxy);
        std::optional<QString> base;
        if (const GUri *b = gupnp_device_info_get_url_base(info)) base = takeString(g_uri_to_string(const_cast<GUri *>(b)));
        std::optional<DlnaDevice> device = dlna::deviceFromDescription(
            QString::fromUtf8(gupnp_device_info_get_udn(info)), takeString(gupnp_device_info_get_friendly_name(info)),
            QString::fromUtf8(gupnp_device_info_get_device_type(info)),
            QString::fromUtf8(gupnp_device_info_get_location(info)), base);
        if (!device) return;
        for (const Known &k : std::as_const(me->m_devices))
            if (k.device.udn == device->udn) return;
        me->m_devices.append({*device, GUPNP_DEVICE_PROXY(g_object_ref(proxy))});
        Q_EMIT me->devicesChanged();
    }

    // The device's AVTransport service (a new reference), or null.
    GUPnPServiceProxy *avTransport(const QString &udn) const {
        for (const Known &k : m_devices) {
            if (k.device.udn != udn) continue;
            GUPnPServiceInfo *service =
                gupnp_device_info_get_service(GUPNP_DEVICE_INFO(k.proxy), "urn:schemas-upnp-org:service:AVTransport:1");
            return service ? GUPNP_SERVICE_PROXY(service) : nullptr;
        }
        return nullptr;
    }

    // Stops the search and lets go of its objects. GUPnP 1.6.3 crashes when a control point is
    // disposed while it still fetches a device description (its callback later unrefs what the
    // dispose freed; seen when a panel closes right after a renderer died), so a finished search's
    // control points and context manager are only silenced (browsing off, our handlers gone) and
    // kept for the rest of the run: a few sockets per search the user starts.
    void teardown() {
        m_active = false;
        static std::vector<gpointer> retired;
        for (GUPnPControlPoint *cp : m_points) {
            g_signal_handlers_disconnect_by_data(cp, this);
            gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), FALSE);
            retired.push_back(cp);
        }
        m_points.clear();
        for (const Known &k : std::as_const(m_devices))
            g_object_unref(k.proxy);
        m_devices.clear();
        if (m_manager) {
            g_signal_handlers_disconnect_by_data(m_manager, this);
            retired.push_back(m_manager);
            m_manager = nullptr;
        }
    }

    GUPnPContextManager *m_manager = nullptr;
    std::vector<GUPnPControlPoint *> m_points;
    QList<Known> m_devices;
    bool m_active = false;
};

} // namespace

std::unique_ptr<DlnaControlPoint> createGupnpControlPoint() { return std::make_unique<GupnpControlPoint>(); }

#include "gupnp_control_point.moc"
