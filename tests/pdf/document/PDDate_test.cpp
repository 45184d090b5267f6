// Dates read from PDF date strings and written back: the fields of the
// date grammar with their defaults, the time-zone marks ending the digits
// wherever they come, and the text written back.

#include "PDDate.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <sstream>

TEST(PDDate, ParsesFieldsOfTheGrammar) {
    const struct {
        const char* text;
        std::array<int, 6> fields;  // year, month, day, hour, minutes, seconds
    } cases[] = {
        {"D:20261209140503Z", {2026, 12, 9, 14, 5, 3}},
        {"D:20261209140503", {2026, 12, 9, 14, 5, 3}},
        {"D:20261209140503+01'00'", {2026, 12, 9, 14, 5, 3}},
        {"D:20261209140503-05'30", {2026, 12, 9, 14, 5, 3}},
        {"D:20261209140503-05", {2026, 12, 9, 14, 5, 3}},
        // A mark before the seconds: minutes read, seconds 0.
        {"D:202612091405Z", {2026, 12, 9, 14, 5, 0}},
        {"D:202612091405+02'00'", {2026, 12, 9, 14, 5, 0}},
        // A mark right after the hour: the minutes are not taken from the zone.
        {"D:2026120914-08'00'", {2026, 12, 9, 14, 0, 0}},
        {"D:2026120914Z", {2026, 12, 9, 14, 0, 0}},
        // Missing parts take their defaults.
        {"D:202612091405", {2026, 12, 9, 14, 5, 0}},
        {"D:2026120914", {2026, 12, 9, 14, 0, 0}},
        {"D:20261209", {2026, 12, 9, 0, 0, 0}},
        {"D:202612", {2026, 12, 1, 0, 0, 0}},
        {"D:2026", {2026, 1, 1, 0, 0, 0}},
        {"D:199", {0, 1, 1, 0, 0, 0}},
        {"D:", {0, 1, 1, 0, 0, 0}},
        // Midnight stays 00, in every form.
        {"D:20261209000000", {2026, 12, 9, 0, 0, 0}},
        {"D:20261209000000Z", {2026, 12, 9, 0, 0, 0}},
        {"D:2026120900", {2026, 12, 9, 0, 0, 0}},
        // Out of range: back to the defaults.
        {"D:20261332246161", {2026, 1, 1, 0, 0, 0}},
        {"D:20260000", {2026, 1, 1, 0, 0, 0}},
        // Something other than a digit ends the reading too.
        {"D:2026-12-09", {2026, 1, 1, 0, 0, 0}},
        {"D:202612x9140503", {2026, 12, 1, 0, 0, 0}},
        // Text before "D:" is skipped.
        {"  D:20261209140503", {2026, 12, 9, 14, 5, 3}},
    };
    for (const auto& c : cases) {
        const TqzPDDate d(c.text);
        EXPECT_EQ((std::array<int, 6>{d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(), d.GetMinutes(),
                                      d.GetSeconds()}),
                  c.fields)
            << c.text;
    }
}

TEST(PDDate, WithoutPrefixNothingIsSetAndSettersDoNothing) {
    TqzPDDate d("20261209140503");
    EXPECT_EQ(d.GetYear() + d.GetMonth() + d.GetDay() + d.GetHour() + d.GetMinutes() + d.GetSeconds(), 0);
    TqzPDDate e("D:20261209140503");
    e.SetYear(1999);
    e.SetHour(1);
    EXPECT_EQ(e.GetYear(), 2026);
    EXPECT_EQ(e.GetHour(), 14);
}

TEST(PDDate, ToStringPadsEveryFieldAfterTheYear) {
    EXPECT_EQ(TqzPDDate("D:20260405090307").ToString(), "D:20260405090307");
    EXPECT_EQ(TqzPDDate("D:20261209000000+01'00'").ToString(), "D:20261209000000");
    EXPECT_EQ(TqzPDDate("D:0999").ToString(), "D:999010100" "0000");
    EXPECT_EQ(TqzPDDate("no date").ToString(), "D:0" "0000000000");
    // What is written reads back to the same fields.
    const TqzPDDate a("D:2026120914-08'00'");
    const TqzPDDate b(a.ToString());
    EXPECT_EQ(b.ToString(), a.ToString());
}

TEST(PDDate, AgreesWithPdfinfoOnTheCorpus) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    const std::regex raw(R"(^(CreationDate|ModDate):\s+(D:\S*)\s*$)");
    const std::regex iso(R"(^(CreationDate|ModDate):\s+(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d))");
    int compared = 0;
    for (const auto& file : orivant::test::corpusFiles()) {
        const auto rawOut = orivant::test::run({"pdfinfo", "-rawdates", file.string()});
        if (rawOut.exitCode != 0 || rawOut.out.find("Date:") == std::string::npos) continue;
        const auto isoOut = orivant::test::run({"pdfinfo", "-isodates", file.string()});
        if (isoOut.exitCode != 0) continue;
        std::map<std::string, std::string> raws;
        std::map<std::string, std::array<int, 6>> isos;
        std::istringstream rs(rawOut.out), is(isoOut.out);
        std::smatch m;
        for (std::string line; std::getline(rs, line);)
            if (std::regex_match(line, m, raw)) raws[m[1]] = m[2];
        for (std::string line; std::getline(is, line);)
            if (std::regex_search(line, m, iso))
                isos[m[1]] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                              std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])};
        for (const auto& [key, text] : raws) {
            if (!isos.count(key)) continue;
            const TqzPDDate d(text);
            EXPECT_EQ((std::array<int, 6>{d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(), d.GetMinutes(),
                                          d.GetSeconds()}),
                      isos[key])
                << file.string() << " " << text;
            ++compared;
        }
    }
    EXPECT_GT(compared, 10);
}
