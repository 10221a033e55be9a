#pragma once
// How the live screens get their controller from QML: typed, from the registry, owned by it (see
// forQml in core/runtime/controller_registry.h), plus the screens' actions that need more than
// the controller.

#include "features/live/live_controller.h"

#include <QObject>
#include <QQmlEngine>

class LiveScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static LiveScreens *instance();
    static LiveScreens *create(QQmlEngine *, QJSEngine *);

    // The one live controller; the first call creates it, which loads the sources and channels.
    Q_INVOKABLE LiveController *live();
    // A channel pressed: plays it in the floating player, unless that already plays its address.
    Q_INVOKABLE void playChannel(const QString &name, const QString &url);
    // The file chosen in the picker becomes a local source; one that cannot be read as text
    // changes nothing and says so.
    Q_INVOKABLE bool addLocalFile(const QString &path);

private:
    LiveScreens() = default;
};
