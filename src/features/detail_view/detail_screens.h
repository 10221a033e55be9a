#pragma once
// How the detail screens get their controller from QML: typed, from the registry, owned by it (see
// forQml in core/runtime/controller_registry.h). A controller put while the detail route is current
// closes with that route.

#include "features/video_detail/video_detail_controller.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

class DetailScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DetailScreens *instance();
    static DetailScreens *create(QQmlEngine *, QJSEngine *);

    // The page's controller for the opened video (a VideoDetailModel), or null for anything else.
    Q_INVOKABLE VideoDetailController *open(const QVariant &video);
    // A tap on the episode panel's tile of episode `index`. In download selection: an episode
    // already added says "已添加...", any other is added for download; the panel stays. Otherwise
    // another episode is played. Returns whether the panel closes.
    Q_INVOKABLE bool tapEpisode(VideoDetailController *controller, int index);
    // The picture-in-picture button: the video (started if it was not) goes to the small window
    // under the title the player shows.
    Q_INVOKABLE void pictureInPicture(VideoDetailController *controller);

private:
    DetailScreens() = default;
};
