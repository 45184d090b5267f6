// Watermarks and rich text of the document component: the placement
// table, page variables, shapes and pictures rendered by pdftoppm against
// the same drawing made with QPainter, multi-line text kept on the page,
// and the rich-text tag reader (runs, fonts, colours, damaged tags).

#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExPDFDoc.h"
#include "qzWatermark.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Coordinates are in points, measured from the page's top-left corner with y growing downwards, as
// pdftotext reports them. Text is kept as it stands in the tool's markup, so a "<" on the page is
// held here as an entity.
struct TWord {
    std::string Text;
    double XMin, YMin, XMax, YMax;
};

// Gives the words of one page in the order pdftotext writes them, which need not be left to right.
// Output without a match gives an empty list, so callers check the size before they index.
std::vector<TWord> Words(const fs::path& pdf, int page) {
    const std::string bbox =
        run({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-bbox", pdf.string(), "-"}).out;
    std::vector<TWord> out;
    // Groups 1 to 4 are the box and group 5 the text up to the closing tag. Stopping at the next
    // "<" works because the tool escapes a literal one inside a word.
    const std::regex word("xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)<");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5].str(), PeerNumber((*it)[1].str()), PeerNumber((*it)[2].str()),
                       PeerNumber((*it)[3].str()), PeerNumber((*it)[4].str())});
    return out;
}

// Each test starts with a five-page blank document loaded and measured in points, draws on it,
// saves it with Save and lets the poppler and qpdf tools read the result. The blank file stays on
// disk, so a test can load it again to drop what it has drawn.
class Watermarks : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip inside SetUp returns at the first missing tool, and GoogleTest then does not run
        // the test body.
        for (const char* t : {"qpdf", "pdftotext", "pdftoppm", "pdffonts"})
            if (!haveTool(t)) GTEST_SKIP() << t << " not installed";
        // The page count matters: PageVariables expects 5 for the total, and other tests draw on
        // pages up to 4. The pages are 612 x 792 points, which the placement checks rely on.
        blank = MakePdf(dir, "blank", {{"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}});
        ASSERT_FALSE(blank.empty());
        ASSERT_TRUE(doc.LoadFromFile(blank));
        doc.SetMeasurementUnit(muPoints);
    }
    // The name becomes the file name, so two saves in one test need different names if both
    // results are wanted.
    fs::path Save(const std::string& name) {
        const fs::path out = dir / (name + ".pdf");
        doc.SaveToFile(out, false, false);
        return out;
    }
    // Declared before doc, so it is destroyed after it.
    TempDir dir;
    fs::path blank;
    TqzExPDFDocument doc;
};

}  // namespace

// Uses no fixture, so it runs without the external tools. The place is computed from the page
// size, the watermark size and the angle alone, with y counted down from the top: a 20-point mark
// at the bottom of 842 lands at 822.
TEST(WatermarkPosition, TheTableOfPlacements) {
    struct Case {
        TqzHorizontalPosition h;
        TqzVerticalPosition v;
        int32_t angle;
        double x, y;
    };
    // A4 (595 x 842), a 100 x 20 point watermark.
    using H = TqzHorizontalPosition;
    using V = TqzVerticalPosition;
    // Unrotated, the centre is (595 - 100) / 2 = 247.5 and (842 - 20) / 2 = 411. At 180 degrees
    // the same centre gives 297.5 + 50 = 347.5 and 421 - 10 = 411 - 10 = 401, as the mark then
    // runs back from its starting point. The rows for 200 and 300 degrees expect the same values
    // as an unrotated mark.
    const std::vector<Case> cases = {
        {H::hpCenter, V::vpMiddle, 0, 247.5, 411},
        {H::hpLeft, V::vpTop, 0, 0, 0},
        {H::hpRight, V::vpBottom, 0, 495, 822},
        {H::hpLeft, V::vpTop, 45, 40, 56},
        {H::hpCenter, V::vpMiddle, 45, 297.5 - 100 / 4.5, 431},
        {H::hpCenter, V::vpMiddle, 90, 292.5, 431},
        {H::hpRight, V::vpMiddle, -30, 575, 431},  // negative angles fall into the band up to 90
        {H::hpLeft, V::vpMiddle, 180, 140, 401},
        {H::hpCenter, V::vpMiddle, 180, 347.5, 401},
        {H::hpCenter, V::vpMiddle, 270, 307.5, 321},
        {H::hpCenter, V::vpMiddle, 200, 247.5, 411},
        {H::hpRight, V::vpBottom, 270, 595, -20},
        {H::hpLeft, V::vpTop, 300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TqzTextWatermarkTemplate t;
        t.HorizPos = c.h;
        t.VertPos = c.v;
        const TqzFloatPoint p = t.CalcWatermarkPosition(595, 842, 100, 20, muPoints, c.angle);
        EXPECT_NEAR(p.X, c.x, 1e-9);
        EXPECT_NEAR(p.Y, c.y, 1e-9);
    }
    // Custom positions in the unit given.
    TqzTextWatermarkTemplate t;
    // One inch and 25.4 millimetres are both 72 points, so each call below checks only the
    // coordinate that suits its unit. The millimetre check allows 0.01 where the inch check is all
    // but exact.
    t.X = 1;
    t.Y = 25.4;
    const TqzFloatPoint inches = t.CalcWatermarkPosition(595, 842, 100, 20, muInches, 0);
    EXPECT_NEAR(inches.X, 72, 1e-9);
    const TqzFloatPoint mm = t.CalcWatermarkPosition(595, 842, 100, 20, muMM, 0);
    EXPECT_NEAR(mm.Y, 72, 0.01);
    // An empty picture is refused when it is set, before any page is involved.
    EXPECT_THROW(TqzImageWatermarkTemplate().SetImage(QImage()), EUnsupportedImageError);
}

// Runs the same replacement first without and then with OnCalcVariables. Without a handler an
// unknown name keeps its marks; with one, the mark gives way to whatever value comes back, even an
// empty one.
TEST_F(Watermarks, PageVariables) {
    std::vector<std::pair<std::u16string, int>> asked;
    struct Case {
        std::u16string text, want;
    };
    // Replaced for page 2 of the five blank pages. Built-in names match in any case, and a mark
    // that is never closed stays as plain text.
    const std::vector<Case> withoutHandler = {
        {u"", u""},
        {u"<%PageNo%>/<%TotPage%>", u"2/5"},
        {u"<%pageno%> and <%PAGENO%>", u"2 and 2"},
        {u"<%Author%> on <%PageNo%>", u"<%Author%> on 2"},
        {u"<%PageNo", u"<%PageNo"},
        // Letters whose lower case is longer or shorter than they are do
        // not move the marks: the text around them stays whole.
        {u"\u0130stanbul <%PageNo%>", u"\u0130stanbul 2"},
        {u"\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130 <%PageNo%> <%TotPage%>",
         u"\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130 2 5"},
        {u"STRA\u1E9EE <%pAgEnO%> \u0130", u"STRA\u1E9EE 2 \u0130"},
        {u"\u03A3\u03C3\u03C2 <%PAGENO%>", u"\u03A3\u03C3\u03C2 2"},
    };
    for (const Case& c : withoutHandler) EXPECT_EQ(doc.ReplaceVariables(c.text, 2), c.want) << utf8(c.text);
    // Names other than Author and Self get an empty value, which is how Gone disappears from the
    // text. The comparison is case-sensitive.
    doc.OnCalcVariables = [&](TqzCustomPDFDocument&, const std::u16string& name, std::u16string& value, int32_t page) {
        asked.emplace_back(name, page);
        value = name == u"Author" ? u"Ana" : name == u"Self" ? u"<%Self%>" : u"";
    };
    // A mark without a name stays, and in "<%a<%Author%>" only the inner, complete mark is
    // replaced. In the last row the handler would return nothing for the spelling AUTHOR, so the
    // expected second "Ana" means that the value fetched for Author serves the other spelling too.
    const std::vector<Case> withHandler = {
        {u"<%Author%>, <%Author%> p<%PageNo%>", u"Ana, Ana p3"},
        {u"<%%> <%Gone%>!", u"<%%> !"},
        {u"<%a<%Author%>", u"<%aAna"},
        {u"<%Self%><%Self%>", u"<%Self%><%Self%>"},  // a value holding its own mark does not loop
        {u"\u0130 <%Author%> \u0130 <%AUTHOR%>", u"\u0130 Ana \u0130 Ana"},
    };
    for (const Case& c : withHandler) EXPECT_EQ(doc.ReplaceVariables(c.text, 3), c.want) << utf8(c.text);
    ASSERT_FALSE(asked.empty());
    // The handler receives the bare name without its marks, together with the page number passed
    // to ReplaceVariables.
    EXPECT_EQ(asked.front(), (std::pair<std::u16string, int>{u"Author", 3}));
}

TEST_F(Watermarks, TextLinesStayOnThePage) {
    // Two lines at the bottom right: the wider line ends at the right
    // edge, the lower line's cell at the bottom; both on the page.
    TqzTextWatermarkTemplate t;
    t.Text = u"short\r\nmuch longer line";
    t.Font.Size = 20;
    t.HorizPos = TqzHorizontalPosition::hpRight;
    t.VertPos = TqzVerticalPosition::vpBottom;
    t.Overlay = true;
    doc.InsertWatermark(t, u"4");
    const std::vector<TWord> words = Words(Save("lines"), 4);
    // In order: "short", "much", "longer", "line". Index 0 is thus the whole first line, 1 starts
    // the second line and 3 ends it.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_NEAR(words[3].XMax, 612, 1.5);
    EXPECT_NEAR(words[0].XMin, words[1].XMin, 0.01);      // lines start together
    EXPECT_NEAR(words[1].YMin - words[0].YMin, 20, 0.5);  // a size lower
    EXPECT_NEAR(words[1].YMax, 792, 1.5);
    // The tolerance above would let the line hang 1.5 points over the edge; this bound allows only
    // half a point.
    EXPECT_LE(words[1].YMax, 792.5);
}

// Draws six templates on one page, repeats the drawing with QPainter and compares the two pictures
// as a whole, then looks at single pixels where a small error would hardly move the overall
// figure.
TEST_F(Watermarks, ShapesAndPicturesWhereTheyArePlaced) {
    // Template colours hold red in the lowest byte: 0x0000FF is red and 0xFF8000 is QColor(0, 128,
    // 255). The expected drawing below spells them out in red, green, blue order. clNone leaves
    // out the stroke or the fill.
    auto closed = [](auto& s, uint32_t stroke, uint32_t fill) {
        s.StrokeColor = stroke;
        s.Fillcolor = fill;
        s.PenWidth = 4;
    };
    TqzCircleWaterMarkTemplate strokeOnly;
    strokeOnly.Center = {150, 150};
    strokeOnly.Radius = 60;
    closed(strokeOnly, 0x0000FF, clNone);
    TqzEllipseWaterMarkTemplate fillOnly;
    fillOnly.Center = {400, 150};
    fillOnly.MajorRadius = 120;
    fillOnly.MinorRadius = 50;
    closed(fillOnly, clNone, 0x00A000);
    TqzRectangleWatermarkTemplate rect;
    rect.InitialPoint = {60, 300};
    rect.EndPoint = {260, 420};
    closed(rect, 0x000000, 0xFF8000);
    TqzPolygonWatermark square;
    square.Center = {420, 400};
    square.NoOfSides = 4;
    square.SideLength = 100;
    closed(square, 0x800080, 0xFFFF00);
    TqzLineWatermarkTemplate line;
    line.InitialPoint = {50, 600};
    line.EndPoint = {550, 700};
    line.PenWidth = 6;
    line.StrokeColor = 0x0080FF;
    TqzImageWatermarkTemplate picture;
    QImage red(80, 40, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    picture.SetImage(red);
    picture.HorizPos = TqzHorizontalPosition::hpRight;
    picture.VertPos = TqzVerticalPosition::vpBottom;
    picture.Overlay = true;
    for (TqzWatermarkTemplate* t :
         std::initializer_list<TqzWatermarkTemplate*>{&strokeOnly, &fillOnly, &rect, &square, &line, &picture})
        doc.InsertWatermark(*t, u"2");
    const fs::path out = Save("shapes");

    // The same drawing, top-down in points at 72 dpi.
    QImage want(612, 792, QImage::Format_RGB32);
    want.fill(Qt::white);
    {
        QPainter p(&want);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 0, 0), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(150, 150), 60, 60);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(QPointF(400, 150), 120, 50);
        p.setPen(QPen(Qt::black, 4));
        p.setBrush(QColor(0, 128, 255));
        p.drawRect(QRectF(60, 300, 200, 120));
        // Radius of the circle through the corners, side / (2 sin(pi / n)): for a side of 100 and
        // 4 corners about 70.7. The first corner is at 90 degrees, (420, 329.3), and the sine is
        // subtracted because y grows downwards in the image.
        const double r = 100 / (2 * std::sin(M_PI / 4));
        QPolygonF poly;
        for (int i = 0; i < 4; ++i)
            poly << QPointF(420 + r * std::cos(M_PI / 2 + i * M_PI / 2), 400 - r * std::sin(M_PI / 2 + i * M_PI / 2));
        p.setPen(QPen(QColor(128, 0, 128), 4));
        p.setBrush(QColor(0, 255, 255));
        p.drawPolygon(poly);
        p.setPen(QPen(QColor(255, 128, 0), 6));
        p.drawLine(QPointF(50, 600), QPointF(550, 700));
        p.fillRect(QRectF(612 - 60, 792 - 30, 60, 30), QColor(220, 20, 20));  // 80 x 40 pixels at 96 dpi
    }
    // At 72 dpi a pixel is a point, so the page comes out at the 612 x 792 pixels of the expected
    // image. Without an output name the picture goes to standard output.
    const std::string ppm = run({"pdftoppm", "-r", "72", "-f", "2", "-l", "2", out.string()}).out;
    QImage got;
    ASSERT_TRUE(got.loadFromData(QByteArray::fromStdString(ppm)));
    // An exact match cannot be asked for, since the two renderers smooth edges differently.
    EXPECT_GE(Psnr(got, want), 30.0);
    // The circle's inside stays white (stroked only); the ellipse has no rim.
    EXPECT_EQ(got.pixelColor(150, 150), QColor(Qt::white));
    EXPECT_GT(got.pixelColor(150, 90).red(), 200);
    EXPECT_EQ(got.pixelColor(400, 150), QColor(0, 160, 0));
    // The square's first vertex straight above its centre, ~70.7 points up.
    EXPECT_NE(got.pixelColor(420, 400 - 68), QColor(Qt::white));
    // The corner is at y 329.3 and half of the 4-point stroke adds at most about 2.8 at a right
    // angle, so colour ends near 326.5. Row 332 must be painted and row 325 must not.
    EXPECT_EQ(got.pixelColor(420, 400 - 75), QColor(Qt::white));
    // Nothing on the other pages.
    const std::string other = run({"pdftoppm", "-r", "9", "-gray", "-f", "1", "-l", "1", out.string()}).out;
    QImage first;
    ASSERT_TRUE(first.loadFromData(QByteArray::fromStdString(other)));
    // At 9 dpi the page is only about 77 x 99 pixels, so looking at each one is cheap. ASSERT
    // stops at the first dark pixel instead of reporting thousands.
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) ASSERT_EQ(qGray(first.pixel(x, y)), 255);
}

TEST_F(Watermarks, RichTextRunsFontsAndDamagedTags) {
    struct Case {
        std::u16string text;
        std::vector<std::string> words;
    };
    // A change to bold alone does not split a word for pdftotext, so "a<b>b</b>c" reads as "abc".
    // Unknown tags are printed as text, while a known tag cut off by the end of the text is
    // swallowed. In "</b trailing>" the tag ends at the blank, and the rest is printed straight
    // after the x.
    const std::vector<Case> cases = {
        {u"plain", {"plain"}},
        {u"a<b>b</b>c", {"abc"}},
        {u"<i>x</I> y", {"x", "y"}},
        {u"</font></FONT>base", {"base"}},
        {u"a<BR>b", {"a<BR>b"}},
        // Damaged tags end the reading at the text's end.
        {u"tail<", {"tail<"}},
        {u"x<font size=", {"x"}},
        {u"x<font face=\"Courier New", {"x"}},
        {u"x<font color=#12>y", {"xy"}},
        {u"x<font charset=\"GREEK_CHARSET\" size=\"14\" odd>y", {"x", "y"}},  // a new size: a new word
        {u"x<b", {"x"}},
        {u"x</b trailing> y", {"xtrailing>", "y"}},
    };
    int page = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        // Loading the blank file again removes the text of the case before, which went to the same
        // page.
        ASSERT_TRUE(doc.LoadFromFile(blank));
        doc.SetMeasurementUnit(muInches);
        doc.TextOut(c.text, u"3", 1, 1);
        // The position is given in inches and checked below in points, 1 becoming 72; the call
        // must leave the caller's unit as it was.
        EXPECT_EQ(doc.GetMeasurementUnit(), muInches);
        const std::vector<TWord> words = Words(Save("rich" + std::to_string(page++)), 3);
        std::vector<std::string> texts;
        for (const TWord& w : words)
            texts.push_back(w.Text == "&lt;" ? "<"
                                             : std::regex_replace(std::regex_replace(w.Text, std::regex("&lt;"), "<"),
                                                                  std::regex("&gt;"), ">"));
        EXPECT_EQ(texts, c.words);
        // The comparison above does not end the test when it fails, so an empty list has to be
        // kept from being indexed here.
        if (!words.empty()) {
            EXPECT_NEAR(words[0].XMin, 72, 0.5);
            EXPECT_NEAR(words[0].YMin, 72, 0.5);
        }
    }
    // A SIZE that is not a number raises; the unit is restored.
    ASSERT_TRUE(doc.LoadFromFile(blank));
    doc.SetMeasurementUnit(muMM);
    EXPECT_THROW(doc.TextOut(u"<font size=x>y", 10, 10), std::invalid_argument);
    EXPECT_EQ(doc.GetMeasurementUnit(), muMM);

    // Fonts: a new FONT takes the style below it but not the face; teal
    // and the hexadecimal red become their fill colours.
    ASSERT_TRUE(doc.LoadFromFile(blank));
    doc.SetMeasurementUnit(muPoints);
    // Four runs in four fonts: x in bold Courier New, t in teal, r in red at 30 points, and z back
    // in the base font once the tags are closed.
    doc.TextOut(
        u"<b><font face=\"Courier New\">x</font></b><font color=teal>t</font><font color=\"#FF0000\" size=30>r</font>z",
        u"1", 50, 50);
    const fs::path out = Save("fonts");
    const std::string fonts = run({"pdffonts", out.string()}).out;
    // The face is found under the name of its Liberation substitute, so the test depends on that
    // font being installed. The Bold suffix shows that the style set by the outer tag reached the
    // inner font.
    EXPECT_NE(fonts.find("LiberationMono-Bold"), std::string::npos) << fonts;
    // The qdf form writes the content streams uncompressed, so the colour operators can be
    // searched for as text.
    const std::string content = run({"qpdf", "--qdf", "--object-streams=disable", out.string(), "-"}).out;
    // Teal is 0, 128, 128, and 128 / 255 is about 0.502.
    EXPECT_TRUE(std::regex_search(content, std::regex("\n0\\.0+ 0\\.50[0-9]* 0\\.50[0-9]* rg"))) << "teal";
    EXPECT_TRUE(std::regex_search(content, std::regex("\n1\\.0+ 0\\.0+ 0\\.0+ rg"))) << "red";
    std::vector<TWord> words = Words(out, 1);
    ASSERT_EQ(words.size(), 4u);  // four fonts, four words
    // The tool's word order is not relied on with mixed font sizes; sorted by their left edges,
    // the words stand in the order they were drawn.
    std::sort(words.begin(), words.end(), [](const TWord& a, const TWord& b) { return a.XMin < b.XMin; });
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].Text, std::string(1, "xtrz"[i]));
        // Runs line up at their tops and not on a common baseline: the 30-point run starts at the
        // same height as the smaller ones.
        EXPECT_NEAR(words[i].YMin, 50, 0.5);
        // Each run starts where the one before ends.
        if (i > 0) {
            EXPECT_NEAR(words[i].XMin, words[i - 1].XMax, 0.35) << words[i].Text;
        }
    }
    EXPECT_GT(words[2].YMax - words[2].YMin, 30 * 0.9);  // the 30-point run
}

// The same template is inserted twice, so size and overlay carry over to page 2, while text, style
// and embedding are changed in between. This sets the default embedding beside the full one in a
// single file.
TEST_F(Watermarks, FullEmbeddingPutsTheFontFileIn) {
    TqzTextWatermarkTemplate t;
    t.Text = u"Embedded";
    t.Font.Size = 30;
    t.Overlay = true;
    doc.InsertWatermark(t, u"1");
    t.Text = u"Whole";
    t.Font.Style = fsBold;
    t.EmbedTrueTypeFonts = TqzFontEmbedding::tfeFull;
    doc.InsertWatermark(t, u"2");
    const fs::path out = Save("embedded");
    const std::string fonts = run({"pdffonts", out.string()}).out;
    // The columns are name, type, encoding and embedded. The line break before the name also rules
    // out a subset, whose name would begin with a six-letter tag and a plus sign.
    EXPECT_TRUE(std::regex_search(fonts, std::regex("\nLiberationSans +TrueType +WinAnsi +no "))) << fonts;
    EXPECT_TRUE(std::regex_search(fonts, std::regex("\nLiberationSans-Bold +TrueType +WinAnsi +yes "))) << fonts;
    // The text must still be readable as characters when the whole font is embedded.
    EXPECT_NE(run({"pdftotext", "-f", "2", "-l", "2", out.string(), "-"}).out.find("Whole"), std::string::npos);
}
