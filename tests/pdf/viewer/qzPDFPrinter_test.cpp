// The printer component printing to PDF files: which pages come out in
// which order (range, copies, collation, clamping), the job title, what the
// sheets show against the peers' rendering of the same pages, blend modes
// kept on the printer, and the ways a job ends early (no document, a
// cancelled dialog, a document closed or deleted while printing, pages of
// no size, a printer that reports the job cancelled).

#include "PrintFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzPDFPrinter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPrintEngine>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {


class PDFPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdftoppm");
        ORIVANT_REQUIRE_TOOL("pdfinfo");
    }
    // A printer component over doc writing out, no dialog.
    std::unique_ptr<TqzPDFPrinter> Printer(TqzCustomPDFDocument& doc, const fs::path& out,
                                           QPageSize::PageSizeId paper = QPageSize::Letter, bool landscape = false) {
        auto p = std::make_unique<TqzPDFPrinter>(nullptr, PdfPrinter(out, paper, landscape));
        p->SetShowSetupDialog(false);
        p->SetPDFDocument(&doc);
        return p;
    }
    // Which source page each printed sheet shows.
    std::vector<int> Sheets(const fs::path& out, const fs::path& source) {
        const std::vector<QImage> src = PeerPages(source, 24), printed = PeerPages(out, 24);
        std::vector<int> order;
        for (const QImage& sheet : printed) order.push_back(WhichPage(sheet, src));
        return order;
    }
    TempDir dir;
};

TEST_F(PDFPrinter, RangeCopiesAndCollationChooseTheSheets) {
    const fs::path pdf = NumberedPdf(dir, "ten", 10);
    ASSERT_FALSE(pdf.empty());
    struct Case {
        int from, to, copies;
        bool collate;
        std::vector<int> sheets;
    } cases[] = {
        {1, 2, 2, true, {1, 2, 1, 2}},
        {1, 2, 2, false, {1, 1, 2, 2}},
        {7, 3, 1, true, {3}},         // to before from: only the to page
        {0, 2, 1, true, {1, 2}},      // page 0 is no page
        {0, 0, 1, true, {1}},
        {9, 15, 1, true, {9, 10}},    // past the end: held to the last page
        {-4, 1, 0, true, {1}},        // no copies is one copy
        {4, 4, 3, false, {4, 4, 4}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " x" + std::to_string(c.copies));
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(pdf));
        const fs::path out = dir / ("range-" + std::to_string(++n) + ".pdf");
        auto p = Printer(doc, out);
        EXPECT_EQ(p->GetMinPage(), 1);
        EXPECT_EQ(p->GetMaxPage(), 10);
        p->SetPrintRange(TqzPrintRange::prPageNums);
        p->SetFromPage(c.from);
        p->SetToPage(c.to);
        p->SetCopies(c.copies);
        p->SetCollate(c.collate);
        p->PrintDoc();
        EXPECT_EQ(Sheets(out, pdf), c.sheets);
        EXPECT_EQ(doc.GetMeasurementUnit(), muPoints);
        EXPECT_EQ(p->GetCopies(), std::max(c.copies, 1)) << "the next job prints as many copies";
    }
}

TEST_F(PDFPrinter, AllPagesIgnoresTheRangeFields) {
    const fs::path pdf = NumberedPdf(dir, "three", 3);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const fs::path out = dir / "all.pdf";
    auto p = Printer(doc, out);
    p->SetFromPage(2);
    p->SetToPage(2);
    p->PrintDoc();
    EXPECT_EQ(Sheets(out, pdf), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p->GetFromPage(), 1);
    EXPECT_EQ(p->GetToPage(), 3);
}

TEST_F(PDFPrinter, JobTitleFollowsTitleThenDocumentThenFileName) {
    const fs::path plain = NumberedPdf(dir, "plain", 1);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(plain));
    const fs::path out = dir / "title.pdf";
    auto p = Printer(doc, out);
    EXPECT_EQ(p->JobTitle(), u"Pendrake PDFPrinter - " + plain.u16string());
    doc.GetDocInfo()->SetTitle(u"Kursbuch \u00c4rger");
    EXPECT_EQ(p->JobTitle(), u"Kursbuch \u00c4rger");
    p->SetTitle(u"Job");
    EXPECT_EQ(p->JobTitle(), u"Job");
    p->SetTitle(u"");
    p->PrintDoc();
    EXPECT_EQ(InfoField(run({"pdfinfo", out.string()}).out, "Title"), "Kursbuch \xC3\x84rger");
}

// A page that blends (separable and non-separable modes) comes out on the
// printer as it does on screen and as pdftoppm draws it: the printer's PDF
// output would otherwise paint every blended part in the normal way.
TEST_F(PDFPrinter, BlendModesSurviveThePrinter) {
    const char* modes[] = {"Multiply", "Screen", "Difference", "Hue", "Luminosity"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        const std::string content = "1 0 0 rg 100 300 300 300 re f /G1 gs 0.2 0.4 1 rg 250 150 300 300 re f";
        const fs::path pdf = MakePdf(dir, std::string("blend-") + mode,
                                     {{"", content}});
        ASSERT_FALSE(pdf.empty());
        // The blend mode goes into the page's resources.
        std::string withGs = readFile(dir / (std::string("blend-") + mode + ".raw.pdf"));
        const std::string fonts = "/Font";
        const size_t at = withGs.find(fonts);
        ASSERT_NE(at, std::string::npos);
        withGs.insert(at, std::string("/ExtGState << /G1 << /Type /ExtGState /BM /") + mode + " >> >> ");
        writeFile(dir / "b.raw.pdf", withGs);
        const fs::path fixed = dir / (std::string("b-") + mode + ".pdf");
        const int made = run({"qpdf", (dir / "b.raw.pdf").string(), fixed.string()}).exitCode;
        ASSERT_TRUE(made == 0 || made == 3);
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(fixed));
        const fs::path out = dir / (std::string("blend-out-") + mode + ".pdf");
        Printer(doc, out)->PrintDoc();
        const std::vector<QImage> printed = PeerPages(out, 36), peer = PeerPages(fixed, 36);
        ASSERT_EQ(printed.size(), 1u);
        ASSERT_EQ(peer.size(), 1u);
        // The overlap, where the mode shows.
        const QPoint overlap(static_cast<int>(320 * 0.5), static_cast<int>((792 - 400) * 0.5));
        const QColor want = peer[0].pixelColor(overlap), got = printed[0].pixelColor(overlap);
        EXPECT_NEAR(got.red(), want.red(), 12);
        EXPECT_NEAR(got.green(), want.green(), 12);
        EXPECT_NEAR(got.blue(), want.blue(), 12);
        EXPECT_GE(Psnr(printed[0], peer[0]), 30);
        // And the printed sheet against our own screen rendering.
        const std::unique_ptr<QImage> screen = doc.GetBitmap(1, 36, 36, 0);
        EXPECT_GE(Psnr(printed[0], screen->scaled(printed[0].size())), 30);
    }
}

// Corpus pages and turned pages, printed fitted on letter paper, against
// pdftoppm's rendering of the source page.
TEST_F(PDFPrinter, SheetsMatchThePeerOnCorpusPages) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir() / "feature-files");
    const fs::path files = corpusDir() / "feature-files";
    const fs::path turned = dir / "turned.pdf";
    const int made = run({"qpdf", (files / "sizes.pdf").string(), "--rotate=+90:1", "--rotate=+270:2",
                          "--rotate=180:3", "--", turned.string()}).exitCode;
    ASSERT_TRUE(made == 0 || made == 3);
    const fs::path docs[] = {files / "rotation.pdf", files / "alphatrans.pdf", files / "radial_gradients.pdf",
                             files / "tiling-pattern-box.pdf", files / "tracemonkey.pdf", files / "sizes.pdf",
                             turned};
    for (const fs::path& pdf : docs) {
        SCOPED_TRACE(pdf.filename().string());
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(pdf));
        const int pages = std::min(doc.PageCount(), 2);
        const fs::path out = dir / ("corpus-" + pdf.stem().string() + ".pdf");
        auto p = Printer(doc, out);
        p->SetPrintRange(TqzPrintRange::prPageNums);
        p->SetFromPage(1);
        p->SetToPage(pages);
        p->PrintDoc();
        const std::vector<QImage> printed = PeerPages(out, 100);
        const std::vector<QImage> peer = PeerPages(pdf, 100, {"-l", std::to_string(pages)});
        ASSERT_EQ(printed.size(), static_cast<size_t>(pages));
        ASSERT_EQ(peer.size(), static_cast<size_t>(pages));
        for (int i = 0; i < pages; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            EXPECT_EQ(printed[i].size(), QSize(850, 1100)) << "letter paper";
            // Where our own screen rendering of the page is short of the
            // peer's (a matter of the renderer, not of printing), the sheet
            // is held to the screen's figure instead.
            const std::unique_ptr<QImage> screen = doc.GetBitmap(i + 1, 100, 100, 0);
            const double onScreen = Psnr(screen->scaled(peer[i].size()), peer[i]);
            EXPECT_GE(Psnr(FittedPart(printed[i], peer[i].size()), peer[i]), std::min(30.0, onScreen - 1))
                << "on screen " << onScreen;
        }
    }
}

// A portrait page on landscape paper is turned by 270 degrees, as mutool
// turns it; without turning it is fitted upright.
TEST_F(PDFPrinter, AutoRotateTurnsPortraitPagesOnLandscapePaper) {
    ORIVANT_REQUIRE_TOOL("mutool");
    const fs::path pdf = NumberedPdf(dir, "portrait", 1);
    for (bool rotate : {true, false}) {
        SCOPED_TRACE(rotate ? "turned" : "upright");
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(pdf));
        const fs::path out = dir / (rotate ? "auto.pdf" : "upright.pdf");
        auto p = Printer(doc, out, QPageSize::Letter, true);
        p->SetAutoRotate(rotate);
        p->PrintDoc();
        EXPECT_EQ(InfoField(run({"pdfinfo", out.string()}).out, "Page size"), "792 x 612 pts (letter)");
        const std::vector<QImage> printed = PeerPages(out, 50);
        ASSERT_EQ(printed.size(), 1u);
        if (rotate) {
            const fs::path ref = dir / "mutool.png";
            ASSERT_EQ(run({"mutool", "draw", "-q", "-R", "270", "-r", "50", "-o", ref.string(), pdf.string(), "1"})
                          .exitCode, 0);
            const QImage turned(QString::fromStdString(ref.string()));
            ASSERT_FALSE(turned.isNull());
            EXPECT_GE(Psnr(printed[0].scaled(turned.size()), turned), 30);
        } else {
            const std::vector<QImage> peer = PeerPages(pdf, 50);
            EXPECT_GE(Psnr(FittedPart(printed[0], peer[0].size()), peer[0]), 30);
        }
    }
}

// Nothing is printed without a loaded document or when the dialog is
// cancelled; the dialog's answers are what gets printed.
TEST_F(PDFPrinter, DialogAndMissingDocumentDecideWhetherAnythingPrints) {
    const fs::path pdf = NumberedPdf(dir, "dlg", 3);
    TqzPDFDocument doc;
    const fs::path none = dir / "none.pdf";
    auto p = Printer(doc, none);
    p->PrintDoc();  // not loaded
    EXPECT_FALSE(fs::exists(none));
    TqzPDFPrinter orphan(nullptr, PdfPrinter(none));
    orphan.SetShowSetupDialog(false);
    orphan.PrintDoc();  // no document
    EXPECT_FALSE(fs::exists(none));

    ASSERT_TRUE(doc.LoadFromFile(pdf));
    p->SetPDFDocument(&doc);
    p->SetShowSetupDialog(true);
    int asked = 0;
    p->OnShowDialog = [&](TqzPDFPrinter&) { return ++asked, false; };
    p->PrintDoc();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(none));
    p->OnShowDialog = [&](TqzPDFPrinter& s) {
        s.SetPrintRange(TqzPrintRange::prPageNums);
        s.SetFromPage(2);
        s.SetToPage(3);
        return true;
    };
    p->PrintDoc();
    EXPECT_EQ(Sheets(none, pdf), (std::vector<int>{2, 3}));
}

// The document closed or deleted by an event handled between pages: the
// job ends there, with the sheets printed so far, and the printer lets a
// deleted document go.
TEST_F(PDFPrinter, DocumentClosedOrDeletedWhilePrintingEndsTheJob) {
    const fs::path pdf = NumberedPdf(dir, "closing", 4);
    for (bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "closed");
        auto doc = std::make_unique<TqzPDFDocument>();
        ASSERT_TRUE(doc->LoadFromFile(pdf));
        const fs::path out = dir / (deleteIt ? "deleted.pdf" : "closed.pdf");
        auto p = Printer(*doc, out);
        QTimer::singleShot(0, [&] {
            if (deleteIt) doc.reset();
            else doc->Reset();
        });
        EXPECT_NO_THROW(p->PrintDoc());
        EXPECT_EQ(PdfPages(out), 1);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        if (deleteIt) EXPECT_EQ(p->GetPDFDocument(), nullptr);
        else EXPECT_FALSE(doc->GetIsLoaded());
    }
}

// Another file loaded into the document while the job is under way (by
// the host's dialog, by an event handled as the job starts, or between
// sheets): none of its pages is printed under the first one's range and
// title. Before the first sheet nothing is printed; between sheets the job
// ends with the sheets printed so far.
TEST_F(PDFPrinter, AnotherFileLoadedWhilePrintingIsNotPrinted) {
    const fs::path first = NumberedPdf(dir, "first", 3);
    const fs::path other = NumberedPdf(dir, "other", 2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(other.empty());
    enum When { InTheDialog, AsTheJobStarts, BetweenSheets };
    struct Case {
        const char* Name;
        When At;
        int Sheets;
    } cases[] = {
        {"the dialog loads it", InTheDialog, 0},
        {"an event handled as the job starts loads it", AsTheJobStarts, 0},
        {"an event handled between sheets loads it", BetweenSheets, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A document on a form: the job disables the form and handles what
        // is pending before it starts; one without a form first handles
        // events before the second sheet.
        QWidget form;
        std::unique_ptr<TqzPDFDocument> owned;
        TqzPDFDocument* doc = nullptr;
        if (c.At == BetweenSheets) {
            owned = std::make_unique<TqzPDFDocument>();
            doc = owned.get();
        } else {
            doc = new TqzPDFDocument(&form);
        }
        ASSERT_TRUE(doc->LoadFromFile(first));
        const fs::path out = dir / ("reloaded-" + std::to_string(++n) + ".pdf");
        std::unique_ptr<TqzPDFPrinter> p = Printer(*doc, out);
        const uint64_t serial = doc->GetLoadSerial();
        if (c.At == InTheDialog) {
            p->SetShowSetupDialog(true);
            p->OnShowDialog = [&](TqzPDFPrinter&) { return doc->LoadFromFile(other); };
        } else {
            QTimer::singleShot(0, [&] { doc->LoadFromFile(other); });
        }
        EXPECT_NO_THROW(p->PrintDoc());
        ASSERT_NE(doc->GetLoadSerial(), serial) << "the other file was not loaded while printing";
        if (c.Sheets == 0) EXPECT_FALSE(fs::exists(out)) << PdfPages(out) << " sheet(s) printed";
        else EXPECT_EQ(PdfPages(out), c.Sheets);
    }
}

// Pages of no size and of reversed or negative boxes: each gives a sheet,
// nothing divides by zero, the job ends cleanly.
TEST_F(PDFPrinter, PagesOfNoOrNegativeSizeEndCleanly) {
    const std::string bar = "0 0 0 rg 100 100 200 200 re f";
    std::vector<std::pair<std::string, std::string>> pages = {
        {"", bar}, {"", bar}, {"", bar}, {"", bar}, {"", bar}};
    fs::path pdf = MakePdf(dir, "sizes", pages);
    ASSERT_FALSE(pdf.empty());
    // Each page's own box replaces the letter one MakePdf gives.
    std::string raw = readFile(dir / "sizes.raw.pdf");
    const char* boxes[] = {"[0 0 0 0]", "[0 0 612 0]", "[612 792 0 0]", "[0 0 -300 -400]", "[0 0 612 792]"};
    size_t at = 0;
    for (const char* box : boxes) {
        at = raw.find("/MediaBox [0 0 612 792]", at);
        ASSERT_NE(at, std::string::npos);
        raw.replace(at, 23, std::string("/MediaBox ") + box);
        at += 10;
    }
    writeFile(dir / "odd.raw.pdf", raw);
    pdf = dir / "odd.pdf";
    const int made = run({"qpdf", (dir / "odd.raw.pdf").string(), pdf.string()}).exitCode;
    ASSERT_TRUE(made == 0 || made == 3);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const fs::path out = dir / "odd-out.pdf";
    for (TqzPDFPageScaling scaling : {TqzPDFPageScaling::psFitPage, TqzPDFPageScaling::psNone}) {
        auto p = Printer(doc, out);
        p->SetScaling(scaling);
        p->SetAutoRotate(true);
        EXPECT_NO_THROW(p->PrintDoc());
        EXPECT_EQ(PdfPages(out), 5);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        EXPECT_TRUE(p->RenderPageMetafile(1).IsEmpty());
        EXPECT_TRUE(p->RenderPageMetafile(2).IsEmpty());
        EXPECT_FALSE(p->RenderPageMetafile(5).IsEmpty());
    }
}

// A printer that reports the job cancelled after its first sheet, as a
// print spooler does when the user cancels: nothing more is drawn.
class CancellingEngine : public QPaintEngine, public QPrintEngine {
public:
    CancellingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override {
        state = QPrinter::Active;
        return true;
    }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++draws; }
    void drawPath(const QPainterPath&) override { ++draws; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++draws; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++draws; }
    Type type() const override { return QPaintEngine::User; }
    void setProperty(PrintEnginePropertyKey, const QVariant&) override {}
    QVariant property(PrintEnginePropertyKey key) const override {
        switch (key) {
        case PPK_QPageLayout:
            return QVariant::fromValue(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        case PPK_Resolution: return 72;
        case PPK_FullPage: return true;
        case PPK_PageRect:
        case PPK_PaperRect: return QRect(0, 0, 612, 792);
        default: return {};
        }
    }
    bool newPage() override {
        ++sheets;
        state = QPrinter::Aborted;
        return true;
    }
    bool abort() override { return true; }
    int metric(QPaintDevice::PaintDeviceMetric m) const override {
        switch (m) {
        case QPaintDevice::PdmWidth: return 612;
        case QPaintDevice::PdmHeight: return 792;
        case QPaintDevice::PdmDpiX: case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX: case QPaintDevice::PdmPhysicalDpiY: return 72;
        case QPaintDevice::PdmDevicePixelRatio: return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
        case QPaintDevice::PdmDepth: return 32;
        case QPaintDevice::PdmNumColors: return INT_MAX;
        case QPaintDevice::PdmWidthMM: return 216;
        case QPaintDevice::PdmHeightMM: return 279;
        default: return 0;
        }
    }
    QPrinter::PrinterState printerState() const override { return state; }
    int draws = 0, sheets = 0;
    QPrinter::PrinterState state = QPrinter::Idle;
};

class CancellingPrinter : public QPrinter {
public:
    explicit CancellingPrinter(CancellingEngine* AEngine) { setEngines(AEngine, AEngine); }
};

TEST_F(PDFPrinter, AJobTheSpoolerCancelsStopsAfterTheSheetUnderWay) {
    const fs::path pdf = NumberedPdf(dir, "cancel", 4);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    CancellingEngine engine;
    TqzPDFPrinter p(nullptr, std::make_unique<CancellingPrinter>(&engine));
    p.SetShowSetupDialog(false);
    p.SetPDFDocument(&doc);
    p.SetCopies(2);
    EXPECT_NO_THROW(p.PrintDoc());
    EXPECT_EQ(engine.sheets, 1) << "no sheet after the cancel";
    EXPECT_GT(engine.draws, 0) << "the first sheet was drawn";
    EXPECT_TRUE(p.RenderPageMetafile(2).IsEmpty()) << "nothing is rendered for a cancelled job";
}

TEST_F(PDFPrinter, AJobThatCannotStartRaises) {
    const fs::path pdf = NumberedPdf(dir, "nostart", 1);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto p = Printer(doc, dir / "no-such-folder" / "out.pdf");
    EXPECT_THROW(p->PrintDoc(), EPrinterError);
}

// A picture printed as the view is: fitted, Copies sheets.
TEST_F(PDFPrinter, PicturesPrintCopiesTimes) {
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, 300, 200), Qt::black);
    }
    const fs::path out = dir / "picture.pdf";
    TqzPDFPrinter p(nullptr, PdfPrinter(out));
    p.SetShowSetupDialog(false);
    p.SetCopies(3);
    p.PrintDoc(&picture);
    EXPECT_EQ(PdfPages(out), 3);
    const std::vector<QImage> sheets = PeerPages(out, 20);
    ASSERT_EQ(sheets.size(), 3u);
    // Fitted to the width: black across the top, white below its height.
    EXPECT_EQ(sheets[0].pixelColor(160, 20), QColor(Qt::black));
    EXPECT_EQ(sheets[0].pixelColor(10, 150), QColor(Qt::white));
    p.PrintDoc(nullptr);  // nothing, no crash
}

// Without an installed printer (as on a build machine) the capabilities
// read empty, the device settings refuse what the printer cannot do, and
// PDF output still prints.
TEST_F(PDFPrinter, WithoutAPrinterCapabilitiesAreEmptyAndSettingsRefused) {
    if (!TqzPDFPrinter::GetInstalledPrinters().isEmpty()) GTEST_SKIP() << "a printer is installed";
    TqzPDFPrinter p;
    TqzPrinterCapabilities& caps = p.PrinterCapabilities();
    EXPECT_TRUE(caps.GetPaperNames().isEmpty());
    EXPECT_TRUE(caps.GetBinNames().empty());
    EXPECT_FALSE(caps.GetColor());
    EXPECT_FALSE(caps.GetDuplex());
    EXPECT_FALSE(caps.GetLandscape());
    EXPECT_FALSE(p.SelectPrinterByName(QStringLiteral("Office")));
    EXPECT_FALSE(p.SelectPrinterByIndex(0));
    EXPECT_FALSE(p.SelectPrinterByIndex(-2));
    EXPECT_TRUE(p.SelectPrinterByIndex(-1)) << "the default printer, which is PDF output here";

    TqzAdvancedPrinterSettings& s = p.AdvancedPrinterSettings();
    s.SetDuplexPrintingMode(TqzDuplexPrintingMode::dpmVertical);
    EXPECT_EQ(s.GetDuplexPrintingMode(), TqzDuplexPrintingMode::dpmNone);
    EXPECT_EQ(p.Printer().duplex(), QPrinter::DuplexNone);
    s.SetOrientation(TqzPrinterOrientation::potLandScape);
    EXPECT_EQ(s.GetOrientation(), TqzPrinterOrientation::potPortrait);
    s.SetColor(TqzColorMode::cmMonochrome);
    EXPECT_EQ(s.GetColor(), TqzColorMode::cmColor);
    s.SetBinName(QStringLiteral("Tray 1"));
    EXPECT_TRUE(s.GetBinName().isEmpty());
    s.SetBinIndex(0);
    EXPECT_EQ(s.GetBinIndex(), 0);
    s.SetPrintQuality(TqzPrintQuality::pqDraft);
    EXPECT_EQ(p.Printer().resolution(), 75);
    // A host's own answers are written into the printer's settings.
    auto own = std::make_unique<TqzAdvancedPrinterSettings>();
    TqzAdvancedPrinterSettings* ownSettings = own.get();
    p.SetAdvancedPrinterSettings(std::move(own));
    ownSettings->OnDuplexmodePrintingChange = [](TqzAdvancedPrinterSettings&, bool& Go) { Go = true; };
    ownSettings->SetDuplexPrintingMode(TqzDuplexPrintingMode::dpmHorizontal);
    EXPECT_EQ(ownSettings->GetDuplexPrintingMode(), TqzDuplexPrintingMode::dpmHorizontal);
    ownSettings->OnOrientationPrintingChange = [](TqzAdvancedPrinterSettings&, bool& Go) { Go = true; };
    ownSettings->SetOrientation(TqzPrinterOrientation::potLandScape);
    EXPECT_EQ(p.Printer().pageLayout().orientation(), QPageLayout::Landscape);
    ownSettings->SetOrientation(TqzPrinterOrientation::potPortrait);

    const fs::path pdf = NumberedPdf(dir, "noprinter", 2);
    TqzPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const fs::path out = dir / "noprinter-out.pdf";
    p.Printer().setOutputFileName(QString::fromStdString(out.string()));
    p.SetShowSetupDialog(false);
    p.SetPDFDocument(&doc);
    p.PrintDoc();
    EXPECT_EQ(PdfPages(out), 2);
}

}  // namespace

namespace {
// Where a page goes on the sheet: fitted into the printable area less the
// printer's offset, or at its own size, turned pages of that size standing
// on the bottom of the paper. At 72 dpi device pixels are points.
TEST_F(PDFPrinter, PlacementFollowsTheOffsetFittingAndTurning) {
    TempDir local;
    const fs::path pdf = MakePdf(local, "small", {{"", "0 0 0 rg 10 10 50 50 re f"}});
    ASSERT_FALSE(pdf.empty());
    // The same page at 200 x 300 points.
    std::string raw = readFile(local / "small.raw.pdf");
    raw.replace(raw.find("/MediaBox [0 0 612 792]"), 23, "/MediaBox [0 0 200 300]");
    writeFile(local / "small2.raw.pdf", raw);
    const fs::path small = local / "small2.pdf";
    const int made = run({"qpdf", (local / "small2.raw.pdf").string(), small.string()}).exitCode;
    ASSERT_TRUE(made == 0 || made == 3);
    struct Case {
        const char* name;
        fs::path file;
        bool landscape, margins, fit, rotate;
        QSize size;
        int angle, left, top;
    } cases[] = {
        // 540 x 720 printable at (36, 36): 612 x 792 fits at 0.882, less the offset.
        {"fitted within margins", pdf, false, true, true, false, {504, 663}, 0, 36, 36},
        {"small page at its size", small, false, false, false, false, {200, 300}, 0, 0, 0},
        {"small page fitted", small, false, false, true, false, {528, 792}, 0, 0, 0},
        {"turned, at its size, on the bottom", small, true, false, false, true, {300, 200}, 270, 0, 412},
        {"turned and fitted", small, true, false, true, true, {792, 528}, 270, 0, 0},
        {"upright on landscape paper", pdf, true, false, true, false, {473, 612}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(c.file));
        auto printer = PdfPrinter(local / "unused.pdf", QPageSize::Letter, c.landscape);
        printer->setResolution(72);
        if (c.margins) {
            printer->setFullPage(false);
            printer->setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        }
        TqzPDFPrinter p(nullptr, std::move(printer));
        p.SetPDFDocument(&doc);
        p.SetScaling(c.fit ? TqzPDFPageScaling::psFitPage : TqzPDFPageScaling::psNone);
        p.SetAutoRotate(c.rotate);
        const TqzPrinterPage page = p.RenderPageMetafile(1);
        EXPECT_EQ(page.Size, c.size);
        EXPECT_EQ(page.Angle, c.angle);
        EXPECT_EQ(p.Left(), c.left);
        EXPECT_EQ(p.Top(), c.top);
    }
}
}  // namespace
