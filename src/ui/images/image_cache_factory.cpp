/*
 * Gives each network manager the engine asks for a disk cache in the shared image directory.
 */
#include "ui/images/image_cache_factory.h"

#include "core/net/image_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

QNetworkAccessManager *ImageCacheFactory::create(QObject *parent) {
    auto *nam = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(nam);
    cache->setCacheDirectory(ImageCache::directory());
    // 512 MiB; beyond it the disk cache prunes its oldest files.
    cache->setMaximumCacheSize(512LL * 1024 * 1024);
    nam->setCache(cache);
    return nam;
}
