#pragma once

// Ends the process once the event loop has returned: closes the store (folding its log back),
// flushes standard streams and leaves without running static destructors. The network managers
// live for the whole run and their transfer threads, like the player's threads, may still be busy
// at that point; tearing the libraries down under them crashed the process at exit (and lost its
// buffered output).
[[noreturn]] void leaveProcess(int code);
