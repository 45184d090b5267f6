#include "UrlOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace orivant::platform {

namespace {

// Main thread only, like the windows that open links.
UrlOpenHandler gHandler;

// The address as a strict absolute URL; an invalid one when it holds
// blanks or control characters, which have no place in an address (QUrl
// would quietly drop some of them in tolerant modes).
QUrl StrictUrl(std::string_view address) {
    if (address.empty() || std::any_of(address.begin(), address.end(),
                                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }))
        return {};
    QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return {};
    return url;
}

bool Hand(std::string_view address) {
    const std::string text(address);
    if (gHandler) {
        gHandler(text);
        return true;
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(text), QUrl::StrictMode));
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    const QUrl url = StrictUrl(address);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty();
}

bool OpenWebAddress(std::string_view address) {
    return IsWebAddress(address) && Hand(address);
}

bool IsMailAddress(std::string_view address) {
    const QUrl url = StrictUrl(address);
    return url.isValid() && url.scheme().toLower() == QLatin1String("mailto") && url.host().isEmpty() &&
           !url.path().isEmpty();
}

bool OpenLinkAddress(std::string_view address) {
    return (IsWebAddress(address) || IsMailAddress(address)) && Hand(address);
}

UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler handler) {
    UrlOpenHandler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

}  // namespace orivant::platform
