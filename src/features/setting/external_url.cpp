/*
 * Checks an address, then hands it to the opener set by setOpener, or to QDesktopServices when
 * none is set.
 */
#include "features/setting/external_url.h"

#include <QDesktopServices>

namespace ExternalUrl {

namespace {
std::function<bool(const QUrl &)> &opener() {
    static std::function<bool(const QUrl &)> f;
    return f;
}
} // namespace

bool isOpenable(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool open(const QString &address) {
    // With StrictMode, characters invalid in a URL give an invalid QUrl, which isOpenable rejects.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isOpenable(url)) return false;
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

void setOpener(std::function<bool(const QUrl &)> f) { opener() = std::move(f); }

} // namespace ExternalUrl
