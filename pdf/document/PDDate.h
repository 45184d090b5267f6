#pragma once
// A PDF date string ("D:YYYYMMDDHHmmSSOHH'mm'") read once into six numbers
// and written back as text. Only the fields are kept: the time-zone part
// ends the digits and is not carried into the text written back.

#include <cstdint>
#include <string>
#include <string_view>

class TqzPDDate {
public:
    // All fields 0 until a parse sets them.
    TqzPDDate() = default;
    explicit TqzPDDate(std::string_view AString) { ParseDate(AString); }

    uint16_t GetYear() const { return FYear; }
    uint16_t GetMonth() const { return FMonth; }
    uint16_t GetDay() const { return FDay; }
    uint16_t GetHour() const { return FHour; }
    uint16_t GetMinutes() const { return FMinutes; }
    uint16_t GetSeconds() const { return FSeconds; }
    // A date is read-only once made: the setters take a value and drop it.
    void SetYear(uint16_t) {}
    void SetMonth(uint16_t) {}
    void SetDay(uint16_t) {}
    void SetHour(uint16_t) {}
    void SetMinutes(uint16_t) {}
    void SetSeconds(uint16_t) {}

    // "D:" and the year, then month, day, hour, minutes and seconds as two
    // digits each; no time zone.
    std::string ToString() const;

private:
    // A text without "D:" sets nothing. After the first "D:" the digits are
    // read in pairs (four for the year) until the text ends or something
    // that is not a digit comes, a time-zone mark ("Z", "+", "-") included.
    // Fields not read take their defaults (month and day 1, the rest 0);
    // values out of range fall back to the same defaults.
    void ParseDate(std::string_view AString);

    uint16_t FYear = 0;
    uint16_t FMonth = 0;
    uint16_t FDay = 0;
    uint16_t FHour = 0;
    uint16_t FMinutes = 0;
    uint16_t FSeconds = 0;
};
