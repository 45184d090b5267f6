#pragma once
// What the bench tools share: JSON strings in their listings, numbers of
// the command line, and errors as one line on standard error.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// AText as a JSON string: quotes, backslashes and control characters
// escaped, other bytes (UTF-8) as they are.
inline void JsonString(std::string& AOut, std::string_view AText) {
    AOut += '"';
    for (unsigned char c : AText) {
        if (c == '"' || c == '\\') {
            AOut += '\\';
            AOut += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            AOut += buf;
        } else {
            AOut += static_cast<char>(c);
        }
    }
    AOut += '"';
}

// "ATool: AMessage" on one line, whatever the message holds; returns 1,
// the tools' exit code for a failure.
inline int FailLine(std::string_view ATool, std::string AMessage) {
    for (char& c : AMessage)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(ATool.size()), ATool.data(), AMessage.c_str());
    return 1;
}

// A decimal number of the command line with "." whatever the locale (a Qt
// application sets the C locale from the environment); AFallback when the
// text is not a number.
inline double ArgNumber(const char* AText, double AFallback = 0) {
    double v = AFallback;
    const char* end = AText + std::strlen(AText);
    if (std::from_chars(AText, end, v).ec != std::errc()) return AFallback;
    return v;
}

// Whether a number of a rectangle given on the command line can stand on a
// page: finite, and within the largest page side a PDF has (14,400 units).
// Numbers beyond it place the rectangle on no page, and the largest of them
// would be written as numbers no reader takes.
inline bool IsPageCoordinate(double AValue) { return std::isfinite(AValue) && std::abs(AValue) <= 14400; }
