// Printing to PDF hands glyphs to the printer as text in fonts the job
// makes from their outlines: pdffonts finds embedded TrueType fonts, the
// page's content shows glyphs with text operators, every printed page still
// matches the peer's rendering of its source, glyphs that text cannot draw
// (stroked, clipping) still print, and the job's font files are gone when it
// ends, however it ends. Pages of very many distinct glyphs and odd
// outlines print within the fonts' limits.

#include "PagePicture.h"
#include "PrintFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFPrinter.h"
#include "qzPDFPrinterFonts.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// TMPDIR pointed at a folder of the test's own while it lives, so the
// job's temporary font folder can be watched.
class ScopedTempRoot {
public:
    // AMake: the folder is made first (else ARoot is taken as it is).
    explicit ScopedTempRoot(const fs::path& ARoot, bool AMake = true)
        : FOld(qgetenv("TMPDIR")), FHad(qEnvironmentVariableIsSet("TMPDIR")) {
        if (AMake) fs::create_directories(ARoot);
        qputenv("TMPDIR", QByteArray::fromStdString(ARoot.string()));
    }
    ~ScopedTempRoot() {
        if (FHad) qputenv("TMPDIR", FOld);
        else qunsetenv("TMPDIR");
    }

private:
    QByteArray FOld;
    bool FHad;
};

// The print jobs' font folders under ARoot, and the font files in them.
std::pair<int, int> FontFolders(const fs::path& ARoot) {
    int folders = 0, files = 0;
    for (const auto& e : fs::directory_iterator(ARoot)) {
        if (!e.path().filename().string().starts_with("orivant-print-")) continue;
        ++folders;
        for (const auto& f : fs::directory_iterator(e.path())) files += f.path().extension() == ".ttf";
    }
    return {folders, files};
}

int JobFamilies() {
    int n = 0;
    for (const QString& f : QFontDatabase::families()) n += f.startsWith(QStringLiteral("OrivantPrint"));
    return n;
}

// pdffonts' rows: name, type and whether the font is embedded.
struct FontRow {
    std::string name, type;
    bool embedded = false;
};
std::vector<FontRow> PdfFonts(const fs::path& APdf) {
    const CommandResult r = run({"pdffonts", APdf.string()});
    std::vector<FontRow> rows;
    std::istringstream lines(r.out);
    std::string line;
    const std::regex row(R"(^(\S+)\s+(.+?)\s+(Identity-H|Builtin|WinAnsi|Custom|Standard)\s+(yes|no)\s)");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) rows.push_back({m[1].str(), m[2].str(), m[4].str() == "yes"});
    }
    return rows;
}

// How many times the uncompressed content of APdf shows text (Tj) and
// fills a path (f, f*).
std::pair<size_t, size_t> ContentCounts(const fs::path& APdf, const TempDir& ADir) {
    const fs::path open = ADir / "content.qdf";
    run({"qpdf", "--qdf", "--object-streams=disable", APdf.string(), open.string()});
    const std::string content = readFile(open);
    auto count = [&](const std::regex& r) {
        return static_cast<size_t>(std::distance(std::sregex_iterator(content.begin(), content.end(), r),
                                                 std::sregex_iterator()));
    };
    return {count(std::regex(R"(> Tj\n)")), count(std::regex(R"(\nf\*?\n)"))};
}

class PrinterFonts : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdftoppm");
        ORIVANT_REQUIRE_TOOL("pdffonts");
        ORIVANT_REQUIRE_TOOL("pdfinfo");
    }
    TempDir dir;
};

// A page of text in several sizes, turned, squeezed, coloured and half
// transparent, next to stroked, filled-and-stroked, clipping and invisible
// text: the filled glyphs come out as text in embedded TrueType fonts, the
// rest as before, and the sheet matches pdftoppm's rendering of the page.
TEST_F(PrinterFonts, FilledGlyphsPrintAsTextInEmbeddedFontsAndMatchThePeer) {
    const std::vector<std::string> filled = {"Printed as text in Helvetica", "Nine point text, a line of it",
                                             "Turned by thirty degrees", "Squeezed to half its width",
                                             "Half transparent red"};
    const std::string content =
        "BT /F1 24 Tf 72 700 Td (" + filled[0] + ") Tj ET "
        "BT /F1 9 Tf 72 670 Td (" + filled[1] + ") Tj ET "
        "BT 0.8 0 0.2 rg /F1 30 Tf 0.866 0.5 -0.5 0.866 100 450 Tm (" + filled[2] + ") Tj ET "
        "BT /F1 20 Tf 50 Tz 72 400 Td (" + filled[3] + ") Tj ET "
        "BT /F1 18 Tf /G1 gs 1 0 0 rg 72 180 Td (" + filled[4] + ") Tj ET "
        "BT /F1 28 Tf 1 Tr 0 0 1 RG 72 330 Td (Stroked) Tj ET "
        "BT /F1 28 Tf 2 Tr 0 0.5 0 rg 1 0 0 RG 300 330 Td (Filled and stroked) Tj ET "
        "BT /F1 28 Tf 3 Tr 300 280 Td (Invisible) Tj ET "
        "q BT /F1 60 Tf 7 Tr 72 230 Td (CLIP) Tj ET 0 0.6 0 rg 60 210 300 80 re f Q";
    ASSERT_FALSE(MakePdf(dir, "text", {{"", content}}).empty());
    std::string raw = readFile(dir / "text.raw.pdf");
    raw.insert(raw.find("/Font <<"), "/ExtGState << /G1 << /Type /ExtGState /ca 0.5 >> >> ");
    writeFile(dir / "text2.raw.pdf", raw);
    const fs::path pdf = dir / "text.pdf";
    const int made = run({"qpdf", (dir / "text2.raw.pdf").string(), pdf.string()}).exitCode;
    ASSERT_TRUE(made == 0 || made == 3);

    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const fs::path out = dir / "printed.pdf";
    TqzPDFPrinter printer(nullptr, PdfPrinter(out));
    printer.SetShowSetupDialog(false);
    printer.SetPDFDocument(&doc);
    printer.PrintDoc();

    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::vector<FontRow> fonts = PdfFonts(out);
    ASSERT_FALSE(fonts.empty()) << "the glyphs went out as paths";
    for (const FontRow& f : fonts) {
        EXPECT_EQ(f.type, "CID TrueType") << f.name;
        EXPECT_TRUE(f.embedded) << f.name;
    }
    size_t glyphs = 0;
    for (const std::string& s : filled) glyphs += static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return c != ' '; }));
    const auto [shown, fills] = ContentCounts(out, dir);
    EXPECT_EQ(shown, glyphs) << "each filled glyph shown once as text, nothing else";
    EXPECT_LT(fills, glyphs / 4) << "the glyphs are not filled as paths as well";

    const std::vector<QImage> printed = PeerPages(out, 100), peer = PeerPages(pdf, 100);
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_GE(Psnr(FittedPart(printed[0], peer[0].size()), peer[0]), 30);
    // The half transparent glyphs keep their transparency: their stems
    // are a light red, not full red. (Letter paper at 100 dpi: points
    // times 100/72, y from the top.)
    const QImage& sheet = printed[0];
    int light = 0, full = 0;
    for (int y = (792 - 196) * 100 / 72; y < (792 - 178) * 100 / 72; ++y)
        for (int x = 100; x < 350; ++x) {
            const QColor c = sheet.pixelColor(x, y);
            light += c.red() > 235 && c.green() > 100 && c.green() < 160;
            full += c.red() > 200 && c.green() < 60;
        }
    EXPECT_GT(light, 20);
    EXPECT_EQ(full, 0);
}

// The font folder lives as long as the job: it is there while sheets are
// printed and gone afterwards, with the fonts out of the font database,
// whether the job ran to its end, ended early because the document was
// closed, or could not start.
TEST_F(PrinterFonts, TheJobsFontFilesAreGoneWhenItEnds) {
    const fs::path pdf = NumberedPdf(dir, "numbers", 3);
    ASSERT_FALSE(pdf.empty());
    enum class End { Finished, Closed, NotStarted };
    for (End end : {End::Finished, End::Closed, End::NotStarted}) {
        SCOPED_TRACE(static_cast<int>(end));
        const fs::path root = dir / ("tmp-" + std::to_string(static_cast<int>(end)));
        ScopedTempRoot temp(root);
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(pdf));
        const fs::path out = end == End::NotStarted ? dir / "missing" / "out.pdf" : dir / "out.pdf";
        TqzPDFPrinter printer(nullptr, PdfPrinter(out));
        printer.SetShowSetupDialog(false);
        printer.SetPDFDocument(&doc);
        std::pair<int, int> during{-1, -1};
        int familiesDuring = -1;
        // Runs between the first sheet and the second; a job that does not
        // start leaves it unrun, and it goes with this iteration.
        QTimer between;
        between.setSingleShot(true);
        QObject::connect(&between, &QTimer::timeout, [&] {
            during = FontFolders(root);
            familiesDuring = JobFamilies();
            if (end == End::Closed) doc.Reset();
        });
        between.start(0);
        if (end == End::NotStarted) EXPECT_THROW(printer.PrintDoc(), EPrinterError);
        else EXPECT_NO_THROW(printer.PrintDoc());
        if (end != End::NotStarted) {
            EXPECT_EQ(during.first, 1) << "one folder for the job";
            EXPECT_GE(during.second, 1) << "the first sheet's font";
            EXPECT_GE(familiesDuring, 1);
            EXPECT_EQ(PdfPages(out), end == End::Closed ? 1 : 3);
            EXPECT_FALSE(PdfFonts(out).empty());
        }
        EXPECT_EQ(FontFolders(root), std::make_pair(0, 0));
        EXPECT_EQ(JobFamilies(), 0);
    }
}

// Where no temporary folder can be made the job prints its glyphs as
// paths, as it did before fonts, and still matches the peer.
TEST_F(PrinterFonts, WithoutATemporaryFolderGlyphsPrintAsPaths) {
    const fs::path pdf = NumberedPdf(dir, "nofolder", 2);
    ASSERT_FALSE(pdf.empty());
    writeFile(dir / "a-file", "not a folder");
    std::optional<ScopedTempRoot> temp(std::in_place, dir / "a-file", false);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const fs::path out = dir / "paths.pdf";
    TqzPDFPrinter printer(nullptr, PdfPrinter(out));
    printer.SetShowSetupDialog(false);
    printer.SetPDFDocument(&doc);
    EXPECT_NO_THROW(printer.PrintDoc());
    temp.reset();
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    EXPECT_TRUE(PdfFonts(out).empty());
    const std::vector<QImage> printed = PeerPages(out, 50), peer = PeerPages(pdf, 50);
    ASSERT_EQ(printed.size(), 2u);
    ASSERT_EQ(peer.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_GE(Psnr(FittedPart(printed[i], peer[i].size()), peer[i]), 30);
}

// A page of 100,000 distinct glyphs (more than one font holds), next to an
// empty outline and one of a hundred thousand ems drawn small: two fonts,
// a sound file, and the sheet shows what the picture shows on screen.
TEST_F(PrinterFonts, AHundredThousandGlyphsAndOddOutlinesPrint) {
    constexpr int kGlyphs = 100000, kAcross = 320;
    TqzPagePicture picture(2550, 3300, 300, 300);
    std::vector<TqzPictureGlyph> glyphs;
    for (int i = 0; i < kGlyphs; ++i) {
        // Triangles whose third corner moves by whole font units: each a
        // glyph of its own.
        QPainterPath t;
        t.setFillRule(Qt::WindingFill);
        t.moveTo(0, 0);
        t.lineTo(0.7, 0);
        t.lineTo((i % 256) * 4.0 / 2048, 0.2 + (i / 256) * 2.0 / 2048);
        t.closeSubpath();
        const uint32_t outline = picture.AddOutline(1, static_cast<uint32_t>(i), t);
        glyphs.push_back({outline, QTransform(7, 0, 0, -7, 20 + (i % kAcross) * 7.8, 40 + (i / kAcross) * 10.2)});
    }
    picture.DrawGlyphs(std::move(glyphs), TqzGlyphPaint::Fill, qRgb(0, 0, 0), {});
    QPainterPath empty;
    empty.setFillRule(Qt::WindingFill);
    QPainterPath huge;
    huge.setFillRule(Qt::WindingFill);
    huge.addRect(0, 0, 1e5, 2e5);
    const uint32_t none = picture.AddOutline(2, 0, empty), big = picture.AddOutline(2, 1, huge);
    picture.DrawGlyphs({{none, QTransform(40, 0, 0, -40, 100, 3300)}, {big, QTransform(6e-3, 0, 0, -6e-3, 1500, 3290)}},
                       TqzGlyphPaint::Fill, qRgb(0, 0, 200), {});

    const fs::path root = dir / "tmp";
    ScopedTempRoot temp(root);
    const fs::path out = dir / "many.pdf";
    std::unique_ptr<QPrinter> printer = PdfPrinter(out);
    TqzPrinterPage page;
    page.Size = QSize(2550, 3300);
    page.Picture = std::make_unique<TqzPagePicture>(picture);
    {
        TqzPrinterFonts fonts;
        QPainter painter(printer.get());
        page.Draw(painter, QPoint(0, 0), &fonts);
        EXPECT_EQ(fonts.FontCount(), 2u) << "the glyphs are split over two fonts";
        painter.end();
    }
    EXPECT_EQ(FontFolders(root), std::make_pair(0, 0));
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    EXPECT_EQ(PdfFonts(out).size(), 2u);
    const std::vector<QImage> printed = PeerPages(out, 100);
    ASSERT_EQ(printed.size(), 1u);
    QImage screen(850, 1100, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        picture.Replay(painter, QRectF(0, 0, 850, 1100));
    }
    EXPECT_GE(Psnr(printed[0], screen), 30);
    // The huge outline's blue box is there.
    const QColor blue = printed[0].pixelColor(500 + 100, 1096 - 200);
    EXPECT_GT(blue.blue(), 150);
    EXPECT_LT(blue.red(), 60);
}

}  // namespace
