#pragma once

// Keeps large freed blocks (playlists, response bodies of a few MB) in the process instead of
// handing them back to the system after every request: fetching them again page by page costs a
// page fault per 4 KB, which dominated serving a large rewritten playlist. Retention is bounded
// (blocks above 8 MB are still mapped separately; more than 32 MB free at the heap top is trimmed).
// Call once at the start of main.
void tuneMemoryAllocator();
