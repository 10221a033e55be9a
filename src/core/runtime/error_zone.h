#pragma once
// The start-up error zone: every printed line carries the prefix "Interceptor: ", and an error that
// nobody handled is printed as its text, one blank and its stack trace.

#include <QString>

#include <exception>

namespace ErrorZone {

// Installs the printer: each line of every message gets the prefix and is passed on to the
// printer that was installed before (the parent zone's).
void install();
bool isInstalled();

// Prints an unhandled error through the parent printer (without the prefix).
void reportUncaught(std::exception_ptr error);
void reportUncaught(const QString &text, const QString &stackTrace);

// The text the zone prints for an unhandled error.
QString uncaughtText(std::exception_ptr error);

} // namespace ErrorZone

// Diagnostic print of the client (through the zone's printer).
void mivoPrint(const QString &line);
