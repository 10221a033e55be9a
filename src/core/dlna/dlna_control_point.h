#pragma once
// The DLNA/UPnP control point the casting code talks to: a device search and the AVTransport
// actions a cast needs. Its only implementation runs on GUPnP (createGupnpControlPoint); callers see
// no GLib type. Everything runs on the thread that made it (the UI thread: Qt's event loop on Linux
// is GLib's, so GUPnP's callbacks arrive there).

#include "core/dlna/dlna_device.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <utility>

// The outcome of one action on a device.
struct DlnaActionResult {
    enum Kind { Ok, Fault, NoAnswer };
    Kind kind = NoAnswer;
    int code = 0;            // the UPnP error code of a fault
    QString description;     // the UPnP error description of a fault
    QMap<QString, QString> out; // the action's out arguments that were asked for
    bool ok() const { return kind == Ok; }
    // For the user: "714 Illegal MIME-type" for a fault, "设备无响应" when no answer came.
    QString reason() const;
};

namespace dlna {
// A failed action: a control error (a SOAP fault) carries the UPnP fault's code and text; anything
// else (an HTTP error page, a broken body, no answer) is a device that did not answer.
DlnaActionResult actionFailure(bool controlError, int code, const QString &message);
} // namespace dlna

class DlnaControlPoint : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DlnaControlPoint() override = default;

    // Starts a new search for every UPnP device ("ssdp:all") on the IPv4 networks, forgetting
    // what an earlier search found; false when it cannot start.
    virtual bool startSearch() = 0;
    // Stops searching; the devices found stay known (casts to them still work).
    virtual void stopSearch() = 0;
    // The devices found by the current search, once per UDN, in the order found.
    virtual QList<DlnaDevice> devices() const = 0;

    // Calls an AVTransport action (InstanceID 0 is added) with string arguments and returns the
    // out arguments named in `outNames`. No answer within `timeout` counts as NoAnswer.
    virtual QCoro::Task<DlnaActionResult> callAVTransport(QString udn, QString action,
                                                          QList<std::pair<QString, QString>> arguments,
                                                          QStringList outNames,
                                                          std::chrono::milliseconds timeout) = 0;

Q_SIGNALS:
    // The found devices changed (a new device answered).
    void devicesChanged();
};

// The GUPnP control point (a context manager for IPv4 with one control point per network).
std::unique_ptr<DlnaControlPoint> createGupnpControlPoint();
