/*
 * Installs a Qt message handler that prefixes each line of every message with "Interceptor: " and
 * forwards the result to the handler it replaced, or writes it to stderr when none was returned.
 * Reports of unhandled errors go straight to that previous printer, without the prefix. install()
 * takes effect once, and later calls do nothing.
 */
#include "core/runtime/error_zone.h"

#include "core/runtime/errors.h"

#include <QDebug>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace {
// The handler that was active before install(); null until then.
QtMessageHandler g_parent = nullptr;
bool g_installed = false;

void parentPrint(QtMsgType type, const QMessageLogContext &ctx, const QString &text) {
    if (g_parent) {
        g_parent(type, ctx, text);
    } else {
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

void zonePrinter(QtMsgType type, const QMessageLogContext &ctx, const QString &message) {
    QString out;
    // "a\nb" is printed as "Interceptor: a\nInterceptor: b".
    const auto lines = message.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i) out += u'\n';
        out += QStringLiteral("Interceptor: ") + lines[i];
    }
    parentPrint(type, ctx, out);
}
} // namespace

namespace ErrorZone {

void install() {
    if (g_installed) return;
    g_installed = true;
    g_parent = qInstallMessageHandler(zonePrinter);
}

bool isInstalled() { return g_installed; }

QString uncaughtText(std::exception_ptr error) {
    try {
        // Rethrowing is the only way to recover the type behind an exception_ptr.
        std::rethrow_exception(error);
    } catch (const MivoError &e) {
        // A failure that says all in its text (a file the user named) is that one line.
        if (e.stackTrace().isEmpty()) return e.message();
        return e.message() + QStringLiteral(" ") + e.stackTrace();
    } catch (const std::exception &e) {
        // Other exceptions carry no stack, so the trace is taken here: it shows the reporting
        // site, not the throw site, with this function and captureStackTrace skipped.
        return QString::fromUtf8(e.what()) + QStringLiteral(" ") + captureStackTrace(2);
    } catch (...) {
        return QStringLiteral("unknown error ") + captureStackTrace(2);
    }
}

// An empty log context, since the error did not come from a logging call.
void reportUncaught(std::exception_ptr error) { parentPrint(QtCriticalMsg, QMessageLogContext(), uncaughtText(error)); }

void reportUncaught(const QString &text, const QString &stackTrace) {
    parentPrint(QtCriticalMsg, QMessageLogContext(), text + QStringLiteral(" ") + stackTrace);
}

} // namespace ErrorZone

// Goes through qInfo, so once install() has run the line gets the prefix.
void mivoPrint(const QString &line) { qInfo().noquote() << line; }
