#pragma once

// Small helpers the benchmark programs share.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace bench {

// The median of the figures (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The integer after `name` on the command line, or the fallback.
inline int intOption(const QStringList &args, const QString &name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace bench
