#pragma once
// Base of every controller: a QObject with three lifecycle hooks, called by the registry.

#include <QObject>

class FController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Runs at once when the controller is put into the registry.
    virtual void onInit() {}
    // Runs after the first frame that follows the put (or the next loop turn without a window).
    virtual void onReady() {}
    // Runs when the controller is removed from the registry; the object is deleted afterwards.
    virtual void onClose() {}
};
