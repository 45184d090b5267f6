// Field widgets over a page whose fields carry appearances of their own:
// with live widgets the page is drawn without its fields, and every widget
// fills its field in the viewer's FormHighlightColor, whatever
// HighlightFormFields says (the reader window turns it off; it is stored and
// read by nothing). A value written through a widget shows at once and
// after a save. A page drawn as printed whose fields were changed is never
// taken from or put into the page cache of the file as it is.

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

const QColor kHighlight(0xA6, 0xCA, 0xF0);

class FormWidgetRestTest : public FormViewerTest {
protected:
    // A shown viewer of ADoc at 100 %, set as the reader window sets it
    // (HighlightFormFields off); its pages rendered on the viewer's thread
    // with ABackground, its fields live with AForms. The window comes up
    // with the page and its widgets on it, as a window opening a file does.
    std::unique_ptr<TqzPDFViewer> Show(TqzPDFDocument& ADoc, bool ABackground = false, bool AForms = true) {
        auto viewer = std::make_unique<TqzPDFViewer>();
        viewer->SetBackgroundRendering(ABackground);
        viewer->SetInteractiveForms(AForms);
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

// Every widget fills its field in the highlight colour, over a page drawn
// without the fields' appearances (a field without one covers the page
// under it too), at any zoom and turn; HighlightFormFields changes nothing,
// and a new highlight colour reaches the widgets shown. A form asking for
// its appearances to be made anew looks the same.
TEST_F(FormWidgetRestTest, WidgetsFillInTheHighlightColourWhateverHighlightFormFieldsSays) {
    const fs::path pdf = Open("fill");
    ASSERT_FALSE(pdf.empty());
    const std::map<std::string, TqzViewerFormWidget*> widgets = Widgets();
    ASSERT_EQ(widgets.size(), 5u);
    EXPECT_FALSE(Surface()->PictureShowsFields());
    const QColor appearances[] = {kRed, kGreen, kBlue, kYellow, kMagenta, kCyan};
    const auto filled = [&](const QColor& AFill) {
        const QImage shown = Shown();
        for (const auto& [name, widget] : widgets) {
            SCOPED_TRACE(name);
            const QRect box = widget->geometry();
            for (const QColor& c : appearances) EXPECT_EQ(CountNear(shown, box, c), 0) << c.name().toStdString();
        }
        for (const char* name : {"name", "box", "bare"}) EXPECT_EQ(Middle(name), AFill) << name;
        const QRect list = widgets.at("list")->geometry();
        EXPECT_GT(CountNear(shown, list, AFill), list.width() * list.height() / 2);
    };
    filled(kHighlight);

    const struct {
        int zoom;
        TqzRotationAngle turn;
    } views[] = {{200, TqzRotationAngle::ra0}, {100, TqzRotationAngle::raCW90}, {150, TqzRotationAngle::raCW270}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.zoom);
        viewer_->SetZoom(v.zoom);
        viewer_->SetRotationAngle(v.turn);
        const QImage shown = Shown();
        for (const char* name : {"name", "box"}) {
            const QRect box = Widgets().at(name)->geometry();
            EXPECT_GT(CountNear(shown, box, kHighlight), box.width() * box.height() / 2) << name;
            EXPECT_EQ(CountNear(shown, box, kRed) + CountNear(shown, box, kBlue), 0) << name;
        }
    }
    viewer_->SetRotationAngle(TqzRotationAngle::ra0);
    viewer_->SetZoom(100);

    viewer_->SetHighlightFormFields(true);
    filled(kHighlight);
    viewer_->SetHighlightFormFields(false);
    EXPECT_FALSE(viewer_->GetHighlightFormFields());
    const QColor other(0, 200, 0);
    viewer_->SetFormHighlightColor(other);
    filled(other);
    EXPECT_EQ(changes_, 0);

    viewer_.reset();
    TqzPDFDocument stale;
    ASSERT_TRUE(stale.LoadFromFile(AppearanceForm(dir_, "asking", true)));
    viewer_ = Show(stale);
    ASSERT_NE(Surface(), nullptr);
    for (const char* name : {"name", "box", "bare"}) EXPECT_EQ(Middle(name), kHighlight) << name;
}

// A value typed over a field whose appearance shows another: the editor
// and then the widget show the new value in the highlight colour, the same
// after a save that reloads the file, and pdftoppm draws the saved file
// with the field's appearance made anew.
TEST_F(FormWidgetRestTest, ATypedValueShowsAtOnceAndAfterASaveNotTheOldAppearance) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path pdf = Open("typed");
    ASSERT_FALSE(pdf.empty());
    auto* name = dynamic_cast<TqzEdit*>(Widgets().at("name"));
    ASSERT_NE(name, nullptr);
    const QRect box = name->geometry();
    ASSERT_EQ(CountNear(Shown(), box, kRed), 0);

    name->ActivateInput();
    QCoreApplication::processEvents();
    QWidget* editor = name->Input()->Editor();
    EXPECT_EQ(Shown().pixelColor(box.center()), kHighlight);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "WWW");
    name->DoOnExit();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(utf8(name->FormField()->GetValue()), "WWW");
    const QImage edited = Shown();
    EXPECT_EQ(CountNear(edited, box, kRed), 0);
    // The new value's ink at the field's left.
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.left() + box.width() / 2; ++x) ink += qGray(edited.pixel(x, y)) < 96;
    EXPECT_GT(ink, 30);

    const fs::path saved = dir_.path() / "typed-saved.pdf";
    doc_.SaveToFile(saved, false, true);
    QCoreApplication::processEvents();
    ASSERT_NE(Surface(), nullptr);
    const QImage reloaded = Shown(), peer = Peer(saved, "typed-peer");
    EXPECT_EQ(Widgets().at("name")->geometry(), box);
    EXPECT_GT(Psnr(reloaded.copy(box), edited.copy(box)), 40.0);
    EXPECT_EQ(CountNear(peer, box, kRed), 0);
    int peerInk = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.left() + box.width() / 2; ++x) peerInk += qGray(peer.pixel(x, y)) < 96;
    EXPECT_GT(peerInk, 30);
}

// A check box clicked shows its symbol, clicked again none; lists and combo
// boxes show their entries and controls at rest and in use; choosing an
// entry writes the field. A page just shown has no field in use.
TEST_F(FormWidgetRestTest, ChangedAndUsedWidgetsShowTheirState) {
    const fs::path pdf = Open("used");
    ASSERT_FALSE(pdf.empty());
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(dynamic_cast<TqzComboInput*>(focus), nullptr);
    EXPECT_EQ(dynamic_cast<TqzListInput*>(focus), nullptr);
    const std::map<std::string, TqzViewerFormWidget*> widgets = Widgets();
    const auto inkIn = [this](const QRect& ABox) {
        const QImage shown = Shown();
        int ink = 0;
        for (int y = ABox.top(); y <= ABox.bottom(); ++y)
            for (int x = ABox.left() + 2; x < ABox.right() - 2; ++x) ink += qGray(shown.pixel(x, y)) < 96;
        return ink;
    };

    const QRect check = widgets.at("box")->geometry().adjusted(3, 3, -3, -3);
    EXPECT_EQ(inkIn(check), 0);
    QTest::mouseClick(widgets.at("box"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(changes_, 1);
    EXPECT_GT(inkIn(check), 5);
    QTest::mouseClick(widgets.at("box"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(inkIn(check), 0);

    TqzComboInput* combo = dynamic_cast<TqzComboBox*>(widgets.at("combo"))->Input();
    TqzListInput* list = dynamic_cast<TqzListBox*>(widgets.at("list"))->Input();
    const QRect comboBox = widgets.at("combo")->geometry(), listBox = widgets.at("list")->geometry();
    const int restCombo = inkIn(comboBox), restList = inkIn(listBox);
    EXPECT_GT(restCombo, 5);
    EXPECT_GT(restList, 10);
    combo->setFocus(Qt::OtherFocusReason);
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_GT(inkIn(listBox), 10);
    list->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes_, 2);

    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentRow(2);
    list->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes_, 3);
    EXPECT_EQ(utf8(widgets.at("list")->FormField()->GetValue()), "c");
    // The list still shows its three entries.
    const QImage chosen = Shown();
    int rows = 0;
    for (int y = listBox.top(), last = -2; y <= listBox.bottom(); ++y) {
        bool inked = false;
        for (int x = listBox.left() + 2; x < listBox.right() - 2 && !inked; ++x) inked = qGray(chosen.pixel(x, y)) < 96;
        if (inked && last != y - 1) ++rows;
        if (inked) last = y;
    }
    EXPECT_EQ(rows, 3);
}

// The page cache is keyed by the file's bytes: a page drawn as printed (the
// fields not live) after a value was typed is drawn from the document, not
// the stored picture of the file as it is, and that picture is not replaced
// by the edited one (a later opening of the unchanged file shows its own
// values).
TEST_F(FormWidgetRestTest, AnEditedPageNeitherComesFromNorGoesIntoTheFilesCache) {
    const fs::path pdf = AppearanceForm(dir_, "cached");
    ASSERT_FALSE(pdf.empty());
    // The field's middle, drawn as printed: red with the file's value.
    const auto printed = [&](TqzPDFDocument& ADoc, bool AFromCache) {
        viewer_ = Show(ADoc, false, false);
        if (!Surface()) return QColor();
        EXPECT_TRUE(Surface()->PictureShowsFields());
        EXPECT_EQ(Surface()->Widgets().Count(), 0u);
        EXPECT_EQ(Surface()->PictureFromCache(), AFromCache);
        // 150 points into the field, clear of its text.
        return Shown().pixelColor(QPoint((72 + 150) * 96 / 72, (792 - 715) * 96 / 72));
    };
    {
        TqzPDFDocument first;
        ASSERT_TRUE(first.LoadFromFile(pdf));
        EXPECT_TRUE(Near(printed(first, false), kRed));
        viewer_.reset();
    }
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    viewer_ = Show(doc_);
    ASSERT_NE(Surface(), nullptr);
    auto* name = dynamic_cast<TqzEdit*>(Widgets().at("name"));
    ASSERT_NE(name, nullptr);
    name->ActivateInput();
    QTest::keyClick(name->Input()->Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name->Input()->Editor(), "New");
    name->DoOnExit();
    ASSERT_EQ(utf8(name->FormField()->GetValue()), "New");

    // The edited document as printed: drawn anew with its new value.
    EXPECT_FALSE(Near(printed(doc_, false), kRed));

    // The unchanged file, opened anew: its own value, from the cache.
    viewer_.reset();
    TqzPDFDocument fresh;
    ASSERT_TRUE(fresh.LoadFromFile(pdf));
    EXPECT_TRUE(Near(printed(fresh, true), kRed));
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

// With live widgets the page is drawn as the screen shows it: an
// annotation viewed shows whether it prints or not, one not to be viewed
// does not, and the fields' appearances never show under their widgets.
TEST_F(FormWidgetRestTest, PagesUnderLiveWidgetsKeepTheScreensLook) {
    const struct {
        int flags;
        bool square;  // the square shows on screen
    } cases[] = {{4, true}, {0, true}, {36, false}, {6, false}};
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
        EXPECT_EQ(Middle("name"), kHighlight);
        EXPECT_EQ(Middle("box"), kHighlight);
        viewer_.reset();
    }
}

// With background rendering every page comes drawn as printed, the
// widgets over it in the highlight colour; a value typed marks the page to
// be drawn again, and the old appearance never shows.
TEST_F(FormWidgetRestTest, BackgroundRenderedPagesKeepTheWidgetsOverTheAppearances) {
    const auto open = [this](TqzPDFDocument& ADoc) {
        viewer_ = Show(ADoc, true);
        return QTest::qWaitFor([this] { return Surface() && Surface()->HasPicture(); }, 60000);
    };
    const fs::path pdf = AppearanceForm(dir_, "pooled");
    ASSERT_FALSE(pdf.empty());
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    ASSERT_TRUE(open(doc_));
    EXPECT_TRUE(Surface()->PictureShowsFields());
    EXPECT_EQ(Middle("name"), kHighlight);
    auto* name = dynamic_cast<TqzEdit*>(Widgets().at("name"));
    const QRect box = name->geometry();
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
    const int renders = Surface()->RenderCount();
    name->ActivateInput();
    QTest::keyClick(name->Input()->Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name->Input()->Editor(), "New");
    name->DoOnExit();
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Surface()->HasPicture() && Surface()->RenderCount() > renders; }, 60000));
    EXPECT_EQ(CountNear(Shown(), box, kRed), 0);
    EXPECT_EQ(Middle("name"), kHighlight);
}

// Corpus forms shown with live widgets: the page drawn without its fields,
// and shown again from the page cache while nothing was changed (reading
// the fields for their widgets changes nothing).
TEST_F(FormWidgetRestTest, UnchangedCorpusFormsComeFromTheCacheTheSecondTime) {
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
            EXPECT_FALSE(Surface()->PictureShowsFields());
            EXPECT_GT(Surface()->Widgets().Count(), 0u);
            EXPECT_EQ(Surface()->PictureFromCache(), again);
            viewer_.reset();
        }
    }
}

}  // namespace
