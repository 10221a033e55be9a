/*
 * Gives QML one never-deleted CastingScreens object and the registry's DLNAController, built with
 * the current search time when none exists and removed when the panel closes.
 */
#include "features/casting/casting_screens.h"

#include "core/runtime/controller_registry.h"

CastingScreens *CastingScreens::instance() {
    static CastingScreens *screens = new CastingScreens();
    return screens;
}

CastingScreens *CastingScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

DLNAController *CastingScreens::controller() {
    // The lambda captures this value, so the controller it builds uses the search time current at
    // this call.
    const auto time = m_searchTime;
    return forQml(getOrPutController<DLNAController>([time] { return new DLNAController(time); }));
}

void CastingScreens::panelClosed() { ControllerRegistry::instance().remove<DLNAController>(); }
