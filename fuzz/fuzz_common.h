#pragma once
// Shared by the fuzz targets: the input as Qt bytes and a check that stops the run (libFuzzer keeps
// the input as a crash) when a property the reader promises does not hold.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray fuzzBytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

[[noreturn]] inline void fuzzFail(const char *what, const QString &detail = {}) {
    std::fprintf(stderr, "property broken: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

#define FUZZ_CHECK(cond, detail)                                                                                       \
    do {                                                                                                               \
        if (!(cond)) fuzzFail(#cond, (detail));                                                                        \
    } while (0)
