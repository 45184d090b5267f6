// Functions built from their dictionaries and streams: which ones are valid,
// and what they evaluate to, including the limits on nesting, sample widths
// and sample tables.

#include "MiniPdf.h"
#include "ObjectText.h"
#include "OpenDocument.h"
#include "PDBaseDoc.h"
#include "PDDocument.h"
#include "TestSupport.h"
#include "PDExponentialFunction.h"
#include "PDFunction.h"
#include "PDSampledFunction.h"
#include "PDStitchingFunction.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>
#include <string>

using orivant::test::pdfObject;
using orivant::test::pdfStream;
using namespace orivant::test;

namespace {

std::unique_ptr<TqzPDFunction> make(std::string_view text) {
    auto obj = pdfObject(text);
    return TqzPDFunction::MakeFunction(obj.get());
}

double eval1(TqzPDFunction& f, double x, int out = 0) {
    TqzDoubleArray in{}, res{};
    in[0] = x;
    f.Transform(in, res);
    return res[out];
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(PDFunction, WhichDictionariesBuild) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"<< /FunctionType 2 /Domain [0 1 0] /N 1 >>", true},                          // odd element ignored
        {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>", false},                       // m = 2
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] >>", false},               // C1 defaults to one element
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [1 1 1] >>", true},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /Range [0 1 0 1] >>", false},          // n = 2, C0 of one
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>", false},                // no /N
        {"<< /FunctionType 2 /Domain [0 (x)] /N 1 >>", false},                         // domain not numbers
        {"<< /FunctionType 2 /N 1 >>", false},                                         // no domain
        {"<< /FunctionType 2.0 /Domain [0 1] /N 1 >>", false},                         // type not an integer
        {"<< /FunctionType 5 /Domain [0 1] /N 1 >>", false},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", false},                   // calculator: never valid
        {"/Identity", true},
        {"/Other", false},
        {"42", false},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /N 1 >>] /Bounds [0.5] /Encode [0 1 0 1] >>", true},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /N 1 >>] /Bounds [0.5] /Encode [0 1 0 1 0] >>", false},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /N 1 >>] /Encode [0 1 0 1] >>", false},     // no /Bounds
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1 1] >>] /Bounds [0.5] /Encode [0 1 0 1] >>",
         false},                                                                        // outputs differ
        {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 4 /Domain [0 1] >>] /Bounds [] "
         "/Encode [0 1] >>", false},                                                    // sub-function invalid
        {"<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>", false},
    };
    for (const auto& c : cases) {
        auto f = make(c.text);
        EXPECT_EQ(f != nullptr, c.valid) << c.text;
        if (f) {
            EXPECT_TRUE(f->IsOk());
        }
    }
    std::string domain33 = "<< /FunctionType 2 /N 1 /Domain [";
    for (int i = 0; i < 33; ++i) domain33 += "0 1 ";
    EXPECT_EQ(make(domain33 + "] >>"), nullptr);
}

TEST(PDFunction, IdentityAndCopies) {
    auto id = make("/Identity");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->GetType(), ftIdentity);
    EXPECT_EQ(id->GetInputSize(), 32);
    EXPECT_EQ(id->GetOutputSize(), 32);
    TqzDoubleArray in{}, out{};
    for (int i = 0; i < 32; ++i) in[i] = i * 0.5;
    id->Transform(in, out);
    EXPECT_EQ(out, in);
    auto idCopy = id->Copy();
    ASSERT_TRUE(idCopy);
    EXPECT_TRUE(idCopy->IsOk());

    // Copies of the other kinds are empty and not valid.
    auto e = make("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->Copy()->IsOk());
    auto s = make("<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >>] "
                  "/Bounds [] /Encode [0 1] >>");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->Copy()->IsOk());
    auto stream = pdfStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                            bytes({0, 255}));
    auto sampled = TqzPDFunction::MakeFunction(stream.get());
    ASSERT_TRUE(sampled);
    EXPECT_FALSE(sampled->Copy()->IsOk());
}

TEST(PDFunction, ExponentialValues) {
    struct Case {
        const char* text;
        double x;
        int out;
        double expected;
    };
    const Case cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", 0.3, 0, 0.3},  // output = input
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", 2, 0, 1},      // input limited to the domain
        {"<< /FunctionType 2 /Domain [0 1] /N 2 /C0 [1 0] /C1 [0 1] >>", 0.5, 0, 0.75},
        {"<< /FunctionType 2 /Domain [0 1] /N 2 /C0 [1 0] /C1 [0 1] >>", 0.5, 1, 0.25},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0] /C1 [4] /Range [0 2] >>", 1, 0, 2},  // range limit
        {"<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>", -1, 0, 0},  // no real root: taken as 0
    };
    for (const auto& c : cases) {
        auto f = make(c.text);
        ASSERT_TRUE(f) << c.text;
        EXPECT_DOUBLE_EQ(eval1(*f, c.x, c.out), c.expected) << c.text << " x=" << c.x;
    }
}

TEST(PDFunction, StitchingPicksPiecesAndEncodes) {
    // Each piece reports its own input t, scaled apart: piece 0 gives t, piece 1 gives 10 + t.
    auto f = make("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                  "<< /FunctionType 2 /Domain [0 1] /N 1 >> "
                  "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [10] /C1 [11] >>] >>");
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(eval1(*f, 0.5), 10.0);   // a bound belongs to the piece on its right, t = 0
    EXPECT_DOUBLE_EQ(eval1(*f, 0.25), 0.5);   // first piece, t = 0.5
    EXPECT_DOUBLE_EQ(eval1(*f, 0.75), 10.5);
    EXPECT_DOUBLE_EQ(eval1(*f, -3), 0.0);     // input limited to the domain

    // Equal bounds give the piece scale 0: t is its encoding minimum.
    auto g = make("<< /FunctionType 3 /Domain [0 1] /Bounds [0 1] /Encode [0 1 0.25 1 0 1] /Functions ["
                  "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >> "
                  "<< /FunctionType 2 /Domain [0 1] /N 1 >>] >>");
    ASSERT_TRUE(g);
    auto* st = dynamic_cast<TqzPDStitchingFunction*>(g.get());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->GetScale()[0], 0.0);
    EXPECT_DOUBLE_EQ(eval1(*g, 0.0), 0.25);  // second piece [0, 1], t = 0.25 + 0
}

TEST(PDFunction, StitchingNestsAtMostEightDeep) {
    auto nest = [](int levels) {
        std::string text = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
        for (int i = 0; i < levels; ++i)
            text = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + text + "] >>";
        return text;
    };
    // Eight stitching levels around the leaf build, nine do not.
    auto eight = make(nest(8));
    ASSERT_TRUE(eight);
    EXPECT_DOUBLE_EQ(eval1(*eight, 0.4), 0.4);
    EXPECT_EQ(make(nest(9)), nullptr);
    EXPECT_EQ(make(nest(400)), nullptr);
}

// A stitching function that lists one function object six times, six
// levels deep: each object is built once and shared by every place that
// lists it (unfolded, the tree would hold 6^6 leaves), and it evaluates
// as the tree it stands for.
TEST(PDFunction, FunctionsListedManyTimesAreBuiltOnce) {
    TempDir dir;
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const int leaf = pdf.add("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    int below = leaf;
    constexpr int kLevels = 6;
    for (int level = 0; level < kLevels; ++level) {
        std::string list;
        for (int i = 0; i < 6; ++i) list += std::to_string(below) + " 0 R ";
        below = pdf.add("<< /FunctionType 3 /Domain [0 1] /Bounds [0.2 0.4 0.6 0.8 0.9] "
                        "/Encode [0 1 0 1 0 1 0 1 0 1 0 1] /Functions [" + list + "] >>");
    }
    writeFile(dir / "f.pdf", pdf.bytes());
    auto doc = OpenDocument(dir / "f.pdf");
    auto f = TqzPDFunction::MakeFunction(doc->GetBaseDoc()->GetObject(static_cast<uint32_t>(below)));
    ASSERT_TRUE(f);
    TqzPDFunction* level = f.get();
    for (int depth = 0; depth < kLevels; ++depth) {
        auto* st = dynamic_cast<TqzPDStitchingFunction*>(level);
        ASSERT_TRUE(st) << depth;
        ASSERT_EQ(st->GetNoOfFunctions(), 6);
        for (int i = 1; i < 6; ++i) EXPECT_EQ(st->GetFunc(i), st->GetFunc(0)) << "level " << depth << " piece " << i;
        level = st->GetFunc(0);
    }
    // 0.1 is in the first fifth at every level: t = 0.5, then 0.5 falls in
    // [0.4, 0.6): t = 0.5 again, and so on down to the leaf.
    EXPECT_NEAR(eval1(*f, 0.1), 0.5, 1e-12);
    EXPECT_NEAR(eval1(*f, 0.95), 0.5, 1e-9);
}

// Sixteen inputs: an evaluation interpolates between samples along the
// first inputs that fall between two (at most four) and takes the nearest
// sample along any further one, so it reads 16 corners, not 65,536. The
// samples here are linear in the inputs (15/255 per input set), so every
// interpolation is exact and nearest samples show where they are taken.
TEST(PDFunction, SampledFunctionsOfManyInputsStayExactWhereTheyInterpolate) {
    constexpr int kInputs = 16;
    std::string samples;
    for (uint32_t k = 0; k < (1u << kInputs); ++k) samples.push_back(static_cast<char>(15 * std::popcount(k)));
    std::string domain, size;
    for (int i = 0; i < kInputs; ++i) {
        domain += "0 1 ";
        size += "2 ";
    }
    auto obj = pdfStream("<< /FunctionType 0 /Domain [" + domain + "] /Range [0 1] /Size [" + size +
                             "] /BitsPerSample 8 >>",
                         samples);
    auto f = TqzPDFunction::MakeFunction(obj.get());
    ASSERT_TRUE(f);
    struct Case {
        std::vector<double> in;  // the first inputs; the rest are 0
        double want;
    };
    const Case cases[] = {
        {{1, 1, 1}, 3},                                  // on the grid
        {{0.25, 0.5, 0.75, 1}, 2.5},                     // three between samples
        {{0.5, 0.5, 0.5, 0.5}, 2},                       // four: all interpolated
        {{0.5, 0.5, 0.5, 0.5, 0.2, 0.8}, 2 + 0 + 1},     // the fifth and sixth take their nearest
        {{1, 0.5, 1, 0.5, 1, 0.5, 1, 0.5, 0.6, 0.4}, 6 + 1 + 0},
    };
    for (const Case& c : cases) {
        TqzDoubleArray in{}, out{};
        for (size_t i = 0; i < c.in.size(); ++i) in[i] = c.in[i];
        f->Transform(in, out);
        EXPECT_NEAR(out[0], c.want * 15 / 255, 1e-12) << c.in.size();
    }
}

TEST(PDFunction, SampledValues) {
    // 1 in, 1 out, samples 0 and 255.
    auto s = pdfStream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                       bytes({0, 255}));
    auto f = TqzPDFunction::MakeFunction(s.get());
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(eval1(*f, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(eval1(*f, 1.0), 1.0);    // last sample, no read past it
    EXPECT_DOUBLE_EQ(eval1(*f, -5), 0.0);     // below the domain: first sample
    EXPECT_DOUBLE_EQ(eval1(*f, 7), 1.0);      // above: last

    // No /Range: not valid even though /Decode could give the outputs.
    auto noRange = pdfStream("<< /FunctionType 0 /Domain [0 1] /Decode [0 1] /Size [2] /BitsPerSample 8 >>",
                             bytes({0, 255}));
    EXPECT_EQ(TqzPDFunction::MakeFunction(noRange.get()), nullptr);
    // A dictionary is not enough: the samples come from a stream.
    EXPECT_EQ(make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>"), nullptr);

    // Two inputs, three outputs (an RGB grid 2 x 2), bilinear in the middle.
    auto grid = pdfStream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] "
                          "/BitsPerSample 8 >>",
                          bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    auto g = TqzPDFunction::MakeFunction(grid.get());
    ASSERT_TRUE(g);
    TqzDoubleArray in{}, out{};
    in[0] = 0.5;
    in[1] = 0.5;
    g->Transform(in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    EXPECT_DOUBLE_EQ(out[1], 0.25);
    EXPECT_DOUBLE_EQ(out[2], 0.25);
    in[0] = 1;
    in[1] = 0;
    g->Transform(in, out);
    EXPECT_DOUBLE_EQ(out[0], 1.0);  // corner (1, 0) is the red sample
    EXPECT_DOUBLE_EQ(out[1], 0.0);

    // Decode and Encode: samples reversed through /Encode, scaled through /Decode.
    auto enc = pdfStream("<< /FunctionType 0 /Domain [0 1] /Range [0 10] /Decode [0 10] /Encode [1 0] "
                         "/Size [2] /BitsPerSample 8 >>",
                         bytes({0, 255}));
    auto e = TqzPDFunction::MakeFunction(enc.get());
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(eval1(*e, 0.0), 10.0);
    EXPECT_DOUBLE_EQ(eval1(*e, 0.75), 2.5);
}

TEST(PDFunction, SampledWidthsAndTruncatedData) {
    struct Case {
        int bits;
        std::string data;
        int size;
        double first, last;  // normalised first and last samples
        bool valid;
    };
    const Case cases[] = {
        {1, bytes({0x40}), 2, 0, 1, true},
        {2, bytes({0x1B}), 4, 0, 1, true},            // 00 01 10 11
        {4, bytes({0x0F}), 2, 0, 1, true},
        {8, bytes({0x00, 0xFF}), 2, 0, 1, true},
        {12, bytes({0x00, 0x0F, 0xFF}), 2, 0, 1, true},
        {16, bytes({0, 0, 0xFF, 0xFF}), 2, 0, 1, true},
        {24, bytes({0, 0, 0, 0xFF, 0xFF, 0xFF}), 2, 0, 1, true},
        {32, bytes({0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}), 2, 0, 2147483647.0 / 4294967295.0, true},
        // Top bit set in a 32-bit sample: negative after normalisation.
        {32, bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}), 2, 0, -2.0 / 4294967295.0, true},
        // Widths the bit reader cannot serve are refused.
        {3, bytes({0xFF}), 2, 0, 0, false},
        {0, bytes({0xFF}), 2, 0, 0, false},
        {64, bytes({0xFF}), 2, 0, 0, false},
        // Truncated 8-bit data: the missing sample reads as -1/255.
        {8, bytes({0x80}), 2, 128.0 / 255, -1.0 / 255, true},
        // Truncated bit-reader data: missing bytes read as 255.
        {4, bytes({}), 2, 1, 1, true},
    };
    for (const auto& c : cases) {
        // A range wide enough to show the raw normalised sample.
        auto s = pdfStream("<< /FunctionType 0 /Domain [0 1] /Range [-10 10] /Decode [0 1] /Size [" +
                               std::to_string(c.size) + "] /BitsPerSample " + std::to_string(c.bits) + " >>",
                           c.data);
        auto f = TqzPDFunction::MakeFunction(s.get());
        ASSERT_EQ(f != nullptr, c.valid) << c.bits << " bits";
        if (!f) continue;
        EXPECT_DOUBLE_EQ(eval1(*f, 0), c.first) << c.bits << " bits";
        EXPECT_DOUBLE_EQ(eval1(*f, 1), c.last) << c.bits << " bits";
    }
}

TEST(PDFunction, SampleTablesAreBoundedByTheData) {
    // A huge grid over a few bytes of data: valid, but only the bytes present
    // are held; the rest read as the end-of-data value.
    auto s = pdfStream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [-1 1] /Decode [0 1] /Size [4096 4096] /BitsPerSample 8 >>",
                       bytes({255, 255}));
    auto f = TqzPDFunction::MakeFunction(s.get());
    ASSERT_TRUE(f);
    auto* sf = dynamic_cast<TqzPDSampledFunction*>(f.get());
    ASSERT_TRUE(sf);
    EXPECT_EQ(sf->GetNSamples(), 4096 * 4096);
    EXPECT_LE(sf->GetSamples().size(), 3u);
    TqzDoubleArray in{}, out{};
    f->Transform(in, out);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    in[0] = 1;
    in[1] = 1;
    f->Transform(in, out);
    EXPECT_DOUBLE_EQ(out[0], -1.0 / 255);

    // Grids past the table limit, sizes below 1 and more than 16 inputs are refused.
    const char* refused[] = {
        "<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [-3] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 (a)] >>",
    };
    for (const char* text : refused) {
        auto r = pdfStream(text, bytes({1, 2, 3, 4}));
        EXPECT_EQ(TqzPDFunction::MakeFunction(r.get()), nullptr) << text;
    }
    std::string many = "<< /FunctionType 0 /Range [0 1] /BitsPerSample 8 /Domain [";
    for (int i = 0; i < 17; ++i) many += "0 1 ";
    many += "] /Size [";
    for (int i = 0; i < 17; ++i) many += "1 ";
    auto r = pdfStream(many + "] >>", bytes({1}));
    EXPECT_EQ(TqzPDFunction::MakeFunction(r.get()), nullptr);
}

TEST(PDFunction, ZeroWidthDomainStaysFinite) {
    auto s = pdfStream("<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                       bytes({51, 255}));
    auto f = TqzPDFunction::MakeFunction(s.get());
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(eval1(*f, 0.5), 0.2);
    EXPECT_DOUBLE_EQ(eval1(*f, std::nan("")), 0.2);
}
