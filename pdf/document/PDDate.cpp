/*
 * Converts between PDF date text and the six stored fields, leaving the digit parsing to
 * ParsePDFDate.
 */
#include "PDDate.h"

#include "qzCommon.h"

#include <array>

void TqzPDDate::ParseDate(std::string_view AString) {
    if (AString.find("D:") == std::string_view::npos) return;
    TqzPDFDate date;
    // Set before parsing so that "D:2024", which has no month or day, yields January 1.
    date.Month = date.Day = 1;
    ParsePDFDate(AString, date);
    FYear = date.Year;
    FMonth = date.Month;
    FDay = date.Day;
    FHour = date.Hour;
    FMinutes = date.Minute;
    FSeconds = date.Second;
}

std::string TqzPDDate::ToString() const {
    std::string out = "D:" + std::to_string(FYear);
    for (uint16_t v : std::array{FMonth, FDay, FHour, FMinutes, FSeconds}) {
        if (v < 10) out += '0';
        out += std::to_string(v);
    }
    return out;
}
