// Where predefined CMaps are looked for: only safe names, the folder
// setting first (a backslash counts as a separator), then beside the
// executable, ./CMAPS, poppler-data (one level down too) and ghostscript.

#include "CMapFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orivant::test;

TEST(CMapFolder, NamesAndSearchOrder) {
    for (const char* good : {"Identity-H", "UniJIS-UCS2-H", "Adobe-Japan1-6", "a.b_c+d"}) EXPECT_TRUE(IsSafeCMapName(good)) << good;
    for (const char* bad : {"", "..", "a/b", "../etc/passwd", "a..b", "a b", "x\\y", "\xc3\xa9"})
        EXPECT_FALSE(IsSafeCMapName(bad)) << bad;

    TempDir dir;
    std::filesystem::create_directories(dir / "cmaps");
    writeFile(dir / "cmaps" / "Test-H", "%!PS cmap");
    std::filesystem::create_directories(dir / "cmaps" / "Dir-H");
    // A trailing backslash in the setting counts as a separator.
    const std::string setting = (dir / "cmaps").string() + "\\";
    auto found = FindCMapFile(setting, "Test-H");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "Test-H");
    EXPECT_FALSE(FindCMapFile(setting, "Dir-H"));      // not a regular file
    EXPECT_FALSE(FindCMapFile(setting, "../cmaps/Test-H"));
    EXPECT_FALSE(FindCMapFile(setting, "Missing-H"));
    // A given setting comes first, the usual folders after it; backslashes
    // anywhere in it are separators.
    const auto withSetting = CMapFolders(".\\CMAPS\\");
    ASSERT_EQ(withSetting.size(), 5u);
    EXPECT_EQ(withSetting[0], std::filesystem::path("./CMAPS/"));
    EXPECT_EQ(withSetting[1].filename(), "CMAPS");
    // So the document's default setting still reaches poppler-data.
    if (std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/Adobe-Japan1-UCS2")) {
        auto fallback = FindCMapFile(".\\CMAPS\\", "Adobe-Japan1-UCS2");
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->parent_path().filename(), "Adobe-Japan1");
    }

    // Without a setting: beside the executable, ./CMAPS, poppler-data (one
    // level down too), then ghostscript.
    const auto folders = CMapFolders("");
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].filename(), "CMAPS");
    EXPECT_EQ(folders[1], std::filesystem::path("CMAPS"));
    if (std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/UniJIS-UCS2-H")) {
        auto poppler = FindCMapFile("", "UniJIS-UCS2-H");
        ASSERT_TRUE(poppler);
        EXPECT_EQ(poppler->parent_path().filename(), "Adobe-Japan1");
    }
}
