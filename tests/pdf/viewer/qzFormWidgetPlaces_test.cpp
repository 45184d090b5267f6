// Where the field widgets stand: one live widget for each widget annotation
// of a field, over that annotation's own /Rect, all of them showing and
// changing the one field; and widgets whose annotation names no page (/P
// is optional) placed on the page that lists them, whatever its turn and
// the zoom, radio items like every other kind.

#include "FormFieldFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

template <class T>
std::vector<T*> WidgetsOf(TqzPageSurface* s) {
    std::vector<T*> out;
    if (!s) return out;
    for (const auto& w : s->Widgets())
        if (auto* t = dynamic_cast<T*>(w.get())) out.push_back(t);
    return out;
}

// The radio items of a surface (they are widgets of their group).
std::vector<TqzRadioItem*> RadioItemsOf(TqzPageSurface* s) {
    std::vector<TqzRadioItem*> out;
    for (TqzRadioGroup* g : WidgetsOf<TqzRadioGroup>(s))
        for (const auto& item : g->Input())
            if (item) out.push_back(item.get());
    return out;
}

// Pages of 612 x 792 points turned by the /Rotate given, whose /Annots
// are the objects named; objects are numbered from 10 in the order given.
// "PAGEn" in an object stands for the reference of page n (from 1).
fs::path Pages(const TempDir& dir, const std::string& name, const std::vector<int>& rotations,
               const std::vector<std::vector<int>>& annots, const std::vector<std::string>& objects,
               const std::vector<int>& fields) {
    auto refs = [](const std::vector<int>& v) {
        std::string s;
        for (int n : v) s += std::to_string(n) + " 0 R ";
        return s;
    };
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs(fields) +
                       "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n";
    // Pages are objects 100, 101, ...
    std::string kids;
    for (size_t p = 0; p < rotations.size(); ++p) kids += std::to_string(100 + p) + " 0 R ";
    body += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(rotations.size()) + " >> endobj\n";
    body += "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
    body += "5 0 obj << /Length 0 >> stream\n\nendstream endobj\n";
    for (size_t p = 0; p < rotations.size(); ++p)
        body += std::to_string(100 + p) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                std::to_string(rotations[p]) + " /Annots [" + refs(annots[p]) + "] >> endobj\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        std::string o = objects[i];
        for (size_t p = 0; p < rotations.size(); ++p) {
            const std::string tag = "PAGE" + std::to_string(p + 1);
            for (size_t at; (at = o.find(tag)) != std::string::npos;)
                o.replace(at, tag.size(), std::to_string(100 + p) + " 0 R");
        }
        body += std::to_string(10 + i) + " 0 obj " + o + " endobj\n";
    }
    body += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return QpdfMended(dir, name, body);
}

const std::string kWidget = "/Type /Annot /Subtype /Widget /DA (/Helv 10 Tf 0 g) /F 4 ";

class PlacesTest : public FormViewerTest {
protected:
    void Open(const fs::path& pdf, double AZoom = 100) {
        ASSERT_TRUE(doc_.LoadFromFile(pdf));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(900, 1200);
        viewer_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(AZoom);
        viewer_->SetActive(true);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    TqzPageSurface* Surface(int32_t APage) const { return viewer_->PageManager().SurfaceOf(APage); }
};

// A text field and a check box, each with two widgets on page 1 (one
// naming its page, one not), and a text field with one widget on each of
// two pages, neither naming its page.
fs::path SeveralWidgets(const TempDir& dir) {
    const std::vector<std::string> objects = {
        "<< /FT /Tx /T (twice) /Kids [11 0 R 12 0 R] >>",                                         // 10
        "<< " + kWidget + "/P PAGE1 /Parent 10 0 R /Rect [72 700 300 720] >>",                   // 11
        "<< " + kWidget + "/Parent 10 0 R /Rect [72 500 300 520] >>",                            // 12
        "<< /FT /Btn /T (box) /V /Off /Kids [14 0 R 15 0 R] >>",                                  // 13
        "<< " + kWidget + "/P PAGE1 /Parent 13 0 R /AS /Off /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> "
                          "/Rect [400 700 418 718] >>",                                              // 14
        "<< " + kWidget + "/Parent 13 0 R /AS /Off /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> "
                          "/Rect [400 500 418 518] >>",                                              // 15
        "<< /FT /Tx /T (across) /Kids [17 0 R 18 0 R] >>",                                        // 16
        "<< " + kWidget + "/Parent 16 0 R /Rect [100 300 250 320] >>",                           // 17
        "<< " + kWidget + "/Parent 16 0 R /Rect [300 100 450 120] >>",                           // 18
    };
    return Pages(dir, "several", {0, 0}, {{11, 12, 14, 15, 17}, {18}}, objects, {10, 13, 16});
}

// The shown place at 100 % of a /Rect on an unturned page of 792 points.
QRect Shown(double l, double b, double r, double t) {
    const double k = 96.0 / 72;
    return QRect(QPoint(qRound(l * k), qRound((792 - t) * k)), QPoint(qRound(r * k), qRound((792 - b) * k)));
}

void ExpectAt(const QWidget& w, const QRect& expected) {
    const QRect g = w.geometry();
    EXPECT_NEAR(g.left(), expected.left(), 1);
    EXPECT_NEAR(g.top(), expected.top(), 1);
    EXPECT_NEAR(g.right(), expected.right(), 2);
    EXPECT_NEAR(g.bottom(), expected.bottom(), 2);
}

TEST_F(PlacesTest, EachWidgetOfAFieldIsLiveOverItsOwnRectangle) {
    const fs::path pdf = SeveralWidgets(dir_);
    ASSERT_FALSE(pdf.empty());
    Open(pdf);
    ASSERT_FALSE(HasFatalFailure());
    // Page 1: two boxes of "twice", one of "across"; page 2 the other.
    std::vector<TqzEdit*> edits = WidgetsOf<TqzEdit>(Surface(1));
    ASSERT_EQ(edits.size(), 3u);
    std::sort(edits.begin(), edits.end(), [](TqzEdit* a, TqzEdit* b) { return a->y() < b->y(); });
    ExpectAt(*edits[0], Shown(72, 700, 300, 720));
    ExpectAt(*edits[1], Shown(72, 500, 300, 520));
    ExpectAt(*edits[2], Shown(100, 300, 250, 320));
    const std::vector<TqzEdit*> second = WidgetsOf<TqzEdit>(Surface(2));
    ASSERT_EQ(second.size(), 1u);
    ExpectAt(*second[0], Shown(300, 100, 450, 120));
    std::vector<TqzCheckBox*> boxes = WidgetsOf<TqzCheckBox>(Surface(1));
    ASSERT_EQ(boxes.size(), 2u);
    std::sort(boxes.begin(), boxes.end(), [](TqzCheckBox* a, TqzCheckBox* b) { return a->y() < b->y(); });
    ExpectAt(*boxes[0], Shown(400, 700, 418, 718));
    ExpectAt(*boxes[1], Shown(400, 500, 418, 518));

    // Typing into the second box of "twice": the first shows it.
    QPointer<TqzEdit> lower = edits[1], upper = edits[0];
    QTest::mouseClick(lower, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(lower && lower->Input());
    QTest::keyClicks(lower->Input()->Editor(), "Both");
    QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(upper && upper->Input());
    EXPECT_EQ(upper->Input()->Text(), QStringLiteral("Both"));
    // Typing into the first: the second shows that.
    QTest::keyClicks(upper->Input()->Editor(), "!");
    QTest::mouseClick(lower, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(lower->Input()->Text(), QStringLiteral("Both!"));
    // The lower check box ticks the field; the upper shows it.
    QTest::mouseClick(boxes[1], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(boxes[1]->Checked);
    EXPECT_TRUE(boxes[0]->Checked);
    // The editor on page 2 types into "across".
    QTest::mouseClick(second[0], Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(second[0]->Input(), nullptr);
    QTest::keyClicks(second[0]->Input()->Editor(), "Far");

    const fs::path out = dir_.path() / "saved.pdf";
    doc_.SaveToFile(out, false, false);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    std::map<std::string, std::vector<std::string>> values;
    for (const QJsonObject& f : QpdfFields(out)) values[QpdfText(f["fullname"])].push_back(QpdfText(f["value"]));
    EXPECT_EQ(values["twice"], (std::vector<std::string>{"Both!", "Both!"}));
    EXPECT_EQ(values["box"], (std::vector<std::string>{"Yes", "Yes"}));
    EXPECT_EQ(values["across"], (std::vector<std::string>{"Far", "Far"}));
}

// Radio items and a check box of the same rectangles, none naming its page,
// on pages turned by 0, 90 and 270, at two zooms: each item stands where the
// check box of its rectangle stands, and a click on it chooses it.
TEST_F(PlacesTest, RadioItemsWithoutAPageLieOnTheirPageAsOtherWidgetsDo) {
    const std::vector<int> turns = {0, 90, 270};
    std::vector<std::string> objects;
    std::vector<std::vector<int>> annots;
    std::vector<int> fields;
    for (size_t p = 0; p < turns.size(); ++p) {
        const int base = 10 + static_cast<int>(objects.size());
        const std::string n = std::to_string(p + 1);
        objects.push_back("<< /FT /Btn /T (r" + n + ") /Ff 49152 /V /Off /Kids [" + std::to_string(base + 1) +
                          " 0 R " + std::to_string(base + 2) + " 0 R] >>");
        objects.push_back("<< " + kWidget + "/Parent " + std::to_string(base) +
                          " 0 R /AS /Off /AP << /N << /a 5 0 R /Off 5 0 R >> >> /Rect [100 600 120 620] >>");
        objects.push_back("<< " + kWidget + "/Parent " + std::to_string(base) +
                          " 0 R /AS /Off /AP << /N << /b 5 0 R /Off 5 0 R >> >> /Rect [200 300 220 320] >>");
        objects.push_back("<< " + kWidget + "/FT /Btn /T (c" + n +
                          "a) /V /Off /AS /Off /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> /Rect [100 600 120 620] >>");
        objects.push_back("<< " + kWidget + "/FT /Btn /T (c" + n +
                          "b) /V /Off /AS /Off /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> /Rect [200 300 220 320] >>");
        annots.push_back({base + 1, base + 2, base + 3, base + 4});
        fields.insert(fields.end(), {base, base + 3, base + 4});
    }
    const fs::path pdf = Pages(dir_, "radios", turns, annots, objects, fields);
    ASSERT_FALSE(pdf.empty());
    for (const double zoom : {100.0, 150.0}) {
        Open(pdf, zoom);
        ASSERT_FALSE(HasFatalFailure());
        for (size_t p = 0; p < turns.size(); ++p) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", page turned " + std::to_string(turns[p]));
            viewer_->GoToPage(static_cast<int32_t>(p + 1), 0, 0);
            QCoreApplication::processEvents();
            TqzPageSurface* s = Surface(static_cast<int32_t>(p + 1));
            ASSERT_NE(s, nullptr);
            std::vector<TqzRadioItem*> items = RadioItemsOf(s);
            std::vector<TqzCheckBox*> boxes = WidgetsOf<TqzCheckBox>(s);
            ASSERT_EQ(items.size(), 2u);
            ASSERT_EQ(boxes.size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_GT(boxes[i]->width(), 0);
                EXPECT_TRUE(s->rect().contains(boxes[i]->geometry())) << "the check box lies off its page";
                ExpectAt(*items[i], boxes[i]->geometry());
            }
            // A click in the middle of where the second box is drawn (the
            // check boxes out of the way) chooses the item.
            const QPoint drawn = boxes[1]->geometry().center();
            for (TqzCheckBox* b : boxes) b->hide();
            QWidget* hit = s->childAt(drawn);
            ASSERT_NE(hit, nullptr) << "nothing to click where the button is drawn";
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(s, drawn));
            EXPECT_TRUE(items[1]->Checked());
            EXPECT_FALSE(items[0]->Checked());
            EXPECT_EQ(QString::fromStdU16String(doc_.GetPDFFormField(u"r" + std::u16string(1, static_cast<char16_t>(u'1' + p)))->GetValue()),
                      QStringLiteral("b"));
        }
        viewer_.reset();
    }
}

// A kid hidden (/F Hidden or NoView) gets no live box; a kid listed twice
// in /Kids gets one.
TEST_F(PlacesTest, OneLiveBoxForEachShownWidget) {
    struct TCase {
        const char* Name;
        std::string Kid2;  // the second kid's entries
        std::string Kids;  // the field's /Kids
        size_t Live;
    };
    const std::vector<TCase> cases = {
        {"hidden", "/Rect [72 500 300 520] /F 2", "[11 0 R 12 0 R]", 1},
        {"no view", "/Rect [72 500 300 520] /F 36", "[11 0 R 12 0 R]", 1},
        {"listed twice", "/Rect [72 500 300 520]", "[11 0 R 12 0 R 12 0 R]", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string> objects = {
            "<< /FT /Tx /T (t) /Kids " + c.Kids + " >>",
            "<< " + kWidget + "/P PAGE1 /Parent 10 0 R /Rect [72 700 300 720] >>",
            "<< /Type /Annot /Subtype /Widget /DA (/Helv 10 Tf 0 g) /P PAGE1 /Parent 10 0 R " + c.Kid2 + " >>",
        };
        Open(Pages(dir_, "t", {0}, {{11, 12}}, objects, {10}));
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<TqzEdit*> edits = WidgetsOf<TqzEdit>(Surface(1));
        EXPECT_EQ(edits.size(), c.Live);
        if (!edits.empty()) ExpectAt(*edits.front(), Shown(72, 700, 300, 720));
        viewer_.reset();
    }
}

// A radio group with one button on each of two pages: each page shows its
// own button, so a click on page 1 cannot choose page 2's.
TEST_F(PlacesTest, ARadioGroupOverTwoPagesShowsEachPageItsOwnButton) {
    const std::vector<std::string> objects = {
        "<< /FT /Btn /T (r) /Ff 49152 /V /Off /Kids [11 0 R 12 0 R] >>",
        "<< " + kWidget + "/P PAGE1 /Parent 10 0 R /AS /Off /AP << /N << /a 5 0 R /Off 5 0 R >> >> "
                          "/Rect [100 600 120 620] >>",
        "<< " + kWidget + "/P PAGE2 /Parent 10 0 R /AS /Off /AP << /N << /b 5 0 R /Off 5 0 R >> >> "
                          "/Rect [200 300 220 320] >>",
    };
    Open(Pages(dir_, "radio2", {0, 0}, {{11}, {12}}, objects, {10}));
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [page, rect] : {std::pair{1, Shown(100, 600, 120, 620)}, std::pair{2, Shown(200, 300, 220, 320)}}) {
        SCOPED_TRACE(page);
        viewer_->GoToPage(page, 0, 0);
        QCoreApplication::processEvents();
        const std::vector<TqzRadioItem*> items = RadioItemsOf(Surface(page));
        ASSERT_EQ(items.size(), 1u);
        ExpectAt(*items.front(), rect);
    }
}

}  // namespace
