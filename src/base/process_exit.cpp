/*
 * Flushes every C output stream, then ends the process at once with `code`.
 */
#include "base/process_exit.h"

#include <cstdio>
#include <cstdlib>

void leaveProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}
