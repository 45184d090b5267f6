// Our JPEG decoder against libjpeg-turbo's djpeg (integer transform, no
// smoothing) on files cjpeg and ImageMagick write, in every mode the
// decoder supports; hand-edited files show the header rules and the modes
// that give no data.
#include "DCTDecode.h"
#include "DCTStream.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace filtertest;
using orivant::test::TempDir;
using orivant::test::readFile;
using orivant::test::writeFile;

namespace {

struct Pnm {
    int width = 0, height = 0, comps = 0;
    std::string samples;
};

// P5 or P6 with maxval 255, as djpeg writes them.
Pnm parsePnm(const std::string& data) {
    const orivant::test::NetpbmHeader h = orivant::test::readNetpbmHeader(data);
    Pnm p;
    p.comps = h.magic == "P6" ? 3 : h.magic == "P5" ? 1 : 0;
    p.width = h.width;
    p.height = h.height;
    if (p.comps) p.samples = data.substr(h.dataAt);
    return p;
}

struct Diff {
    int maxDiff = 0;
    double psnr = 0;
};

Diff compare(const std::string& ours, const std::string& ref) {
    Diff d;
    double sq = 0;
    for (size_t i = 0; i < ref.size() && i < ours.size(); ++i) {
        int e = std::abs(int(uint8_t(ours[i])) - int(uint8_t(ref[i])));
        d.maxDiff = std::max(d.maxDiff, e);
        sq += double(e) * e;
    }
    double mse = sq / std::max<size_t>(1, ref.size());
    d.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

// Source pictures made once: smooth plasma with detail, sizes that are not
// whole MCUs.
const std::string& sourceImage(const TempDir& dir, int w, int h) {
    static std::map<std::pair<int, int>, std::string> made;
    auto key = std::make_pair(w, h);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    auto file = dir / ("src" + std::to_string(w) + "x" + std::to_string(h) + ".ppm");
    sh("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
       " -seed 7 plasma:fractal -blur 0x0.7 " + quote(file));
    return made[key] = file.string();
}

std::string decodeOurs(const std::string& jpeg, const std::string& what,
                       std::unique_ptr<TqzPDDictionary> parameters = nullptr) {
    auto s = chain("DCTDecode", jpeg, std::move(parameters));
    if (!s) {
        ADD_FAILURE() << what;
        return {};
    }
    return decodeAllWays(*s, what);
}

class DCTDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new TempDir; }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};
TempDir* DCTDecodeTest::dir_ = nullptr;

}  // namespace

TEST_F(DCTDecodeTest, MatchesDjpegOnCjpegOutput) {
    ORIVANT_REQUIRE_TOOL("cjpeg");
    ORIVANT_REQUIRE_TOOL("djpeg");
    ORIVANT_REQUIRE_TOOL("convert");
    // Sequential, but each component in a scan of its own.
    const auto separate = *dir_ / "separate.scans";
    writeFile(separate, "0;\n1;\n2;\n");
    const std::string separateScans = "-scans " + quote(separate);
    struct Case {
        const char* name;
        int w, h;
        std::string options;
    } cases[] = {
        {"2x2 sampling", 203, 157, "-sample 2x2"},
        {"2x1 sampling", 203, 157, "-sample 2x1"},
        {"1x2 sampling", 77, 61, "-sample 1x2"},
        {"1x1 sampling", 203, 157, "-sample 1x1"},
        {"grayscale", 203, 157, "-grayscale"},
        {"RGB without transform", 99, 45, "-rgb"},
        {"restart every 3 MCUs", 203, 157, "-restart 3B"},
        {"restart every row", 131, 70, "-restart 1 -sample 1x1"},
        {"optimised tables", 203, 157, "-optimize"},
        {"progressive", 203, 157, "-progressive"},
        {"progressive grayscale", 203, 157, "-progressive -grayscale"},
        {"progressive 1x1 restart", 97, 33, "-progressive -sample 1x1 -restart 2B"},
        {"progressive 1 pixel wide", 1, 100, "-progressive"},
        {"quality 100", 64, 64, "-quality 100"},
        {"quality 5", 203, 157, "-quality 5"},
        {"1 pixel", 1, 1, ""},
        {"one scan per component", 203, 157, separateScans},
        {"one scan per component 2x1", 97, 61, "-sample 2x1 " + separateScans},
    };
    for (const auto& c : cases) {
        const std::string& src = sourceImage(*dir_, c.w, c.h);
        auto jpg = *dir_ / "case.jpg";
        auto ref = *dir_ / "case.pnm";
        ASSERT_EQ(sh("cjpeg " + c.options + " " + quote(src) + " > " + quote(jpg))
                      .exitCode,
                  0)
            << c.name;
        ASSERT_EQ(sh("djpeg -dct int -nosmooth -pnm " + quote(jpg) + " > " + quote(ref)).exitCode,
                  0)
            << c.name;
        Pnm want = parsePnm(readFile(ref));
        std::string ours = decodeOurs(readFile(jpg), c.name);
        ASSERT_EQ(ours.size(), want.samples.size()) << c.name;
        Diff d = compare(ours, want.samples);
        EXPECT_LE(d.maxDiff, 3) << c.name;
        EXPECT_GE(d.psnr, 45.0) << c.name;
    }
}

// ImageMagick writes CMYK JPEGs as YCCK with an Adobe segment (transform 2).
// Setting the segment's transform byte to 0 turns the same file into a
// plain CMYK one. Both decode to the inverted CMYK bytes they store, which
// ImageMagick (over libjpeg) reports after undoing the Adobe inversion.
TEST_F(DCTDecodeTest, MatchesImageMagickOnCmykAndYcck) {
    ORIVANT_REQUIRE_TOOL("convert");
    const std::string& src = sourceImage(*dir_, 150, 101);
    for (bool ycck : {true, false}) {
        for (const char* sampling : {"1x1,1x1,1x1,1x1", "2x2,1x1,1x1,2x2"}) {
            std::string what = std::string(ycck ? "YCCK " : "CMYK ") + sampling;
            auto jpg = *dir_ / "cmyk.jpg";
            ASSERT_EQ(sh("convert " + quote(src) + " -colorspace CMYK -sampling-factor " +
                         sampling + " -quality 92 " + quote(jpg))
                          .exitCode,
                      0);
            std::string data = readFile(jpg);
            size_t adobe = data.find("Adobe");
            ASSERT_NE(adobe, std::string::npos) << what;
            ASSERT_EQ(data[adobe + 11], 2) << what;
            if (!ycck) {
                data[adobe + 11] = 0;
                writeFile(jpg, data);
            }
            auto raw = *dir_ / "cmyk.raw";
            ASSERT_EQ(sh("convert -define jpeg:fancy-upsampling=off " + quote(jpg) + " -define jpeg:fancy-upsampling=off -depth 8 cmyk:" + quote(raw)).exitCode, 0);
            std::string ref = readFile(raw);
            for (auto& ch : ref) ch = static_cast<char>(255 - uint8_t(ch));
            std::string ours = decodeOurs(data, what);
            ASSERT_EQ(ours.size(), ref.size()) << what;
            Diff d = compare(ours, ref);
            EXPECT_LE(d.maxDiff, 3) << what;
            EXPECT_GE(d.psnr, 45.0) << what;
        }
    }
}

namespace {

// A baseline 4:2:0 JFIF file made once, with djpeg's answer.
struct Baseline {
    std::string jpeg;
    std::string reference;
};

const Baseline& baselineFile(const TempDir& dir, const std::string& options = "-restart 1") {
    static std::map<std::string, Baseline> made;
    auto it = made.find(options);
    if (it != made.end()) return it->second;
    const std::string& src = sourceImage(dir, 203, 157);
    auto jpg = dir / "base.jpg";
    auto ref = dir / "base.pnm";
    sh("cjpeg " + options + " " + quote(src) + " > " + quote(jpg));
    sh("djpeg -dct int -nosmooth -pnm " + quote(jpg) + " > " + quote(ref));
    return made[options] = Baseline{readFile(jpg), parsePnm(readFile(ref)).samples};
}

size_t segmentStart(const std::string& jpeg, uint8_t marker) {
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == marker) return i;
    return std::string::npos;
}

}  // namespace

// Frame kinds we do not decode, and frames too large to be real, give no data.
TEST_F(DCTDecodeTest, UnsupportedFramesGiveNoData) {
    ORIVANT_REQUIRE_TOOL("cjpeg");
    const std::string& jpeg = baselineFile(*dir_).jpeg;
    size_t sof = segmentStart(jpeg, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    struct Case {
        const char* name;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"lossless frame", sof + 1, "\xC3"},
        {"hierarchical frame", sof + 1, "\xC5"},
        {"arithmetic-coded frame", sof + 1, "\xC9"},
        {"12-bit samples", sof + 4, "\x0C"},
        {"65535 x 65535", sof + 5, "\xFF\xFF\xFF\xFF"},
        {"height 0", sof + 5, std::string("\x00\x00", 2)},
        {"sampling factor 0", sof + 11, std::string("\x02", 1)},
        {"five components", sof + 9, "\x05"},
    };
    for (const auto& c : cases) {
        std::string bad = jpeg;
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_EQ(decodeOurs(bad, c.name).size(), 0u) << c.name;
    }
    if (orivant::test::haveTool("cjpeg")) {
        auto jpg = *dir_ / "arith.jpg";
        if (sh("cjpeg -arithmetic " + quote(sourceImage(*dir_, 203, 157)) + " > " + quote(jpg))
                .exitCode == 0) {
            EXPECT_EQ(decodeOurs(readFile(jpg), "cjpeg -arithmetic").size(), 0u);
        }
    }
}

// A huge frame is refused before anything is allocated for it.
TEST_F(DCTDecodeTest, HugeFrameHeaderAllocatesNothing) {
    std::string jpeg = "\xFF\xD8\xFF\xC0";
    jpeg += std::string("\x00\x11\x08\xFF\xFF\xFF\xFF\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 17);
    jpeg += "\xFF\xD9";
    auto s = chain("DCTDecode", jpeg);
    ASSERT_TRUE(s);
    s->Reset();
    auto* dct = dynamic_cast<TqzDCTDecode*>(
        dynamic_cast<TqzFilterStream*>(s->GetStream())->GetDecoder());
    ASSERT_TRUE(dct);
    EXPECT_EQ(dct->Width(), 0);
    EXPECT_EQ(s->GetChar(), -1);
}

// APP14 segments that are not Adobe's, or too short to be, are skipped; an
// Adobe segment's transform flag overrides /ColorTransform.
TEST_F(DCTDecodeTest, App14AndColorTransform) {
    ORIVANT_REQUIRE_TOOL("cjpeg");
    const Baseline& base = baselineFile(*dir_);
    const std::string plain = decodeOurs(base.jpeg, "plain");
    ASSERT_EQ(plain.size(), base.reference.size());
    auto withSegment = [&](const std::string& segment) {
        std::string j = base.jpeg;
        j.insert(2, segment);
        return j;
    };
    EXPECT_EQ(decodeOurs(withSegment(std::string("\xFF\xEE\x00\x10OtherVendor1", 16)), "foreign"),
              plain);
    EXPECT_EQ(decodeOurs(withSegment(std::string("\xFF\xEE\x00\x07" "Adobe", 9)), "short"), plain);
    EXPECT_EQ(decodeOurs(withSegment(std::string("\xFF\xEE\x00\x02", 4)), "empty"), plain);

    // Adobe, transform 0: delivered untransformed even with /ColorTransform 1.
    std::string adobe0("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x00", 16);
    std::string raw = decodeOurs(withSegment(adobe0), "adobe 0", parms({{"ColorTransform", 1}}));
    ASSERT_EQ(raw.size(), plain.size());
    EXPECT_NE(raw, plain);
    // A given /ColorTransform 0 wins over the JFIF segment's implied transform.
    EXPECT_EQ(decodeOurs(base.jpeg, "ct 0", parms({{"ColorTransform", 0}})), raw);
}

// Restart markers must come in order; a wrong one ends the data after the
// rows decoded so far. Cut and corrupted files end early without failing.
TEST_F(DCTDecodeTest, DamagedDataEndsTheData) {
    ORIVANT_REQUIRE_TOOL("cjpeg");
    const Baseline& base = baselineFile(*dir_);
    const size_t rowBytes = 203 * 3;
    size_t rst = segmentStart(base.jpeg, 0xD3);
    ASSERT_NE(rst, std::string::npos);
    std::string wrong = base.jpeg;
    wrong[rst + 1] = '\xD5';
    std::string got = decodeOurs(wrong, "wrong restart marker");
    // Four MCU rows of 16 lines decode before the fourth marker.
    EXPECT_EQ(got.size(), 4 * 16 * rowBytes);
    EXPECT_EQ(got, decodeOurs(base.jpeg, "plain").substr(0, got.size()));

    for (size_t cut : {size_t(700), base.jpeg.size() / 2, base.jpeg.size() - 3}) {
        std::string part = decodeOurs(base.jpeg.substr(0, cut), "cut");
        EXPECT_LT(part.size(), base.reference.size());
        EXPECT_EQ(part.size() % (16 * rowBytes), 0u);
    }

    // Random damage never crashes, hangs or overruns.
    for (const std::string options : {"-restart 1", "-progressive"}) {
        const std::string& j = baselineFile(*dir_, options).jpeg;
        std::mt19937 rng(99);
        for (int round = 0; round < 150; ++round) {
            std::string bad = j;
            for (int k = 0; k < 1 + int(rng() % 6); ++k) bad[rng() % bad.size()] = char(rng());
            auto s = chain("DCTDecode", bad);
            ASSERT_TRUE(s);
            size_t got = drainBulk(*s).size();
            auto* dct = dynamic_cast<TqzDCTDecode*>(
                dynamic_cast<TqzFilterStream*>(s->GetStream())->GetDecoder());
            EXPECT_LE(got, size_t(dct->Width()) * dct->Height() * dct->NumComps());
        }
    }
}

namespace {

// The decoder behind a DCTDecode stream made by chain().
TqzDCTDecode& decoderOf(TqzPDStream& s) {
    return *dynamic_cast<TqzDCTDecode*>(dynamic_cast<TqzFilterStream*>(s.GetStream())->GetDecoder());
}

// Interleaved samples averaged over AScale x AScale areas (part areas at
// the right and bottom edges over the samples they hold).
std::string areaMean(const std::string& samples, int w, int h, int comps, int scale) {
    const int ow = (w + scale - 1) / scale, oh = (h + scale - 1) / scale;
    std::string out(size_t(ow) * oh * comps, '\0');
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox)
            for (int c = 0; c < comps; ++c) {
                int sum = 0, n = 0;
                for (int y = oy * scale; y < std::min(h, (oy + 1) * scale); ++y)
                    for (int x = ox * scale; x < std::min(w, (ox + 1) * scale); ++x, ++n)
                        sum += uint8_t(samples[(size_t(y) * w + x) * comps + c]);
                out[(size_t(oy) * ow + ox) * comps + c] = char((sum + n / 2) / n);
            }
    return out;
}

}  // namespace

// Decoding at 1/2, 1/4 and 1/8 gives what the full decode averaged over
// areas gives, in every sampling, with restarts, for gray, CMYK and YCCK,
// progressive frames and sizes that are not whole blocks; every way of
// reading agrees, and a Reset keeps the scale.
TEST_F(DCTDecodeTest, ScaledDecodeIsTheAreaMeanOfTheFullDecode) {
    ORIVANT_REQUIRE_TOOL("cjpeg");
    ORIVANT_REQUIRE_TOOL("convert");
    struct Case {
        std::string name;
        std::string jpeg;
    };
    std::vector<Case> cases;
    const struct {
        const char* name;
        int w, h;
        const char* options;
    } made[] = {
        {"4:2:0", 203, 157, "-sample 2x2"},
        {"4:2:2", 203, 157, "-sample 2x1"},
        {"4:4:4", 99, 45, "-sample 1x1"},
        {"gray", 77, 61, "-grayscale"},
        {"4:2:0 restart every 3 MCUs", 203, 157, "-sample 2x2 -restart 3B"},
        {"4:4:4 restart every row", 131, 70, "-sample 1x1 -restart 1"},
        {"RGB without transform", 99, 45, "-rgb"},
        {"progressive 4:2:0", 203, 157, "-progressive"},
        {"1 pixel", 1, 1, ""},
        {"9 x 17", 9, 17, "-sample 2x2"},
    };
    for (const auto& m : made) {
        auto jpg = *dir_ / "scaled.jpg";
        ASSERT_EQ(sh(std::string("cjpeg ") + m.options + " " + quote(sourceImage(*dir_, m.w, m.h)) + " > " +
                     quote(jpg))
                      .exitCode,
                  0)
            << m.name;
        cases.push_back({m.name, readFile(jpg)});
    }
    for (const char* sampling : {"1x1,1x1,1x1,1x1", "2x2,1x1,1x1,2x2"}) {
        auto jpg = *dir_ / "scaled-cmyk.jpg";
        ASSERT_EQ(sh("convert " + quote(sourceImage(*dir_, 150, 101)) + " -colorspace CMYK -sampling-factor " +
                     sampling + " -quality 92 " + quote(jpg))
                      .exitCode,
                  0);
        std::string ycck = readFile(jpg);
        const size_t adobe = ycck.find("Adobe");
        ASSERT_NE(adobe, std::string::npos);
        std::string cmyk = ycck;
        cmyk[adobe + 11] = 0;
        cases.push_back({std::string("YCCK ") + sampling, ycck});
        cases.push_back({std::string("CMYK ") + sampling, cmyk});
    }
    for (const Case& c : cases) {
        auto full = chain("DCTDecode", c.jpeg);
        ASSERT_TRUE(full) << c.name;
        const std::string whole = drainBulk(*full);
        const TqzDCTDecode& info = decoderOf(*full);
        const int w = info.Width(), h = info.Height(), comps = info.NumComps();
        ASSERT_EQ(whole.size(), size_t(w) * h * comps) << c.name;
        for (int scale : {2, 4, 8}) {
            const std::string what = c.name + " at 1/" + std::to_string(scale);
            auto s = chain("DCTDecode", c.jpeg);
            decoderOf(*s).SetScale(scale);
            const std::string ours = decodeAllWays(*s, what);
            EXPECT_EQ(decoderOf(*s).OutWidth(), (w + scale - 1) / scale) << what;
            EXPECT_EQ(decoderOf(*s).OutHeight(), (h + scale - 1) / scale) << what;
            const std::string want = areaMean(whole, w, h, comps, scale);
            ASSERT_EQ(ours.size(), want.size()) << what;
            // Where part areas at the edges are much of the picture, the
            // samples the full decode crops from the last blocks weigh more.
            const double least = w < 16 || h < 24 ? 35.0 : 40.0;
            const Diff d = compare(ours, want);
            EXPECT_GE(d.psnr, least) << what << " (largest difference " << d.maxDiff << ")";
        }
    }
}

// Cut and damaged data decoded at a smaller scale end as they do at full
// size: early, within the smaller size, without crashing or hanging.
TEST_F(DCTDecodeTest, ScaledDecodeOfDamagedDataEndsTheData) {
    ORIVANT_REQUIRE_TOOL("cjpeg");
    for (int scale : {2, 4, 8}) {
        const Baseline& base = baselineFile(*dir_);
        const size_t rowBytes = size_t((203 + scale - 1) / scale) * 3;
        const size_t mcuRows = size_t(16 / scale) * rowBytes;
        for (size_t cut : {size_t(700), base.jpeg.size() / 2, base.jpeg.size() - 3}) {
            auto s = chain("DCTDecode", base.jpeg.substr(0, cut));
            decoderOf(*s).SetScale(scale);
            const std::string part = drainBulk(*s);
            EXPECT_LT(part.size(), size_t((157 + scale - 1) / scale) * rowBytes) << scale;
            EXPECT_EQ(part.size() % mcuRows, 0u) << scale;
        }
        for (const std::string options : {"-restart 1", "-progressive"}) {
            const std::string& j = baselineFile(*dir_, options).jpeg;
            std::mt19937 rng(unsigned(7 * scale));
            for (int round = 0; round < 100; ++round) {
                std::string bad = j;
                for (int k = 0; k < 1 + int(rng() % 6); ++k) bad[rng() % bad.size()] = char(rng());
                auto s = chain("DCTDecode", bad);
                ASSERT_TRUE(s);
                TqzDCTDecode& dct = decoderOf(*s);
                dct.SetScale(scale);
                const size_t got = drainBulk(*s).size();
                EXPECT_LE(got, size_t(dct.OutWidth()) * dct.OutHeight() * dct.NumComps());
            }
        }
    }
}
