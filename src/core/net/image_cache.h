#pragma once
// The network image cache on disk (under the documents directory): its size and clearing.

#include <QString>

namespace ImageCache {
QString directory();
qint64 size();
// Removes every cached file, keeping the folders the cache writes into; false when a file stays.
bool clear();
} // namespace ImageCache
