#pragma once
// The network image cache on disk (under the documents directory): its size and clearing.

#include <QString>

namespace ImageCache {
QString directory();
qint64 size();
void clear();
} // namespace ImageCache
