#include "cli/cli.h"

#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {
// SIGINT and SIGTERM reach the event loop through a pipe (a signal handler may only write()).
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

std::unique_ptr<QSocketNotifier> cli::catchTermination() {
    if (g_signalPipe[0] < 0 && ::pipe(g_signalPipe) != 0) throw CliError(QStringLiteral("cannot create the signal pipe"));
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return notifier;
}
