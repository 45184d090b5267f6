// Calculator functions (type 4): the operators on examples with known
// answers, the standard's spot-function example, the bounds that keep
// hostile programs harmless, and tint transforms and shadings through such
// functions against pdftoppm.

#include "MiniPdf.h"
#include "ObjectText.h"
#include "PDPostScriptFunction.h"
#include "PeerLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

std::unique_ptr<TqzPDFunction> makeStream(const std::string& dict, const std::string& program) {
    auto stream = pdfStream(dict, program);
    auto f = TqzPDFunction::MakeFunction(stream.get());
    return f;
}

std::vector<double> eval(TqzPDFunction& f, std::vector<double> in) {
    TqzDoubleArray a{}, out{};
    for (size_t i = 0; i < in.size(); ++i) a[i] = in[i];
    f.Transform(a, out);
    return std::vector<double>(out.begin(), out.begin() + f.GetOutputSize());
}

std::vector<double> wide(int outputs) {
    std::vector<double> r;
    for (int i = 0; i < outputs; ++i) r.insert(r.end(), {-1e6, 1e6});
    return r;
}

TEST(PDPostScriptFunction, OperatorsGiveTheirAnswers) {
    struct Case {
        const char* program;
        std::vector<double> in;
        std::vector<double> out;
    };
    const Case cases[] = {
        // The spot function of the PDF standard's example.
        {"{ 360 mul sin 2 div exch 360 mul sin 2 div add }", {0.25, 0}, {0.5}},
        {"{ 360 mul sin 2 div exch 360 mul sin 2 div add }", {0.25, 0.25}, {1}},
        {"{ 2 mul 1 add }", {0.25}, {1.5}},
        {"{ pop 7 2 idiv -7 2 mod 3.7 cvi 2.5 round -2.5 round }", {0}, {3, -1, 3, 3, -2}},
        {"{ pop -2.5 truncate -2.5 ceiling -2.5 floor -2.5 abs -2.5 neg 16 sqrt }", {0}, {-2, -2, -3, 2.5, 2.5, 4}},
        {"{ pop 90 sin 180 cos 1 cvr 2 div 0 1 atan 1 0 atan -1 0 atan }", {0}, {1, -1, 0.5, 0, 90, 270}},
        {"{ pop 100 log 1 ln 2 10 exp 4 0.5 exp }", {0}, {2, 0, 1024, 2}},
        {"{ pop 5 2 bitshift 16 -2 bitshift 12 10 and 12 10 or 12 10 xor 0 not }", {0}, {20, 4, 8, 14, 6, -1}},
        {"{ pop 1 2 3 3 1 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 3 -1 roll }", {0}, {2, 3, 1}},
        {"{ pop 1 2 3 2 copy }", {0}, {1, 2, 3, 2, 3}},
        {"{ pop 1 2 3 2 index exch dup }", {0}, {1, 2, 1, 3, 3}},
        {"{ pop 3 4 lt { 1 } { 0 } ifelse 2 2.0 eq { 1 } { 0 } ifelse true false xor { 1 } if }", {0}, {1, 1, 1}},
        {"{ pop 3 4 ge { 1 } if 3 3 le 4 3 gt and { 7 } if 1 2 ne true eq { 8 } { 9 } ifelse }", {0}, {7, 8}},
        {"{ pop 16#1F 8#17 -.5 +2 1e1 }", {0}, {31, 15, -0.5, 2, 10}},
        // Nested conditionals pick one of four values.
        {"{ dup 0.5 lt { 0.25 lt { 0 } { 1 } ifelse } { 0.75 lt { 2 } { 3 } ifelse } ifelse }", {0.1}, {0}},
        {"{ dup 0.5 lt { 0.25 lt { 0 } { 1 } ifelse } { 0.75 lt { 2 } { 3 } ifelse } ifelse }", {0.3}, {1}},
        {"{ dup 0.5 lt { 0.25 lt { 0 } { 1 } ifelse } { 0.75 lt { 2 } { 3 } ifelse } ifelse }", {0.6}, {2}},
        {"{ dup 0.5 lt { 0.25 lt { 0 } { 1 } ifelse } { 0.75 lt { 2 } { 3 } ifelse } ifelse }", {0.9}, {3}},
        // Comments and line breaks are white space.
        {"{ % a comment { not code }\n 1 add\r}", {1}, {2}},
    };
    for (const Case& c : cases) {
        TqzPDPostScriptFunction f(c.program, static_cast<int32_t>(c.in.size()), wide(static_cast<int>(c.out.size())));
        ASSERT_TRUE(f.IsOk()) << c.program;
        const std::vector<double> got = eval(f, c.in);
        EXPECT_FALSE(f.LastFailed()) << c.program;
        ASSERT_EQ(got.size(), c.out.size()) << c.program;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], 1e-9) << c.program << " output " << i;
    }
}

TEST(PDPostScriptFunction, StreamsBuildWithDomainAndRangeAndClipBoth) {
    // Inputs are held to the domain, outputs to the range.
    auto f = makeStream("<< /FunctionType 4 /Domain [0 1] /Range [0 0.5 -1 1] >>", "{ dup 2 mul exch neg }");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetType(), ftPostScript);
    EXPECT_EQ(f->GetInputSize(), 1);
    EXPECT_EQ(f->GetOutputSize(), 2);
    EXPECT_EQ(eval(*f, {0.2}), (std::vector<double>{0.4, -0.2}));
    EXPECT_EQ(eval(*f, {3}), (std::vector<double>{0.5, -1}));
    EXPECT_EQ(eval(*f, {-3}), (std::vector<double>{0, 0}));
    // A copy evaluates the same.
    auto copy = f->Copy();
    ASSERT_TRUE(copy && copy->IsOk());
    EXPECT_EQ(eval(*copy, {0.2}), eval(*f, {0.2}));

    // Without /Range, or without a program in a stream, nothing builds.
    EXPECT_FALSE(makeStream("<< /FunctionType 4 /Domain [0 1] >>", "{ }"));
    EXPECT_FALSE(TqzPDFunction::MakeFunction(pdfObject("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>").get()));
}

// Programs that must not build, and programs that build but break a rule
// when run: those give the range minimum and report the failure.
TEST(PDPostScriptFunction, HostileProgramsEndWithinTheirLimits) {
    std::string deepOk = "{ ", deepTooFar = "{ ";
    for (int i = 0; i < TqzPDPostScriptFunction::kMaxNesting - 1; ++i) deepOk += "true { ";
    deepOk += "0.5";
    for (int i = 0; i < TqzPDPostScriptFunction::kMaxNesting - 1; ++i) deepOk += " } if";
    deepOk += " }";
    for (int i = 0; i < TqzPDPostScriptFunction::kMaxNesting + 5; ++i) deepTooFar += "true { ";
    for (int i = 0; i < TqzPDPostScriptFunction::kMaxNesting + 5; ++i) deepTooFar += " } if";
    deepTooFar += " }";
    std::string longProgram = "{";
    for (int i = 0; i <= TqzPDPostScriptFunction::kMaxOps; ++i) longProgram += " 1 pop";
    longProgram += " }";
    std::string overflow = "{";
    for (int i = 0; i < TqzPDPostScriptFunction::kMaxStack + 1; ++i) overflow += " 1";
    overflow += " }";

    const char* unbuildable[] = {
        "",
        "1 add",                    // no procedure
        "{ 1 add",                  // unbalanced
        "{ 1 foo }",                // unknown operator
        "{ { 1 } }",                // a procedure no if takes
        "{ { 1 } { 2 } if }",       // two procedures for if
        "{ 1 ifelse }",             // ifelse without procedures
        "{ 1 if }",
        "{ (text) }",               // strings are not in the calculator
        "{ /name }",
        "{ 1 2 [ ] }",
        "{ 1..2 }",
    };
    for (const char* p : unbuildable) {
        TqzPDPostScriptFunction f(p, 1, {0, 1});
        EXPECT_FALSE(f.IsOk()) << p;
    }
    EXPECT_FALSE(TqzPDPostScriptFunction(deepTooFar, 1, {0, 1}).IsOk());
    EXPECT_FALSE(TqzPDPostScriptFunction(longProgram, 1, {0, 1}).IsOk());
    TqzPDPostScriptFunction deep(deepOk, 1, {0, 1});
    ASSERT_TRUE(deep.IsOk());
    EXPECT_EQ(eval(deep, {0})[0], 0.5);
    EXPECT_FALSE(deep.LastFailed());

    const std::string failing[] = {
        overflow,
        "{ pop pop }",          // underflow
        "{ true add }",         // wrong type
        "{ 1.5 2 idiv }",       // idiv of a real
        "{ 1 0 div }",
        "{ 7 0 mod }",
        "{ neg sqrt }",         // for positive inputs
        "{ pop 0 ln }",
        "{ pop 0 0 atan }",
        "{ pop }",              // too few outputs
        "{ pop true }",         // a boolean output
        "{ pop 1 { 2 } if }",   // not a boolean
        "{ 1 2 1000 1 roll }",  // more than the stack holds
        "{ -1 index }",
        "{ 1 -1 copy }",
        "{ pop 1e300 1e300 mul }",  // no finite answer
        "{ pop 3e9 cvi }",
    };
    for (const std::string& p : failing) {
        TqzPDPostScriptFunction f(p, 1, {0.25, 1});
        ASSERT_TRUE(f.IsOk()) << p;
        EXPECT_EQ(eval(f, {0.5})[0], 0.25) << p;
        EXPECT_TRUE(f.LastFailed()) << p;
    }
    // A failure leaves the function usable for the next evaluation.
    TqzPDPostScriptFunction f("{ dup 0.5 gt { pop pop } if }", 1, {0, 1});
    eval(f, {0.9});
    EXPECT_TRUE(f.LastFailed());
    EXPECT_EQ(eval(f, {0.3})[0], 0.3);
    EXPECT_FALSE(f.LastFailed());
}

// A Separation whose tint transform is a calculator function, and a
// function-based shading of one, against pdftoppm.
TEST(PDPostScriptFunction, TintTransformsAndShadingsMatchPdftoppm) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /ColorSpace << "
            "/Spot [/Separation /Spot /DeviceCMYK 5 0 R] >> /Shading << /Sh 6 0 R >> >> >>");
    pdf.addStream("<<", "/Spot cs 0.8 scn 10 10 80 80 re f q 100 0 100 100 re W n /Sh sh Q");
    pdf.addStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.5 mul exch 0 exch 0 }");
    pdf.add("<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 0 0 100 100 0] "
            "/Function 7 0 R >>");
    pdf.addStream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                  "{ 2 copy add 2 div 3 1 roll exch 360 mul sin 2 div 0.5 add }");
    writeFile(dir / "t.pdf", pdf.bytes());
    const Rendered ours = RenderFile(dir / "t.pdf");
    const QImage peer = RenderPeer(dir / "t.pdf");
    ASSERT_FALSE(ours.Image.isNull());
    // The tint 0.8 gives C 0.4 and Y 0.8: a yellow-green, not the black or
    // nothing of a missing transform.
    const QRgb spot = ours.Image.pixel(50 * 96 / 72, 50 * 96 / 72);
    const QRgb spotPeer = peer.pixel(50 * 96 / 72, 50 * 96 / 72);
    EXPECT_NEAR(qRed(spot), qRed(spotPeer), 3);
    EXPECT_NEAR(qGreen(spot), qGreen(spotPeer), 3);
    EXPECT_NEAR(qBlue(spot), qBlue(spotPeer), 3);
    if (haveTool("mutool")) {
        for (int dpi : {72, 150}) ExpectAtPeerLine(dir / "t.pdf", 1, dpi, "calculator tint and shading");
    }
}

}  // namespace
