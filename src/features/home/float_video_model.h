/*
 * The defaulted equality compares all four fields; FloatVideoState::setModel uses it to ignore an
 * unchanged model. The MEMBER properties let QML read and write each field.
 */
#pragma once
// What the floating mini player plays.

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct FloatVideoModel {
    Q_GADGET
    QML_VALUE_TYPE(floatVideoModel)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString localUrl MEMBER localUrl)
    Q_PROPERTY(bool isLive MEMBER isLive)
public:
    QString title;
    QString url;
    QString localUrl; // "" when absent
    bool isLive = false;
    bool operator==(const FloatVideoModel &) const = default;
};
Q_DECLARE_METATYPE(FloatVideoModel)
