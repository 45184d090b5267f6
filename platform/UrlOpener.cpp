#include "UrlOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace orivant::platform {

namespace {

// Main thread only, like the windows that open links.
UrlOpenHandler gHandler;

}  // namespace

bool IsWebAddress(std::string_view address) {
    // Blanks and control characters have no place in an address; QUrl would
    // quietly drop some of them in tolerant modes.
    if (address.empty() || std::any_of(address.begin(), address.end(),
                                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }))
        return false;
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty();
}

bool OpenWebAddress(std::string_view address) {
    if (!IsWebAddress(address)) return false;
    const std::string text(address);
    if (gHandler) {
        gHandler(text);
        return true;
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(text), QUrl::StrictMode));
}

UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler handler) {
    UrlOpenHandler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

}  // namespace orivant::platform
