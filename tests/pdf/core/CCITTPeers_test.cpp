// Fax data written by libtiff's encoder (G3 one- and two-dimensional, with
// and without fill before the EOLs, G4) must decode to the picture that was
// coded, and the CCITT images of the corpus must decode as poppler decodes
// them (pdfimages).
#include "FaxFixtures.h"
#include "PDBaseDoc.h"
#include "PDStream.h"
#include "QpdfStreams.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace filtertest;
using namespace faxtest;
using orivant::test::TempDir;

namespace {

struct Scheme {
    const char* tiffcp;  // tiffcp's -c value
    int k;
    bool eol;
    bool fill;
};

constexpr Scheme kSchemes[] = {
    {"g3:1d", 0, true, false},
    {"g3:2d", 4, true, false},
    {"g3:1d:fill", 0, true, true},
    {"g3:2d:fill", 4, true, true},
    {"g4", -1, false, false},
};

struct Picture {
    const char* name;
    const Bilevel& (*make)();
};

constexpr Picture kPictures[] = {
    {"page", pagePicture},
    {"run ladder", runLadder},
    {"40000 wide", widePicture},
};

TEST(CCITTPeers, LibtiffCodingsDecodeToTheirPicture) {
    ORIVANT_REQUIRE_TOOL("tiffcp");
    for (const Picture& pic : kPictures) {
        const Bilevel& img = pic.make();
        for (const Scheme& sc : kSchemes) {
            const std::string what = std::string(pic.name) + " " + sc.tiffcp;
            SCOPED_TRACE(what);
            const FaxStrip& strip = encodeWithLibtiff(pic.name, img, sc.tiffcp);
            ASSERT_TRUE(strip.ok);
            if (sc.k >= 0) {
                EXPECT_EQ(strip.t4Options & 1, sc.k > 0 ? 1u : 0u);
                EXPECT_EQ((strip.t4Options & 4) != 0, sc.fill);
            }
            // The data's own end (RTC, EOFB or the last byte) ends the rows.
            auto s = chain("CCITTFaxDecode", strip.data,
                           parms({{"K", sc.k},
                                  {"Columns", img.width},
                                  {"EndOfLine", sc.eol},
                                  {"EncodedByteAlign", sc.fill},
                                  {"BlackIs1", true}}));
            EXPECT_TRUE(sameRows(decodeAllWays(*s, what), img, true));
            // The row count ends them; white as 1.
            auto t = chain("CCITTFaxDecode", strip.data,
                           parms({{"K", sc.k},
                                  {"Columns", img.width},
                                  {"Rows", img.height},
                                  {"EndOfBlock", false},
                                  {"EncodedByteAlign", sc.fill}}));
            std::string bulk = drainBulk(*t);
            EXPECT_TRUE(sameRows(bulk, img, false));
        }
    }
}

TEST(CCITTPeers, LibtiffRowsCutShortStopCleanly) {
    // G3 and G4 data cut at every few bytes: whatever rows come out before
    // the cut are the picture's rows.
    ORIVANT_REQUIRE_TOOL("tiffcp");
    const Bilevel& img = pagePicture();
    const size_t rb = static_cast<size_t>(img.rowBytes());
    const std::string expected = expectedRows(img, true);
    for (const Scheme& sc : kSchemes) {
        const FaxStrip& strip = encodeWithLibtiff("page", img, sc.tiffcp);
        ASSERT_TRUE(strip.ok);
        for (size_t cut = 0; cut < strip.data.size(); cut += 97) {
            auto s = chain("CCITTFaxDecode", strip.data.substr(0, cut),
                           parms({{"K", sc.k},
                                  {"Columns", img.width},
                                  {"EndOfLine", sc.eol},
                                  {"EncodedByteAlign", sc.fill},
                                  {"BlackIs1", true}}));
            const std::string got = drainBulk(*s);
            ASSERT_EQ(got.size() % rb, 0u) << sc.tiffcp << " cut at " << cut;
            ASSERT_LE(got.size(), expected.size()) << sc.tiffcp << " cut at " << cut;
            // All rows but the one the cut fell in are exact.
            const size_t whole = got.size() >= rb ? got.size() - rb : 0;
            Bilevel head = img;
            head.height = static_cast<int>(whole / rb);
            head.bits.resize(whole);
            EXPECT_TRUE(sameRows(got.substr(0, whole), head, true)) << sc.tiffcp << " cut at " << cut;
        }
    }
}

// The image as pdfimages writes it in PBM form: packed rows, 1 = black as
// shown. Empty when there is no such file.
std::string pbmRows(const std::filesystem::path& pbm, int width, int height) {
    const std::string file = orivant::test::readFile(pbm);
    std::istringstream in(file);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    if (magic != "P4" || w != width || h != height) return {};
    in.get();
    const size_t size = static_cast<size_t>((w + 7) / 8 * h);
    const size_t at = static_cast<size_t>(in.tellg());
    return at + size <= file.size() ? file.substr(at, size) : std::string();
}

// Every CCITT image object of the corpus files that hold them, decoded by
// our filter from qpdf's raw stream data, against poppler's pixels.
TEST(CCITTPeers, CorpusImagesDecodeLikePoppler) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdfimages");
    ORIVANT_REQUIRE_TOOL("qpdf");
    const char* files[] = {"sample-files/imagemagick-CCITTFaxDecode.pdf",
                           "feature-files/images_1bit_grayscale.pdf",
                           "feature-files/ccitt_EndOfBlock_false.pdf"};
    int compared = 0;
    for (const char* name : files) {
        const auto pdf = orivant::test::corpusDir() / name;
        if (!std::filesystem::exists(pdf)) {
            ADD_FAILURE() << "missing fixture " << pdf.string();
            continue;
        }
        TempDir dir;
        // pdfimages -list gives each image's object number; the images are
        // written in the same order.
        auto list = orivant::test::run({"pdfimages", "-list", pdf.string()});
        ASSERT_EQ(list.exitCode, 0) << name;
        ASSERT_EQ(orivant::test::run({"pdfimages", pdf.string(), (dir / "img").string()}).exitCode, 0);
        const auto streams = qpdftest::streams(pdf, dir);
        std::istringstream lines(list.out);
        std::string line;
        int index = -1;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
            if (!(f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >>
                  interp >> object) ||
                !std::isdigit(static_cast<unsigned char>(num[0])))
                continue;
            ++index;
            if (enc != "ccitt" || object == "[inline]") continue;
            const std::string what = std::string(name) + " object " + object;
            auto it = streams.find("obj:" + object + " 0 R");
            ASSERT_NE(it, streams.end()) << what;
            auto decoded = TqzPDFilterManager::GetFilter(qpdftest::dictOf(it->second),
                                                         MakeMemoryStream(it->second.raw));
            ASSERT_TRUE(decoded) << what;
            const std::string ours = decodeAllWays(*decoded, what);

            char file[32];
            std::snprintf(file, sizeof file, "img-%03d.pbm", index);
            const int w = std::stoi(width), h = std::stoi(height);
            const std::string theirs = pbmRows(dir / file, w, h);
            ASSERT_FALSE(theirs.empty()) << what;
            // Our rows are the image samples (0 = black unless /Decode
            // [1 0] turns them round); the PBM holds black as 1.
            const QJsonValue decode = it->second.dict.value("/Decode");
            const bool inverted = decode.isArray() && decode.toArray().size() == 2 &&
                                  decode.toArray()[0].toDouble() == 1;
            Bilevel poppler{w, h, std::vector<uint8_t>(theirs.begin(), theirs.end())};
            ASSERT_GE(ours.size(), theirs.size()) << what;
            EXPECT_TRUE(sameRows(ours.substr(0, theirs.size()), poppler, inverted)) << what;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// tiff2pdf passes G4 data into a PDF unchanged: read through the document
// (parser, filter chain from the stream dictionary) it is the picture.
TEST(CCITTPeers, Tiff2pdfImageThroughTheDocument) {
    ORIVANT_REQUIRE_TOOL("tiffcp");
    ORIVANT_REQUIRE_TOOL("tiff2pdf");
    TempDir dir;
    const Bilevel& img = pagePicture();
    orivant::test::writeFile(dir / "in.tif", tiffFile(img));
    ASSERT_EQ(orivant::test::run({"tiffcp", "-c", "g4", (dir / "in.tif").string(),
                                  (dir / "g4.tif").string()})
                  .exitCode,
              0);
    ASSERT_EQ(orivant::test::run({"tiff2pdf", "-o", (dir / "g4.pdf").string(),
                                  (dir / "g4.tif").string()})
                  .exitCode,
              0);
    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "g4.pdf", "");
    int found = 0;
    for (uint32_t n = 1; n < 20; ++n) {
        auto* stream = dynamic_cast<TqzPDStream*>(doc.GetObject(n));
        if (!stream || !stream->GetStream() || stream->GetStream()->GetType() != stCCITTFax) continue;
        auto* parms = dynamic_cast<TqzPDDictionary*>(stream->GetDict()->LookUp("DecodeParms"));
        ASSERT_TRUE(parms);
        auto* blackIs1 = dynamic_cast<TqzPDBoolean*>(parms->LookUp("BlackIs1"));
        std::string rows;
        for (int c = stream->GetChar(); c != -1; c = stream->GetChar()) rows.push_back(char(c));
        EXPECT_TRUE(sameRows(rows, img, blackIs1 && blackIs1->GetValue()));
        ++found;
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
