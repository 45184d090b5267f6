// Page images as TIFF files, read back by the peer tools: tiffinfo for the
// directories, sizes and resolution, tiffcp for a full decode, ImageMagick
// for the pixels, which must be the document's own image of the page.

#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzTIFFProcessor.h"

#include <QImage>

#include <gtest/gtest.h>

#include <regex>
#include <system_error>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// What tiffinfo says of each directory of a file.
struct TiffPage {
    int Width = 0, Height = 0;
    double XRes = 0, YRes = 0;
    std::string Compression;
};

std::vector<TiffPage> TiffInfo(const fs::path& file) {
    const CommandResult r = run({"tiffinfo", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
    std::vector<TiffPage> pages;
    std::istringstream in(r.out);
    std::string line;
    const std::regex size(R"(Image Width: (\d+) Image Length: (\d+))");
    const std::regex res(R"(Resolution: ([0-9.]+), ([0-9.]+) pixels/inch)");
    const std::regex comp(R"(Compression Scheme: (\S+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("TIFF Directory", 0) == 0) pages.emplace_back();
        if (pages.empty()) continue;
        if (std::regex_search(line, m, size)) {
            pages.back().Width = std::stoi(m[1].str());
            pages.back().Height = std::stoi(m[2].str());
        } else if (std::regex_search(line, m, res)) {
            pages.back().XRes = PeerNumber(m[1].str());
            pages.back().YRes = PeerNumber(m[2].str());
        } else if (std::regex_search(line, m, comp)) {
            pages.back().Compression = m[1].str();
        }
    }
    return pages;
}

// Directory `index` of the file as ImageMagick decodes it.
QImage PeerPixels(const fs::path& file, int index, const fs::path& scratch) {
    const fs::path ppm = scratch / (file.stem().string() + "-" + std::to_string(index) + ".ppm");
    const CommandResult r = run({"convert", file.string() + "[" + std::to_string(index) + "]", ppm.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(ppm.string()));
}

// A full decode of every strip of every directory.
void ExpectTiffcpReads(const fs::path& file, const fs::path& scratch) {
    const CommandResult r = run({"tiffcp", "-c", "none", file.string(), (scratch / "copy.tiff").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

std::string ColourPage(int n, const char* colour) {
    return std::string(colour) + " rg 72 400 300 200 re f 0 0 0 rg BT /F1 36 Tf 72 700 Td (Page " +
           std::to_string(n) + " of three) Tj ET 0 0 1 RG 4 w 100 100 m 500 300 l S";
}

class TiffPageExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!haveTool("qpdf")) return;
        dir = std::make_unique<TempDir>();
        report = MakePdf(*dir, "Report",
                         {{"", ColourPage(1, "1 0 0")}, {"", ColourPage(2, "0 0.6 0")},
                          {"", ColourPage(3, "0.2 0.2 1")}});
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("tiffinfo");
        ORIVANT_REQUIRE_TOOL("tiffcp");
        ORIVANT_REQUIRE_TOOL("convert");
        ASSERT_FALSE(report.empty());
        ASSERT_TRUE(doc.LoadFromFile(report));
    }
    // The TIFF page against the document's image of the page and against
    // the BMP export of it.
    void ExpectPageMatches(const fs::path& file, int index, int page, const TempDir& scratch) {
        SCOPED_TRACE(file.filename().string() + " directory " + std::to_string(index));
        const QImage peer = PeerPixels(file, index, scratch.path());
        ASSERT_FALSE(peer.isNull());
        // GetBitmap scales the page's 96-dpi screen size by its resolution / 72.
        const std::unique_ptr<QImage> own = doc.GetBitmap(page, 72, 72, 0);
        ASSERT_EQ(peer.size(), own->size());
        EXPECT_GE(Psnr(peer, *own), 40.0);
        doc.SaveAsImage(QString::number(page).toStdU16String(), TqzImageType::itBitmap, scratch.path(), u"bmp");
        const QImage bmp(QString::fromStdString((scratch / ("bmp_" + std::to_string(page) + ".bmp")).string()));
        ASSERT_EQ(bmp.size(), peer.size());
        EXPECT_GE(Psnr(peer, bmp), 40.0);
    }
    static inline std::unique_ptr<TempDir> dir;
    static inline fs::path report;
    TqzPDFDocument doc;
};

TEST_F(TiffPageExport, SinglePageFilesHoldThePageAtTheBitmapSize) {
    TempDir out, scratch;
    doc.SaveAsImage(u"", TqzImageType::itSinglePageTIFF, out.path(), u"");
    for (int n = 1; n <= 3; ++n) {
        const fs::path f = out / ("Report_Page_" + std::to_string(n) + ".tiff");
        ASSERT_TRUE(fs::exists(f)) << f;
        const std::vector<TiffPage> pages = TiffInfo(f);
        ASSERT_EQ(pages.size(), 1u);
        // 612 x 792 points at the 96 dpi asked for, as the BMP export.
        EXPECT_EQ(pages[0].Width, 816);
        EXPECT_EQ(pages[0].Height, 1056);
        EXPECT_DOUBLE_EQ(pages[0].XRes, 96);
        EXPECT_DOUBLE_EQ(pages[0].YRes, 96);
        EXPECT_EQ(pages[0].Compression, "LZW");
        ExpectTiffcpReads(f, scratch.path());
        ExpectPageMatches(f, 0, n, scratch);
    }
    // Another resolution sizes and declares the page accordingly.
    TqzImageProperties props;
    props.xDPI = props.yDPI = 48;
    doc.SaveAsImage(u"2", TqzImageType::itSinglePageTIFF, out.path(), u"half", &props);
    const std::vector<TiffPage> half = TiffInfo(out / "half_2.tiff");
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].Width, 408);
    EXPECT_EQ(half[0].Height, 528);
    EXPECT_DOUBLE_EQ(half[0].XRes, 48);
}

TEST_F(TiffPageExport, MultiPageFileKeepsThePagesInTheOrderGiven) {
    struct Case {
        const char* name;
        std::u16string range, prefix;
        bool named;  // the document has a file name
        std::string file;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"whole document", u"", u"", true, "Report.tiff", {1, 2, 3}},
        {"range with prefix", u"3,1", u"pre", true, "pre_3.tiff", {3, 1}},
        {"no name at all", u"2-3", u"", false, "TEMP_2.tiff", {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out, scratch;
        TqzPDFDocument unnamed;
        TqzPlatformMemoryStream bytes(readFile(report));
        ASSERT_TRUE(unnamed.LoadFromStream(bytes));
        TqzPDFDocument& source = c.named ? doc : unnamed;
        source.SaveAsImage(c.range, TqzImageType::itMultiPageTIFF, out.path(), c.prefix);
        // One file, nothing else left behind.
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(out.path())) written.push_back(e.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{c.file});
        const fs::path f = out / c.file;
        const std::vector<TiffPage> pages = TiffInfo(f);
        ASSERT_EQ(pages.size(), c.pages.size());
        ExpectTiffcpReads(f, scratch.path());
        for (size_t i = 0; i < c.pages.size(); ++i) ExpectPageMatches(f, static_cast<int>(i), c.pages[i], scratch);
    }
}

TEST_F(TiffPageExport, RunStoppedEarlyLeavesAReadableFile) {
    TempDir out, scratch;
    std::vector<std::u16string> asked;
    doc.OnSaving = [&](TqzCustomPDFDocument&, std::u16string& FileName, bool& Continue, bool&) {
        asked.push_back(FileName);
        if (asked.size() == 2) Continue = false;
    };
    doc.SaveAsImage(u"2,3", TqzImageType::itMultiPageTIFF, out.path(), u"");
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"Report.tiff", u"Report.tiff"}));
    const std::vector<TiffPage> pages = TiffInfo(out / "Report.tiff");
    ASSERT_EQ(pages.size(), 1u);
    ExpectTiffcpReads(out / "Report.tiff", scratch.path());
    ExpectPageMatches(out / "Report.tiff", 0, 2, scratch);
}

TEST_F(TiffPageExport, FailuresRaiseAndHugePagesAreLeftOut) {
    TempDir out;
    for (TqzImageType type : {TqzImageType::itSinglePageTIFF, TqzImageType::itMultiPageTIFF})
        EXPECT_THROW(doc.SaveAsImage(u"1", type, out / "missing-folder", u"x"), std::system_error);
    // A resolution past what an image file is made at is refused, and no
    // file is written.
    TqzImageProperties props;
    props.xDPI = props.yDPI = 200000;
    EXPECT_THROW(doc.SaveAsImage(u"1", TqzImageType::itSinglePageTIFF, out.path(), u"huge", &props),
                 EInvalidResolution);
    EXPECT_FALSE(fs::exists(out / "huge_1.tiff"));
    // The processor itself refuses such a size rather than allocate it.
    TqzTiffProcessor tiff;
    tiff.InitialiseTiff();
    EXPECT_THROW(tiff.CreateSinglePageTiff("", out / "big.tiff", 1u << 16, 1u << 16, 96), std::system_error);
    EXPECT_FALSE(fs::exists(out / "big.tiff"));
}

TEST(TiffProcessor, PagesTallerThanABandAreWholeAndAPictureThatIsNoneIsWhite) {
    ORIVANT_REQUIRE_TOOL("convert");
    ORIVANT_REQUIRE_TOOL("tiffinfo");
    TempDir out;
    // Not a picture at all: the page is white, at the size asked.
    TqzTiffProcessor tiff;
    tiff.InitialiseTiff();
    tiff.CreateSinglePageTiff("not a picture", out / "white.tiff", 300, 200, 72);
    const QImage white = PeerPixels(out / "white.tiff", 0, out.path());
    ASSERT_EQ(white.size(), QSize(300, 200));
    for (int y = 0; y < white.height(); y += 7)
        for (int x = 0; x < white.width(); x += 5) ASSERT_EQ(white.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
    // A page of many bands: every band is the same picture at its place.
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
    TempDir dir;
    const fs::path pdf = MakePdf(dir, "tall", {{"/MediaBox [0 0 200 9000]",
                                                "0 0 0 rg 0 8800 200 200 re f 1 0 0 rg 0 0 200 200 re f"}});
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const std::string picture = doc.GetMetaFile(1, 72, 72, 0);
    const uint32_t w = 2000, h = static_cast<uint32_t>(TqzTiffProcessor::kBandPixels / w * 2 + 17);
    tiff.CreateSinglePageTiff(picture, out / "tall.tiff", w, h, 72);
    const QImage tall = PeerPixels(out / "tall.tiff", 0, out.path());
    ASSERT_EQ(tall.size(), QSize(int(w), int(h)));
    EXPECT_EQ(tall.pixel(1000, 10) & 0xFFFFFF, 0u) << "black band at the top";
    EXPECT_EQ(tall.pixel(1000, int(h) - 10) & 0xFFFFFF, 0xFF0000u) << "red band at the bottom";
    EXPECT_EQ(tall.pixel(1000, int(h) / 2) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace

// libtiff is not among the libraries every start loads: the program does
// not link it, and it comes in with the first TIFF file written.
TEST_F(TiffPageExport, LibtiffIsLoadedByTheFirstTiffWritten) {
    ORIVANT_REQUIRE_TOOL("ldd");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const CommandResult linked = run({"ldd", self.string()});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_EQ(linked.out.find("libtiff"), std::string::npos) << linked.out;
    TempDir out;
    doc.SaveAsImage(u"1", TqzImageType::itSinglePageTIFF, out.path(), u"");
    EXPECT_TRUE(fs::exists(out / "Report_1.tiff") || fs::exists(out / "Report_Page_1.tiff"));
    EXPECT_NE(readFile("/proc/self/maps").find("libtiff.so"), std::string::npos);
}
