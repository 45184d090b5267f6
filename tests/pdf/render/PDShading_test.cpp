// Shadings of every type, as sh and as shading patterns for fills and
// strokes, in device, Lab and indexed colour, against pdftoppm and mutool;
// the corpus files that hold them; shadings kept in the picture so that a
// zoomed replay is drawn afresh; and shadings of hostile shape or size.

#include "MiniPdf.h"
#include "PDShading.h"
#include "PeerLine.h"
#include "RecordingDevice.h"

#include <QByteArray>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace orivant::test;

namespace {

// Mesh data, most significant bit first.
struct Bits {
    // Only whole bytes land here; bits of an unfinished byte wait in Acc, and Count says how many,
    // 0 to 7 between calls. Nothing pads or flushes them, so a mesh has to end on a byte boundary.
    // An RGB vertex with its flag does: 8 + 16 + 16 + 24 = 64 bits.
    std::string Out;
    uint32_t Acc = 0;
    int Count = 0;
    // Writes the low N bits of V, highest first, and drops any bits above them without notice. A
    // negative coordinate would therefore wrap to the far side of the page, so points have to stay
    // within 300 x 200.
    void Put(uint64_t V, int N) {
        for (int i = N - 1; i >= 0; --i) {
            Acc = (Acc << 1) | ((V >> i) & 1);
            if (++Count == 8) {
                Out.push_back(static_cast<char>(Acc));
                Acc = 0;
                Count = 0;
            }
        }
    }
    // A coordinate on the page (300 x 200) in 16 bits.
    void X(double V) { Put(static_cast<uint64_t>(std::lround(V / 300 * 65535)), 16); }
    // Y(100) gives 32767.5, stored as 32768, which a Decode range of 0 to 200 turns back into
    // about 100.0015. One step is about 0.003 units.
    void Y(double V) { Put(static_cast<uint64_t>(std::lround(V / 200 * 65535)), 16); }
    // Components run from 0 to 1, so 0.6 is stored as 153. A palette index cannot go through here,
    // since index 1 would become 255.
    void C(std::initializer_list<double> Comps) {
        for (double c : Comps) Put(static_cast<uint64_t>(std::lround(c * 255)), 8);
    }
};

// Length counts the data alone, not the line break before endstream. The data travel as
// std::string because mesh bytes may be zero.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const char* kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
// One pair for x, one for y and three for colour, so this fits only meshes with three components.
// Meshes in CMYK, with a palette or with a function spell out their own Decode.
const char* kMeshDecode = "/Decode [0 300 0 200 0 1 0 1 0 1]";
const char* kMeshBits = "/BitsPerCoordinate 16 /BitsPerComponent 8";

// A patch over the rectangle (x, y, w, h), its sides bent; Tensor adds the
// four inner points. Continued: only the points and colours a patch that
// continues the one below it (flag 1) gives.
void Patch(Bits& B, bool Tensor, int Flag, double x, double y, double w, double h,
           const std::vector<std::initializer_list<double>>& Colors) {
    // Grid point (i, j) lies i thirds up and j thirds across. The left, right and top sides each
    // have one point moved out and the bottom stays straight. The shift of (1, 1) reaches the data
    // only for a tensor patch, as a Coons patch never writes inner points.
    const auto at = [&](int i, int j) {
        double px = x + w * j / 3.0, py = y + h * i / 3.0;
        if (i == 1 && j == 0) px -= 15;
        if (i == 2 && j == 3) px += 12;
        if (i == 3 && j == 1) py += 10;
        if (i == 1 && j == 1) py -= 20;  // an inner point
        return std::pair{px, py};
    };
    // Here P[i][j] runs with i along y and j along x.
    const int order[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    // The inner points go round the same way as the outline above, starting next to its first
    // corner. Writing them row by row would swap the last two and fold the surface.
    const int inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    B.Put(static_cast<uint64_t>(Flag), 8);
    // With a flag set, the first four points are taken from the patch before and must not be
    // written. A continued Coons patch in RGB is then 1 + 8 * 4 + 2 * 3 = 39 bytes, against 61 for
    // one that stands alone.
    for (int k = Flag ? 4 : 0; k < 12; ++k) {
        const auto [px, py] = at(order[k][0], order[k][1]);
        B.X(px);
        B.Y(py);
    }
    if (Tensor)
        for (const auto& p : inner) {
            const auto [px, py] = at(p[0], p[1]);
            B.X(px);
            B.Y(py);
        }
    // A continued patch also inherits its first two colours. Callers still pass four, and the
    // first two are placeholders that are skipped.
    for (size_t k = Flag ? 2 : 0; k < Colors.size(); ++k) B.C(Colors[k]);
}

struct ShadingCase {
    const char* name;
    std::string resources;
    std::string content;
    std::vector<std::string> objects;  // from object 5 on
};

// The resources refer to objects by number: the shading has to come first in the list, as object
// 5, and a pattern or function second, as object 6. The picture file test below also picks its
// cases by "/Shading" in the resources and a list of one object, so a change to either alters what
// it covers.
std::vector<ShadingCase> Cases() {
    std::vector<ShadingCase> cases;
    const std::string shRes = "<< /Shading << /Sh 5 0 R >> >>";
    const std::string patRes = "<< /Pattern << /P 6 0 R >> >>";
    const auto pattern = [](const std::string& extra) {
        return "<< /PatternType 2 /Shading 5 0 R " + extra + " >>";
    };
    // The matrix turns by 30 degrees about (150, 10). The clip is 140 wide while the axis covers
    // only 30 to 110, so a strip of 30 at both ends has to stay bare.
    cases.push_back({"axial without extend, sh under a rotated clip", shRes,
                     "q 0.866 0.5 -0.5 0.866 150 10 cm 0 0 140 110 re W n /Sh sh Q",
                     {std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [30 0 110 0] /Function ") +
                      kRedToBlue + " >>"}});
    // One function per component, each with a single output. Halfway along the axis they give 0.5,
    // 0.25 and 0.5, the green lagging because of its exponent 2.
    cases.push_back({"axial extended both ways with a function array, sh", shRes,
                     "q 20 20 260 160 re W n /Sh sh Q",
                     {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 40 200 160] /Extend [true true] "
                      "/Function [<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.8] /N 1 >>] >>"}});
    // The bound 0.4 falls at x = 60 + 0.4 * 180 = 132, where both parts give pure cyan, so the
    // colour has no jump there. Beyond x = 240 the fill stays bare, because only the start is
    // extended.
    cases.push_back({"axial extended at the start, stitching function, CMYK pattern fill", patRes,
                     "/Pattern cs /P scn 10 10 280 180 re f",
                     {"<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [60 0 240 0] /Extend [true false] "
                      "/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions ["
                      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >> "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 1 1 0.2] /N 1 >>] >> >>",
                      pattern("")}});
    // The axis is the diagonal of the page, so every point of the page falls between its ends and
    // no Extend is needed. The components are L, a and b in their own ranges, not 0 to 1.
    cases.push_back({"axial in Lab, pattern fill of an ellipse", patRes,
                     "/Pattern cs /P scn 150 20 m 280 20 280 180 150 180 c 20 180 20 20 150 20 c f",
                     {"<< /ShadingType 2 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] "
                      ">>] /Coords [0 0 300 200] /Function << /FunctionType 2 /Domain [0 1] /C0 [20 -60 40] "
                      "/C1 [90 70 -50] /N 1 >> >>",
                      pattern("")}});
    // The matrix moves the circles to (140, 90) with radius 10 and (160, 100) with radius 60. The
    // first lies wholly inside the second, so its disc and everything outside the larger one stay
    // bare.
    cases.push_back({"radial without extend, pattern fill placed by the pattern matrix", patRes,
                     "/Pattern cs /P scn 0 0 300 200 re f",
                     {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 10 20 10 60] /Function ") +
                          kRedToBlue + " >>",
                      pattern("/Matrix [1 0 0 1 140 90]")}});
    // The fill reaches from 10 to 290 and 10 to 190, past the box on all four sides, so the case
    // also covers what happens outside the box. Background counts for pattern fills but not for
    // sh, hence the pattern.
    cases.push_back({"radial extended both ways with background and box", patRes,
                     "/Pattern cs /P scn 10 10 280 180 re f",
                     {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 100 0 170 110 50] "
                                  "/Extend [true true] /Background [0 1 0] /BBox [40 30 260 170] /Function ") +
                          kRedToBlue + " >>",
                      pattern("")}});
    // The function yields a palette index from 0 to 3 instead of a colour. Halfway out it is 1.5,
    // between two entries, so the case depends on how an index with a fraction is handled.
    cases.push_back({"radial in indexed colour, sh", shRes, "/Sh sh",
                     {"<< /ShadingType 3 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFF00>] "
                      "/Coords [150 100 0 150 100 90] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [3] "
                      "/N 1 >> >>"}});
    // The matrix takes the unit square to the corners (60, 30), (260, 60), (230, 180) and (30,
    // 150), and the clip cuts off the part above 170. The sample string needs its explicit length,
    // 2 * 2 * 3 = 12, because it holds zero bytes that would end a C string early.
    cases.push_back({"function-based with a sampled function and a matrix, sh", shRes,
                     "q 30 30 240 140 re W n /Sh sh Q",
                     {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [200 30 -30 120 60 30] "
                      "/Function 6 0 R >>",
                      Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
                             std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12))}});
    {
        Bits b;
        const auto vertex = [&](int flag, double x, double y, std::initializer_list<double> c) {
            b.Put(static_cast<uint64_t>(flag), 8);
            b.X(x);
            b.Y(y);
            b.C(c);
        };
        vertex(0, 20, 20, {1, 0, 0});
        vertex(0, 150, 30, {0, 1, 0});
        vertex(0, 60, 170, {0, 0, 1});
        vertex(1, 200, 180, {1, 1, 0});  // b, c, d
        // The names refer to the triangle just before, not to the first one: a is now (150, 30)
        // and c is (200, 180), since the flag 1 vertex moved them along.
        vertex(2, 280, 60, {0, 1, 1});   // a, c, d
        cases.push_back({"free-form triangles in RGB with both continuations, sh", shRes, "/Sh sh",
                         {Stream(std::string("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerFlag 8 ") + kMeshBits +
                                     " " + kMeshDecode,
                                 b.Out)}});
    }
    {
        Bits b;
        const auto vertex = [&](double x, double y, double index) {
            b.Put(0, 8);
            b.X(x);
            b.Y(y);
            // Decode maps the byte from 0 to 255 onto itself, so the index is written as it is.
            b.Put(static_cast<uint64_t>(index), 8);
        };
        vertex(30, 30, 0);
        vertex(270, 40, 1);
        vertex(150, 180, 2);
        cases.push_back({"free-form triangle in indexed colour as pattern fill", patRes,
                         "/Pattern cs /P scn 0 0 300 200 re f",
                         {Stream("/ShadingType 4 /ColorSpace [/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>] "
                                 "/BitsPerFlag 8 /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                 "/Decode [0 300 0 200 0 255]",
                                 b.Out),
                          pattern("")}});
    }
    {
        Bits b;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                b.X(20 + c * 85 + r * 5);
                b.Y(20 + r * 75 + (c % 2) * 10);
                // A single parameter takes the place of the colour, because the shading has a
                // function. It rises evenly over the 12 vertices: number 5 gets 29788, about 0.45,
                // and number 11 gets 65535, exactly 1. A lattice has no flags.
                b.Put(static_cast<uint64_t>((r * 4 + c) * 65535 / 11), 16);
            }
        cases.push_back({"lattice with a function, sh", shRes, "/Sh sh",
                         {Stream(std::string("/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 4 "
                                             "/BitsPerCoordinate 16 /BitsPerComponent 16 /Decode [0 300 0 200 0 1] "
                                             "/Function ") +
                                     kRedToBlue,
                                 b.Out)}});
    }
    {
        Bits b;
        Patch(b, false, 0, 40, 20, 200, 80, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}});
        Patch(b, false, 1, 40, 100, 200, 80, {{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}});
        cases.push_back({"Coons patches with a continued edge, RGB, sh", shRes, "/Sh sh",
                         {Stream(std::string("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerFlag 8 ") + kMeshBits +
                                     " " + kMeshDecode,
                                 b.Out)}});
    }
    {
        Bits b;
        // Four components make Decode six pairs long, so the shared constant with five cannot be
        // used here.
        Patch(b, true, 0, 30, 30, 240, 140, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0.6}});
        cases.push_back({"tensor patch in CMYK as pattern fill", patRes, "/Pattern cs /P scn 0 0 300 200 re f",
                         {Stream(std::string("/ShadingType 7 /ColorSpace /DeviceCMYK /BitsPerFlag 8 ") + kMeshBits +
                                     " /Decode [0 300 0 200 0 1 0 1 0 1 0 1]",
                                 b.Out),
                          pattern("")}});
    }
    // The axis lies in page space, not in that of the glyphs, so the colour runs once across the
    // word and does not start again at each letter.
    cases.push_back({"text filled with a shading pattern",
                     "<< /Pattern << /P 6 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                     ">> >> >>",
                     "/Pattern cs /P scn BT /F1 90 Tf 10 60 Td (Shade) Tj ET",
                     {std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 290 0] /Function ") +
                          kRedToBlue + " >>",
                      pattern("")}});
    // Round caps reach 12 units past the ends of the line, to x = 18 and x = 282, while the axis
    // stops at 30 and 270. Without Extend those parts of the stroke stay bare.
    cases.push_back({"a wide stroke painted with a shading pattern", patRes,
                     "/Pattern CS /P SCN 24 w 1 J 30 30 m 150 170 l 270 40 l S",
                     {std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [30 0 270 0] /Function ") +
                          kRedToBlue + " >>",
                      pattern("")}});
    return cases;
}

TEST(PDShading, EveryKindMatchesThePeers) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    for (const ShadingCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "s.pdf", onePagePdf("[0 0 300 200]", c.resources, c.content, "", c.objects));
        // Something was painted: the page is not all white.
        const Rendered r = RenderFile(dir / "s.pdf", 72);
        // The next line dereferences the picture, so a missing one has to end the test here; the
        // cases after it then do not run.
        ASSERT_TRUE(r.Picture);
        EXPECT_FALSE(r.Picture->GetShadings().empty());
        // At 72 dpi a unit is one pixel; at 150 dpi the page is 625 pixels wide, so edges fall
        // between pixels as well.
        for (int dpi : {72, 150}) ExpectAtPeerLine(dir / "s.pdf", 1, dpi, c.name);
    }
}

TEST(PDShading, CorpusFilesReachThePeerLine) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir() / "feature-files");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    const char* files[] = {"coons-allflags-withfunction.pdf", "function_based_shading.pdf", "radial_gradients.pdf",
                           "shading_extend.pdf", "type4psfunc.pdf"};
    for (const char* name : files) {
        TempDir dir;
        // A copy in our own folder, so the peers' images land there.
        const std::filesystem::path file = dir / name;
        std::filesystem::copy_file(corpusDir() / "feature-files" / name, file);
        const auto pages = run({"pdfinfo", file.string()});
        int count = 1;
        // The offset 6 is the length of "Pages:", and stoi skips the blanks that follow. If the
        // label is absent, only the first page is compared.
        if (const size_t at = pages.out.find("Pages:"); at != std::string::npos)
            count = std::stoi(pages.out.substr(at + 6));
        for (int page = 1; page <= count; ++page)
            for (int dpi : {72, 150}) ExpectAtPeerLine(file, page, dpi, name);
    }
}

// The picture keeps the shading, not pixels: replayed eight times larger it
// matches pdftoppm at eight times the resolution, and it survives the
// picture file.
TEST(PDShading, ZoomedReplayIsDrawnAtTheTargetResolution) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    Bits b;
    // The patch in the right half, on the page of 100 x 60 (its data are in
    // units of a 300 x 200 page, like the other meshes).
    Patch(b, false, 0, 60, 5, 35, 50, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}});
    // The two shadings must not overlap. The clip ends at x = 50, and the left side of the patch,
    // though its control point is at 45, bulges only to about 60 - 15 * 4 / 9 = 53.3.
    writeFile(dir / "z.pdf",
              onePagePdf("[0 0 100 60]", "<< /Shading << /A 5 0 R /B 6 0 R >> >>", "q 0 0 50 60 re W n /A sh Q /B sh", "",
                         {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [30 30 2 30 30 25] "
                                      "/Function ") +
                              kRedToBlue + " >>",
                          Stream(std::string("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerFlag 8 ") + kMeshBits +
                                     " /Decode [0 300 0 200 0 1 0 1 0 1]",
                                 b.Out)}));
    const Rendered r = RenderFile(dir / "z.pdf", 72);
    ASSERT_TRUE(r.Picture);
    EXPECT_EQ(r.Picture->GetShadings().size(), 2u);
    // An image here would mean that a shading had been turned into pixels at 72 dpi, which no
    // later zoom could sharpen.
    EXPECT_TRUE(r.Picture->GetImages().empty());
    const std::optional<TqzPagePicture> read = TqzPagePictureFile::Read(TqzPagePictureFile::Write(*r.Picture));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetShadings().size(), 2u);
    // The page of 100 x 60 times eight. The peer is run at 8 * 72 = 576 dpi to give the same size,
    // which the scoring below relies on.
    QImage zoomed(800, 480, QImage::Format_RGB32);
    zoomed.fill(Qt::white);
    {
        QPainter painter(&zoomed);
        read->Replay(painter, QRectF(0, 0, 800, 480));
    }
    run({"pdftoppm", "-r", "576", "-singlefile", "-png", (dir / "z.pdf").string(), (dir / "big").string()});
    const QImage peer(QString::fromStdString((dir / "big.png").string()));
    ASSERT_EQ(peer.size(), zoomed.size());
    const PeerScore s = ScoreAgainst(zoomed, peer);
    EXPECT_GE(s.Psnr, 30);
    EXPECT_GE(s.Within, 0.99);
    // Neighbouring pixels along the radial ramp differ by little: no steps
    // of an image drawn at 72 dpi and enlarged.
    int largest = 0;
    // Row 240 passes through the centre of the circles, at pixel 240. The inner circle ends at
    // pixel 256 and the clip at 400, so this range touches nothing but the ramp.
    for (int x = 262; x < 395; ++x)
        largest = std::max(largest, std::abs(qBlue(zoomed.pixel(x, 240)) - qBlue(zoomed.pixel(x - 1, 240))));
    // Blue climbs by 255 over 23 * 8 = 184 pixels, about 1.4 a pixel, so 3 leaves room for
    // rounding. An enlarged 72 dpi image would jump by about 11 at every eighth pixel.
    EXPECT_LE(largest, 3);
}

// What hostile shadings may not do: crash, hang, or paint what they cannot
// describe. Each case paints in the middle of the page or leaves it white.
TEST(PDShading, HostileShadingsEndWithinTheLimits) {
    struct Bad {
        const char* name;
        std::string shading;
        // Says whether the pixel in the middle of the page, (150, 100), ends up other than white.
        // Paint elsewhere goes unnoticed, so a new case has to aim at that point.
        bool paints;
    };
    std::vector<Bad> cases;
    const std::string rgb = "/ColorSpace /DeviceRGB ";
    cases.push_back({"function of two inputs for an axial shading",
                     "<< /ShadingType 2 " + rgb + "/Coords [0 0 300 0] /Function << /FunctionType 4 /Domain [0 1 0 1] "
                     "/Range [0 1 0 1 0 1] >> >>", false});
    cases.push_back({"function of one output for RGB",
                     "<< /ShadingType 2 " + rgb + "/Coords [0 0 300 0] /Function << /FunctionType 2 /Domain [0 1] "
                     "/N 1 >> >>", false});
    cases.push_back({"two functions for three components",
                     "<< /ShadingType 2 " + rgb + "/Coords [0 0 300 0] /Function [<< /FunctionType 2 /Domain [0 1] "
                     "/N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >>] >>", false});
    cases.push_back({"no function", "<< /ShadingType 3 " + rgb + "/Coords [0 0 1 0 0 50] >>", false});
    cases.push_back({"coordinates missing", std::string("<< /ShadingType 2 ") + rgb + "/Function " + kRedToBlue + " >>",
                     false});
    cases.push_back({"negative radius",
                     std::string("<< /ShadingType 3 ") + rgb + "/Coords [0 0 -5 0 0 50] /Function " + kRedToBlue + " >>",
                     false});
    // Both circles are points on the very pixel that is checked, so even a single dot, or an
    // extension of them over the page, would show.
    cases.push_back({"circles of no size",
                     std::string("<< /ShadingType 3 ") + rgb + "/Coords [150 100 0 150 100 0] /Extend [true true] "
                     "/Function " + kRedToBlue + " >>", false});
    cases.push_back({"an empty domain for a function-based shading",
                     std::string("<< /ShadingType 1 ") + rgb + "/Domain [1 1 0 1] /Function << /FunctionType 4 >> >>",
                     false});
    // The unit square becomes a thousand million units wide, centred near the origin, so the page
    // sees inputs of about 0.5 only. The function then gives 0.5, 0.5 and 0.25, which is not
    // white. Work that grew with the size of the square rather than the page would not finish.
    cases.push_back({"a function-based shading stretched past any page",
                     "<< /ShadingType 1 " + rgb + "/Domain [0 1 0 1] /Matrix [1000000000 0 0 1000000000 -500000000 -500000000] /Function 6 0 R >>",
                     true});
    cases.push_back({"unknown type", "<< /ShadingType 9 " + rgb + ">>", false});
    cases.push_back({"a mesh that is not a stream",
                     "<< /ShadingType 4 " + rgb + "/BitsPerFlag 8 " + kMeshBits + " " + kMeshDecode + " >>", false});
    {
        Bits b;  // every triangle degenerate: points on one line, or one point
        for (int k = 0; k < 3; ++k) {
            b.Put(0, 8), b.X(10 + 100 * k), b.Y(10 + 60 * k), b.C({1, 0, 0});
        }
        // The three vertices coincide on the pixel that is checked; the triangle before it is a
        // line that passes a few units away.
        for (int k = 0; k < 3; ++k) b.Put(0, 8), b.X(150), b.Y(100), b.C({0, 1, 0});
        cases.push_back({"degenerate triangles",
                         Stream("/ShadingType 4 " + rgb + "/BitsPerFlag 8 " + kMeshBits + " " + kMeshDecode, b.Out),
                         false});
    }
    {
        Bits b;  // a continuation before any triangle, and a triangle cut short
        b.Put(1, 8), b.X(10), b.Y(10), b.C({1, 0, 0});
        // Only the flag and the point are written, 5 of the 8 bytes of a vertex, and the other two
        // vertices are absent.
        b.Put(0, 8), b.X(20), b.Y(20);
        cases.push_back({"continuation first and data cut short",
                         Stream("/ShadingType 4 " + rgb + "/BitsPerFlag 8 " + kMeshBits + " " + kMeshDecode, b.Out),
                         false});
    }
    {
        // More patches than a picture keeps, each continuing the last and
        // stepping up the page: the data compress to little.
        Bits b;
        // A height of 0.0005 is about 0.16 of a coordinate step and rounds to 0, so only the bent
        // point of the top side, near 10, leaves the foot of the page. The continued patches below
        // thus have identical bytes, which is why they pack so well.
        Patch(b, false, 0, 100, 0, 100, 0.0005, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}});
        const std::string first = b.Out;
        Bits more;
        for (uint32_t k = 0; k < TqzPictureShading::kMaxPatches + 1000; ++k)
            Patch(more, false, 1, 100, 0, 100, 0.0005, {{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}});
        // qCompress puts a four-byte length in front of its output, which FlateDecode would take
        // for a broken header, so it is cut off.
        const QByteArray packed =
            qCompress(QByteArray::fromStdString(first + more.Out), 1).mid(4);  // the zlib stream
        // They lie along the foot of the page, away from its middle.
        cases.push_back({"more patches than are kept",
                         Stream("/ShadingType 6 " + rgb + "/BitsPerFlag 8 " + kMeshBits + " " + kMeshDecode +
                                    " /Filter /FlateDecode",
                                packed.toStdString()),
                         false});
    }
    // Read as a flag, each byte is 5, while valid flags end at 3, and 7 is not a width that
    // coordinates may have.
    cases.push_back({"a patch flag past 3 and bits of an unknown width",
                     Stream("/ShadingType 6 " + rgb + "/BitsPerFlag 8 /BitsPerCoordinate 7 /BitsPerComponent 8 " +
                                kMeshDecode,
                            std::string(200, '\x05')),
                     false});
    // A cell needs two neighbours in a row, so however many vertices the data hold, they enclose
    // no area.
    cases.push_back({"a lattice of one vertex per row",
                     Stream("/ShadingType 5 " + rgb + "/VerticesPerRow 1 " + kMeshBits + " " + kMeshDecode,
                            std::string(100, '\x40')),
                     false});
    cases.push_back({"a calculator function that overflows its stack",
                     std::string("<< /ShadingType 2 ") + rgb + "/Coords [0 0 300 0] /Function 6 0 R >>", true});

    // The program pushes 150 ones where three outputs are wanted. Three ones would be white, the
    // same as bare paper, so the case passes only if the overflow yields some other colour.
    std::string overflow = "{";
    for (int i = 0; i < 150; ++i) overflow += " 1";
    overflow += " }";
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Object 6 is written for all cases, but only the two that name it use it. The overflowing
        // program is picked by the word "overflows" in the case's name, so renaming that case
        // would hand it the other function. That one turns x and y into x, y and x * y.
        const std::string function =
            std::string(c.name).find("overflows") != std::string::npos
                ? Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", overflow)
                : Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy mul }");
        writeFile(dir / "b.pdf", onePagePdf("[0 0 300 200]", "<< /Shading << /Sh 5 0 R >> >>", "/Sh sh", "",
                                            {c.shading, function}));
        const Rendered r = RenderFile(dir / "b.pdf", 72);
        ASSERT_FALSE(r.Image.isNull());
        const QRgb middle = r.Image.pixel(150, 100);
        EXPECT_EQ(middle != qRgb(255, 255, 255), c.paints) << std::hex << middle;
        // The limit has to hold in the picture itself, since white paper alone would not show how
        // many patches were kept.
        for (const TqzPictureShading& s : r.Picture->GetShadings())
            EXPECT_LE(s.Patches.size(), TqzPictureShading::kMaxPatches);
    }
}

// Pictures holding shadings of every kind survive their file, and damaged
// files read as absent or replay without harm.
TEST(PDShading, PictureFilesWithShadingsReadBackOrNotAtAll) {
    TempDir dir;
    std::vector<std::string> objects;
    std::string resources = "<< /Shading << ", content;
    const std::vector<ShadingCase> cases = Cases();
    int n = 5;
    for (const ShadingCase& c : cases) {
        // The shadings of the sh cases, each as its own resource.
        if (c.resources.find("/Shading") == std::string::npos || c.objects.size() != 1) continue;
        // The number n rises only for cases that are kept, so it stays equal to the object number
        // the shading gets, counted from 5.
        objects.push_back(c.objects[0]);
        resources += "/S" + std::to_string(n) + " " + std::to_string(n) + " 0 R ";
        // The scale is n - 5: the first shading is drawn under a matrix of zeros, the second at
        // its own size, and the sixth over 200 x 200 units. They lie on top of each other from the
        // lower left corner.
        content += "q " + std::to_string(n - 5) + " 0 0 " + std::to_string(n - 5) + " 0 0 cm 0 0 40 40 re W n /S" +
                   std::to_string(n) + " sh Q ";
        ++n;
    }
    resources += ">> >>";
    writeFile(dir / "all.pdf", onePagePdf("[0 0 300 200]", resources, content, "", objects));
    const Rendered r = RenderFile(dir / "all.pdf", 72);
    ASSERT_TRUE(r.Picture);
    // Six of the sh cases have a single object; the function-based one brings a second and is left
    // out. The shading under the zero matrix counts towards the six.
    ASSERT_GE(r.Picture->GetShadings().size(), 6u);
    const std::string bytes = TqzPagePictureFile::Write(*r.Picture);
    const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(bytes);
    ASSERT_TRUE(back);
    QImage again(r.Image.size(), QImage::Format_RGB32);
    again.fill(Qt::white);
    {
        QPainter painter(&again);
        back->Replay(painter, QRectF(0, 0, again.width(), again.height()));
    }
    // At the size of the first rendering the replay has to match it pixel for pixel, with no
    // tolerance, because both come from the same picture.
    EXPECT_EQ(again, r.Image);
    // Cut short anywhere, or with bytes changed, the file reads as absent or
    // as a picture that replays.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 300) {
        // The step is chosen so that at most 300 places are tried whatever the size. The first cut
        // leaves an empty file, and even that has to read as absent.
        EXPECT_FALSE(TqzPagePictureFile::Read(std::string_view(bytes).substr(0, cut))) << cut;
        std::string changed = bytes;
        // Flipping bits with a mask that is not zero changes the byte whatever its value, so no
        // round repeats the intact file.
        changed[cut] = static_cast<char>(changed[cut] ^ 0x5A);
        // A changed byte may leave a well-formed file with other numbers in it, so reading is
        // allowed to succeed. What is asked then is only that the replay ends; its pixels are not
        // looked at.
        if (std::optional<TqzPagePicture> p = TqzPagePictureFile::Read(changed)) {
            QImage image(60, 40, QImage::Format_RGB32);
            QPainter painter(&image);
            p->Replay(painter, QRectF(0, 0, 60, 40));
        }
    }
}

// sh reaches the device with the shading's type; an unknown name does not.
TEST(PDShading, ShReachesTheDeviceOnlyForANamedShading) {
    TempDir dir;
    writeFile(dir / "r.pdf", onePagePdf("[0 0 100 100]", "<< /Shading << /A 5 0 R >> >>", "/A sh /Missing sh", "",
                                        {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1] "
                                                     "/Function ") +
                                         kRedToBlue + " >>"}));
    auto doc = OpenDocument(dir / "r.pdf");
    TqzRecordingDevice device;
    RenderPage(*doc, 1, device, 72);
    // The count has to be one before the loop below means anything: with no call at all, the loop
    // would check nothing and pass.
    ASSERT_EQ(device.Count("DrawShading"), 1);
    for (const TqzDeviceCall& call : device.GetCalls())
        if (call.Name == "DrawShading") {
            EXPECT_EQ(call.Numbers, std::vector<double>{3});
        }
}

}  // namespace
