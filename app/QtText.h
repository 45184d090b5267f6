#pragma once
// The app's texts are UTF-8 views; Qt wants QString.

#include <QString>

#include <string_view>

namespace orivant::app {

inline QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace orivant::app
