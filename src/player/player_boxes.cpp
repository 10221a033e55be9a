/*
 * Defines the player's two storage boxes and reads and writes skip sections under a video name.
 * readTimeSections turns whatever JSON is stored into start and end pairs of whole seconds and
 * skips malformed entries, while storeTimeSections writes the pairs back through timeSectionsJson.
 */
#include "player/player_boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>

FBox &FStrorage::videoPosBox() { return box(QStringLiteral("vpb"), FBoxType::integer, 200); }
FBox &FStrorage::timeSectionBox() { return box(QStringLiteral("htb"), FBoxType::list); }

// Whole seconds of a stored number; values beyond int are clamped rather than wrapped.
static std::optional<int> seconds(const Json &v) {
    if (!v.is_number()) return std::nullopt;
    // Floats are truncated toward zero, so 12.9 gives 12 and -3.7 gives -3; integers are read as
    // qint64 before widening to double.
    const double d = v.is_number_float() ? std::trunc(v.get<double>()) : double(v.get<qint64>());
    if (std::isnan(d)) return std::nullopt;
    return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

QList<QList<int>> readTimeSections(const QString &key) {
    QList<QList<int>> out;
    if (key.isEmpty()) return out;
    const std::optional<Json> stored = FStrorage::timeSectionBox().get(key);
    if (!stored || !stored->is_array()) return out;
    for (const Json &entry : *stored) {
        if (!entry.is_array() || entry.empty()) continue;
        // Only the first and last elements count, so [30, 45, 90] becomes [30, 90] and the
        // one-element entry [30] becomes [30, 30].
        const auto first = seconds(entry.front()), last = seconds(entry.back());
        if (first && last) out.append({*first, *last});
    }
    return out;
}

Json timeSectionsJson(const QList<QList<int>> &sections) {
    Json list = Json::array();
    for (const QList<int> &s : sections) list.push_back(Json(std::vector<int>(s.begin(), s.end())));
    return list;
}

void storeTimeSections(const QString &key, const QList<QList<int>> &sections) {
    if (key.isEmpty()) return;
    FStrorage::timeSectionBox().put(key, timeSectionsJson(sections));
}
