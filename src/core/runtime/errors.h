#pragma once
// Errors that end an operation. They carry the stack of the place they were raised, which the
// start-up error zone prints for errors nobody handled.

#include <QString>
#include <stdexcept>

class MivoError : public std::runtime_error {
public:
    // `none`: a failure whose text says all there is to say (a file the user named that cannot be
    // used: it names the file and the reason). It carries no stack, and is reported as its text.
    enum class Trace { captured, none };
    explicit MivoError(const QString &message, Trace trace = Trace::captured);
    QString message() const { return QString::fromUtf8(what()); }
    // Empty for Trace::none.
    const QString &stackTrace() const { return m_trace; }

private:
    QString m_trace;
};

// A JSON value of the wrong kind for the record or operation reading it.
class JsonKindError : public MivoError {
public:
    using MivoError::MivoError;
};

// A failure of the local store (the database cannot be opened or written).
class StorageError : public MivoError {
public:
    using MivoError::MivoError;
};

// The text of the current call stack, one frame per line, innermost first.
QString captureStackTrace(int skipFrames = 1);
