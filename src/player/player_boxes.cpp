#include "player/player_boxes.h"

FBox &FStrorage::videoPosBox() { return box(QStringLiteral("vpb"), FBoxType::integer, 200); }
FBox &FStrorage::timeSectionBox() { return box(QStringLiteral("htb"), FBoxType::list); }

QList<QList<int>> readTimeSections(const QString &key) {
    QList<QList<int>> out;
    if (key.isEmpty()) return out;
    const std::optional<Json> stored = FStrorage::timeSectionBox().get(key);
    if (!stored || !stored->is_array()) return out;
    for (const Json &entry : *stored) {
        if (!entry.is_array() || entry.empty() || !entry.front().is_number() || !entry.back().is_number()) continue;
        out.append({entry.front().get<int>(), entry.back().get<int>()});
    }
    return out;
}

void storeTimeSections(const QString &key, const QList<QList<int>> &sections) {
    if (key.isEmpty()) return;
    Json list = Json::array();
    for (const QList<int> &s : sections) list.push_back(Json(std::vector<int>(s.begin(), s.end())));
    FStrorage::timeSectionBox().put(key, list);
}
