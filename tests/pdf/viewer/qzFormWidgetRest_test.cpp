// Field widgets at rest over a page that draws its fields' appearances: the
// page's drawing shows through them (as pdftoppm draws the same page), while
// an editor is open or a value was just changed they draw their own look
// over it, and a value written through a widget shows at once and after a
// save. A page whose fields were changed is never taken from or put into
// the page cache of the file as it is.

#include "FormFieldFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// A form XObject of W x H points filling itself in AColor ("r g b"), and
// drawing AText in Helvetica near its left edge when given.
std::string Appearance(int W, int H, const std::string& AColor, const std::string& AText = {}) {
    std::string content = AColor + " rg 0 0 " + std::to_string(W) + " " + std::to_string(H) + " re f";
    if (!AText.empty()) content += " BT /Helv 12 Tf 0 g 4 10 Td (" + AText + ") Tj ET";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(W) + " " + std::to_string(H) +
           "] /Resources << /Font << /Helv 3 0 R >> >> /Length " + std::to_string(content.size()) + " >> stream\n" +
           content + "\nendstream";
}

const std::string kWidget = "/Type /Annot /Subtype /Widget /P 4 0 R /DA (/Helv 12 Tf 0 g) /F 4 ";

// One page whose fields' appearances are plain fills no widget would draw
// of itself: a text field in red with "Old" on it, a check box blue when off
// and green when on, a combo box yellow, a list magenta; beside them a text
// field without an appearance over a cyan patch of the page. AFlags >= 0
// adds a grey square annotation with those flags at (400, 400, 500, 500).
fs::path AppearanceForm(const TempDir& dir, const std::string& name, bool needAppearances = false,
                        int AFlags = -1) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (name) /V (Old) /Rect [72 700 300 730] /AP << /N 11 0 R >> >>",
        Appearance(228, 30, "1 0 0", "Old"),
        "<< " + kWidget + "/FT /Btn /T (box) /V /Off /AS /Off /Rect [72 600 102 630] "
                          "/AP << /N << /On 13 0 R /Off 14 0 R >> >> >>",
        Appearance(30, 30, "0 1 0"),
        Appearance(30, 30, "0 0 1"),
        "<< " + kWidget + "/FT /Ch /T (combo) /Ff 131072 /Opt [(a) (b)] /V (a) /Rect [72 500 272 522] "
                          "/AP << /N 16 0 R >> >>",
        Appearance(200, 22, "1 1 0"),
        "<< " + kWidget + "/FT /Ch /T (list) /Opt [(a) (b) (c)] /V (b) /Rect [72 400 200 460] /AP << /N 18 0 R >> >>",
        Appearance(128, 60, "1 0 1"),
        "<< " + kWidget + "/FT /Tx /T (bare) /V (x) /Rect [320 700 500 730] >>",
    };
    std::vector<std::string> extra;
    if (AFlags >= 0)
        extra = {"<< /Type /Annot /Subtype /Square /Rect [400 400 500 500] /F " + std::to_string(AFlags) +
                     " /AP << /N 21 0 R >> >>",
                 Appearance(100, 100, "0.5 0.5 0.5")};
    const std::string content = "0 1 1 rg 320 700 180 30 re f";
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 12 0 R 15 0 R "
                       "17 0 R 19 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> " +
                       std::string(needAppearances ? "/NeedAppearances true " : "") + ">> >> endobj\n";
    body += "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n";
    body += "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
    body += "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
            "/Annots [10 0 R 12 0 R 15 0 R 17 0 R 19 0 R" + std::string(extra.empty() ? "" : " 20 0 R") + "] >> endobj\n";
    body += "5 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" + content + "\nendstream endobj\n";
    for (size_t i = 0; i < objects.size(); ++i)
        body += std::to_string(10 + i) + " 0 obj " + objects[i] + " endobj\n";
    for (size_t i = 0; i < extra.size(); ++i)
        body += std::to_string(20 + i) + " 0 obj " + extra[i] + " endobj\n";
    body += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return QpdfMended(dir, name, body);
}

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0), kMagenta(255, 0, 255),
    kCyan(0, 255, 255), kWhite(255, 255, 255);

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

// The pixels of ABox in AImage near AColor.
int CountNear(const QImage& AImage, const QRect& ABox, const QColor& AColor) {
    int n = 0;
    const QRect box = ABox & AImage.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) n += Near(AImage.pixelColor(x, y), AColor);
    return n;
}

class FormWidgetRestTest : public FormViewerTest {
protected:
    // A shown viewer of ADoc at 100 %, set as the reader window sets it:
    // the fields not highlighted; its pages rendered on the viewer's thread
    // with ABackground. The window comes up with the page and its widgets
    // on it, as a window opening a file does.
    std::unique_ptr<TqzPDFViewer> Show(TqzPDFDocument& ADoc, bool ABackground = false) {
        auto viewer = std::make_unique<TqzPDFViewer>();
        viewer->SetBackgroundRendering(ABackground);
        viewer->resize(900, 1100);
        viewer->show();
        viewer->SetHighlightFormFields(false);
        viewer->OnFormFieldValueChanged = [this](TqzPDFViewer&, TqzPDFFormField*) { ++changes_; };
        viewer->SetPDFDocument(&ADoc);
        viewer->SetZoom(100);
        viewer->SetActive(true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        EXPECT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
        QCoreApplication::processEvents();
        return viewer;
    }
    // The appearance form AName loaded into doc_ and shown; its path, empty
    // when it could not be made or shown.
    fs::path Open(const std::string& AName) {
        const fs::path pdf = AppearanceForm(dir_, AName);
        if (pdf.empty() || !doc_.LoadFromFile(pdf)) return {};
        viewer_ = Show(doc_);
        return Surface() ? pdf : fs::path();
    }
    TqzPageSurface* Surface() const { return viewer_->PageManager().SurfaceOf(1); }
    // The surface's field widgets by their fields' names.
    std::map<std::string, TqzViewerFormWidget*> Widgets() const {
        std::map<std::string, TqzViewerFormWidget*> out;
        for (const auto& w : Surface()->Widgets())
            if (auto* f = dynamic_cast<TqzViewerFormWidget*>(w.get()); f && f->FormField())
                out[utf8(f->FormField()->GetFieldName())] = f;
        return out;
    }
    // The surface as shown: the page and the widgets over it.
    QImage Shown() const {
        QCoreApplication::processEvents();
        return Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QColor Middle(const std::string& AName) const {
        return Shown().pixelColor(Widgets().at(AName)->geometry().center());
    }
    // pdftoppm's page at 96 dpi.
    QImage Peer(const fs::path& APdf, const std::string& AName) const {
        const fs::path stem = dir_.path() / AName;
        EXPECT_EQ(run({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-singlefile", APdf.string(), stem.string()}).exitCode, 0);
        return QImage(QString::fromStdString(stem.string() + ".ppm")).convertToFormat(QImage::Format_RGB32);
    }
};

// At rest every field shows what pdftoppm draws for it: its appearance, or
// the page where it has none; a form that asks for its appearances to be
// made anew, and a viewer that highlights the fields, get the widgets' own
// look instead. Zoom and a quarter turn keep the appearance under its widget.
TEST_F(FormWidgetRestTest, WidgetsAtRestShowTheirAppearancesAsPdftoppmDraws) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path pdf = Open("rest");
    ASSERT_FALSE(pdf.empty());
    const std::map<std::string, TqzViewerFormWidget*> widgets = Widgets();
    ASSERT_EQ(widgets.size(), 5u);
    const QImage ours = Shown(), peer = Peer(pdf, "rest-peer");
    ASSERT_EQ(ours.size(), peer.size());
    for (const auto& [name, widget] : widgets) {
        SCOPED_TRACE(name);
        const QRect box = widget->geometry();
        EXPECT_GT(Psnr(ours.copy(box), peer.copy(box)), 30.0);
    }
    const std::map<std::string, QColor> appearance = {
        {"name", kRed}, {"box", kBlue}, {"combo", kYellow}, {"list", kMagenta}, {"bare", kCyan}};
    for (const auto& [name, colour] : appearance) EXPECT_TRUE(Near(Middle(name), colour)) << name;

    const struct {
        int zoom;
        TqzRotationAngle turn;
    } views[] = {{200, TqzRotationAngle::ra0}, {100, TqzRotationAngle::raCW90}, {150, TqzRotationAngle::raCW270}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.zoom);
        viewer_->SetZoom(v.zoom);
        viewer_->SetRotationAngle(v.turn);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Near(Middle("name"), kRed));
        EXPECT_TRUE(Near(Middle("box"), kBlue));
    }
    viewer_->SetRotationAngle(TqzRotationAngle::ra0);
    viewer_->SetZoom(100);

    // Highlighted, the fields are the highlight colour; back again, the
    // appearances show once more.
    const QColor highlight(0, 200, 0);
    viewer_->SetFormHighlightColor(highlight);
    viewer_->SetHighlightFormFields(true);
    for (const char* name : {"name", "bare"}) EXPECT_EQ(Middle(name), highlight) << name;
    viewer_->SetHighlightFormFields(false);
    EXPECT_TRUE(Near(Middle("name"), kRed));
    EXPECT_TRUE(Near(Middle("bare"), kCyan));
    EXPECT_EQ(changes_, 0);

    // The same form asking for new appearances: the file's are not shown.
    viewer_.reset();
    TqzPDFDocument stale;
    const fs::path asking = AppearanceForm(dir_, "asking", true);
    ASSERT_TRUE(stale.LoadFromFile(asking));
    viewer_ = Show(stale);
    ASSERT_NE(Surface(), nullptr);
    for (const char* name : {"name", "box", "list"}) EXPECT_TRUE(Near(Middle(name), kWhite)) << name;
    EXPECT_TRUE(Near(Middle("bare"), kCyan));
}

// A value typed over a field whose appearance shows another: the editor
// covers the old appearance, and once left the field shows the new value
// (its appearance made anew) at once, after a save that reloads the file,
// and as pdftoppm draws the saved file.
TEST_F(FormWidgetRestTest, ATypedValueShowsAtOnceAndAfterASaveNotTheOldAppearance) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path pdf = Open("typed");
    ASSERT_FALSE(pdf.empty());
    auto* name = dynamic_cast<TqzEdit*>(Widgets().at("name"));
    ASSERT_NE(name, nullptr);
    const QRect box = name->geometry();
    ASSERT_GT(CountNear(Shown(), box, kRed), box.width() * box.height() / 2);

    name->ActivateInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
    QWidget* editor = name->Input()->Editor();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "WWW");
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
    name->DoOnExit();
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(utf8(name->FormField()->GetValue()), "WWW");
    const QImage edited = Shown();
    EXPECT_EQ(CountNear(edited, box, kRed), 0);
    // The new value's ink, where the old appearance had its text.
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.left() + box.width() / 2; ++x) ink += qGray(edited.pixel(x, y)) < 96;
    EXPECT_GT(ink, 30);

    const fs::path saved = dir_.path() / "typed-saved.pdf";
    doc_.SaveToFile(saved, false, true);
    QCoreApplication::processEvents();
    ASSERT_NE(Surface(), nullptr);
    const QImage reloaded = Shown(), peer = Peer(saved, "typed-peer");
    const QRect again = Widgets().at("name")->geometry();
    EXPECT_EQ(again, box);
    EXPECT_GT(Psnr(reloaded.copy(box), edited.copy(box)), 40.0);
    EXPECT_GT(Psnr(reloaded.copy(box), peer.copy(box)), 22.0);
    EXPECT_EQ(CountNear(peer, box, kRed), 0);
}

// A check box clicked shows its other state's appearance; a list or combo
// box in use shows its entries over its appearance, at rest the appearance
// again. A page just shown has no field in use.
TEST_F(FormWidgetRestTest, ChangedAndUsedWidgetsShowTheirStateThenTheAppearanceAgain) {
    const fs::path pdf = Open("used");
    ASSERT_FALSE(pdf.empty());
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(dynamic_cast<TqzComboInput*>(focus), nullptr);
    EXPECT_EQ(dynamic_cast<TqzListInput*>(focus), nullptr);
    const std::map<std::string, TqzViewerFormWidget*> widgets = Widgets();

    QTest::mouseClick(widgets.at("box"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(Near(Middle("box"), kGreen)) << Middle("box").name().toStdString();
    QTest::mouseClick(widgets.at("box"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Near(Middle("box"), kBlue));

    TqzComboInput* combo = dynamic_cast<TqzComboBox*>(widgets.at("combo"))->Input();
    TqzListInput* list = dynamic_cast<TqzListBox*>(widgets.at("list"))->Input();
    const QRect comboBox = widgets.at("combo")->geometry(), listBox = widgets.at("list")->geometry();
    combo->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(CountNear(Shown(), comboBox, kYellow), 0);
    list->setFocus(Qt::OtherFocusReason);
    const QImage inUse = Shown();
    EXPECT_EQ(CountNear(inUse, listBox, kMagenta), 0);
    EXPECT_GT(CountNear(inUse, comboBox, kYellow), comboBox.width() * comboBox.height() / 2);
    // The list's entries: dark ink in the list's box.
    int ink = 0;
    for (int y = listBox.top(); y <= listBox.bottom(); ++y)
        for (int x = listBox.left(); x <= listBox.right(); ++x) ink += qGray(inUse.pixel(x, y)) < 96;
    EXPECT_GT(ink, 10);
    list->clearFocus();
    EXPECT_GT(CountNear(Shown(), listBox, kMagenta), listBox.width() * listBox.height() / 2);
    EXPECT_EQ(changes_, 2);

    // An entry chosen: the list's new appearance would show that entry
    // alone, so the list at rest keeps showing its entries, over the old
    // appearance.
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentRow(2);
    list->clearFocus();
    EXPECT_EQ(changes_, 3);
    EXPECT_EQ(utf8(widgets.at("list")->FormField()->GetValue()), "c");
    const QImage chosen = Shown();
    EXPECT_EQ(CountNear(chosen, listBox, kMagenta), 0);
    int rows = 0;
    for (int y = listBox.top(), last = -2; y <= listBox.bottom(); ++y) {
        bool inked = false;
        for (int x = listBox.left() + 2; x < listBox.right() - 2 && !inked; ++x) inked = qGray(chosen.pixel(x, y)) < 96;
        if (inked && last != y - 1) ++rows;
        if (inked) last = y;
    }
    EXPECT_EQ(rows, 3);
}

// The page cache is keyed by the file's bytes: a page shown after a value
// was typed is drawn from the document, not the stored picture of the file
// as it is, and that picture is not replaced by the edited one (a later
// opening of the unchanged file shows its own values).
TEST_F(FormWidgetRestTest, AnEditedPageNeitherComesFromNorGoesIntoTheFilesCache) {
    const fs::path pdf = Open("cached");
    ASSERT_FALSE(pdf.empty());
    auto* name = dynamic_cast<TqzEdit*>(Widgets().at("name"));
    const QRect box = name->geometry();
    ASSERT_TRUE(Near(Middle("name"), kRed));
    name->ActivateInput();
    QTest::keyClick(name->Input()->Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name->Input()->Editor(), "New");
    name->DoOnExit();
    ASSERT_EQ(CountNear(Shown(), box, kRed), 0);

    // A new view of the edited document.
    viewer_ = Show(doc_);
    ASSERT_NE(Surface(), nullptr);
    EXPECT_FALSE(Surface()->PictureFromCache());
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);

    // The unchanged file, opened anew: its own value, from the cache.
    viewer_.reset();
    TqzPDFDocument fresh;
    ASSERT_TRUE(fresh.LoadFromFile(pdf));
    viewer_ = Show(fresh);
    ASSERT_NE(Surface(), nullptr);
    EXPECT_TRUE(Surface()->PictureFromCache());
    EXPECT_TRUE(Near(Middle("name"), kRed));
}

// The bands of rows of ABox holding ink, as [first, last] from its top.
std::vector<std::pair<int, int>> InkRows(const QImage& AImage, const QRect& ABox) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < ABox.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < ABox.width() && !ink; ++x) ink = qGray(AImage.pixel(ABox.left() + x, ABox.top() + y)) < 96;
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

// The rows of ABox mostly in AColor, from its top.
std::vector<int> RowsOf(const QImage& AImage, const QRect& ABox, const QColor& AColor) {
    std::vector<int> rows;
    for (int y = 0; y < ABox.height(); ++y)
        if (CountNear(AImage, QRect(ABox.left(), ABox.top() + y, ABox.width(), 1), AColor) > ABox.width() / 2)
            rows.push_back(y);
    return rows;
}

// A list in use draws its own entries: they stand where the file's
// appearance has them (as pdftoppm draws it), the chosen ones filled over
// the same rows, so taking the list in hand moves nothing.
TEST_F(FormWidgetRestTest, ListsInUseDrawTheirEntriesWhereTheAppearanceHasThem) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path pdf = corpusDir() / "feature-files/annotation-choice-widget.pdf";
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    viewer_ = Show(doc_);
    ASSERT_NE(Surface(), nullptr);
    const QImage peer = Peer(pdf, "choice-peer");
    const QColor chosen(153, 193, 218);
    int lists = 0;
    for (const auto& w : Surface()->Widgets()) {
        auto* list = dynamic_cast<TqzListBox*>(w.get());
        if (!list || !list->Input()->isEnabled()) continue;
        SCOPED_TRACE(utf8(list->FormField()->GetFieldName()));
        ++lists;
        list->Input()->setFocus(Qt::OtherFocusReason);
        const QImage ours = Shown();
        // Inside the page's border around the list.
        const QRect box = list->geometry().adjusted(2, 0, -2, 0);
        const auto ourRows = InkRows(ours, box), peerRows = InkRows(peer, box);
        ASSERT_GE(peerRows.size(), 4u);
        ASSERT_GE(ourRows.size(), peerRows.size() - 1);
        for (size_t i = 0; i + 1 < peerRows.size(); ++i) EXPECT_NEAR(ourRows[i].first, peerRows[i].first, 1) << i;
        const std::vector<int> ourChosen = RowsOf(ours, box, chosen), peerChosen = RowsOf(peer, box, chosen);
        ASSERT_FALSE(peerChosen.empty());
        ASSERT_FALSE(ourChosen.empty());
        EXPECT_NEAR(ourChosen.front(), peerChosen.front(), 1);
        EXPECT_NEAR(ourChosen.back(), peerChosen.back(), 1);
        list->Input()->clearFocus();
    }
    EXPECT_EQ(lists, 2);
}

// A page is drawn as printed under its widgets only where that shows its
// other annotations as the screen does: one that is viewed but not printed,
// or printed but not viewed, keeps the screen's look, and the widgets draw
// their own.
TEST_F(FormWidgetRestTest, PagesWhoseAnnotationsPrintOtherwiseKeepTheScreensLook) {
    const struct {
        int flags;
        bool square;      // the square shows on screen
        bool appearance;  // the fields' appearances show
    } cases[] = {{4, true, true}, {0, true, false}, {36, false, false}, {6, false, true}};
    const QColor grey(128, 128, 128);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        viewer_.reset();
        const fs::path pdf = AppearanceForm(dir_, "flags" + std::to_string(c.flags), false, c.flags);
        ASSERT_FALSE(pdf.empty());
        TqzPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(pdf));
        viewer_ = Show(doc);
        ASSERT_NE(Surface(), nullptr);
        // The square's middle: (450, 450) points from the bottom left.
        EXPECT_EQ(Near(Shown().pixelColor(600, 456), grey), c.square);
        EXPECT_EQ(Near(Middle("name"), kRed), c.appearance);
        EXPECT_EQ(Near(Middle("box"), kBlue), c.appearance);
        viewer_.reset();
    }
}

// With background rendering every page comes drawn as printed: the widgets
// at rest show the appearances, a value typed shows once the page comes
// again, and a form asking for new appearances has them covered.
TEST_F(FormWidgetRestTest, BackgroundRenderedPagesShowAppearancesAndTypedValues) {
    const auto open = [this](TqzPDFDocument& ADoc) {
        viewer_ = Show(ADoc, true);
        return QTest::qWaitFor([this] { return Surface() && Surface()->HasPicture(); }, 60000);
    };
    const fs::path pdf = AppearanceForm(dir_, "pooled");
    ASSERT_FALSE(pdf.empty());
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    ASSERT_TRUE(open(doc_));
    EXPECT_TRUE(Near(Middle("name"), kRed));
    auto* name = dynamic_cast<TqzEdit*>(Widgets().at("name"));
    const QRect box = name->geometry();
    name->ActivateInput();
    QTest::keyClick(name->Input()->Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name->Input()->Editor(), "New");
    name->DoOnExit();
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Surface()->ShowsFieldAppearances(); }, 60000));
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);

    viewer_.reset();
    TqzPDFDocument stale;
    ASSERT_TRUE(stale.LoadFromFile(AppearanceForm(dir_, "pooled-asking", true)));
    ASSERT_TRUE(open(stale));
    EXPECT_TRUE(Surface()->PictureShowsFields());
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
}

// Corpus forms whose fields carry appearances: shown at rest with the page
// drawn as printed, and shown again from the page cache while nothing was
// changed (reading the fields for their widgets changes nothing).
TEST_F(FormWidgetRestTest, UnchangedCorpusFormsShowTheirAppearancesFromTheCache) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    for (const char* file : {"textfields", "annotation-text-widget", "annotation-button-widget",
                             "annotation-choice-widget"}) {
        SCOPED_TRACE(file);
        const fs::path pdf = corpusDir() / "feature-files" / (std::string(file) + ".pdf");
        for (const bool again : {false, true}) {
            viewer_.reset();
            TqzPDFDocument doc;
            ASSERT_TRUE(doc.LoadFromFile(pdf));
            viewer_ = Show(doc);
            ASSERT_NE(Surface(), nullptr);
            EXPECT_TRUE(Surface()->ShowsFieldAppearances());
            EXPECT_EQ(Surface()->PictureFromCache(), again);
            viewer_.reset();
        }
    }
}

}  // namespace
