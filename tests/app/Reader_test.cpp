// The reader window: what it shows after opening a PDF course, its zoom
// field and step buttons, the go-to-page field and its timer, rotation,
// and a file that does not load.

#include "AppTestSupport.h"
#include "BandedScrollBarStyle.h"
#include "ShellTexts.h"
#include "U_Main.h"
#include "U_PDF.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPageSurface.h"
#include "qzPDFViewer.h"

#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::TempDir;
using orivant::test::writeFile;

// Three letter pages of text, made well-formed by qpdf; empty when qpdf failed.
std::string ThreePagePdf(const TempDir& dir) {
    std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >> endobj\n"
                       "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    for (int n = 0; n < 3; ++n) {
        const std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(n + 1) + ") Tj ET";
        body += std::to_string(4 + 2 * n) +
                " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                ">> /Contents " +
                std::to_string(5 + 2 * n) + " 0 R >> endobj\n";
        body += std::to_string(5 + 2 * n) + " 0 obj << /Length " + std::to_string(content.size()) +
                " >> stream\n" + content + "\nendstream endobj\n";
    }
    body += "trailer << /Root 1 0 R >>\n%%EOF\n";
    writeFile(dir / "raw.pdf", body);
    const auto r = orivant::test::run({"qpdf", (dir / "raw.pdf").string(), (dir / "fixed.pdf").string()});
    if (r.exitCode != 0 && r.exitCode != 3) return {};
    return orivant::test::readFile(dir / "fixed.pdf");
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        pdf_ = ThreePagePdf(dir_);
        ASSERT_FALSE(pdf_.empty());
        course_ = dir_ / "course.ovt";
        writeFile(course_, test::CourseBytes(pdf_, '1', "PDF-1"));
        plain_ = dir_ / "plain.pdf";
        writeFile(plain_, pdf_);
    }
    void TearDown() override { QLocale::setDefault(locale_); }

    std::unique_ptr<TF_PDf> Open(const fs::path& file) {
        auto reader = std::make_unique<TF_PDf>(QCoreApplication::instance());
        reader->aFileName = file.string();
        reader->Show();
        return reader;
    }
    static void Click(TF_PDf& r, const char* hint) {
        QToolButton* b = r.Button(QString::fromUtf8(hint));
        ASSERT_NE(b, nullptr) << hint;
        b->click();
    }

    TempDir dir_;
    QLocale locale_;  // the default before the test
    std::string pdf_;
    fs::path course_, plain_;
};

TEST_F(ReaderTest, APdfCourseOpensAtActualSizeOnPageOne) {
    auto player = std::make_unique<test::TStandInPlayer>();
    TF_MainPlayer window(std::move(player));
    window.AppFolder = dir_.path();
    window.ArchiveFolder = dir_ / "Archive";
    window.show();
    window.OpenCourseFile(course_.string());
    ASSERT_NE(window.Reader(), nullptr);
    TF_PDf& reader = *window.Reader();
    EXPECT_TRUE(reader.isVisible());
    EXPECT_EQ(reader.windowTitle(), QStringLiteral("PDF Viwer"));
    ASSERT_TRUE(reader.Document().GetIsLoaded());
    EXPECT_TRUE(reader.Viewer().GetActive());
    EXPECT_EQ(reader.Viewer().GetZoom(), 100);
    EXPECT_EQ(reader.Viewer().GetCurrentPageIndex(), 1);
    EXPECT_EQ(reader.Viewer().GetRotationAngle(), TqzRotationAngle::ra0);
    EXPECT_EQ(reader.StatusText(), QStringLiteral("Page 1 of 3"));
    // The window's own settings of its viewer and document: a grey search
    // highlight, and merges that carry no outline over.
    EXPECT_EQ(reader.Viewer().GetSearchHighlightColor(), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(reader.Document().MergeOptions.Contains(TqzMergeOption::moIncludeOutlines));
    EXPECT_EQ(reader.Document().MergeOptions.Bits, 0);
    EXPECT_FALSE(reader.Document().GetOpenAfterSave());
    EXPECT_FALSE(reader.Document().GetEMailAfterSave());
    EXPECT_FALSE(reader.Document().GetShowSetupDialog());
    // The zoom field shows the zoom from the start, as the step buttons
    // and the zoom-out button's state read it.
    EXPECT_EQ(reader.ZoomEdit()->text(), QStringLiteral("100"));
    EXPECT_TRUE(reader.Button(QStringLiteral("Zoom Out"))->isEnabled());
    EXPECT_FALSE(reader.Viewer().PageManager().VisiblePages().empty());
}

TEST_F(ReaderTest, NavigationButtonsMoveAndReportThePage) {
    auto reader = Open(plain_);
    struct Step {
        const char* hint;
        int page;
    };
    const Step steps[] = {{"Next page", 2}, {"Next page", 3}, {"Next page", 3}, {"Prior page", 2},
                          {"First page", 1}, {"Prior page", 1}, {"Last page", 3}};
    for (const Step& s : steps) {
        Click(*reader, s.hint);
        EXPECT_EQ(reader->Viewer().GetCurrentPageIndex(), s.page) << s.hint;
        EXPECT_EQ(reader->StatusText(), QStringLiteral("Page %1 of 3").arg(s.page)) << s.hint;
        EXPECT_EQ(reader->ZoomEdit()->text(), QStringLiteral("100"));
    }
}

TEST_F(ReaderTest, ZoomStepButtonsAndTheZoomField) {
    auto reader = Open(plain_);
    // Right after opening the field reads the zoom: the steps go from it.
    Click(*reader, "Zoom Out");
    EXPECT_EQ(reader->Viewer().GetZoom(), 75);
    EXPECT_EQ(reader->ZoomEdit()->text(), QStringLiteral("75"));
    // An emptied field: the step buttons start over.
    reader->ZoomEdit()->clear();
    Click(*reader, "Zoom Out");
    EXPECT_EQ(reader->Viewer().GetZoom(), 1);
    EXPECT_EQ(reader->ZoomEdit()->text(), QStringLiteral("1"));
    EXPECT_FALSE(reader->Button(QStringLiteral("Zoom Out"))->isEnabled());
    reader->ZoomEdit()->clear();
    Click(*reader, "Zoom In");
    EXPECT_EQ(reader->Viewer().GetZoom(), 25);
    EXPECT_TRUE(reader->Button(QStringLiteral("Zoom Out"))->isEnabled());
    struct Case {
        double from;
        const char* button;
        double to;
    };
    const Case cases[] = {{100, "Zoom Out", 75}, {90, "Zoom Out", 75}, {25, "Zoom Out", 0.25},
                          {0.25, "Zoom Out", 0.25}, {100, "Zoom In", 125}, {110, "Zoom In", 125},
                          {3200, "Zoom In", 3200}};
    for (const Case& c : cases) {
        reader->ZoomEdit()->setText(QString::number(c.from));
        if (c.from < 3200) {
            EXPECT_EQ(reader->Viewer().GetZoom(), c.from);
        }
        Click(*reader, c.button);
        // The largest zoom is held where a page side reaches the size cap.
        if (c.to == 3200)
            EXPECT_LE(reader->Viewer().GetZoom(), 3200);
        else
            EXPECT_EQ(reader->Viewer().GetZoom(), c.to) << c.from << " " << c.button;
    }
    // "." is the decimal point in any locale; a lone "." keeps the zoom.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    reader->ZoomEdit()->setText(QStringLiteral("100"));
    reader->ZoomEdit()->clear();
    reader->ZoomEdit()->setFocus();
    QTest::keyClicks(reader->ZoomEdit(), QStringLiteral("."));
    EXPECT_EQ(reader->Viewer().GetZoom(), 1);  // the empty field meant 1
    QTest::keyClicks(reader->ZoomEdit(), QStringLiteral("5"));
    EXPECT_EQ(reader->Viewer().GetZoom(), 0.5);
    reader->ZoomEdit()->clear();
    QTest::keyClicks(reader->ZoomEdit(), QStringLiteral("12a,.5"));
    EXPECT_EQ(reader->ZoomEdit()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(reader->Viewer().GetZoom(), 12.5);
    // A lone "." left in the field changes nothing when the field is left.
    reader->ZoomEdit()->setText(QStringLiteral("."));
    EXPECT_EQ(reader->Viewer().GetZoom(), 12.5);
    reader->Button(QStringLiteral("Zoom In"))->click();
    EXPECT_EQ(reader->Viewer().GetZoom(), 12.5);
    reader->ZoomEdit()->clearFocus();
    EXPECT_EQ(reader->Viewer().GetZoom(), 12.5);
}

TEST_F(ReaderTest, GoToPageJumpsOnceAfterTheFirstKeyOfABurst) {
    auto reader = Open(plain_);
    QLineEdit* field = reader->GotoPageEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("2"));
    EXPECT_TRUE(reader->GotoPageTimer()->isActive());
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    EXPECT_TRUE(reader->GotoPageTimer()->isActive());
    EXPECT_EQ(reader->Viewer().GetCurrentPageIndex(), 1);  // nothing before the timer
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader->GotoPageTimer()->isActive(); }, 5000));
    EXPECT_EQ(reader->Viewer().GetCurrentPageIndex(), 2);
    EXPECT_EQ(reader->StatusText(), QStringLiteral("Page 2 of 3"));
    struct Case {
        const char* text;
        int page;
    };
    const Case cases[] = {{"37", 3}, {"", 1}, {"0", 1}, {"99999999999", 1}};
    for (const Case& c : cases) {
        field->setText(QString::fromUtf8(c.text));
        reader->Timer1Timer();
        EXPECT_EQ(reader->Viewer().GetCurrentPageIndex(), c.page) << c.text;
        EXPECT_FALSE(reader->GotoPageTimer()->isActive());
    }
    // A letter alone is dropped but still arms the jump.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("q"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(reader->GotoPageTimer()->isActive());
}

TEST_F(ReaderTest, FitButtonsPopupZoomsAndRotation) {
    auto reader = Open(plain_);
    TqzPDFViewer& viewer = reader->Viewer();
    Click(*reader, "Fit Width");
    const double fit = viewer.GetZoom();
    EXPECT_NEAR(fit, viewer.GetStandardZoomValue(TqzStdZoomType::sztFitWidth), 0.01);
    EXPECT_EQ(viewer.GetZoomType(), TqzStdZoomType::sztCustom);
    EXPECT_TRUE(reader->Button(QStringLiteral("Fit Width"))->isChecked());
    reader->resize(reader->width() / 2, reader->height());
    EXPECT_EQ(viewer.GetZoom(), fit);
    Click(*reader, "Actual size");
    EXPECT_EQ(viewer.GetZoom(), 100);
    // A pop-up zoom shows in the zoom field too; the page stays.
    const QString status = reader->StatusText();
    EXPECT_EQ(viewer.PopupMenu(), reader->PopupMenu());
    for (QAction* a : reader->PopupMenu()->actions())
        if (a->text() == QStringLiteral("250 %")) a->trigger();
    EXPECT_EQ(viewer.GetZoom(), 250);
    EXPECT_EQ(reader->ZoomEdit()->text(), QStringLiteral("250"));
    EXPECT_EQ(reader->StatusText(), status);
    // Four turns come back to upright and to the first glyph.
    const TqzRotationAngle turns[] = {TqzRotationAngle::raCW90, TqzRotationAngle::raCW180, TqzRotationAngle::raCW270,
                                      TqzRotationAngle::ra0};
    int glyph = 1;
    for (TqzRotationAngle t : turns) {
        Click(*reader, "Rotate Clockwise");
        EXPECT_EQ(viewer.GetRotationAngle(), t);
        EXPECT_EQ(reader->RotateGlyph(), glyph++ % 4);
    }
    Click(*reader, "Rotate Clockwise");
    Click(*reader, "Reset Rotation");
    EXPECT_EQ(viewer.GetRotationAngle(), TqzRotationAngle::ra0);
    EXPECT_EQ(reader->RotateGlyph(), 0);
}

// What a new user sees: the first time the zoom field and the page text
// are painted, they already read the zoom and the page.
TEST_F(ReaderTest, TheZoomFieldShowsTheZoomFromTheFirstPaint) {
    struct FirstPaint : QObject {
        QString zoom, page;
        bool seen = false;
        QLineEdit* edit = nullptr;
        TF_PDf* reader = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == edit && event->type() == QEvent::Paint && !seen) {
                seen = true;
                zoom = edit->text();
                page = reader->StatusText();
            }
            return false;
        }
    } probe;
    auto reader = std::make_unique<TF_PDf>(QCoreApplication::instance());
    probe.edit = reader->ZoomEdit();
    probe.reader = reader.get();
    reader->ZoomEdit()->installEventFilter(&probe);
    reader->aFileName = plain_.string();
    reader->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
    QTest::qWait(50);  // lets the first paint through; nothing is timed
    ASSERT_TRUE(probe.seen);
    EXPECT_EQ(probe.zoom, QStringLiteral("100"));
    EXPECT_EQ(probe.page, QStringLiteral("Page 1 of 3"));
    // Showing the field did not move the view.
    EXPECT_EQ(reader->Viewer().GetZoom(), 100);
    reader->ZoomEdit()->removeEventFilter(&probe);
}

// A file that does not load is told in a message naming it and the
// reason; no empty reader window shows.
TEST_F(ReaderTest, AFileThatDoesNotLoadIsToldAndNoWindowShows) {
    test::ClearRecords();
    const fs::path broken = dir_ / "broken.pdf";
    writeFile(broken, pdf_.substr(0, pdf_.size() / 3));
    for (const fs::path& file : {broken, dir_ / "missing.pdf"}) {
        SCOPED_TRACE(file.filename().string());
        test::ClearRecords();
        auto reader = std::make_unique<TF_PDf>(QCoreApplication::instance());
        reader->aFileName = file.string();
        EXPECT_FALSE(reader->Show());
        EXPECT_FALSE(reader->isVisible());
        EXPECT_FALSE(reader->Viewer().GetActive());
        EXPECT_FALSE(reader->LoadError().isEmpty());
        ASSERT_EQ(test::Messages().size(), 1u);
        EXPECT_NE(test::Messages()[0].find(file.filename().string()), std::string::npos) << test::Messages()[0];
        EXPECT_NE(test::Messages()[0].find(reader->LoadError().toStdString()), std::string::npos);
        // The buttons still answer, without a document.
        for (const char* hint : {"Next page", "Zoom In", "Fit page", "Rotate Clockwise"}) Click(*reader, hint);
    }
    test::ClearRecords();
}

TEST_F(ReaderTest, TheWindowsPasswordOpensAnEncryptedFileAndAWrongOneIsTriedOnce) {
    const fs::path locked = dir_ / "locked.pdf";
    const auto r = orivant::test::run(
        {"qpdf", "--encrypt", "user-pw", "owner-pw", "128", "--use-aes=y", "--", plain_.string(), locked.string()});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    struct Case {
        const char16_t* password;
        bool loads;
    };
    const Case cases[] = {{u"user-pw", true}, {u"owner-pw", true}, {u"wrong", false}, {u"", false}};
    for (const Case& c : cases) {
        auto reader = std::make_unique<TF_PDf>(QCoreApplication::instance());
        reader->aFileName = locked.string();
        reader->aPassWord = c.password;
        EXPECT_EQ(reader->Show(), c.loads);
        EXPECT_EQ(reader->Document().GetIsLoaded(), c.loads);
        EXPECT_EQ(reader->Viewer().GetActive(), c.loads);
        EXPECT_EQ(reader->StatusText(), c.loads ? QStringLiteral("Page 1 of 3") : QString());
    }
}

// The viewer paints its tall vertical bar in bands (a speed matter); under
// the program's own look and style sheet it must look as the bar the look
// paints in one go.
TEST_F(ReaderTest, TheViewersScrollBarKeepsTheProgramsLook) {
    TBandedScrollBarStyle banding;  // outlives the reader, whose bar gets it back
    auto reader = Open(plain_);
    reader->resize(800, 700);
    QScrollBar* bar = reader->Viewer().verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->height() > 4 * TBandedScrollBarStyle::kBandRows; }, 5000));
    for (int pos : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
        SCOPED_TRACE(pos);
        bar->setSliderPosition(pos);
        const QImage banded = bar->grab().toImage();
        bar->setStyle(nullptr);
        const QImage whole = bar->grab().toImage();
        bar->setStyle(&banding);
        ASSERT_FALSE(banded.isNull());
        EXPECT_EQ(banded, whole);
    }
}

// Course files the program cannot use, made here: each is told in one
// message naming the file, the program goes on, and the video that played
// plays on.
TEST_F(ReaderTest, BrokenCoursesAreToldAndWhatPlaysGoesOn) {
    const fs::path aes = dir_ / "aes256.pdf";
    const auto r = orivant::test::run({"qpdf", "--encrypt", "u", "o", "256", "--", plain_.string(), aes.string()});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    std::string noTrailer(300, 'x');
    noTrailer[300 - 255] = '\0';  // L = 0: no kind
    struct Case {
        const char* name;
        std::string bytes;
        std::string_view reason;  // the shell's reason; empty: the reader tells
    };
    const Case cases[] = {
        {"empty.ovt", "", texts::CourseEmptyReason},
        {"no-trailer.ovt", noTrailer, texts::CourseNoTrailerReason},
        {"short.ovt", "tiny", texts::CourseNoTrailerReason},
        {"kind-7.ovt", test::CourseBytes(pdf_, '7', "K7"), texts::CourseUnknownKindReason},
        {"truncated.ovt", test::CourseBytes(pdf_.substr(0, pdf_.size() / 2), '1', "T"), {}},
        {"garbage.ovt", test::CourseBytes(std::string(4000, '#'), '1', "G"), {}},
        {"aes256.ovt", test::CourseBytes(orivant::test::readFile(aes), '1', "A"), {}},
    };
    auto player = std::make_unique<test::TStandInPlayer>();
    test::TStandInPlayer& stand = *player;
    TF_MainPlayer window(std::move(player));
    window.AppFolder = dir_.path();
    window.ArchiveFolder = dir_ / "Archive";
    window.show();
    const fs::path video = dir_ / "video.ovt";
    writeFile(video, test::CourseBytes(std::string(5000, 'v'), '0', "V"));
    window.OpenCourseFile(video.string());
    stand.ReportOpen();
    ASSERT_EQ(window.CurrentCourseFile, video.string());
    const int stops = stand.StopCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearRecords();
        const fs::path file = dir_ / c.name;
        writeFile(file, c.bytes);
        window.OpenCourseFile(file.string());
        ASSERT_EQ(test::Messages().size(), 1u);
        const std::string& message = test::Messages()[0];
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        if (!c.reason.empty()) {
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(window.Reader(), nullptr);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(test::EndRequests().empty());
        EXPECT_EQ(stand.StopCount, stops);
        EXPECT_TRUE(stand.Playing);
        EXPECT_EQ(window.CurrentCourseFile, video.string());
    }
    // A video the engine cannot open is told as well (the player had to
    // let the old one go to try it).
    test::ClearRecords();
    stand.TryOpenResult = false;
    const fs::path bad = dir_ / "bad-video.ovt";
    writeFile(bad, test::CourseBytes("not a video", '0', "B"));
    window.OpenCourseFile(bad.string());
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_NE(test::Messages()[0].find("bad-video.ovt"), std::string::npos);
    EXPECT_NE(test::Messages()[0].find(texts::CourseVideoFailedReason), std::string::npos);
    EXPECT_TRUE(test::EndRequests().empty());
    test::ClearRecords();
}

// Opened, the reader gives the keys to the pages: Page Down moves on, Space
// reads on; the status bar and the zoom field then show what is on screen,
// after the keys, the wheel, the scroll bar and Ctrl+wheel alike. Checked
// on the screen: the status bar and the zoom field look as fields holding
// the viewer's page and zoom do.
TEST_F(ReaderTest, StatusBarAndZoomFieldFollowTheViewer) {
    auto reader = Open(plain_);
    reader->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
    TqzPDFViewer& viewer = reader->Viewer();
    EXPECT_EQ(reader->focusWidget(), &viewer);

    QTest::keyClick(&viewer, Qt::Key_PageDown);
    QTest::keyClick(&viewer, Qt::Key_PageDown);
    EXPECT_EQ(viewer.GetCurrentPageIndex(), 3);
    QWheelEvent zoomIn(QPointF(100, 100), viewer.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer.viewport(), &zoomIn);
    ASSERT_NE(viewer.GetZoom(), 100);
    const QString page = QStringLiteral("Page %1 of 3").arg(viewer.GetCurrentPageIndex());
    const QString zoom = QString::number(viewer.GetZoom());
    EXPECT_EQ(reader->StatusText(), page);
    EXPECT_EQ(reader->ZoomEdit()->text(), zoom);

    // On the screen: each field's pixels are those of a twin holding the
    // expected text.
    QLabel* status = nullptr;
    for (QLabel* l : reader->findChildren<QLabel*>())
        if (l->text() == reader->StatusText()) status = l;
    ASSERT_NE(status, nullptr);
    auto twinShot = [](QWidget& original, QWidget& twin) {
        twin.setFont(original.font());
        twin.setPalette(original.palette());
        twin.resize(original.size());
        twin.ensurePolished();
        return twin.grab().toImage() == original.grab().toImage();
    };
    QLabel statusTwin(page);
    statusTwin.setParent(status->parentWidget());
    statusTwin.setAlignment(status->alignment());
    EXPECT_TRUE(twinShot(*status, statusTwin));
    QLineEdit zoomTwin(zoom, reader->ZoomEdit()->parentWidget());
    zoomTwin.setFrame(false);
    zoomTwin.setCursorPosition(reader->ZoomEdit()->cursorPosition());
    EXPECT_TRUE(twinShot(*reader->ZoomEdit(), zoomTwin));

    // The wheel, Space and the scroll bar move the page number along.
    struct Move {
        const char* how;
        std::function<void()> act;
    };
    const Move moves[] = {
        {"Home", [&] { QTest::keyClick(&viewer, Qt::Key_Home); }},
        {"Space", [&] { for (int i = 0; i < 8; ++i) QTest::keyClick(&viewer, Qt::Key_Space); }},
        {"wheel", [&] {
             QWheelEvent down(QPointF(100, 100), viewer.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                              QPoint(0, -1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(viewer.viewport(), &down);
         }},
        {"scroll bar", [&] { viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum()); }},
    };
    for (const Move& m : moves) {
        m.act();
        EXPECT_EQ(reader->StatusText(), QStringLiteral("Page %1 of 3").arg(viewer.GetCurrentPageIndex())) << m.how;
    }
    EXPECT_EQ(viewer.GetCurrentPageIndex(), 3) << "the scroll bar's end is the last page";
    // Space never jumps to page 1 through the go-to-page field.
    EXPECT_FALSE(reader->GotoPageTimer()->isActive());
}


// Six pages with a text field near the top of page 1, made well-formed by
// qpdf; empty when qpdf failed.
std::string SixPageForm(const TempDir& dir) {
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] "
                       "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n"
                       "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    std::string kids;
    for (int n = 0; n < 6; ++n) {
        kids += std::to_string(4 + n) + " 0 R ";
        body += std::to_string(4 + n) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
                (n == 0 ? std::string(" /Annots [20 0 R]") : std::string()) + " >> endobj\n";
    }
    body += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 6 >> endobj\n";
    body += "20 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /FT /Tx /T (learner) /DA (/Helv 12 Tf 0 g) "
            "/Rect [72 700 400 724] >> endobj\n";
    body += "trailer << /Root 1 0 R >>\n%%EOF\n";
    writeFile(dir / "form-raw.pdf", body);
    const auto r = orivant::test::run({"qpdf", (dir / "form-raw.pdf").string(), (dir / "form.pdf").string()});
    if (r.exitCode != 0 && r.exitCode != 3) return {};
    return orivant::test::readFile(dir / "form.pdf");
}

// As a new user does it: type a name into a field of a form course, scroll
// on with the wheel until the first page has gone from the window, scroll
// back: the name is still in the field, and still there when the form is
// saved.
TEST_F(ReaderTest, TextTypedIntoAFormCourseSurvivesScrollingAwayAndBack) {
    const std::string form = SixPageForm(dir_);
    ASSERT_FALSE(form.empty());
    const fs::path course = dir_ / "form.ovt";
    writeFile(course, test::CourseBytes(form, '1', "FORM-1"));
    auto player = std::make_unique<test::TStandInPlayer>();
    TF_MainPlayer window(std::move(player));
    window.AppFolder = dir_.path();
    window.ArchiveFolder = dir_ / "Archive";
    window.show();
    window.OpenCourseFile(course.string());
    ASSERT_NE(window.Reader(), nullptr);
    TF_PDf& reader = *window.Reader();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
    TqzPDFViewer& viewer = reader.Viewer();
    auto field = [&]() -> TqzEdit* {
        TqzPageSurface* s = viewer.PageManager().SurfaceOf(1);
        if (!s) return nullptr;
        for (const auto& w : s->Widgets())
            if (auto* e = dynamic_cast<TqzEdit*>(w.get())) return e;
        return nullptr;
    };
    TqzEdit* learner = field();
    ASSERT_NE(learner, nullptr);
    QTest::mouseClick(learner, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(learner->Input(), nullptr);
    ASSERT_TRUE(learner->Input()->isVisible());
    QTest::keyClicks(learner->Input()->Editor(), "Grace Hopper");

    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), viewer.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewer.viewport(), &e);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 40 && viewer.PageManager().SurfaceOf(1); ++i) wheel(-360);
    ASSERT_EQ(viewer.PageManager().SurfaceOf(1), nullptr) << "page 1 never left the window";
    EXPECT_GE(viewer.GetCurrentPageIndex(), 3);
    for (int i = 0; i < 40 && viewer.GetVScrollPos() > 0; ++i) wheel(360);
    ASSERT_EQ(viewer.GetCurrentPageIndex(), 1);

    learner = field();
    ASSERT_NE(learner, nullptr);
    ASSERT_NE(learner->TextField(), nullptr);
    EXPECT_EQ(learner->TextField()->GetValue(), u"Grace Hopper");
    const fs::path saved = dir_ / "filled.pdf";
    reader.Document().SaveToFile(saved, false, false);
    const auto r = orivant::test::run({"qpdf", "--json=2", "--json-key=acroform", saved.string()});
    EXPECT_NE(r.out.find("Grace Hopper"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orivant::app
