#pragma once
// A live-TV source: a channel-list file on the network (`url`) or read from a local file (`content`).

#include "core/json/json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct LiveSource {
    Q_GADGET
    QML_VALUE_TYPE(liveSource)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(bool isLocal READ isLocal)
public:
    QString name;
    QString url;     // "" for a source read from a local file
    QString content; // the whole list text of a local-file source, "" otherwise

    bool isLocal() const { return url.isEmpty(); }
    // Absent (null) gives the first default live source; "url" and "content" default to "".
    static LiveSource fromJson(const Json &json);
    Json toJson() const;
    // The four default network sources of the deployment.
    static const QList<LiveSource> &defaultLiveSourceList();
    bool operator==(const LiveSource &) const = default;
};
Q_DECLARE_METATYPE(LiveSource)
