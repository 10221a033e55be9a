#pragma once
// Video sources on the demo site, as the source-management tests build them.

#include "support/demo_site.h"

#include "catalogue/video_host_source.h"

#include <QStringList>

namespace sourcefix {

inline QString site(const QString &path) { return DemoSite::shared().url(path); }
// The collection site `name` of the demo site ("a", "b", ...).
inline QString vod(const QString &name) { return site(QStringLiteral("/vod/%1/api.php/provide/vod").arg(name)); }

inline VideoHostSource plain(const QString &name, const QString &api, bool show = true) {
    VideoHostSource s;
    s.name = name;
    s.api = api;
    s.isShow = show;
    return s;
}

inline QStringList names(const QList<VideoHostSource> &list) {
    QStringList out;
    for (const auto &s : list) out << s.displayName();
    return out;
}

} // namespace sourcefix
