// JPEG 2000 through OpenJPEG against opj_decompress on opj_compress output
// (J2K and JP2, RGB, 12-bit gray, sub-sampled sYCC); the pass-through filter, the BMP of
// the decoded picture, and JP2 encoding read back.
#include "FilterTestSupport.h"
#include "JPXStream.h"
#include "qzJPXBitmap.h"

#include <gtest/gtest.h>

using namespace filtertest;
using orivant::test::TempDir;
using orivant::test::readFile;
using orivant::test::writeFile;

namespace {

// Samples are stored interleaved in file order, comps values per pixel, at the file's own depth. A
// 12-bit picture keeps values up to 4095 here, and callers scale by maxval themselves.
struct Pnm {
    int width = 0, height = 0, maxval = 255, comps = 1;
    std::vector<int> samples;
};

// P6 gives three components and every other magic gives one. When the header has no magic the
// result has zero samples, so callers compare the dimensions before indexing into it.
Pnm readPnm(const std::string& d) {
    const orivant::test::NetpbmHeader h = orivant::test::readNetpbmHeader(d);
    Pnm p;
    p.comps = h.magic == "P6" ? 3 : 1;
    p.width = h.width;
    p.height = h.height;
    p.maxval = h.maxval;
    if (h.magic.empty()) return p;
    const bool wide = p.maxval > 255;
    // Samples above 255 take two bytes, high byte first, so 0x0F 0xA0 becomes 4000. The bound
    // keeps a lone trailing byte from being read as half a sample. The loop runs to the end of the
    // data and does not stop at width times height.
    for (size_t i = h.dataAt; i + (wide ? 1 : 0) < d.size(); i += wide ? 2 : 1)
        p.samples.push_back(wide ? (uint8_t(d[i]) << 8) | uint8_t(d[i + 1]) : uint8_t(d[i]));
    return p;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Both decoders read the same encoded file, so the encoder's loss cancels out and even the -r
// cases can demand identical pixels.
TEST(JPXStream, MatchesOpjDecompress) {
    ORIVANT_REQUIRE_TOOL("opj_compress");
    ORIVANT_REQUIRE_TOOL("opj_decompress");
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    auto src = dir / "src.ppm";
    ASSERT_EQ(sh("convert -size 67x45 -seed 2 plasma:fractal -depth 8 " + quote(src)).exitCode, 0);
    // 12-bit gray written by hand: a ramp with texture.
    std::string pgm = "P5\n61 37\n4095\n";
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x) {
            // The remainder keeps values within the declared maximum of 4095. At x 60, y 36 the
            // sum is 4020 + 1476 + 26 = 5522, which wraps to 1426.
            int v = (x * 67 + y * 41 + (x * y) % 97) % 4096;
            pgm.push_back(char(v >> 8));
            pgm.push_back(char(v & 0xFF));
        }
    auto gray = dir / "gray12.pgm";
    writeFile(gray, pgm);
    struct Case {
        std::filesystem::path input;
        const char* out;
        // The -r option sets a compression ratio and makes the file lossy, -t sets the tile size
        // and -n the number of resolutions. With 32x32 tiles the 67x45 picture has 3 by 2 tiles,
        // the last column 3 pixels wide and the last row 13 high.
        const char* options;
    } cases[] = {
        {src, "rgb.j2k", ""},
        {src, "rgb.jp2", "-r 20"},
        {src, "rgbtiles.jp2", "-t 32,32 -n 3"},
        {gray, "gray.jp2", ""},
        {gray, "gray.j2k", "-r 10"},
    };
    for (const auto& c : cases) {
        auto enc = dir / c.out;
        // opj_decompress picks its output format from the extension, and the magic it writes then
        // decides the component count in readPnm.
        auto ref = dir / (std::string(c.out) + (c.input == gray ? ".pgm" : ".ppm"));
        ASSERT_EQ(sh("opj_compress -i " + quote(c.input) + " -o " + quote(enc) + " " + c.options +
                     " > /dev/null")
                      .exitCode,
                  0)
            << c.out;
        ASSERT_EQ(sh("opj_decompress -i " + quote(enc) + " -o " + quote(ref) + " > /dev/null").exitCode, 0)
            << c.out;
        Pnm want = readPnm(readFile(ref));
        TqzJPXBitmap b;
        b.LoadFromStream(bytes(readFile(enc)));
        ASSERT_EQ(b.Width, want.width) << c.out;
        ASSERT_EQ(b.Height, want.height) << c.out;
        const int bpp = b.BitsPerPixel / 8;
        ASSERT_EQ(bpp, want.comps == 3 ? 3 : 1) << c.out;
        int maxDiff = 0;
        for (size_t i = 0; i < size_t(b.Width) * b.Height; ++i)
            for (int k = 0; k < want.comps; ++k) {
                // Pixels holds colour as blue, green, red with no padding between rows, while the
                // PPM runs red, green, blue. Red, k = 0, is therefore at offset 2.
                int ours = want.comps == 3 ? b.Pixels[i * 3 + 2 - k] : b.Pixels[i];
                // The reference is brought to 8 bits by truncating division: 2048 of 4095 gives
                // 127, not 128. Rounding here would break the exact match for 12-bit gray.
                int ref8 = int(int64_t(want.samples[i * want.comps + k]) * 255 / want.maxval);
                maxDiff = std::max(maxDiff, std::abs(ours - ref8));
            }
        EXPECT_EQ(maxDiff, 0) << c.out;
    }
}

// opj_compress writes planar YCbCr input (.yuv) with sub-sampled chroma
// as an sYCC JP2; opj_decompress upsamples the chroma and converts to RGB
// in integers, we in floating point: within 2 levels.
TEST(JPXStream, SubsampledSyccMatchesOpjDecompress) {
    ORIVANT_REQUIRE_TOOL("opj_compress");
    ORIVANT_REQUIRE_TOOL("opj_decompress");
    TempDir dir;
    struct Case {
        int width, height, dx, dy;
        const char* options;
    } cases[] = {
        {64, 48, 2, 2, ""},           // 4:2:0
        {37, 29, 2, 2, "-n 3"},       // 4:2:0, odd sizes: the last chroma sample covers one pixel
        {50, 31, 2, 1, "-n 4 -r 8"},  // 4:2:2, lossy
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                                 std::to_string(c.dx) + "x" + std::to_string(c.dy);
        // Chroma sizes round up, so 37x29 at 2x2 needs planes of 19x15.
        const int cw = (c.width + c.dx - 1) / c.dx, ch = (c.height + c.dy - 1) / c.dy;
        std::string yuv;
        // Luma stays within 16 to 235, and the chroma below within 64 to 191. The two chroma
        // planes get different slopes, so swapping them would show.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) yuv.push_back(char(16 + (x * 5 + y * 3 + (x * y) % 23) % 220));
        for (int plane = 0; plane < 2; ++plane)
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) yuv.push_back(char(64 + (plane ? x * 7 + y : y * 9 + x * 2) % 128));
        auto in = dir / (name + ".yuv");
        auto enc = dir / (name + ".jp2");
        auto ref = dir / (name + ".ppm");
        writeFile(in, yuv);
        // A .yuv file has no header, so the geometry must be passed in. The second case yields
        // 37,29,3,8,u@1x1:2x2:2x2.
        const std::string format = std::to_string(c.width) + "," + std::to_string(c.height) + ",3,8,u@1x1:" +
                                   std::to_string(c.dx) + "x" + std::to_string(c.dy) + ":" + std::to_string(c.dx) +
                                   "x" + std::to_string(c.dy);
        ASSERT_EQ(sh("opj_compress -i " + quote(in) + " -o " + quote(enc) + " -F " + format + " " + c.options +
                     " > /dev/null")
                      .exitCode,
                  0)
            << name;
        ASSERT_EQ(sh("opj_decompress -i " + quote(enc) + " -o " + quote(ref) + " > /dev/null").exitCode, 0) << name;
        Pnm want = readPnm(readFile(ref));
        ASSERT_EQ(want.comps, 3) << name;
        TqzJPXBitmap b;
        b.LoadFromStream(bytes(readFile(enc)));
        ASSERT_EQ(b.Width, want.width) << name;
        ASSERT_EQ(b.Height, want.height) << name;
        ASSERT_EQ(b.BitsPerPixel, 24) << name;
        int maxDiff = 0;
        for (size_t i = 0; i < size_t(b.Width) * b.Height; ++i)
            for (int k = 0; k < 3; ++k)
                maxDiff = std::max(maxDiff, std::abs(int(b.Pixels[i * 3 + 2 - k]) - want.samples[i * 3 + k]));
        EXPECT_LE(maxDiff, 2) << name;
        std::printf("sYCC %s: largest difference %d\n", name.c_str(), maxDiff);
    }
}

TEST(JPXStream, FilterPassesBytesAndDecodesToBmp) {
    ORIVANT_REQUIRE_TOOL("opj_compress");
    TempDir dir;
    auto src = dir / "s.ppm";
    ASSERT_EQ(sh("convert -size 20x10 -seed 4 plasma:fractal -depth 8 " + quote(src)).exitCode, 0);
    auto enc = dir / "s.jp2";
    ASSERT_EQ(sh("opj_compress -i " + quote(src) + " -o " + quote(enc) + " -n 2 > /dev/null").exitCode, 0);
    const std::string jp2 = readFile(enc);
    auto s = chain("JPXDecode", jp2);
    ASSERT_TRUE(s);
    EXPECT_TRUE(decodeAllWays(*s, "jpx") == jp2);
    auto* jpx = dynamic_cast<TqzJPXStream*>(s->GetStream());
    ASSERT_TRUE(jpx);
    EXPECT_EQ(jpx->GetType(), stJPX);
    std::string bmp;
    jpx->GetDecodedStream(bmp);
    // A BMP has 54 header bytes, then 10 rows of 20 * 3 = 60 bytes, which is already a multiple of
    // 4 and needs no padding.
    ASSERT_EQ(bmp.size(), 54u + 10 * 60);
    EXPECT_EQ(bmp.substr(0, 2), "BM");

    // Damaged data raises the decoder's error; unknown data the type error.
    TqzJPXBitmap b;
    // A try block is used because the message is checked too; ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        b.LoadFromStream(bytes("not a picture at all"));
        ADD_FAILURE();
    } catch (const EJpeg2000Error& e) {
        EXPECT_STREQ(e.what(), "Unknown JPEG 2000 file type");
    }
    EXPECT_THROW(b.LoadFromStream(bytes(jp2.substr(0, 60))), EJpeg2000Error);
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        std::string bad = jp2;
        // Damage starts at offset 100, so the file is still recognised as JP2 and the bad bytes
        // reach the later stages. Either a decoded picture or EJpeg2000Error is accepted; another
        // exception type fails the test. The same bitmap object is loaded again after each
        // failure.
        for (int k = 0; k < 4; ++k) bad[100 + rng() % (bad.size() - 100)] = char(rng());
        try {
            b.LoadFromStream(bytes(bad));
        } catch (const EJpeg2000Error&) {
        }
    }
}

TEST(JPXStream, EncodesJp2ThatDecodesBack) {
    TqzJPXBitmap b;
    b.Width = 33;
    b.Height = 17;
    b.BitsPerPixel = 24;
    b.Pixels.resize(33 * 17 * 3);
    // A row is 33 * 3 = 99 bytes, so i / 99 is the row number and makes the pattern vary from row
    // to row. Byte 99 is 693 ^ 1 = 692, stored as 180.
    for (size_t i = 0; i < b.Pixels.size(); ++i) b.Pixels[i] = uint8_t((i * 7) ^ (i / 99));
    b.Lossless = true;
    std::string jp2;
    b.SaveToStream(jp2);
    ASSERT_GT(jp2.size(), 12u);
    // A JP2 file opens with a 12-byte signature box: four length bytes, then this type.
    EXPECT_EQ(jp2.substr(4, 4), "jP  ");
    TqzJPXBitmap back;
    back.LoadFromStream(bytes(jp2));
    EXPECT_EQ(back.Width, 33);
    EXPECT_EQ(back.Pixels, b.Pixels);

    // The same pixels are encoded again with loss; only the smaller size is checked, not the
    // decoded picture.
    b.Lossless = false;
    b.Quality = 60;
    std::string lossy;
    b.SaveToStream(lossy);
    EXPECT_LT(lossy.size(), jp2.size());
}
