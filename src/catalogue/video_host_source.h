#pragma once
// A video source: a plain collection site (`api`) or a script source (`instance` set).

#include "core/json/json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct VideoHostSource {
    Q_GADGET
    QML_VALUE_TYPE(videoHostSource)
    Q_PROPERTY(QString api MEMBER api)
    Q_PROPERTY(QString name READ displayName)
    Q_PROPERTY(bool isShow MEMBER isShow)
    Q_PROPERTY(QString instance READ instanceName)
    Q_PROPERTY(QString webSite READ webSiteText)
    Q_PROPERTY(QString remark READ remarkText)
    Q_PROPERTY(bool isScript READ isScript)
public:
    QString api;
    std::optional<QString> name;
    bool isShow = true;
    std::optional<QString> instance;
    std::optional<QString> webSite;
    std::optional<QString> remark;

    static QString typeName() { return QStringLiteral("VideoHostSource"); }

    // A script source exactly when `instance` is present and not empty.
    bool isScript() const { return instance && !instance->isEmpty(); }

    // Absent (null) gives the first default source. Reads "url" before "api"; throws JsonKindError
    // on a value of the wrong kind.
    static VideoHostSource fromJson(const Json &json);
    Json toJson() const;
    // Absent gives an empty list; text is decoded first and must hold an array.
    static QList<VideoHostSource> listFromJson(const Json &value);

    // The six default sources of the deployment; the first is the client's fallback source.
    static const QList<VideoHostSource> &defaultHostList();

    QString displayName() const { return name.value_or(QString()); }
    QString instanceName() const { return instance.value_or(QString()); }
    QString webSiteText() const { return webSite.value_or(QString()); }
    QString remarkText() const { return remark.value_or(QString()); }
    bool operator==(const VideoHostSource &) const = default;
};
Q_DECLARE_METATYPE(VideoHostSource)
