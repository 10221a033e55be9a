#pragma once
// How the casting panel gets its controller from QML: the registry's DLNAController, made on the
// panel's first request (which starts a search) and removed when the panel closes (which stops it).

#include "features/casting/dlna_controller.h"

#include <QObject>
#include <QQmlEngine>

#include <chrono>

class CastingScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static CastingScreens *instance();
    static CastingScreens *create(QQmlEngine *, QJSEngine *);

    // The panel's controller (made, and its search started, when there is none).
    Q_INVOKABLE DLNAController *controller();
    // The panel closed: the controller is removed, which stops its search.
    Q_INVOKABLE void panelClosed();

    // How long the search of a controller made from now on runs (30 s; tests shorten it).
    static void setSearchTime(std::chrono::milliseconds time) { instance()->m_searchTime = time; }

private:
    CastingScreens() = default;
    std::chrono::milliseconds m_searchTime = DLNAController::defaultSearchTime;
};
