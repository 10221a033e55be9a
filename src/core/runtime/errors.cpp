/*
 * Builds MivoError with an optional stack text, and renders the current call stack using glibc's
 * backtrace with C++ name demangling.
 */
#include "core/runtime/errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

MivoError::MivoError(const QString &message, Trace trace)
    : std::runtime_error(message.toStdString()), m_trace(trace == Trace::captured ? captureStackTrace(2) : QString()) {}

static QString demangleFrame(const char *frame) {
    // Frames look like "binary(mangled+0x1f) [0xaddr]".
    QString text = QString::fromLocal8Bit(frame);
    const qsizetype open = text.indexOf('('), plus = text.indexOf('+', open);
    // Frames without a parenthesis, without a '+', or with an empty name between them are kept as
    // they are.
    if (open < 0 || plus < 0 || plus == open + 1) return text;
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !name) return text;
    // Only the name is replaced: "app(_Z3foov+0x1f) [0x..]" becomes "app(foo()+0x1f) [0x..]".
    return text.left(open + 1) + QString::fromUtf8(name.get()) + text.mid(plus);
}

QString captureStackTrace(int skipFrames) {
    void *frames[64];
    // At most 64 frames are taken; deeper stacks are cut off.
    const int count = backtrace(frames, 64);
    std::unique_ptr<char *, void (*)(void *)> symbols(backtrace_symbols(frames, count), std::free);
    QString out;
    for (int i = skipFrames; i < count; ++i) {
        // Numbering restarts at #0 after the skipped frames; each frame is "?" when
        // backtrace_symbols returned null.
        out += QStringLiteral("#%1      %2\n").arg(QString::number(i - skipFrames), symbols ? demangleFrame(symbols.get()[i]) : QStringLiteral("?"));
    }
    return out;
}
