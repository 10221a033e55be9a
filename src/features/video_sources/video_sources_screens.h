#pragma once
// How the source screens get their controllers from QML: typed, from the registry, owned by it
// (see forQml in core/runtime/controller_registry.h).

#include "features/video_sources/add_source_controller.h"
#include "features/video_sources/video_sources_controller.h"

#include <QObject>
#include <QQmlEngine>

class VideoSourcesScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static VideoSourcesScreens *instance();
    static VideoSourcesScreens *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE VideoSourcesController *videoSources();
    // The add screen's controller: a video source, or a live source with `live`; each kind is
    // registered under its own tag.
    Q_INVOKABLE AddSourceController *addSource(bool live = false);

private:
    VideoSourcesScreens() = default;
};
