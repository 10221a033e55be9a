/*
 * Closes the store, flushes every C stream, then leaves through _Exit, which skips atexit
 * handlers.
 */
#include "core/runtime/process_exit.h"

#include "core/store/f_strorage.h"

#include <cstdio>
#include <cstdlib>

void leaveProcess(int code) {
    FDatabase::instance().close();
    std::fflush(nullptr);
    std::_Exit(code);
}
