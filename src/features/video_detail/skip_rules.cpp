#include "features/video_detail/skip_rules.h"

#include "player/player_boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace SkipRules {

bool isClosing(const Section &section) { return !section.isEmpty() && section.first() == closingMarker; }

QString addClosing(Sections &sections, int length) {
    if (std::any_of(sections.cbegin(), sections.cend(), isClosing)) return closingExists;
    sections.append({closingMarker, length});
    return {};
}

QString addInterval(Sections &sections, int start, int end) {
    if (start >= end) return endNotAfterStart;
    for (const Section &s : sections) {
        if (s.size() != 2 || isClosing(s)) continue;
        if (start <= s[1] && end >= s[0]) return overlapsExisting;
    }
    sections.append({start, end});
    return {};
}

bool sortForShow(Sections &sections) {
    const Sections before = sections;
    std::stable_sort(sections.begin(), sections.end(), [](const Section &a, const Section &b) {
        return a.value(0) < b.value(0);
    });
    return sections != before;
}

Json toJson(const Sections &sections) {
    Json out = Json::array();
    for (const Section &s : sections) {
        Json pair = Json::array();
        for (int v : s) pair.push_back(v);
        out.push_back(std::move(pair));
    }
    return out;
}

Sections load(const QString &vodName) { return readTimeSections(vodName); }

void store(const QString &vodName, const Sections &sections) { storeTimeSections(vodName, sections); }

} // namespace SkipRules
