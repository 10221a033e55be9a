#pragma once
// The skip sections of a video: stretches of every episode that playback jumps over, and the
// length of the closing credits. Each section is two whole seconds from the start of an episode:
// an interval [start, end] with start < end, or the closing section [closingMarker, length], at
// most one per video. Intervals never overlap one another. Stored per vod_name in box "htb".

#include <QList>
#include <QString>

namespace SkipRules {

using Section = QList<int>;
using Sections = QList<Section>;

inline constexpr int closingMarker = 99999999;

// The refusals of an add, as the user reads them.
inline const QString closingExists = QStringLiteral("已存在片尾");
inline const QString endNotAfterStart = QStringLiteral("结束时间必须大于开始时间");
inline const QString overlapsExisting = QStringLiteral("添加失败，与已有跳过区间重合");

bool isClosing(const Section &section);

// Appends the closing section of that length; refused (closingExists) when the list holds one.
// Returns the refusal, "" when added.
QString addClosing(Sections &sections, int length);
// Appends the interval [start, end]; refused when end is not after start, or when it touches or
// overlaps an interval of the list (shared end points count: a jump that lands on the start of
// another would chain the two). The closing section takes no part in the overlap test.
QString addInterval(Sections &sections, int start, int end);
// Sorts by the first element, ascending (stable; the closing section comes last), as the list is
// shown. Returns whether the order changed.
bool sortForShow(Sections &sections);

} // namespace SkipRules
