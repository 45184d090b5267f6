// What a text widget draws, against the appearance mutool makes for the same
// field (a form without appearances that asks for them): the border in the
// field's colour and width, comb cells, and the value in the field's font
// size, two points in, one line centred or many from the top. The widgets
// are filled white, as a viewer whose form colour is white shows them.

#include "qzFormWidget.h"
#include "qzFormWidgetPaint.h"
#include "qzPDFCacheManager.h"
#include "qzExProPDFDoc.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include "FormFieldFixtures.h"
#include "qzInput.h"

#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// One page whose /Annots and /Fields are the given widgets (objects from
// 10 on), without appearances: the form asks readers to make them.
fs::path Form(const TempDir& dir, const std::string& name, const std::vector<std::string>& widgets,
              const std::string& content = {}, const std::string& fontEntries = {}) {
    std::string refs;
    for (size_t i = 0; i < widgets.size(); ++i) refs += std::to_string(10 + i) + " 0 R ";
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs +
                       "] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
                       "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " +
                       fontEntries + " >> endobj\n4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs +
                       "]" + (content.empty() ? "" : " /Contents 5 0 R") + " >> endobj\n";
    if (!content.empty())
        body += "5 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" + content +
                "\nendstream endobj\n";
    for (size_t i = 0; i < widgets.size(); ++i)
        body += std::to_string(10 + i) + " 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /F 4 " +
                "/DA (/Helv 12 Tf 0 g) " + widgets[i] + " >> endobj\n";
    body += "trailer << /Root 1 0 R /Size " + std::to_string(10 + widgets.size()) + " >>\n%%EOF\n";
    const fs::path raw = dir.path() / (name + ".raw.pdf"), out = dir.path() / (name + ".pdf");
    writeFile(raw, body);
    const CommandResult r = run({"qpdf", raw.string(), out.string()});
    if (r.exitCode != 0 && r.exitCode != 3) return {};
    return out;
}

// Three text fields: bordered, a comb of five cells, many lines in a red
// border two points wide.
fs::path TextFieldForm(const TempDir& dir) {
    return Form(dir, "fields",
                {"/FT /Tx /T (name) /MK << /BC [0 0 0] >> /V (Hill Hall) /Rect [72 700 300 722]",
                 "/FT /Tx /T (code) /Ff 25165824 /MaxLen 5 /MK << /BC [0 0 0] >> /V (HELLO) /Rect [72 640 222 662]",
                 "/FT /Tx /T (notes) /Ff 4096 /MK << /BC [1 0 0] >> /BS << /W 2 >> /V (Hill\\rHall) "
                 "/Rect [72 540 300 620]"});
}

bool Dark(QRgb c) { return qGray(c) < 128; }

// Rows (or columns) of AImage inside ABox where at least AShare of the
// pixels across are dark.
std::vector<int> DarkLines(const QImage& AImage, const QRect& ABox, bool ARows, double AShare) {
    std::vector<int> out;
    const int n = ARows ? ABox.height() : ABox.width(), across = ARows ? ABox.width() : ABox.height();
    for (int i = 0; i < n; ++i) {
        int dark = 0;
        for (int j = 0; j < across; ++j)
            dark += Dark(ARows ? AImage.pixel(ABox.left() + j, ABox.top() + i) : AImage.pixel(ABox.left() + i, ABox.top() + j));
        if (dark >= AShare * across) out.push_back(i);
    }
    return out;
}

// The bands of rows holding ink inside ABox: [first, last] of each.
std::vector<std::pair<int, int>> InkBands(const QImage& AImage, const QRect& ABox) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < ABox.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < ABox.width() && !ink; ++x) ink = Dark(AImage.pixel(ABox.left() + x, ABox.top() + y));
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

// The first column holding ink inside ABox, -1 without ink.
int FirstInkColumn(const QImage& AImage, const QRect& ABox) {
    for (int x = 0; x < ABox.width(); ++x)
        for (int y = 0; y < ABox.height(); ++y)
            if (Dark(AImage.pixel(ABox.left() + x, ABox.top() + y))) return x;
    return -1;
}

TEST(FormWidgetPaintTest, FieldFontsGoToInstalledTwinsOfTheirNames) {
    const struct {
        std::u16string name;
        const char* family;
        bool bold;
    } cases[] = {
        {u"Helv", "Liberation Sans", false},          {u"Helvetica-Bold", "Liberation Sans", true},
        {u"ArialMT", "Liberation Sans", false},       {u"ABCDEF+Arial,Bold", "Liberation Sans", true},
        {u"TiRo", "Liberation Serif", false},         {u"Times-Roman", "Liberation Serif", false},
        {u"Cour", "Liberation Mono", false},          {u"MyriadPro-Regular", "Liberation Sans", false},
        {u"DejaVuSans", "Liberation Sans", false},    {u"DejaVu Serif", "DejaVu Serif", false},
        {u"", "Liberation Sans", false},
    };
    for (const auto& c : cases) {
        const QFont font = FieldFont(c.name, 16);
        EXPECT_EQ(font.family().toStdString(), c.family) << utf8(c.name);
        EXPECT_EQ(font.bold(), c.bold) << utf8(c.name);
        EXPECT_EQ(font.pixelSize(), 16);
    }
    // The twins are there, so the text is drawn in them and not in a
    // substitute of the desktop's.
    EXPECT_EQ(QFontInfo(FieldFont(u"Helv", 16)).family().toStdString(), "Liberation Sans");
}

class FormWidgetPaintPeerTest : public FormViewerTest {
protected:
    TqzPageSurface* Show(const fs::path& pdf) {
        EXPECT_TRUE(doc_.LoadFromFile(pdf));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(900, 1100);
        viewer_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->SetFormHighlightColor(Qt::white);
        viewer_->SetInteractiveForms(true);
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(100);
        viewer_->SetActive(true);
        QCoreApplication::processEvents();
        return viewer_->PageManager().SurfaceOf(1);
    }
    // The surface's field widgets by their fields' names.
    static std::map<std::string, QWidget*> ByName(TqzPageSurface& ASurface) {
        std::map<std::string, QWidget*> out;
        for (const auto& w : ASurface.Widgets())
            if (auto* f = dynamic_cast<TqzViewerFormWidget*>(w.get()); f && f->FormField())
                out[utf8(f->FormField()->GetFieldName())] = f;
        return out;
    }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("mutool");
        FormViewerTest::SetUp();
    }
};

// At 100 % and at 200 % (mutool at 192 dpi): what the widget draws grows
// with the zoom as the printed appearance does.
TEST_F(FormWidgetPaintPeerTest, TextWidgetsDrawBorderCombAndValueWhereMutoolsAppearanceDoes) {
    const fs::path pdf = TextFieldForm(dir_);
    ASSERT_FALSE(pdf.empty());
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    for (const int zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        const int k = zoom / 100;  // pixel tolerances grow with the zoom
        const fs::path peerFile = dir_.path() / ("peer-" + std::to_string(zoom) + ".ppm");
        ASSERT_EQ(run({"mutool", "draw", "-q", "-r", std::to_string(96 * k), "-o", peerFile.string(), pdf.string(),
                       "1"})
                      .exitCode,
                  0);
        const QImage peer = QImage(QString::fromStdString(peerFile.string())).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(peer.isNull());
        viewer_->SetZoom(zoom);
        QCoreApplication::processEvents();
        surface = viewer_->PageManager().SurfaceOf(1);
        ASSERT_NE(surface, nullptr);
        const QImage ours = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);

        std::map<std::string, QRect> boxes;
        for (const auto& w : surface->Widgets())
            if (auto* edit = dynamic_cast<TqzEdit*>(w.get()))
                boxes[utf8(edit->FormField()->GetFieldName())] = edit->geometry();
        ASSERT_EQ(boxes.size(), 3u);

        for (const auto& [name, box] : boxes) {
            SCOPED_TRACE(name);
            // Both draw a border on every side: dark rows at the top and
            // the bottom, dark columns at the left and the right.
            for (const QImage* image : {&ours, &peer}) {
                const char* who = image == &ours ? "ours" : "mutool";
                const std::vector<int> rows = DarkLines(*image, box, true, 0.9);
                const std::vector<int> cols = DarkLines(*image, box, false, 0.9);
                ASSERT_FALSE(rows.empty()) << who;
                ASSERT_FALSE(cols.empty()) << who;
                EXPECT_LE(rows.front(), 2 * k) << who;
                EXPECT_GE(rows.back(), box.height() - 3 * k) << who;
                EXPECT_LE(cols.front(), 2 * k) << who;
                EXPECT_GE(cols.back(), box.width() - 3 * k) << who;
            }
            // The comb's cell walls at the same columns.
            if (name == "code") {
                auto walls = [&](const QImage& AImage) {
                    // The first column of each run of dark columns.
                    std::vector<int> out;
                    int last = -10;
                    for (int x : DarkLines(AImage, box.adjusted(0, 4 * k, 0, -4 * k), false, 0.9)) {
                        if (x > 3 * k && x < box.width() - 4 * k && x > last + 1) out.push_back(x);
                        last = x;
                    }
                    return out;
                };
                const std::vector<int> a = walls(ours), b = walls(peer);
                ASSERT_EQ(a.size(), 4u);
                ASSERT_EQ(b.size(), 4u);
                for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], k) << "wall " << i;
            }
            // The value: the same number of lines, a single one within two
            // pixels (at 100 %) of mutool's in height and place, starting as
            // far in. (Many lines follow the printed forms' own spacing,
            // which mutool's differs from by a few pixels.)
            const int inset = (name == "notes" ? 5 : 4) * k;
            const QRect inner = box.adjusted(inset, inset, -inset, -inset);
            const auto ourBands = InkBands(ours, inner), peerBands = InkBands(peer, inner);
            ASSERT_EQ(ourBands.size(), peerBands.size());
            for (size_t i = 0; i < ourBands.size() && name != "notes"; ++i) {
                EXPECT_NEAR(ourBands[i].first, peerBands[i].first, 2 * k) << "line " << i;
                EXPECT_NEAR(ourBands[i].second, peerBands[i].second, 2 * k) << "line " << i;
            }
            if (name != "code") {
                EXPECT_NEAR(FirstInkColumn(ours, inner), FirstInkColumn(peer, inner), 2 * k);
            }
        }
    }
}

// Looks no real form has: borders of a negative or absurd width, an old
// border array of text, a comb of a hundred thousand cells, a font of a
// thousand points, a value of many lines in a sliver of a box. Each widget
// paints; a border within reason is drawn, an absurd one is kept to the box.
TEST_F(FormWidgetPaintPeerTest, HostileLooksPaintWithinTheirBoxes) {
    const std::string many = "/V (" + std::string(2000, 'W') + "\\r" + std::string(2000, 'i') + ") ";
    const fs::path pdf = Form(
        dir_, "hostile",
        {"/FT /Tx /T (negative) /MK << /BC [0 0 0] >> /BS << /W -5 >> /V (x) /Rect [72 700 300 722]",
         "/FT /Tx /T (huge) /MK << /BC [0 0 0] >> /BS << /W 99999999.5 >> /V (x) /Rect [72 660 300 682]",
         "/FT /Tx /T (array) /MK << /BC [0 0 0] >> /Border [0 0 (w)] /V (x) /Rect [72 620 300 642]",
         "/FT /Tx /T (comb) /Ff 16777216 /MaxLen 100000 /MK << /BC [0 0 0] >> /V (abc) /Rect [72 580 300 602]",
         "/FT /Tx /T (big) /DA (/Helv 1000 Tf 0 g) /Ff 4096 " + many + "/Rect [72 500 300 560]",
         "/FT /Tx /T (sliver) /Ff 4096 " + many + "/Rect [72 480 73 481]"});
    ASSERT_FALSE(pdf.empty());
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    std::map<std::string, TqzEdit*> edits;
    for (const auto& w : surface->Widgets())
        if (auto* edit = dynamic_cast<TqzEdit*>(w.get())) edits[utf8(edit->FormField()->GetFieldName())] = edit;
    ASSERT_EQ(edits.size(), 6u);
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const QImage img = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(img.isNull());
        if (name == "negative" || name == "array") {
            // No border, or the one point a widget has: the middle of the
            // box stays clear either way.
            EXPECT_GT(qGray(img.pixel(img.width() / 2, img.height() / 2)), 200);
        }
    }
    EXPECT_EQ(FieldBorderWidth(*edits["huge"]->FormField()), 100.0);
    EXPECT_EQ(FieldBorderWidth(*edits["negative"]->FormField()), 0.0);
    EXPECT_EQ(FieldBorderWidth(*edits["array"]->FormField()), 1.0);
}

// A button shows the caption its file gives and none where it gives none
// (not the default of a new button); buttons and check boxes draw their
// outline in the field's border colour, black where it has none.
TEST_F(FormWidgetPaintPeerTest, ButtonsAndBoxesTakeTheirFieldsCaptionAndBorderColour) {
    const fs::path pdf =
        Form(dir_, "buttons",
             {"/FT /Btn /T (go) /Ff 65536 /MK << /CA (Go) /BC [1 0 0] >> /Rect [72 700 172 730]",
              "/FT /Btn /T (bare) /Ff 65536 /MK << /BC [0 0 1] >> /Rect [72 650 172 680]",
              "/FT /Btn /T (red) /V /Off /AS /Off /MK << /BC [1 0 0] >> /Rect [72 600 90 618]",
              "/FT /Btn /T (plain) /V /Off /AS /Off /Rect [100 600 118 618]"});
    ASSERT_FALSE(pdf.empty());
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    std::map<std::string, QWidget*> widgets = ByName(*surface);
    ASSERT_EQ(widgets.size(), 4u);
    const struct {
        const char* name;
        QColor outline;
        bool caption;
    } cases[] = {{"go", Qt::red, true}, {"bare", Qt::blue, false}, {"red", Qt::red, false}, {"plain", Qt::black, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = widgets[c.name];
        ASSERT_NE(w, nullptr);
        const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The outline: the first pixel of the middle row.
        const QColor edge = img.pixelColor(0, img.height() / 2);
        EXPECT_LT(std::abs(edge.red() - c.outline.red()) + std::abs(edge.green() - c.outline.green()) +
                      std::abs(edge.blue() - c.outline.blue()),
                  90)
            << edge.name().toStdString();
        // Text: dark pixels well inside the outline.
        int dark = 0;
        for (int y = 6; y < img.height() - 6; ++y)
            for (int x = 6; x < img.width() - 6; ++x) dark += qGray(img.pixel(x, y)) < 96;
        if (c.caption) {
            EXPECT_GT(dark, 10);
        } else {
            EXPECT_EQ(dark, 0);
        }
    }
}

// Every field fills in the viewer's highlight colour, whatever its own
// background and whatever HighlightFormFields says, and so does a text
// field's editor; a new colour reaches the widgets already shown.
TEST_F(FormWidgetPaintPeerTest, FieldsFillInTheHighlightColourWhateverTheirBackground) {
    const fs::path pdf =
        Form(dir_, "fills",
             {"/FT /Tx /T (clear) /Rect [72 500 300 522]", "/FT /Tx /T (tinted) /MK << /BG [1 1 0] >> /Rect [72 600 300 622]",
              "/FT /Btn /T (box) /V /Off /AS /Off /Rect [72 400 90 418]"},
             "0 0 1 rg 60 390 260 140 re f");
    ASSERT_FALSE(pdf.empty());
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    std::map<std::string, QWidget*> widgets = ByName(*surface);
    ASSERT_EQ(widgets.size(), 3u);
    const QColor highlight(0, 200, 0), other(200, 0, 200);
    const auto middle = [&](const char* name) {
        const QImage img = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return img.pixelColor(widgets[name]->geometry().center());
    };
    viewer_->SetFormHighlightColor(highlight);
    QCoreApplication::processEvents();
    for (const bool on : {true, false}) {
        viewer_->SetHighlightFormFields(on);
        QCoreApplication::processEvents();
        for (const char* name : {"clear", "tinted", "box"}) EXPECT_EQ(middle(name), highlight) << name << on;
    }
    // The editor fills in the colour too, and shows what is typed.
    QWidget* clear = widgets["clear"];
    QTest::mouseClick(clear, Qt::LeftButton, {}, QPoint(4, clear->height() / 2));
    QTest::keyClicks(QApplication::focusWidget(), "WWWW");
    QCoreApplication::processEvents();
    EXPECT_EQ(middle("clear"), highlight);
    const QImage shown = surface->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(clear->geometry());
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);
    viewer_->SetFormHighlightColor(other);
    QCoreApplication::processEvents();
    for (const char* name : {"clear", "tinted", "box"}) EXPECT_EQ(middle(name), other) << name;
}

// The value runs as wide as the widths the file gives for the field's font,
// as every reader places it, not as wide as the installed twin would.
TEST_F(FormWidgetPaintPeerTest, ValuesRunAsWideAsTheFontsWidthsInTheFile) {
    std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c) widths += c == 'H' ? "1000 " : "500 ";
    widths += "]";
    const fs::path pdf = Form(dir_, "widths",
                              {"/FT /Tx /T (wide) /V (HHHH) /Rect [72 700 400 722]"},
                              {}, widths);
    ASSERT_FALSE(pdf.empty());
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    std::map<std::string, QWidget*> widgets = ByName(*surface);
    ASSERT_EQ(widgets.size(), 1u);
    const auto inkWidth = [](QWidget* w) {
        const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int left = img.width(), right = -1;
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 3; x < img.width() - 3; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    // Four glyphs of 1,000 thousandths at 12 pt, 96 pixels an inch: 64
    // pixels from the first origin to the last advance, less the last H's
    // side bearing. Liberation Sans's own H would make it 46.
    const int wide = inkWidth(widgets["wide"]);
    EXPECT_GE(wide, 56);
    EXPECT_LE(wide, 66);
}

// Choice boxes keep their controls at rest as in use, with the reader
// window's setting: a closed combo box shows its drop-down button, a list
// too long for its box its scroll bar.
TEST_F(FormWidgetPaintPeerTest, ChoiceBoxesShowTheirControlsAtRestAndInUse) {
    const std::string opts = "/Opt [(a0) (a1) (a2) (a3) (a4) (a5) (a6) (a7) (a8) (a9)] ";
    const fs::path pdf = Form(dir_, "choices",
                              {"/FT /Ch /T (combo) /Ff 131072 " + opts + "/V (a3) /Rect [72 700 272 722]",
                               "/FT /Ch /T (list) " + opts + "/V (a1) /Rect [72 560 200 620]"});
    ASSERT_FALSE(pdf.empty());
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    viewer_->SetHighlightFormFields(false);
    QCoreApplication::processEvents();
    TqzComboInput* combo = nullptr;
    TqzListInput* list = nullptr;
    for (const auto& w : surface->Widgets()) {
        if (auto* c = dynamic_cast<TqzComboBox*>(w.get())) combo = c->Input();
        if (auto* l = dynamic_cast<TqzListBox*>(w.get())) list = l->Input();
    }
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(list, nullptr);
    // The right end of the closed box, where a style draws its button.
    const auto buttonInk = [&] {
        const QImage img = surface->grab(combo->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        int ink = 0;
        for (int y = 4; y < img.height() - 4; ++y)
            for (int x = img.width() - 24; x < img.width() - 4; ++x) ink += qGray(img.pixel(x, y)) < 200;
        return ink;
    };
    for (const bool inUse : {false, true}) {
        SCOPED_TRACE(inUse);
        if (inUse) {
            combo->setFocus(Qt::OtherFocusReason);
            list->setFocus(Qt::OtherFocusReason);
        } else {
            combo->clearFocus();
            list->clearFocus();
            QTest::mouseMove(viewer_.get(), QPoint(1, 1));
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_GT(buttonInk(), 0);
    }
}

// A list shows the entries its field has chosen (all of them where it takes
// several, as qpdf reads the value), from the top entry the field names,
// or with a chosen entry far down brought into view.
TEST_F(FormWidgetPaintPeerTest, ListsShowTheirChosenEntriesWhereTheFieldSays) {
    const std::string opts = "/Opt [(a0) (a1) (a2) (a3) (a4) (a5) (a6) (a7) (a8) (a9)] ";
    const fs::path pdf =
        Form(dir_, "lists",
             {"/FT /Ch /T (several) /Ff 2097152 " + opts + "/V [(a1) (a4) (a8)] /TI 1 /Rect [72 600 200 660]",
              "/FT /Ch /T (far) " + opts + "/V (a9) /Rect [250 600 378 660]",
              "/FT /Ch /T (near) " + opts + "/V (a1) /Rect [72 500 200 560]"});
    ASSERT_FALSE(pdf.empty());
    std::map<std::string, std::vector<std::string>> peer;
    for (const QJsonObject& f : QpdfFields(pdf)) {
        const QJsonValue v = f["value"];
        std::vector<std::string>& values = peer[QpdfText(f["fullname"])];
        if (v.isArray())
            for (const QJsonValue& e : v.toArray()) values.push_back(QpdfText(e));
        else values.push_back(QpdfText(v));
    }
    TqzPageSurface* surface = Show(pdf);
    ASSERT_NE(surface, nullptr);
    std::map<std::string, TqzListInput*> lists;
    for (const auto& w : surface->Widgets())
        if (auto* list = dynamic_cast<TqzListBox*>(w.get())) lists[utf8(list->FormField()->GetFieldName())] = list->Input();
    ASSERT_EQ(lists.size(), 3u);
    const struct {
        const char* name;
        int top;  // the entry at the top of the view
    } cases[] = {{"several", 1}, {"far", -1}, {"near", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqzListInput* list = lists[c.name];
        ASSERT_NE(list, nullptr);
        std::vector<std::string> chosen;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) chosen.push_back(list->item(i)->text().toStdString());
        EXPECT_EQ(chosen, peer[c.name]);
        const int shownTop = list->row(list->itemAt(QPoint(2, 2)));
        if (c.top >= 0) {
            EXPECT_EQ(shownTop, c.top);
        }
        // Every chosen entry's first one is in view.
        const QRect first = list->visualItemRect(list->findItems(QString::fromStdString(peer[c.name].front()),
                                                                 Qt::MatchExactly).front());
        EXPECT_TRUE(list->viewport()->rect().contains(first)) << shownTop;
        // Entries are as far apart as the field's appearance sets them:
        // 1.2 font sizes of 12 points at 96 dpi.
        EXPECT_NEAR(first.height(), 19, 1);
    }
}

}  // namespace
