#pragma once
// Opening an address with the desktop's default handler (the browser). Only http and https
// addresses are handed over: an address from a manifest or a deployment file must not make the
// desktop run a local file or another scheme's handler.

#include <QString>
#include <QUrl>

#include <functional>

namespace ExternalUrl {
// Hands `address` to the opener when it is an http or https address with a host; false otherwise
// or when the opener fails.
bool open(const QString &address);
bool isOpenable(const QUrl &url);
// Replaces the opener (QDesktopServices::openUrl); tests record the addresses instead. An empty
// function restores the default.
void setOpener(std::function<bool(const QUrl &)> opener);
} // namespace ExternalUrl
