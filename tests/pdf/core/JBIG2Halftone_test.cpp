// Arithmetic-coded pattern dictionaries and halftone regions written by the
// tests' own encoder, at pattern widths around the powers of two (the
// dictionary's adaptive pixel sits one pattern width to the left, up to
// 255 pixels away), against the patterns coded and against jbig2dec (or
// pdftoppm, past the 128 pixels jbig2dec takes).
#include "JBIG2Decoder.h"
#include "JBIG2Encoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace jbig2test;
using orivant::test::TempDir;

namespace {

constexpr int PageInfo = 48, PatternDict = 16, ImmediateHalftone = 22, ImmediateGeneric = 38;

// Noise with some structure: each pattern its own density.
Bits noise(int w, int h, std::mt19937& rng, unsigned percent) {
    Bits b = blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.set(x, y, int(rng() % 100 < percent));
    return b;
}

// jbig2dec's page of an embedded stream, or an empty bitmap when it gives none.
Bits jbig2dec(const std::string& data, const TempDir& dir) {
    const auto in = dir / "in.jb2", out = dir / "out.pbm";
    orivant::test::writeFile(in, data);
    std::filesystem::remove(out);
    orivant::test::run({"jbig2dec", "-q", "-e", "-t", "pbm", "-o", out.string(), in.string()});
    if (!std::filesystem::exists(out)) return {};
    const std::string pbm = orivant::test::readFile(out);
    const orivant::test::NetpbmHeader h = orivant::test::readNetpbmHeader(pbm);
    if (h.magic != "P4") return {};
    const std::string bits = pbm.substr(h.dataAt);
    return Bits{h.width, h.height, std::vector<uint8_t>(bits.begin(), bits.end())};
}

// pdftoppm's picture of an embedded stream: a page of the one image at
// four points a pixel, drawn at 72 dpi and read back at each pixel's
// middle. (jbig2dec refuses pattern dictionaries wider than 128.)
Bits poppler(const std::string& data, int w, int h, const TempDir& dir) {
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string content = std::to_string(4 * w) + " 0 0 " + std::to_string(4 * h) + " 0 0 cm /I Do";
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(4 * w) + " " + std::to_string(4 * h) +
        "] /Resources << /XObject << /I 5 0 R >> >> /Contents 4 0 R >>");
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    add("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
        " /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] /Filter /JBIG2Decode /Length " +
        std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    const size_t xref = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char row[24];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
        pdf += row;
    }
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const auto in = dir / "in.pdf", out = dir / "out";
    orivant::test::writeFile(in, pdf);
    std::filesystem::remove(dir / "out.pgm");
    orivant::test::run({"pdftoppm", "-r", "72", "-gray", "-singlefile", in.string(), out.string()});
    const std::string pgm = orivant::test::readFile(dir / "out.pgm");
    const orivant::test::NetpbmHeader hd = orivant::test::readNetpbmHeader(pgm);
    if (hd.magic != "P5" || hd.width != 4 * w || hd.height != 4 * h) return {};
    Bits b = blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.set(x, y, uint8_t(pgm[hd.dataAt + size_t(4 * y + 2) * size_t(4 * w) + size_t(4 * x + 2)]) >= 128);
    return b;
}

size_t differing(const Bits& a, const Bits& b) {
    if (a.w != b.w || a.h != b.h) return size_t(-1);
    size_t n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) n += a.get(x, y) != b.get(x, y);
    return n;
}

}  // namespace

// A page of one halftone region: a row of cells showing four patterns in
// turn, each pattern as wide as the case says, in every template.
TEST(JBIG2Halftone, PatternWidthsAroundPowersOfTwo) {
    ORIVANT_REQUIRE_TOOL("jbig2dec");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    std::mt19937 rng(78);
    for (int tmpl = 0; tmpl < 4; ++tmpl) {
        for (int pw : {1, 7, 8, 9, 16, 63, 64, 65, 127, 128, 129, 200, 255}) {
            const int ph = 9, cells = 6;
            std::vector<Bits> patterns;
            for (unsigned i = 0; i < 4; ++i) patterns.push_back(noise(pw, ph, rng, 10 + 25 * i));
            std::vector<uint32_t> gray;
            for (int n = 0; n < cells; ++n) gray.push_back(uint32_t((n * 3 + 1) % 4));
            const uint32_t w = uint32_t(pw * cells), h = uint32_t(ph);
            const std::string data =
                segment(0, PageInfo, 1, pageInfo(w, h)) + segment(1, PatternDict, 1, patternDictionary(patterns, tmpl)) +
                segment(2, ImmediateHalftone, 1, halftoneRegion(w, h, cells, 1, pw, gray, patterns.size(), tmpl), {1});
            Bits expected = blank(int(w), int(h));
            for (int n = 0; n < cells; ++n)
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x) expected.set(n * pw + x, y, patterns[gray[size_t(n)]].get(x, y));
            const TqzJBIG2Image img = DecodeJBIG2(bytes(data), {});
            const Bits ours{img.Width, img.Height, img.Bits};
            const std::string label = "template " + std::to_string(tmpl) + ", patterns " + std::to_string(pw) + " wide";
            EXPECT_EQ(differing(ours, expected), 0u) << label;
            if (pw <= 128)
                EXPECT_EQ(differing(ours, jbig2dec(data, dir)), 0u) << label << ": not jbig2dec's page";
            else
                EXPECT_EQ(differing(ours, poppler(data, int(w), int(h), dir)), 0u) << label << ": not pdftoppm's";
        }
    }
}

// Generic regions whose adaptive pixels lie anywhere the format allows,
// far outside the context window on either side and on the row being
// coded, at widths around the powers of two.
TEST(JBIG2Halftone, GenericAdaptivePixelsAnywhere) {
    ORIVANT_REQUIRE_TOOL("jbig2dec");
    TempDir dir;
    std::mt19937 rng(79);
    const std::vector<std::vector<AT>> placements = {
        {{-128, 0}, {127, -1}, {-128, -128}, {0, -128}},
        {{-1, 0}, {-4, -1}, {3, -2}, {-3, -2}},
        {{-70, -3}, {-2, 0}, {40, -1}, {-9, -9}},
    };
    for (int tmpl = 0; tmpl < 4; ++tmpl)
        for (const std::vector<AT>& place : placements)
            for (int w : {15, 16, 17, 129, 257}) {
                const std::vector<AT> at = tmpl == 0 ? place : std::vector<AT>{place[0]};
                const Bits pic = noise(w, 24, rng, 30);
                const std::string data = segment(0, PageInfo, 1, pageInfo(uint32_t(w), 24)) +
                                         segment(1, ImmediateGeneric, 1, genericRegion(pic, tmpl, at));
                const TqzJBIG2Image img = DecodeJBIG2(bytes(data), {});
                const Bits ours{img.Width, img.Height, img.Bits};
                const std::string label = "template " + std::to_string(tmpl) + ", first AT (" +
                                          std::to_string(at[0].x) + "," + std::to_string(at[0].y) + "), width " +
                                          std::to_string(w);
                EXPECT_EQ(differing(ours, pic), 0u) << label;
                EXPECT_EQ(differing(ours, jbig2dec(data, dir)), 0u) << label << ": not jbig2dec's page";
            }
}
