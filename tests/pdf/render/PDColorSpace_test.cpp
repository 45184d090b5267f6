// Colour spaces read from their PDF objects: the factory, component counts
// and initial colours, the conversion rules in 16.16, and the half-built
// spaces that hostile or damaged files produce.

#include "ObjectText.h"
#include "PDCalRGBColorSpace.h"
#include "PDColor.h"
#include "PDColorSpace.h"
#include "PDDeviceNColorSpace.h"
#include "PDICCBasedColorSpace.h"
#include "PDIndexedColorSpace.h"
#include "PDSeparationColorSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using orivant::test::pdfObject;
using orivant::test::pdfStream;

namespace {

struct Space {
    TqzPDObjectPtr obj;
    std::unique_ptr<TqzPDStream> stream;  // a stream element 1 or 3 refers to, when given
    std::unique_ptr<TqzPDColorSpace> cs;
};

Space make(std::string_view text, std::string_view tag = "") {
    Space s;
    s.obj = pdfObject(text);
    s.cs = TqzPDColorSpace::MakeColorSpace(s.obj.get(), tag);
    return s;
}

// An array whose element `index` is the given stream.
Space makeWithStream(std::string_view arrayText, int index, std::unique_ptr<TqzPDStream> stream) {
    Space s;
    s.obj = pdfObject(arrayText);
    s.stream = std::move(stream);
    static_cast<TqzPDArray*>(s.obj.get())->SetValue(s.stream->Clone(), index);
    s.cs = TqzPDColorSpace::MakeColorSpace(s.obj.get(), "");
    return s;
}

TqzColor color(std::initializer_list<double> comps) {
    TqzColor c;
    int i = 0;
    for (double v : comps) c.Comps[i++] = FixedFromDouble(v);
    return c;
}

TqzColor fixed(std::initializer_list<int32_t> comps) {
    TqzColor c;
    int i = 0;
    for (int32_t v : comps) c.Comps[i++] = v;
    return c;
}

TqzRGB rgb(const TqzPDColorSpace& cs, const TqzColor& c) {
    TqzRGB out{-7, -7, -7};
    cs.GetRGB(c, out);
    return out;
}

std::string str(const TqzRGB& c) {
    return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
}

}  // namespace

TEST(PDColorSpace, FactoryKinds) {
    struct Case {
        const char* text;
        bool made;
        TqzColorSpaceMode mode;
        int comps;
    };
    const Case cases[] = {
        {"/DeviceGray", true, csDeviceGray, 1},
        {"/G", true, csDeviceGray, 1},
        {"/DeviceRGB", true, csDeviceRGB, 3},
        {"/RGB", true, csDeviceRGB, 3},
        {"/DeviceCMYK", true, csDeviceCMYK, 4},
        {"/CMYK", true, csDeviceCMYK, 4},
        {"/Indexed", false, csDeviceGray, 0},
        {"/Pattern", false, csDeviceGray, 0},
        {"/Foo", false, csDeviceGray, 0},
        {"[/DeviceRGB 1 2]", true, csDeviceRGB, 3},
        {"[/CalRGB << >>]", true, csCalRGB, 3},
        {"[/CalGray << >>]", true, csCalGray, 1},
        {"[/Lab << >>]", true, csLab, 3},
        {"[/Pattern /DeviceRGB]", true, csPattern, 0},
        {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]", true, csIndexed, 1},
        {"[/I /DeviceRGB 0 <000000>]", true, csIndexed, 1},
        {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]", true, csSeparation, 1},
        {"[/DeviceN [/A /B] /DeviceRGB /Identity]", true, csDeviceN, 2},
        {"[/Unknown]", false, csDeviceGray, 0},
        {"[]", false, csDeviceGray, 0},
        {"[1 2]", false, csDeviceGray, 0},
        {"42", false, csDeviceGray, 0},
    };
    for (const auto& c : cases) {
        auto s = make(c.text, "CS0");
        ASSERT_EQ(s.cs != nullptr, c.made) << c.text;
        if (!s.cs) continue;
        EXPECT_EQ(s.cs->GetMode(), c.mode) << c.text;
        EXPECT_EQ(s.cs->GetNoOfComps(), c.comps) << c.text;
        EXPECT_TRUE(s.cs->IsName("CS0"));
        EXPECT_EQ(s.cs->Copy()->GetTagName(), "");  // copies carry no tag
        EXPECT_EQ(s.cs->Copy()->GetMode(), c.mode);
    }
}

// A colour space by its name alone: the device families (which need no
// parameters) under both spellings; the other families and unknown names
// make nothing. There are eleven modes.
TEST(PDColorSpace, FactoryByNameAlone) {
    const struct {
        const char* name;
        bool made;
        TqzColorSpaceMode mode;
    } cases[] = {
        {"DeviceGray", true, csDeviceGray}, {"G", true, csDeviceGray},     {"DeviceRGB", true, csDeviceRGB},
        {"RGB", true, csDeviceRGB},         {"DeviceCMYK", true, csDeviceCMYK}, {"CMYK", true, csDeviceCMYK},
        {"Pattern", false, csDeviceGray},   {"Indexed", false, csDeviceGray}, {"CalRGB", false, csDeviceGray},
        {"devicergb", false, csDeviceGray}, {"", false, csDeviceGray},
    };
    for (const auto& c : cases) {
        auto cs = TqzPDColorSpace::MakeColorSpace(std::string_view(c.name));
        ASSERT_EQ(cs != nullptr, c.made) << c.name;
        if (!cs) continue;
        EXPECT_EQ(cs->GetMode(), c.mode) << c.name;
        EXPECT_EQ(cs->GetTagName(), "") << c.name;
    }
    EXPECT_EQ(TqzPDColorSpace::NoOfColorSpaceModes(), 11);
    EXPECT_EQ(TqzPDColorSpace::NoOfColorSpaceModes(), csPattern + 1);
}

TEST(PDColorSpace, DeviceConversions) {
    auto gray = make("/DeviceGray");
    auto rgbSpace = make("/DeviceRGB");
    auto cmyk = make("/DeviceCMYK");
    int32_t g = -1;
    TqzCMYK k{};

    // RGB white and black.
    rgbSpace.cs->GetGray(color({1, 1, 1}), g);
    EXPECT_EQ(g, 65536);
    rgbSpace.cs->GetCMYK(color({1, 1, 1}), k);
    EXPECT_EQ(k.C + k.M + k.Y + k.K, 0);
    rgbSpace.cs->GetGray(color({0, 0, 0}), g);
    EXPECT_EQ(g, 0);
    rgbSpace.cs->GetCMYK(color({0, 0, 0}), k);
    EXPECT_EQ(k.K, 65536);
    EXPECT_EQ(k.C, 0);

    // CMYK corners, and cyan truncated from 0.6784 and 0.9373.
    EXPECT_EQ(str(rgb(*cmyk.cs, color({0, 0, 0, 0}))), "65536,65536,65536");
    // Full black ink is the ink cube's K corner (0.1373, 0.1216, 0.1255), as
    // the peer tools convert it too.
    EXPECT_EQ(str(rgb(*cmyk.cs, color({0, 0, 0, 1}))), "8998,7969,8224");
    EXPECT_EQ(str(rgb(*cmyk.cs, color({1, 1, 1, 1}))), "0,0,0");
    EXPECT_EQ(str(rgb(*cmyk.cs, color({1, 0, 0, 0}))), "0,44459,61426");
    cmyk.cs->GetGray(color({1, 0, 0, 1}), g);
    EXPECT_EQ(g, 0);  // clamped, not negative

    // Out-of-range components clamp in the device rules.
    EXPECT_EQ(str(rgb(*rgbSpace.cs, fixed({-5, 70000, 32768}))), "0,65536,32768");
    EXPECT_EQ(str(rgb(*gray.cs, fixed({90000}))), "65536,65536,65536");
    gray.cs->GetCMYK(fixed({16384}), k);
    EXPECT_EQ(k.K, 49152);

    // Rounding of the weighted sums: x + 0.5 to the even neighbour.
    rgbSpace.cs->GetGray(fixed({0, 0, 0}), g);
    EXPECT_EQ(g, 0);
    cmyk.cs->GetGray(fixed({0, 0, 0, 0}), g);
    EXPECT_EQ(g, 65536);
}

TEST(PDColorSpace, InitialColours) {
    struct Case {
        const char* text;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"/DeviceGray", {0}},
        {"/DeviceRGB", {0, 0, 0}},
        {"/DeviceCMYK", {0, 0, 0, 65536}},
        {"[/Lab << /Range [10 20 -30 -5] >>]", {0, 10 * 65536, -5 * 65536}},
        {"[/Lab << >>]", {0, 0, 0}},
        {"[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [1 1 1] >>]",
         {65536}},
        // No tint transform (calculator), a process colorant and a CMYK alternate: the alternate's colour.
        {"[/Separation /Black /DeviceCMYK << /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>]",
         {0, 0, 0, 65536}},
        {"[/DeviceN [/A /B /C] /DeviceRGB /Identity]", {65536, 65536, 65536}},
    };
    for (const auto& c : cases) {
        auto s = make(c.text);
        ASSERT_TRUE(s.cs) << c.text;
        TqzColor col = fixed({-1, -1, -1, -1, -1});
        s.cs->GetDefaultColor(col);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(col.Comps[i], c.expected[i]) << c.text << " " << i;
    }
    // A pattern space writes nothing.
    auto p = make("[/Pattern]");
    TqzColor col = fixed({-1});
    p.cs->GetDefaultColor(col);
    EXPECT_EQ(col.Comps[0], -1);
}

TEST(PDColorSpace, LabAndCalibrated) {
    auto lab = make("[/Lab << /WhitePoint [1 1 1] >>]");
    EXPECT_EQ(str(rgb(*lab.cs, color({100, 0, 0}))), "65536,65536,65536");
    EXPECT_EQ(str(rgb(*lab.cs, color({0, 0, 0}))), "0,0,0");
    // A range of three elements: a and b ranges stay 0.
    auto bad = make("[/Lab << /Range [0 1 2] >>]");
    TqzImageDecodeArray low{}, range{};
    bad.cs->GetDefaultRanges(low, range, 255);
    EXPECT_EQ(range[0], 100);
    EXPECT_EQ(range[1], 0);
    EXPECT_EQ(range[2], 0);
    // A white point that zeroes the normalisers stays finite: black.
    auto zero = make("[/Lab << /WhitePoint [0 0 0] >>]");
    EXPECT_EQ(str(rgb(*zero.cs, color({50, 10, 10}))), "0,0,0");
    // Without a dictionary everything is 0: black.
    auto none = make("[/Lab]");
    EXPECT_EQ(str(rgb(*none.cs, color({100, 0, 0}))), "0,0,0");

}

TEST(PDColorSpace, CalibratedColoursAreLuminancesShownAsSRGB) {
    // A space whose matrix takes (1, 1, 1) to its white point: white and
    // black land on the screen's, a mid colour goes through the gammas,
    // the matrix and the sRGB curve.
    auto adobe = make(
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] "
        "/Matrix [0.4497 0.2446 0.0252 0.3163 0.6720 0.1412 0.1845 0.0833 0.9227] >>]");
    auto near = [](const TqzRGB& a, std::array<int32_t, 3> b) {
        return std::abs(a.R - b[0]) <= 16 && std::abs(a.G - b[1]) <= 16 && std::abs(a.B - b[2]) <= 16;
    };
    EXPECT_PRED2(near, rgb(*adobe.cs, color({1, 1, 1})), (std::array<int32_t, 3>{65536, 65536, 65536}));
    EXPECT_EQ(str(rgb(*adobe.cs, color({0, 0, 0}))), "0,0,0");
    EXPECT_PRED2(near, rgb(*adobe.cs, color({0.8, 0.35, 0.1})), (std::array<int32_t, 3>{56110, 28733, 10225}));
    // Out-of-range components are clipped to the unit range first.
    EXPECT_EQ(str(rgb(*adobe.cs, color({-3, -1, -0.5}))), "0,0,0");
    int32_t g = 0;
    adobe.cs->GetGray(color({1, 1, 1}), g);
    EXPECT_NEAR(g, 65536, 16);
    TqzCMYK k{};
    adobe.cs->GetCMYK(color({0, 0, 0}), k);
    EXPECT_EQ(k.K, 65536);

    // CalGray: 0.5 at gamma 1 is half the white's light, sRGB 0.7354; at
    // gamma 2.2 it is 0.5^2.2 of it. Without /Gamma PDF takes 1.
    struct Case {
        const char* text;
        double in;
        int32_t out;
    };
    const Case grays[] = {
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1 >>]", 0.5, 48192},
        {"[/CalGray << /WhitePoint [1 1 1] /Gamma 2.2 >>]", 0.5, 33021},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", 0.5, 48192},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma -2 >>]", 0.5, 48192},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1 >>]", 1.5, 65536},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1 >>]", -1, 0},
        // Without a usable white point the value is a device gray.
        {"[/CalGray << /WhitePoint [0 1 1] /Gamma 2.2 >>]", 0.5, 32768},
        {"[/CalGray]", 0.25, 16384},
    };
    for (const auto& c : grays) {
        auto s = make(c.text);
        ASSERT_TRUE(s.cs) << c.text;
        const TqzRGB out = rgb(*s.cs, color({c.in}));
        EXPECT_NEAR(out.R, c.out, 2) << c.text << " " << c.in;
        EXPECT_TRUE(out.R == out.G && out.G == out.B) << c.text;
        int32_t gray = -1;
        s.cs->GetGray(color({c.in}), gray);
        EXPECT_EQ(gray, out.R) << c.text;
    }

    // CalRGB without a usable white point converts like DeviceRGB, gray
    // with the weights 0.299, 0.587, 0.114.
    for (const char* text : {"[/CalRGB << /WhitePoint [1 -1 1] >>]", "[/CalRGB /NotADictionary]"}) {
        auto s = make(text);
        ASSERT_TRUE(s.cs) << text;
        EXPECT_EQ(str(rgb(*s.cs, color({0.5, 0.25, 1}))), "32768,16384,65536") << text;
        s.cs->GetGray(fixed({65536, 0, 0}), g);
        EXPECT_EQ(g, 19596) << text;  // 0.299 × 65536 = 19595.264, + 0.5 = 19595.764, rounded
    }
    // Extreme parameters give colours inside the unit range, never NaN.
    for (const char* text : {"[/CalRGB << /WhitePoint [1e-300 1 1e300] /Gamma [1e308 -5 0] "
                             "/Matrix [1e308 0 0 0 1e308 0 0 0 -1e308] >>]",
                             "[/CalRGB << /WhitePoint [0.9505 1e-300 1.089] /Matrix [1 1 1 1 1 1 1 1 1] >>]",
                             "[/CalGray << /WhitePoint [1 1 1] /Gamma 1e308 >>]"}) {
        auto s = make(text);
        ASSERT_TRUE(s.cs) << text;
        for (double v : {0.0, 0.3, 1.0}) {
            const TqzRGB out = rgb(*s.cs, color({v, v, v}));
            for (int32_t c : {out.R, out.G, out.B}) EXPECT_TRUE(c >= 0 && c <= 65536) << text << " " << c;
            s.cs->GetGray(color({v, v, v}), g);
            EXPECT_TRUE(g >= 0 && g <= 65536) << text << " " << g;
        }
    }
    // The stored matrix stays as read: zero when absent.
    auto bare = make("[/CalRGB << /WhitePoint [1 1 1] >>]");
    EXPECT_EQ(static_cast<TqzPDCalRGBColorSpace*>(bare.cs.get())->GetMatrix()[0], 0);
}

TEST(PDColorSpace, ICCBased) {
    struct Case {
        const char* dict;
        int comps;
        TqzColorSpaceMode alt;  // csPattern marks "no alternate"
        TqzColor in;
        std::string rgb;
    };
    const Case cases[] = {
        {"<< /N 3 >>", 3, csDeviceRGB, color({1, 0.5, 0}), "65536,32768,0"},
        {"<< /N 1 >>", 1, csDeviceGray, color({0.25}), "16384,16384,16384"},
        {"<< /N 4 /Alternate /DeviceCMYK >>", 4, csDeviceCMYK, color({1, 0, 0, 0}), "0,44459,61426"},
        {"<< /N 4 /Alternate /DeviceRGB >>", 4, csDeviceRGB, color({1, 0, 0, 0}), "65536,0,0"},
        {"<< /N 2 >>", 2, csPattern, color({1, 1}), "0,0,0"},
        {"<< /N /Three >>", 0, csPattern, color({1, 1, 1}), "0,0,0"},
        {"<< /N 3.0 >>", 0, csPattern, color({1, 1, 1}), "0,0,0"},
        {"<< /N 99 >>", 32, csPattern, color({1}), "0,0,0"},
    };
    for (const auto& c : cases) {
        auto s = makeWithStream("[/ICCBased 0]", 1, pdfStream(c.dict, "profile"));
        ASSERT_TRUE(s.cs) << c.dict;
        auto* icc = static_cast<TqzPDICCBasedColorSpace*>(s.cs.get());
        EXPECT_EQ(icc->GetNoOfComps(), c.comps) << c.dict;
        if (c.alt == csPattern)
            EXPECT_EQ(icc->GetAlt(), nullptr) << c.dict;
        else
            EXPECT_EQ(icc->GetAlt()->GetMode(), c.alt) << c.dict;
        EXPECT_EQ(str(rgb(*s.cs, c.in)), c.rgb) << c.dict;
    }
    // Element 1 not a stream: nothing read.
    auto noStream = make("[/ICCBased << /N 3 >>]");
    EXPECT_EQ(noStream.cs->GetNoOfComps(), 0);
    EXPECT_EQ(str(rgb(*noStream.cs, color({1, 1, 1}))), "0,0,0");

    // Ranges are read as integers: reals count as 0.
    auto ints = makeWithStream("[/ICCBased 0]", 1, pdfStream("<< /N 3 /Range [0 1 0 1 2 5] >>", ""));
    auto* icc = static_cast<TqzPDICCBasedColorSpace*>(ints.cs.get());
    EXPECT_EQ(icc->GetRangeMax(0), 1);
    EXPECT_EQ(icc->GetRangeMin(2), 2);
    TqzColor initial = fixed({-1, -1, -1});
    ints.cs->GetDefaultColor(initial);
    EXPECT_EQ(initial.Comps[2], 2 * 65536);  // 0 moved into [2, 5]
    auto reals = makeWithStream("[/ICCBased 0]", 1, pdfStream("<< /N 3 /Range [0.0 1.0 0.0 1.0 0.0 1.0] >>", ""));
    icc = static_cast<TqzPDICCBasedColorSpace*>(reals.cs.get());
    EXPECT_EQ(icc->GetRangeMax(0), 0);
    EXPECT_EQ(icc->GetRangeMax(2), 0);
}

TEST(PDColorSpace, IndexedTables) {
    // Hex and literal strings, hival limits, indexes past hival.
    auto hex = make("[/Indexed /DeviceRGB 1 <FF0000 00FF00>]");
    // Stored hex text is parsed two characters at a time from its start:
    // the blank inside makes pairs misalign.
    auto* ix = static_cast<TqzPDIndexedColorSpace*>(hex.cs.get());
    EXPECT_EQ(ix->GetIndexHigh(), 1);
    EXPECT_EQ(str(rgb(*hex.cs, fixed({0}))), "65536,0,0");

    auto clean = make("[/Indexed /DeviceRGB 1 <FF000000FF00>]");
    EXPECT_EQ(str(rgb(*clean.cs, fixed({0}))), "65536,0,0");
    EXPECT_EQ(str(rgb(*clean.cs, fixed({65536}))), "0,65536,0");
    EXPECT_EQ(str(rgb(*clean.cs, fixed({5 * 65536}))), "0,65536,0");  // past hival: the hival entry
    EXPECT_EQ(str(rgb(*clean.cs, fixed({-65536}))), "65536,0,0");
    EXPECT_EQ(str(rgb(*clean.cs, fixed({32767}))), "65536,0,0");      // 0.49998 + 0.5 truncates to 0

    auto badPair = make("[/Indexed /DeviceGray 1 <zz80>]");
    EXPECT_EQ(static_cast<TqzPDIndexedColorSpace*>(badPair.cs.get())->GetLookup(), std::string("\x00\x80", 2));

    auto literal = make("[/Indexed /DeviceGray 0 (\\377)]");
    EXPECT_EQ(str(rgb(*literal.cs, fixed({0}))), "65536,65536,65536");

    // A string table: a missing last hex digit is 0; a table shorter than
    // needed keeps the entries it has, the rest 0 (as mutool draws it).
    const std::pair<const char*, std::string> strings[] = {
        {"[/Indexed /DeviceRGB 1 <FF00000000F>]", std::string("\xFF\x00\x00\x00\x00\xF0", 6)},
        {"[/Indexed /DeviceGray 2 <8>]", std::string("\x80\x00\x00", 3)},
        {"[/Indexed /DeviceRGB 1 <FFFFFF>]", std::string("\xFF\xFF\xFF\x00\x00\x00", 6)},
        {"[/Indexed /DeviceRGB 1 <FEFF00>]", std::string("\xFE\xFF\x00\x00\x00\x00", 6)},
        {"[/Indexed /DeviceGray 2 (\\377)]", std::string("\xFF\x00\x00", 3)},
        {"[/Indexed /DeviceGray 1 (\\001\\002\\003)]", std::string("\x01\x02", 2)},
    };
    for (const auto& [text, lookup] : strings) {
        auto s = make(text);
        ASSERT_TRUE(s.cs) << text;
        EXPECT_EQ(static_cast<TqzPDIndexedColorSpace*>(s.cs.get())->GetLookup(), lookup) << text;
    }
    auto odd = make("[/Indexed /DeviceRGB 1 <FF00000000F>]");
    EXPECT_EQ(str(rgb(*odd.cs, fixed({0}))), "65536,0,0");
    EXPECT_EQ(str(rgb(*odd.cs, fixed({65536}))), "0,0," + std::to_string(0xF0 * 65536 / 255));

    for (const char* text : {"[/Indexed /DeviceRGB 256 <00>]", "[/Indexed /DeviceRGB -1 <00>]",
                             "[/Indexed /DeviceRGB 1.0 <00>]", "[/Indexed /DeviceRGB 1]",
                             "[/Indexed /Nothing 1 <00>]"}) {
        auto s = make(text);
        ASSERT_TRUE(s.cs) << text;
        EXPECT_EQ(static_cast<TqzPDIndexedColorSpace*>(s.cs.get())->GetLookup(), "") << text;
        EXPECT_EQ(str(rgb(*s.cs, fixed({0}))), "0,0,0") << text;
    }

    // A lookup stream, cut short: what is there is used, the rest is 0.
    auto streamed = makeWithStream("[/Indexed /DeviceRGB 1 0]", 3, pdfStream("<< >>", "\x10\x20\x30\x40"));
    EXPECT_EQ(static_cast<TqzPDIndexedColorSpace*>(streamed.cs.get())->GetLookup(),
              std::string("\x10\x20\x30\x40\x00\x00", 6));

    // The decode range of an image sample is 0 .. MaxImgPixel.
    TqzImageDecodeArray low{}, range{};
    clean.cs->GetDefaultRanges(low, range, 255);
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(range[0], 255);
}

TEST(PDColorSpace, SeparationAndDeviceN) {
    auto sep = make("[/Separation /Spot /DeviceRGB "
                    "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 1 1] /C1 [1 0 0] >>]");
    EXPECT_EQ(str(rgb(*sep.cs, color({1}))), "65536,0,0");
    EXPECT_EQ(str(rgb(*sep.cs, color({0.5}))), "65536,32768,32768");
    EXPECT_FALSE(static_cast<TqzPDSeparationColorSpace*>(sep.cs.get())->IsNonMarking());

    auto none = make("[/Separation /None /DeviceGray /Identity]");
    EXPECT_TRUE(static_cast<TqzPDSeparationColorSpace*>(none.cs.get())->IsNonMarking());

    // A calculator tint transform: no function; Black on CMYK shows the tint as K.
    auto black = make("[/Separation /Black /DeviceCMYK << /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>]");
    EXPECT_EQ(static_cast<TqzPDSeparationColorSpace*>(black.cs.get())->GetFunction(), nullptr);
    EXPECT_EQ(str(rgb(*black.cs, color({1}))), "8998,7969,8224");
    EXPECT_EQ(str(rgb(*black.cs, color({0}))), "65536,65536,65536");

    auto dn = make("[/DeviceN [/C /M] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>]");
    EXPECT_EQ(static_cast<TqzPDDeviceNColorSpace*>(dn.cs.get())->GetAlt(), nullptr);
    EXPECT_EQ(str(rgb(*dn.cs, color({1, 1}))), "0,0,0");  // written, not left as it was

    auto dnNone = make("[/DeviceN [/None /None] /DeviceGray /Identity]");
    EXPECT_TRUE(static_cast<TqzPDDeviceNColorSpace*>(dnNone.cs.get())->IsNonMarking());
    auto dnMixed = make("[/DeviceN [/None /Cyan] /DeviceGray /Identity]");
    EXPECT_FALSE(static_cast<TqzPDDeviceNColorSpace*>(dnMixed.cs.get())->IsNonMarking());
    EXPECT_EQ(static_cast<TqzPDDeviceNColorSpace*>(dnMixed.cs.get())->GetColorantName(1), "Cyan");

    // DeviceN through an identity tint into RGB.
    auto dnRGB = make("[/DeviceN [/R /G /B] /DeviceRGB /Identity]");
    EXPECT_EQ(str(rgb(*dnRGB.cs, color({0.25, 0.5, 1}))), "16384,32768,65536");
}

TEST(PDColorSpace, UnderlyingSpacesAreRestricted) {
    // Indexed and Pattern may not be a base; Indexed, Pattern, Separation
    // and DeviceN may not be an alternate.
    const char* refused[] = {
        "[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]",
        "[/Indexed [/Pattern] 0 <00>]",
        "[/Separation /S [/Separation /T /DeviceGray /Identity] /Identity]",
        "[/Separation /S [/Indexed /DeviceGray 0 <00>] /Identity]",
        "[/DeviceN [/A] [/DeviceN [/B] /DeviceGray /Identity] /Identity]",
        "[/DeviceN [/A] [/Pattern /DeviceRGB] /Identity]",
    };
    for (const char* text : refused) {
        auto s = make(text);
        ASSERT_TRUE(s.cs) << text;
        TqzRGB out{-7, -7, -7};
        s.cs->GetRGB(color({1, 1, 1}), out);
        EXPECT_EQ(str(out), "0,0,0") << text;
        int32_t g = -7;
        s.cs->GetGray(color({1}), g);
        EXPECT_EQ(g, 0) << text;
        TqzCMYK k{-7, -7, -7, -7};
        s.cs->GetCMYK(color({1}), k);
        EXPECT_EQ(k.K, 65536) << text;
    }
    // Device, calibrated and ICC-based spaces serve.
    // (An identity matrix takes the components as X, Y and Z, so this
    // orange is a red on the screen.)
    auto ok = make("[/Indexed [/CalRGB << >>] 0 <FF8000>]");
    EXPECT_EQ(str(rgb(*ok.cs, fixed({0}))), "65536,0,0");
    // So do spot colours under a palette.
    auto spot = make("[/Indexed [/Separation /S /DeviceGray /Identity] 0 <80>]");
    EXPECT_EQ(str(rgb(*spot.cs, fixed({0}))), "32896,32896,32896");
}

TEST(PDColorSpace, FixedPointSaturates) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FixedFromDouble(1.0), 65536);
    EXPECT_EQ(FixedFromDouble(-0.99999 / 65536), 0);  // toward zero
    EXPECT_EQ(FixedFromDouble(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FixedFromDouble(-1e12), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(FixedFromDouble(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FixedFromDouble(std::nan("")), 0);
    EXPECT_EQ(FixedToByte(65536), 255);
    EXPECT_EQ(FixedToByte(32768), 128);
    EXPECT_EQ(FixedToByte(-5), 0);

    // A tint transform that overflows 16.16 saturates instead of wrapping.
    auto sep = make("[/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] "
                    "/C1 [100000.5 -100000.5 0.5] >>]");
    EXPECT_EQ(str(rgb(*sep.cs, color({1}))), "65536,0,32768");
}
