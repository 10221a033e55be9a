/*
 * Drops one URL from the engine's network cache so the next load fetches it again.
 */
#include "ui/images/image_cache_tools.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>

void ImageCacheTools::remove(const QUrl &url) {
    QQmlEngine *engine = qmlEngine(this);
    // Without an engine, manager or cache, nothing is dropped.
    if (!engine || !engine->networkAccessManager() || !engine->networkAccessManager()->cache()) return;
    engine->networkAccessManager()->cache()->remove(url);
}
