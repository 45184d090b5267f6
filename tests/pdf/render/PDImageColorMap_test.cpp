// Image sample rows and the image colour map: unpacking of every sample
// width, the decode and colour-space tables, and the row caches, which must
// give exactly what the pixel-by-pixel conversion gives.
#include "ObjectText.h"
#include "PDArray.h"
#include "PDColorSpace.h"
#include "PDImageColorMap.h"
#include "PDImageStream.h"

#include "MemoryStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using orivant::test::pdfObject;

namespace {

struct Map {
    TqzPDObjectPtr spaceObj, decodeObj;
    std::unique_ptr<TqzPDColorSpace> cs;
    std::unique_ptr<TqzPDImageColorMap> map;
};

// An ICC-based space takes its profile stream's dictionary from iccDict.
Map makeMap(int bits, std::string_view space, std::string_view decode = "", std::string_view iccDict = "") {
    Map m;
    if (!iccDict.empty()) {
        m.spaceObj = pdfObject("[/ICCBased 0]");
        static_cast<TqzPDArray*>(m.spaceObj.get())->SetValue(orivant::test::pdfStream(iccDict, "profile"), 1);
        m.cs = TqzPDColorSpace::MakeColorSpace(m.spaceObj.get(), "");
    } else if (!space.empty()) {
        m.spaceObj = pdfObject(space);
        m.cs = TqzPDColorSpace::MakeColorSpace(m.spaceObj.get(), "");
    }
    if (!decode.empty()) m.decodeObj = pdfObject(decode);
    m.map = std::make_unique<TqzPDImageColorMap>(bits, m.decodeObj.get(), m.cs.get());
    return m;
}

std::vector<uint8_t> rows(TqzPDImageStream& s, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        auto line = s.GetLine();
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

}  // namespace

TEST(PDImageStream, UnpacksEverySampleWidth) {
    struct Case {
        int width, comps, bits;
        std::string data;
        std::vector<uint8_t> want;  // two rows
    } cases[] = {
        // 3 pixels of 1 bit: one byte per row.
        {3, 1, 1, "\xA0\x40", {1, 0, 1, 0, 1, 0}},
        // 3 pixels of 4 bits: two bytes per row, the last 4 bits dropped.
        {3, 1, 4, "\x12\x3F\x45\x6F", {1, 2, 3, 4, 5, 6}},
        {3, 1, 2, "\x1B\x6C", {0, 1, 2, 1, 2, 3}},
        {2, 2, 8, "abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
        // 16 bits big-endian: the high byte stays.
        {2, 1, 16, std::string("\x12\x34\xAB\xCD\x00\xFF\xFF\x00", 8), {0x12, 0xAB, 0x00, 0xFF}},
        // Data ending early reads as 255 bytes.
        {3, 1, 8, "\x01\x02", {1, 2, 255, 255, 255, 255}},
        {4, 1, 1, "", {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto stream = MakeMemoryStream(c.data);
        TqzPDImageStream s(stream.get(), c.width, c.comps, c.bits);
        ASSERT_TRUE(s.IsOk());
        s.Reset();
        EXPECT_EQ(rows(s, 2), c.want) << c.bits << " bits";
    }
    for (int bits : {0, 3, 5, 7, 12, 32, -1}) {
        auto stream = MakeMemoryStream("abcd");
        TqzPDImageStream s(stream.get(), 2, 1, bits);
        EXPECT_FALSE(s.IsOk()) << bits;
        EXPECT_TRUE(s.GetLine().empty());
    }
    auto stream = MakeMemoryStream("abcd");
    EXPECT_FALSE(TqzPDImageStream(stream.get(), 0, 1, 8).IsOk());
    EXPECT_FALSE(TqzPDImageStream(stream.get(), 1 << 30, 4, 8).IsOk());
}

TEST(PDImageStream, PixelCursorLoadsRows) {
    auto stream = MakeMemoryStream("ABCDEFGHIJKL");
    TqzPDImageStream s(stream.get(), 2, 3, 8);
    s.Reset();
    uint8_t pix[3];
    ASSERT_TRUE(s.GetPixel(pix));
    EXPECT_EQ(std::string(pix, pix + 3), "ABC");
    s.GetPixel(pix);
    EXPECT_EQ(std::string(pix, pix + 3), "DEF");
    s.GetPixel(pix);  // the next row
    EXPECT_EQ(std::string(pix, pix + 3), "GHI");
    s.Reset();
    s.SkipLine();
    s.GetPixel(pix);
    EXPECT_EQ(std::string(pix, pix + 3), "GHI");
}

TEST(PDImageColorMap, DecodeTables) {
    auto gray1 = makeMap(1, "/DeviceGray");
    EXPECT_EQ(gray1.map->LookUp(0, 0), 0);
    EXPECT_EQ(gray1.map->LookUp(0, 1), 65536);
    auto inverted = makeMap(1, "/DeviceGray", "[1 0]");
    EXPECT_EQ(inverted.map->LookUp(0, 0), 65536);
    EXPECT_EQ(inverted.map->LookUp(0, 1), 0);
    EXPECT_TRUE(inverted.map->IsOk());

    auto rgb = makeMap(8, "/DeviceRGB");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rgb.map->LookUp(c, 255), 65536);
        EXPECT_EQ(rgb.map->LookUp(c, 128), 32896);
    }
    // Too few decode numbers: no tables, every pixel black, nothing read outside.
    auto bad = makeMap(8, "/DeviceRGB", "[0 1 0 1]");
    EXPECT_FALSE(bad.map->IsOk());
    EXPECT_EQ(bad.map->LookUp(0, 10), 0);
    uint8_t px[3] = {200, 200, 200};
    TqzRGB out{1, 1, 1};
    bad.map->GetRGB(px, 0, out);
    EXPECT_EQ(out.R, 0);

    // 16-bit samples map through their high byte like 8-bit ones.
    auto wide = makeMap(16, "/DeviceGray");
    EXPECT_EQ(wide.map->LookUp(0, 255), 65536);
    EXPECT_EQ(wide.map->GetNumberOfBits(), 16);
}

// A copy converts as its original does (tables and row caches), over the
// same colour space, and lives on after the original is gone.
TEST(PDImageColorMap, CopyConvertsAsTheOriginal) {
    for (const char* space : {"/DeviceRGB", "[/Indexed /DeviceRGB 1 <FF000000FF00>]", "/DeviceCMYK"}) {
        auto m = makeMap(8, space, "");
        auto copy = m.map->Copy();
        ASSERT_TRUE(copy) << space;
        const std::vector<uint8_t> row = {0, 40, 200, 255, 7, 128, 1, 1, 1, 90, 90, 90};
        std::vector<uint8_t> want(9), got(9);
        m.map->RowToRGB(row, 3, want.data());
        m.map.reset();
        copy->RowToRGB(row, 3, got.data());
        EXPECT_EQ(got, want) << space;
        EXPECT_EQ(copy->GetColorSpace(), m.cs.get()) << space;
    }
}

TEST(PDImageColorMap, IndexedAndSeparation) {
    auto idx = makeMap(8, "[/Indexed /DeviceRGB 1 <FF000000FF00>]");
    for (int s : {2, 100, 255}) {
        EXPECT_EQ(idx.map->LookUp(0, s), 0) << s;
        EXPECT_EQ(idx.map->LookUp(1, s), 65536) << s;
    }
    EXPECT_EQ(idx.map->LookUp(0, 0), 65536);

    auto sep = makeMap(8, "[/Separation /Spot /DeviceRGB "
                          "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 1 1] /C1 [1 0 0] >>]");
    EXPECT_EQ(sep.map->LookUp(0, 255), 65536);
    EXPECT_EQ(sep.map->LookUp(1, 255), 0);
    EXPECT_EQ(sep.map->LookUp(1, 0), 65536);
    auto noFunc = makeMap(8, "[/Separation /Spot /DeviceRGB << /FunctionType 4 >>]");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(noFunc.map->LookUp(k, 77), 0);
}

// An Indexed space whose hival lies outside 0 ... 255 has no table: the
// image's pixels are refused as black, with no table built from the bad
// bound (a negative hival once reached a clamp with its bounds reversed).
TEST(PDImageColorMap, RefusedIndexedSpacesMapToBlack) {
    // A Lab base's lowest colour is not black: a table of zeros read
    // through the bad bound would give it (blue), not the refusal's black.
    for (const char* space : {"[/Indexed /DeviceRGB -1 <FF0000>]", "[/Indexed /DeviceRGB -300 <FF0000>]",
                              "[/Indexed /DeviceRGB 256 <FF0000>]", "[/Indexed /DeviceGray -2147483648 <FF>]",
                              "[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] -1 <000000>]",
                              "[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] -7 <000000>]"}) {
        for (int bits : {1, 8}) {
            auto m = makeMap(bits, space);
            ASSERT_TRUE(m.cs) << space;
            for (uint8_t sample : {uint8_t(0), uint8_t(1), uint8_t(255)}) {
                const uint8_t x[1] = {sample};
                TqzRGB rgb{7, 7, 7};
                m.map->GetRGB(x, 0, rgb);
                EXPECT_EQ(rgb.R | rgb.G | rgb.B, 0) << space << " " << int(sample);
                int32_t gray = 7;
                m.map->GetGray(x, 0, gray);
                EXPECT_EQ(gray, 0) << space;
                uint8_t out[3] = {9, 9, 9};
                m.map->RowToRGB(x, 1, out);
                EXPECT_EQ(out[0] | out[1] | out[2], 0) << space;
            }
        }
    }
}

// The row caches against the pixel-by-pixel conversion, over every sample value.
TEST(PDImageColorMap, RowCachesMatchPixelConversion) {
    struct Case {
        int bits;
        const char* space;
        const char* decode;
        const char* icc = "";  // the profile's dictionary for an ICC-based space
    } cases[] = {
        {8, "/DeviceGray", ""},
        {1, "/DeviceGray", "[1 0]"},
        {4, "/DeviceGray", "[0.2 0.7]"},
        {8, "/DeviceRGB", ""},
        {8, "/DeviceRGB", "[1 0 0 1 -0.5 1.5]"},
        {2, "/DeviceRGB", ""},
        {8, "/DeviceCMYK", ""},
        {8, "/DeviceCMYK", "[1 0 1 0 1 0 1 0]"},
        {8, "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]", ""},
        {4, "[/Indexed /DeviceCMYK 1 <FF00000000FF0000>]", "[0 15]"},
        {8, "[/Separation /Spot /DeviceCMYK "
            "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] /C1 [0.2 0.9 0 0.1] >>]", ""},
        {8, "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 2 >>]", "[1 0]"},
        {8, "[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", ""},
        {8, "/DeviceRGB", "[0 1 0 1]"},
        {8, "ICC", "", "<< /N 3 >>"},
        {8, "ICC", "", "<< /N 3 /Alternate /DeviceRGB >>"},
        {8, "ICC", "[1 0 0.2 0.8 -0.5 1.5]", "<< /N 3 /Alternate /DeviceRGB >>"},
        {4, "ICC", "", "<< /N 3 >>"},
        {8, "ICC", "", "<< /N 3 /Alternate /DeviceGray >>"},
        {8, "ICC", "", "<< /N 4 >>"},
        {8, "ICC", "", "<< /N 1 >>"},
    };
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        Map m = makeMap(c.bits, c.space, c.decode, c.icc);
        ASSERT_TRUE(m.cs) << c.space << c.icc;
        const int n = m.cs->GetMode() == csIndexed || m.cs->GetMode() == csSeparation
                          ? 1
                          : m.cs->GetNoOfComps();
        const int w = 300;
        std::vector<uint8_t> row(size_t(w) * n);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(i < 256 ? i : rng()) & uint8_t((1 << std::min(c.bits, 8)) - 1);
        std::vector<uint8_t> fast(size_t(w) * 3);
        m.map->RowToRGB(row, w, fast.data());
        for (int x = 0; x < w; ++x) {
            TqzRGB rgb;
            m.map->GetRGB(row, x * n, rgb);
            ASSERT_EQ(fast[x * 3], FixedToByte(rgb.R)) << c.space << c.icc << " " << x;
            ASSERT_EQ(fast[x * 3 + 1], FixedToByte(rgb.G)) << c.space << c.icc << " " << x;
            ASSERT_EQ(fast[x * 3 + 2], FixedToByte(rgb.B)) << c.space << c.icc << " " << x;
        }
    }
}
