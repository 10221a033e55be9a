/*
 * Sets the glibc malloc thresholds; fixed values also stop glibc from adjusting them dynamically.
 */
#include "core/runtime/memory_tuning.h"

#include <malloc.h>

void tuneMemoryAllocator() {
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}
