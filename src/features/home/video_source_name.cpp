/*
 * Resolves a source address to a display name from the process-wide displayed sources. The name is
 * recomputed when that list changes or a new address is set, and nameChanged fires only when the
 * name differs.
 */
#include "features/home/video_source_name.h"

#include "features/home/home_controller.h"

// Initialised from an empty address before any api is set.
VideoSourceName::VideoSourceName(QObject *parent) : QObject(parent), m_name(nameFor(QString())) {
    connect(SourceState::instance(), &SourceState::displaySourcesListChanged, this, &VideoSourceName::update);
}

QString VideoSourceName::nameFor(const QString &api) {
    QString name = QStringLiteral("未知源");
    for (const VideoHostSource &s : SourceState::instance()->displaySourcesList)
        if (s.api == api) name = s.displayName().isEmpty() ? QStringLiteral("未知源") : s.displayName();
    return name;
}

void VideoSourceName::setApi(const QString &api) {
    if (m_api == api) return;
    m_api = api;
    Q_EMIT apiChanged();
    update();
}

void VideoSourceName::update() {
    const QString name = nameFor(m_api);
    if (name == m_name) return;
    m_name = name;
    Q_EMIT nameChanged();
}
