#pragma once
// Assertions that stay on in release builds: a broken precondition of a
// public operation raises EAssertionFailed naming the unit, rather than
// corrupting state further.

#include <stdexcept>
#include <string>
#include <string_view>

namespace orivant::platform {

class EAssertionFailed : public std::logic_error {
public:
    EAssertionFailed(std::string_view message, std::string_view unit)
        : std::logic_error(std::string(message) + " (" + std::string(unit) + ")") {}
};

inline void Assert(bool condition, std::string_view message, std::string_view unit) {
    if (!condition) throw EAssertionFailed(message.empty() ? "Assertion failure" : message, unit);
}

}  // namespace orivant::platform
