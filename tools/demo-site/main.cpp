// mivo-demo-site: serves the demo collection site on loopback (tests that make a network of their
// own bind it to an address there). Prints exactly one line on stdout
// when it listens ("listening on http://HOST:PORT") and nothing else there.

#include "demo_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Arguments are checked before anything starts, so a bad value ends the process before the single
// stdout line can appear.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("mivo-demo-site");

    QCommandLineParser parser;
    parser.setApplicationDescription("The mivo demo collection site (loopback only).");
    parser.addHelpOption();
    QCommandLineOption portOption("port", "Port to listen on; 0 picks a free one.", "N", "17890");
    QCommandLineOption hostOption("host", "Address to listen on.", "ADDR", "127.0.0.1");
    QCommandLineOption slowOption("slow-ms", "Delay of the slow source in milliseconds.", "N", "3000");
    QCommandLineOption alsoOption("also-on", "Also answer on this loopback address (same port); repeatable.", "ADDR");
    QCommandLineOption logOption("request-log", "Append every request's method and target to FILE.", "FILE");
    parser.addOptions({portOption, hostOption, slowOption, alsoOption, logOption});
    // process() handles --help itself and ends the process on an unknown option or a missing
    // option value.
    parser.process(app);

    bool portOk = false, slowOk = false;
    // The port is read as an unsigned int and range-checked before the quint16 cast, because the
    // cast would wrap silently (65536 would become 0).
    const uint port = parser.value(portOption).toUInt(&portOk);
    const int slowMs = parser.value(slowOption).toInt(&slowOk);
    const QHostAddress host(parser.value(hostOption));
    // Exit code 2 means bad arguments; 1 means the log file could not be opened or an address
    // could not be bound.
    if (!portOk || port > 65535 || !slowOk || slowMs < 0 || host.isNull()) {
        std::fprintf(stderr, "mivo-demo-site: bad --port, --host or --slow-ms\n");
        return 2;
    }

    DemoServer server(slowMs);
    // The log is opened before listening, so a log that cannot be written stops the run before
    // anything is printed.
    if (parser.isSet(logOption) && !server.logRequestsTo(parser.value(logOption))) {
        std::fprintf(stderr, "mivo-demo-site: cannot write the request log %s\n", qPrintable(parser.value(logOption)));
        return 1;
    }
    QString error;
    if (!server.start(host, quint16(port), &error)) {
        std::fprintf(stderr, "mivo-demo-site: cannot listen on %s:%u: %s\n", qPrintable(host.toString()), port, qPrintable(error));
        return 1;
    }
    // Each repeated --also-on value is tried in order, and the first failure ends the process even
    // though the main address is already bound.
    for (const QString &extra : parser.values(alsoOption)) {
        if (!server.listenAlso(QHostAddress(extra), &error)) {
            std::fprintf(stderr, "mivo-demo-site: cannot also listen on %s: %s\n", qPrintable(extra), qPrintable(error));
            return 1;
        }
    }
    std::printf("listening on %s\n", qPrintable(server.base()));
    // stdout is block-buffered when it is a pipe, so the flush lets a parent process read the line
    // as soon as the server listens.
    std::fflush(stdout);
    return app.exec();
}
