#include "PDDate.h"

#include <array>
#include <cctype>

void TqzPDDate::ParseDate(std::string_view AString) {
    const size_t at = AString.find("D:");
    if (at == std::string_view::npos) return;
    std::string_view s = AString.substr(at + 2);
    // Reads the next ADigits characters as a number when all of them are
    // digits; anything else (a zone mark, the end) stops the reading.
    bool more = true;
    auto next = [&](size_t ADigits, uint16_t& AField) {
        if (!more || s.size() < ADigits) return more = false;
        unsigned v = 0;
        for (size_t i = 0; i < ADigits; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return more = false;
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
        }
        AField = static_cast<uint16_t>(v);
        s.remove_prefix(ADigits);
        return true;
    };
    uint16_t year = 0, month = 1, day = 1, hour = 0, minutes = 0, seconds = 0;
    next(4, year);
    next(2, month);
    next(2, day);
    next(2, hour);
    next(2, minutes);
    next(2, seconds);
    FYear = year;
    FMonth = month == 0 || month > 12 ? 1 : month;
    FDay = day == 0 || day > 31 ? 1 : day;
    FHour = hour > 23 ? 0 : hour;
    FMinutes = minutes >= 60 ? 0 : minutes;
    FSeconds = seconds >= 60 ? 0 : seconds;
}

std::string TqzPDDate::ToString() const {
    std::string out = "D:" + std::to_string(FYear);
    for (uint16_t v : std::array{FMonth, FDay, FHour, FMinutes, FSeconds}) {
        if (v < 10) out += '0';
        out += std::to_string(v);
    }
    return out;
}
