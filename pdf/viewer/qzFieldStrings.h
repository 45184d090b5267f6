#pragma once
// The form-field wrappers speak UTF-16; the engine's fields keep UTF-8.
// W widens an engine text for a wrapper, N narrows a wrapper's text for the
// engine.

#include "qzCommon.h"

#include <string>
#include <string_view>

namespace qzFieldStrings {
inline std::u16string W(std::string_view S) { return UTF8ToWideStr(S); }
inline std::string N(std::u16string_view S) { return WideStrToUTF8(S); }
}  // namespace qzFieldStrings
