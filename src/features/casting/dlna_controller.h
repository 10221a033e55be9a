#pragma once
// Casting: searches the network for UPnP devices (30 s at a time), lists them, and hands the
// video's address to the one picked. With the ad filter on, an on-demand video goes through the
// local proxy (its root followed directly by the address); live channels go as they are. The
// controller belongs to the casting panel: the panel's closing removes it from the registry.

#include "core/dlna/dlna_control_point.h"
#include "core/runtime/controller.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

// What one cast did.
struct DlnaCastOutcome {
    enum Kind { Cast, NotCastable, Failed };
    Kind kind = Failed;
    QString uri;            // the address sent (or that would have been)
    QString reason;         // Failed: "714 Illegal MIME-type" or "设备无响应"
    bool viaProxy = false;  // the renderer fetches through the local proxy
};
Q_DECLARE_METATYPE(DlnaCastOutcome)

class DLNAController : public FController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CastingScreens")
    // Rows for the panel: {name, castable, udn}, in the control point's order.
    Q_PROPERTY(QVariantList deviceList READ deviceListForView NOTIFY deviceListChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
public:
    using ControlPointFactory = std::function<std::unique_ptr<DlnaControlPoint>()>;
    static constexpr std::chrono::milliseconds defaultSearchTime{30000};

    // The control point is made here (GUPnP's unless another factory is given).
    explicit DLNAController(std::chrono::milliseconds searchTime = defaultSearchTime, ControlPointFactory factory = {});
    ~DLNAController() override;

    void onInit() override { startDLNA(); }
    void onClose() override;

    const QList<DlnaDevice> &deviceList() const { return m_deviceList; }
    QVariantList deviceListForView() const;
    bool isSearching() const { return m_isSearching; }
    DlnaControlPoint *controlPoint() const { return m_controlPoint.get(); }

    // Starts a search of searchTime; the devices it finds replace deviceList as they answer.
    Q_INVOKABLE void startDLNA();
    // A tap on row `index`: casts `url` there, telling the user what went wrong.
    Q_INVOKABLE void castTo(int index, const QString &url, bool isLive, const QString &title);

    // The cast itself, shared with mivo-cli: the castable check (no request is sent to another
    // device), the ad-filter route (its failures show the top toast "广告过滤开启失败～" and the
    // direct address is sent), then the renderer's transport commands.
    static QCoro::Task<DlnaCastOutcome> castVideo(DlnaControlPoint &controlPoint, DlnaDevice device, QString url,
                                                  bool isLive, QString title);

Q_SIGNALS:
    void deviceListChanged();
    void isSearchingChanged();
    // A cast started by castTo ended.
    void castFinished(DlnaCastOutcome outcome);

private:
    QCoro::Task<void> castAndTell(DlnaDevice device, QString url, bool isLive, QString title);
    void setSearching(bool on);
    void endSearch();

    std::unique_ptr<DlnaControlPoint> m_controlPoint;
    std::chrono::milliseconds m_searchTime;
    QList<DlnaDevice> m_deviceList;
    bool m_isSearching = false;
    QMetaObject::Connection m_subscription;
    QTimer m_searchTimer;
};
