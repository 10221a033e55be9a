/*
 * Validates additions to a skip-section list and orders the list for display, each function
 * changing the caller's list in place.
 */
#include "features/video_detail/skip_rules.h"

#include <algorithm>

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
        // Closed intervals: with [10, 20] stored, [20, 30] is refused because 20 <= 20 and 30 >=
        // 10.
        if (start <= s[1] && end >= s[0]) return overlapsExisting;
    }
    sections.append({start, end});
    return {};
}

bool sortForShow(Sections &sections) {
    const Sections before = sections;
    std::stable_sort(sections.begin(), sections.end(), [](const Section &a, const Section &b) {
        // value(0) reads an empty section as 0, so it sorts first; the closing marker's large
        // value puts that section last.
        return a.value(0) < b.value(0);
    });
    return sections != before;
}

} // namespace SkipRules
