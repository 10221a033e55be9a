#pragma once
// Every image the interface loads goes through one disk cache under the documents directory.

#include <QQmlNetworkAccessManagerFactory>

class ImageCacheFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
