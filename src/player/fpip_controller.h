#pragma once
// Picture-in-picture: whether the platform offers it, and which adapter's video shows in the small
// always-on-top window. The application window itself becomes that window (an engine draws into
// one OpenGL context: a second window would have to take mpv's renderer away from the first,
// which ends a file without sound); closing it gives the window its page back.

#include "core/runtime/controller.h"
#include "core/runtime/controller_registry.h"
#include "player/player_adapter.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlEngine>

class FPiPController : public FController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the registry")
    Q_PROPERTY(bool supportPiP READ supportPiP NOTIFY supportPiPChanged)
    Q_PROPERTY(StreamPlayerAdapter *adapter READ adapter NOTIFY adapterChanged)
    Q_PROPERTY(QString title READ title NOTIFY adapterChanged)
public:
    using FController::FController;

    void onInit() override;

    bool supportPiP() const { return m_supportPiP; }
    StreamPlayerAdapter *adapter() const { return m_adapter; }
    QString title() const { return m_title; }

    // supportPiP := isSupportPIP().
    QCoro::Task<void> config();
    // A desktop with windows (not an offscreen or framebuffer platform) can show the window.
    QCoro::Task<bool> isSupportPIP();

    // Shows the adapter's video in the window under `title`; another adapter there goes back to
    // its page. Nothing when picture-in-picture is unavailable.
    Q_INVOKABLE void open(StreamPlayerAdapter *adapter, const QString &title);
    // Gives the video back to its page.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void supportPiPChanged();
    void adapterChanged();

private:
    void setSupportPiP(bool support);

    bool m_supportPiP = false;
    QPointer<StreamPlayerAdapter> m_adapter;
    QString m_title;
    QMetaObject::Connection m_gone;
};

// The QML singleton FPiPController is the registry's instance (Qt 6.4 never calls a singleton
// class's own create(), so it is declared on this wrapper).
struct FPiPControllerSingleton {
    Q_GADGET
    QML_FOREIGN(FPiPController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(FPiPController)
public:
    static FPiPController *create(QQmlEngine *, QJSEngine *) { return forQml(getOrPutController<FPiPController>()); }
};
