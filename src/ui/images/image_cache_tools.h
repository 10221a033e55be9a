#pragma once
// QML access to the image cache: drop one failed entry so a retry really reloads it.

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

class ImageCacheTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE void remove(const QUrl &url);
};
