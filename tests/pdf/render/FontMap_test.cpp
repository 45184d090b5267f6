// The map of installed font families, keyed by the family name without its
// spaces, as fontconfig lists them.

#include "FontMap.h"

#include <gtest/gtest.h>

#include <string>

TEST(FontMap, FamiliesWithoutSpaces) {
    const TqzFontMap map = BuildFontMap();
    ASSERT_FALSE(map.empty());
    for (const auto& [key, family] : map) {
        EXPECT_EQ(key.find(' '), std::string::npos);
        std::string stripped;
        for (char c : family)
            if (c != ' ') stripped += c;
        EXPECT_EQ(key, stripped);
    }
    // The pinned test configuration lists the DejaVu fonts.
    if (map.count("DejaVuSans")) {
        EXPECT_EQ(map.at("DejaVuSans"), "DejaVu Sans");
    }
}
