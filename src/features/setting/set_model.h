#pragma once
// The user's settings, one immutable record stored under "setMoel" in the settings box.

#include "catalogue/live_source.h"
#include "catalogue/video_host_source.h"

struct SetModel {
    Q_GADGET
    QML_VALUE_TYPE(setModel)
    Q_PROPERTY(bool isFilterAd MEMBER isFilterAd)
    Q_PROPERTY(bool isShowAdult MEMBER isShowAdult)
    Q_PROPERTY(bool isMainSource MEMBER isMainSource)
    Q_PROPERTY(bool isShowTV MEMBER isShowTV)
    Q_PROPERTY(VideoHostSource currentSource MEMBER currentSource)
    Q_PROPERTY(LiveSource currentLiveSource MEMBER currentLiveSource)
    Q_PROPERTY(bool isSaveBrowserHistory MEMBER isSaveBrowserHistory)
    Q_PROPERTY(int fastForwardTime MEMBER fastForwardTime)
public:
    bool isFilterAd = true;
    bool isShowAdult = false;
    bool isMainSource = true;
    bool isShowTV = true;
    VideoHostSource currentSource;
    LiveSource currentLiveSource;
    bool isSaveBrowserHistory = true;
    int fastForwardTime = 10;

    static QString typeName() { return QStringLiteral("SetModel"); }
    // A fresh record: the defaults with the first default source and live source.
    static SetModel fresh();
    // Missing keys take their defaults (note: a missing "isSaveBrowserHistory" reads as false);
    // a present value of the wrong kind throws JsonKindError.
    static SetModel fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const SetModel &) const = default;
};
Q_DECLARE_METATYPE(SetModel)
