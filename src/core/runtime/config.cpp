/*
 * Keeps one never-deleted Config and signals only when the landscape flag really changes.
 */
#include "core/runtime/config.h"

Config *Config::instance() {
    static Config *config = new Config();
    return config;
}

void Config::setLandscape(bool landscape) {
    Config *c = instance();
    if (c->m_landscape == landscape) return;
    c->m_landscape = landscape;
    Q_EMIT c->isLandscapeChanged();
}
