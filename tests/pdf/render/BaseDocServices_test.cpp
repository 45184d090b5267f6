// The document services over a base document: the page tree walk with
// inherited attributes, hostile trees, the page rendering road as the
// device sees it, the CMap folder search and the font map.

#include "BaseDocServices.h"
#include "CMapFolder.h"
#include "FontMap.h"
#include "MiniPdf.h"
#include "PDColorSpace.h"
#include "RecordingDevice.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orivant::test;

namespace {

std::unique_ptr<TqzBaseDocServices> openText(const TempDir& dir, const std::string& pdf) {
    writeFile(dir / "doc.pdf", pdf);
    return TqzBaseDocServices::Open(dir / "doc.pdf");
}

}  // namespace

TEST(BaseDocServices, PageTreeInheritance) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The root gives resources, a media box and a rotation; a middle node
    // overrides the rotation; the second page has its own everything.
    pdf.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] /Rotate 90 "
            "/Resources << /ColorSpace << /CS0 /DeviceRGB >> >> >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 180 /CropBox [10 10 200 300] >>");
    pdf.add("<< /Type /Page /Parent 3 0 R >>");
    pdf.add("<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 5 0 R /MediaBox [0 0 50 60] /Rotate -90 /Resources << >> /Contents 8 0 R >>");
    pdf.add("<< /Type /Page /Parent 5 0 R /Contents [8 0 R 9 0 R] >>");
    pdf.addStream("<<", "0 0 1 1 re f");
    pdf.addStream("<<", "0 0 1 1 re S");
    TempDir dir;
    auto doc = openText(dir, pdf.bytes());
    ASSERT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(doc->GetPage(0), nullptr);
    EXPECT_EQ(doc->GetPage(4), nullptr);
    EXPECT_EQ(doc->GetPage(-1), nullptr);

    auto* p1 = doc->GetBaseDocPage(1);
    EXPECT_EQ(p1->GetRotate(), 180);
    ASSERT_TRUE(p1->GetMediaBox());
    EXPECT_EQ((*p1->GetMediaBox())[3], 400);
    ASSERT_TRUE(p1->GetCropBox());
    EXPECT_EQ((*p1->GetBox())[0], 10);  // the crop box wins
    ASSERT_TRUE(p1->GetResource());
    EXPECT_TRUE(p1->GetResource()->LookUpColorSpace("CS0"));
    EXPECT_EQ(p1->GetResource()->LookUpColorSpace("Missing"), nullptr);
    EXPECT_TRUE(p1->GetContents().empty());

    auto* p2 = doc->GetBaseDocPage(2);
    EXPECT_EQ(p2->EffectiveRotation(0), 270);   // -90 kept within 0 .. 359
    EXPECT_EQ(p2->EffectiveRotation(450), 0);
    EXPECT_EQ((*p2->GetBox())[2], 50);
    EXPECT_EQ(p2->GetResource()->LookUpColorSpace("CS0"), nullptr);  // its own, empty resources
    EXPECT_EQ(p2->GetContents().size(), 1u);

    auto* p3 = doc->GetBaseDocPage(3);
    EXPECT_EQ(p3->GetRotate(), 90);
    EXPECT_TRUE(p3->GetResource()->LookUpColorSpace("CS0"));
    EXPECT_EQ(p3->GetContents().size(), 2u);
}

TEST(BaseDocServices, RenderRoad) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /CropBox [0 0 50 50] /Contents [5 0 R 6 0 R] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    pdf.addStream("<<", "q 0 0 m 10 10");  // operands and a save carried into the next stream
    pdf.addStream("<<", "l S Q");
    TempDir dir;
    auto doc = openText(dir, pdf.bytes());

    TqzRecordingDevice dev;
    doc->GetBaseDocPage(1)->Render(dev, 72, 72, 0);
    const auto names = dev.GetNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "CheckPageSlice");
    EXPECT_EQ(names[1], "StartPage");
    EXPECT_EQ(names[2], "Clip");  // the crop box
    EXPECT_EQ(names.back(), "EndPage");
    EXPECT_EQ(dev.Count("SetDefaultCTM"), 2);  // once per content stream
    EXPECT_EQ(dev.Count("Stroke"), 1);
    EXPECT_EQ(dev.Count("RestoreState"), 1);

    // A page without contents gets no StartPage; a refused slice draws nothing.
    TqzRecordingDevice empty;
    doc->GetBaseDocPage(2)->Render(empty, 72, 72, 0);
    EXPECT_EQ(empty.Count("StartPage"), 0);
    TqzRecordingDevice refused;
    refused.SetPageSliceAnswer(false);
    doc->GetBaseDocPage(1)->Render(refused, 72, 72, 0);
    EXPECT_EQ(refused.GetNames(), std::vector<std::string>{"CheckPageSlice"});
}

TEST(BaseDocServices, HostilePageTrees) {
    // A tree whose kids refer back to an ancestor, a kid that is not a
    // dictionary, and a catalog without pages.
    MiniPdf loop;
    loop.add("<< /Type /Catalog /Pages 2 0 R >>");
    loop.add("<< /Type /Pages /Kids [3 0 R 2 0 R 7 0 R 4 0 R] /Count 9 >>");
    loop.add("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>");
    loop.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 (x) ] >>");
    TempDir dir;
    auto doc = openText(dir, loop.bytes());
    ASSERT_EQ(doc->GetPageCount(), 1);
    EXPECT_FALSE(doc->GetBaseDocPage(1)->GetMediaBox());  // not four numbers
    TqzRecordingDevice dev;
    doc->GetBaseDocPage(1)->Render(dev, 72, 72, 0);

    MiniPdf none;
    none.add("<< /Type /Catalog >>");
    auto empty = openText(dir, none.bytes());
    EXPECT_EQ(empty->GetPageCount(), 0);

    // A deep chain of page-tree nodes stops at the depth limit instead of the stack.
    MiniPdf deep;
    deep.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int levels = 3000;
    for (int i = 0; i < levels; ++i)
        deep.add("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1 >>");
    deep.add("<< /Type /Page /MediaBox [0 0 10 10] >>");
    auto deepDoc = openText(dir, deep.bytes());
    EXPECT_EQ(deepDoc->GetPageCount(), 0);
}

TEST(BaseDocServices, ObjectNumbersAndFolders) {
    TempDir dir;
    auto doc = openText(dir, onePagePdf("[0 0 10 10]", "<< >>", ""));
    EXPECT_EQ(doc->GetLastObjectNumber(), 4);
    doc->SetLastObjectNumber(doc->GetLastObjectNumber() + 1);
    EXPECT_EQ(doc->GetLastObjectNumber(), 5);
    EXPECT_EQ(doc->GetCMapPath(), u"");
    doc->SetCMapPath(u"/some/folder\\");
    EXPECT_EQ(doc->GetCMapPath(), u"/some/folder\\");
    EXPECT_FALSE(doc->FindCMap("Orivant-Test-H"));  // in no folder
    std::filesystem::create_directories(dir / "maps");
    writeFile(dir / "maps" / "Orivant-Test-H", "%!PS");
    doc->SetCMapPath(std::u16string(u"") + (dir / "maps").u16string() + u"\\");
    auto found = doc->FindCMap("Orivant-Test-H");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->parent_path().filename(), "maps");
}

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
