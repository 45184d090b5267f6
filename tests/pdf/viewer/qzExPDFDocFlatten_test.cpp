// Form flattening: values stamped where their widgets were (pdftotext's
// boxes against the widget rectangles qpdf reports), rendered by pdftoppm,
// no fields left for qpdf, nothing from hidden or invisible fields, and
// the by-number, by-name and state mends.

#include "FormFieldFixtures.h"
#include "TestSupport.h"
#include "qzExPDFDoc.h"
#include "qzFormField.h"
#include "qzWatermark.h"
#include "qzWidestrings.h"

#include <QImage>

#include <functional>

#include <gtest/gtest.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Edges in PDF space, where y grows upwards, sorted so that Left <= Right and Bottom <= Top. Word
// boxes and rendered pixels count y from the top, so the tests convert with 792 - y for a page 792
// points high: a Top of 720 is 72 from the top.
struct TPeerRect {
    double Left, Bottom, Right, Top;  // PDF space
};

// The /Rect of each widget qpdf lists, by the field's full name.
std::map<std::string, TPeerRect> WidgetRects(const fs::path& pdf) {
    // A widget whose object text holds no /Rect of four plain numbers gets no entry, so a later
    // at() for its field throws and fails the test.
    std::map<std::string, TPeerRect> out;
    const std::regex rect(R"(/Rect \[ *([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) *\])");
    for (const QJsonObject& f : QpdfFields(pdf)) {
        // The reference reads like "21 0 R"; the part before the first space, "21", is the object
        // number handed to --show-object.
        const std::string obj = f["annotation"].toObject()["object"].toString().toStdString();
        const std::string text =
            run({"qpdf", "--show-object=" + obj.substr(0, obj.find(' ')), pdf.string()}).out;
        std::smatch m;
        if (!std::regex_search(text, m, rect)) continue;
        // A PDF rectangle may name any two opposite corners, so the edges are sorted with min and
        // max below before they are stored.
        const double a = PeerNumber(m[1].str()), b = PeerNumber(m[2].str()), c = PeerNumber(m[3].str()),
                     d = PeerNumber(m[4].str());
        // emplace keeps the first entry for a name: for a field with several widgets, only the
        // rectangle listed first is returned.
        out.emplace(f["fullname"].toString().toStdString(),
                    TPeerRect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)});
    }
    return out;
}

// Dark pixels of a page rendered at 72 dpi inside a PDF-space rectangle.
int DarkPixels(const QImage& page, const TPeerRect& r) {
    int dark = 0;
    // At 72 dpi one pixel is one point, so only y needs turning round. The right and lower ends
    // are exclusive: /Rect [50 700 300 720] scans columns 50 to 299 and rows 72 to 91. Parts of
    // the rectangle off the image are passed over.
    for (int y = static_cast<int>(792 - r.Top); y < static_cast<int>(792 - r.Bottom); ++y)
        for (int x = static_cast<int>(r.Left); x < static_cast<int>(r.Right); ++x)
            if (x >= 0 && y >= 0 && x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < 128) ++dark;
    // A null image also gives 0, which is why the tests assert that the page was rendered before
    // they expect a box to be empty.
    return dark;
}

// Draws page 1 only and returns a null image when no PNG can be read back.
QImage Render(const TempDir& dir, const fs::path& pdf) {
    const fs::path stem = dir / "render";
    // With -singlefile the output is named stem.png with no page number added, which is the name
    // read back below. The 72 dpi setting is what lets DarkPixels use PDF coordinates as pixel
    // positions.
    run({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", pdf.string(), stem.string()});
    return QImage(QString::fromStdString(stem.string() + ".png"));
}

// Each test gets its own directory and its own empty document, loads a file into the document,
// flattens, then saves. The results are mostly read from the saved file with outside tools, not
// from the document itself. dir is declared before doc and so outlives it.
class Flatten : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without these tools
    // reports the tests as skipped, not failed.
    void SetUp() override {
        for (const char* t : {"qpdf", "pdftotext", "pdftoppm"})
            if (!haveTool(t)) GTEST_SKIP() << t << " not installed";
    }
    // Writes the document as it stands at the call, so flattening has to come first. A second call
    // with the same name in one test goes to the same path.
    fs::path Save(const std::string& name) {
        const fs::path out = dir / (name + ".pdf");
        doc.SaveToFile(out, false, false);
        return out;
    }
    // Takes lines of the form name=value. The ASSERT inside leaves only this function: the failure
    // is recorded, but the calling test carries on.
    void Fill(std::initializer_list<const char16_t*> ALines) {
        TqzWideStringList data;
        for (const char16_t* l : ALines) data.Add(l);
        ASSERT_GT(doc.GetFormFieldCount(), 0);
        doc.SetFormFields(data);
    }
    TempDir dir;
    TqzExPDFDocument doc;
};

}  // namespace

// Fills eight of the nine fields and leaves Text8 out on purpose, so that the last check can show
// an empty field is stamped with nothing.
TEST_F(Flatten, CorpusTextFieldsLandInTheirWidgets) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const fs::path pdf = corpusDir() / "feature-files" / "textfields.pdf";
    ORIVANT_REQUIRE_FIXTURE(pdf);
    // The rectangles are read from the input file, because the flattened one has no widgets left
    // to ask about.
    const std::map<std::string, TPeerRect> rects = WidgetRects(pdf);
    ASSERT_EQ(rects.size(), 9u);
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    // Left (Text3..5), centred (Text6..8) and right-justified (Text9..11).
    Fill({u"Text3=Alpha", u"Text4=Bravo", u"Text5=Charlie", u"Text6=Delta", u"Text7=Echo", u"Text9=Golf",
          u"Text10=Hotel", u"Text11=India"});
    doc.FFlag = true;  // a host's setting does not move the stamps
    // An empty range stands for every page.
    doc.FlattenFormFieldsOnPage(u"");
    // The flag was set to true just above, so this shows that flattening leaves it cleared and
    // does not restore the host's value.
    EXPECT_FALSE(doc.FFlag);
    const fs::path out = Save("flat");
    EXPECT_TRUE(QpdfFields(out).empty());

    // These boxes are measured from the top of the page, hence the 792 - Top and 792 - Bottom in
    // the comparisons below.
    const std::vector<TWordBox> words = WordBoxes(out);
    const std::map<std::string, std::string> values = {{"Text3", "Alpha"}, {"Text4", "Bravo"}, {"Text5", "Charlie"},
                                                       {"Text6", "Delta"}, {"Text7", "Echo"},  {"Text9", "Golf"},
                                                       {"Text10", "Hotel"}, {"Text11", "India"}};
    const QImage page = Render(dir, out);
    ASSERT_FALSE(page.isNull());
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        const TPeerRect& r = rects.at(name);
        // Every value is a single word, so it can be looked up as one whole word box.
        const auto it = std::find_if(words.begin(), words.end(), [&](const TWordBox& w) { return w.Text == value; });
        ASSERT_NE(it, words.end());
        EXPECT_GE(it->XMin, r.Left);
        EXPECT_LE(it->XMax, r.Right);
        // The vertical limits get half a point of slack; the horizontal ones above get none.
        EXPECT_GE(it->YMin, 792 - r.Top - 0.5);
        EXPECT_LE(it->YMax, 792 - r.Bottom + 0.5);
        const int n = std::stoi(name.substr(4));
        // The field's number, cut from its name ("Text10" gives 10), selects the justification to
        // expect. Left and right values stand 2 points in from their edge; a centred one shares
        // its midpoint with the widget.
        if (n <= 5) EXPECT_NEAR(it->XMin, r.Left + 2, 0.6);
        else if (n >= 9) EXPECT_NEAR(it->XMax, r.Right - 2, 0.6);
        else EXPECT_NEAR((it->XMin + it->XMax) / 2, (r.Left + r.Right) / 2, 0.6);
        // Text extraction can also report text that is not visible, so the rendered page has to
        // show ink in the box as well.
        EXPECT_GT(DarkPixels(page, r), 20);
    }
    // A field left empty leaves its box empty.
    EXPECT_EQ(DarkPixels(page, rects.at("Text8")), 0);
}

// One page with a field of each kind. /Q 2 justifies to the right, /Ff 4096 makes the field
// multiline, and the annotation flags combine printing (4) with hidden (2) as 6 or with invisible
// (1) as 5. Such fields must leave no mark even though they print and are given values.
TEST_F(Flatten, LatinPersianHiddenInvisibleAndBoxes) {
    const fs::path pdf = FormFile(
        dir, "mixed",
        {{{"/FT /Tx /T (latin) /Rect [50 700 300 720]"},
          {"/FT /Tx /T (persian) /Q 2 /Rect [50 650 300 670]"},
          {"/FT /Tx /T (hidden) /F 6 /Rect [50 600 300 620]"},
          {"/FT /Tx /T (invisible) /F 5 /Rect [50 550 300 570]"},
          {"/FT /Tx /T (long) /Ff 4096 /Rect [320 600 420 720]"},
          {"/FT /Btn /T (box) /Rect [50 500 70 520] /DA (/ZaDb 0 Tf 0 g) /MK << /CA (l) >> /V /Yes /AS /Yes "
           "/AP << /N << /Yes 4 0 R /Off 4 0 R >> >>"},
          {"/FT /Btn /T (unticked) /Rect [100 500 120 520] /V /Off /AS /Off /AP << /N << /Yes 4 0 R /Off 4 0 R >> >>"},
          {"/FT /Sig /T (sig) /Rect [320 500 420 540]"}}});
    ASSERT_FALSE(pdf.empty());
    const std::map<std::string, TPeerRect> rects = WidgetRects(pdf);
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    Fill({u"latin=Hello world", u"persian=\u0633\u0644\u0627\u0645 \u062f\u0646\u06cc\u0627", u"hidden=Secret",
          u"invisible=Ghost", u"long=one two three four five six seven eight nine ten"});
    doc.FlattenFormFieldsOnPage(u"1");
    const fs::path out = Save("mixed-flat");
    EXPECT_TRUE(QpdfFields(out).empty());

    const std::vector<TWordBox> words = WordBoxes(out);
    // Collects the words lying wholly within a field's rectangle, give or take half a point. A
    // word that sticks out further is not collected, so a count of the words also checks that the
    // value fits its box.
    const auto inside = [&](const std::string& AField) {
        std::vector<TWordBox> in;
        const TPeerRect& r = rects.at(AField);
        for (const TWordBox& w : words)
            if (w.XMin >= r.Left - 0.5 && w.XMax <= r.Right + 0.5 && w.YMin >= 792 - r.Top - 0.5 &&
                w.YMax <= 792 - r.Bottom + 0.5)
                in.push_back(w);
        return in;
    };
    const auto latin = inside("latin");
    // "Hello world" comes back as two boxes whose order is not relied on, so the smaller XMin is
    // taken as the start of the line: 50 + 2 = 52.
    ASSERT_EQ(latin.size(), 2u);
    EXPECT_NEAR(std::min(latin[0].XMin, latin[1].XMin), 52, 0.6);
    // The Persian words, right-justified: they end 2 points from the edge.
    const auto persian = inside("persian");
    ASSERT_FALSE(persian.empty());
    // The value may come back in several pieces and in any order, so the line's end is the largest
    // XMax among them. With the box ending at 300 that should be 298.
    double end = 0;
    std::string persianText;
    for (const TWordBox& w : persian) {
        end = std::max(end, w.XMax);
        persianText += w.Text;
    }
    EXPECT_NEAR(end, 298, 1.0) << persianText;
    // Only the presence of the letter seen is checked, not the order in which the letters are
    // extracted.
    EXPECT_NE(persianText.find(utf8(u"\u0633")), std::string::npos) << persianText;
    // Hidden and invisible fields leave nothing.
    EXPECT_TRUE(inside("hidden").empty());
    EXPECT_TRUE(inside("invisible").empty());
    // Looks at the whole page, since a value stamped somewhere other than its own rectangle would
    // pass the two checks above.
    for (const TWordBox& w : words) EXPECT_TRUE(w.Text != "Secret" && w.Text != "Ghost") << w.Text;
    // A value wider than its box is stamped on several lines inside it.
    const auto longWords = inside("long");
    EXPECT_EQ(longWords.size(), 10u);
    // Words on one line share their top edge, so the number of distinct whole-point tops counts
    // the lines. The ten words have a box only 100 points wide.
    std::set<int> lines;
    for (const TWordBox& w : longWords) lines.insert(static_cast<int>(w.YMin));
    EXPECT_GE(lines.size(), 3u);

    const QImage page = Render(dir, out);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(DarkPixels(page, rects.at("persian")), 20);
    EXPECT_GT(DarkPixels(page, rects.at("box")), 5);  // the ticked box's mark
    // The pixel checks catch what word boxes cannot, such as a mark drawn for a box whose state is
    // /Off or for a signature field without a value.
    EXPECT_EQ(DarkPixels(page, rects.at("unticked")), 0);
    EXPECT_EQ(DarkPixels(page, rects.at("hidden")), 0);
    EXPECT_EQ(DarkPixels(page, rects.at("sig")), 0);
    // The tick is expected as a ZapfDingbats character, so that font has to be listed in the saved
    // file.
    const std::string fonts = run({"pdffonts", out.string()}).out;
    EXPECT_NE(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
}

// Fields are numbered from 1 through the whole document: a is 1 and b is 2 on the first page, c is
// 3 on the second. That makes 0 and 4 the nearest numbers without a field.
TEST_F(Flatten, ByNumberByNameAndNumbersWithoutAField) {
    const fs::path pdf = FormFile(dir, "three",
                                  {{{"/FT /Tx /T (a) /Rect [50 700 300 720] /V (first)"},
                                    {"/FT /Tx /T (b) /Rect [50 650 300 670] /V (second)"}},
                                   {{"/FT /Tx /T (c) /Rect [50 700 300 720] /V (third)"}}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    // A number without a field changes nothing and says so.
    EXPECT_FALSE(doc.FlattenFormFields(0));
    EXPECT_FALSE(doc.FlattenFormFields(4));
    EXPECT_EQ(doc.GetFormFieldCount(), 3);
    // An unknown name throws, whereas an unknown number only returns false; in both cases the form
    // keeps its three fields.
    EXPECT_THROW(doc.FlattenFormFields(u"nothing"), EFieldNotFound);
    EXPECT_EQ(doc.GetFormFieldCount(), 3);
    // Taken before b is removed, so the handle has to go on meaning c while the fields are
    // renumbered, and report itself detached once c is flattened.
    auto kept = doc.GetFormField(u"c");
    EXPECT_TRUE(doc.FlattenFormFields(2));
    // 0 means not found, which cannot clash with a field because numbering starts at 1.
    EXPECT_EQ(doc.GetFieldIndexOf(u"b"), 0);
    // The capital letter is deliberate: the field is called c, so the lookup by name has to ignore
    // case.
    doc.FlattenFormFields(u"C");
    EXPECT_FALSE(kept->IsAttached());
    EXPECT_EQ(doc.GetFormFieldCount(), 1);
    const fs::path out = Save("two-flat");
    const auto left = QpdfFields(out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["fullname"].toString(), "a");
    EXPECT_NE(run({"pdftotext", out.string(), "-"}).out.find("second"), std::string::npos);
    // Reads page 2 alone, to show that c was stamped on its own page and not on the first.
    EXPECT_NE(run({"pdftotext", "-f", "2", "-l", "2", out.string(), "-"}).out.find("third"), std::string::npos);
    // The document has two pages. A page outside them throws, unlike a field number outside the
    // form.
    EXPECT_THROW(doc.FlattenFormFieldsOnPage(u"7"), EInvalidPageError);
}

// Flattening runs first, so any placement setting it left behind in the document would show up as
// a shift of the watermark inserted afterwards.
TEST_F(Flatten, ALaterWatermarkIsPlacedByItsOwnTemplate) {
    const fs::path pdf = FormFile(dir, "one", {{{"/FT /Tx /T (a) /Rect [50 50 300 70] /V (stamped)"}}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    ASSERT_TRUE(doc.FlattenFormFields(1));
    // Makes the template's X and Y of 100 mean points, the unit in which the word boxes are
    // measured.
    doc.SetMeasurementUnit(muPoints);
    TqzTextWatermarkTemplate mark;
    mark.Text = u"Later";
    mark.X = 100;
    mark.Y = 100;
    doc.InsertWatermark(mark, u"1");
    const fs::path out = Save("later");
    const std::vector<TWordBox> words = WordBoxes(out);
    const auto it = std::find_if(words.begin(), words.end(), [](const TWordBox& w) { return w.Text == "Later"; });
    ASSERT_NE(it, words.end());
    // Not moved by (20, 18) as fixed placement would.
    EXPECT_NEAR(it->XMin, 100, 1.5);
    // The word's top is counted from the top of the page, so a shift of 18 down from about 100
    // would break this limit.
    EXPECT_LT(it->YMin, 110);
}

namespace {

// Page APage of a file at 72 dpi, as shown (turned, cropped).
QImage RenderPage(const TempDir& dir, const fs::path& pdf, int APage) {
    // The name depends on the page only, so the same page of another file overwrites the image.
    // That does no harm here because QImage has read the pixels before the next call.
    const fs::path stem = dir / ("page" + std::to_string(APage));
    run({"pdftoppm", "-r", "72", "-f", std::to_string(APage), "-l", std::to_string(APage), "-singlefile", "-png",
         pdf.string(), stem.string()});
    return QImage(QString::fromStdString(stem.string() + ".png"));
}

// Pixel bounds with all four edges included. The starting values are reversed so that the first
// dark pixel sets every edge; until then Right stays at -1, which is what Empty tests.
struct TPixelBox {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    bool Empty() const { return Right < 0; }
};

// The box of a rendered page's dark pixels.
TPixelBox DarkBox(const QImage& AImage) {
    TPixelBox b;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (qGray(AImage.pixel(x, y)) < 128) {
                b.Left = std::min(b.Left, x), b.Right = std::max(b.Right, x);
                b.Top = std::min(b.Top, y), b.Bottom = std::max(b.Bottom, y);
            }
    return b;
}

// Dark pixels strictly inside ABox less AInset, and outside it.
std::pair<int, int> DarkInAndOut(const QImage& AImage, const TPixelBox& ABox, int AInset) {
    // Pixels near the edge of the box count for neither side, so the frame's own line is taken
    // neither for the value nor for stray ink. For a box from 100 to 300 with an inset of 2,
    // columns 103 to 297 are inside, those below 99 or above 301 are outside, and the rest are
    // ignored.
    int in = 0, out = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            if (qGray(AImage.pixel(x, y)) >= 128) continue;
            if (x > ABox.Left + AInset && x < ABox.Right - AInset && y > ABox.Top + AInset && y < ABox.Bottom - AInset)
                ++in;
            else if (x < ABox.Left - 1 || x > ABox.Right + 1 || y < ABox.Top - 1 || y > ABox.Bottom + 1)
                ++out;
        }
    return {in, out};
}

}  // namespace

TEST_F(Flatten, ValuesLandInTheirWidgetsOnTurnedAndCroppedPages) {
    // Each page frames its widget in its own content (page space), so the
    // frame pdftoppm draws is where a reader shows the widget; after
    // flattening the value must stand inside that frame and nowhere else.
    struct TPageCase {
        // Only used to label failures; the page order in the file follows the order of the cases.
        const char* Name;
        std::string Extra;  // page entries
    } cases[] = {
        {"0", ""},
        {"90", "/Rotate 90"},
        {"180", "/Rotate 180"},
        {"270", "/Rotate 270"},
        {"-90", "/Rotate -90"},
        {"crop", "/CropBox [50 40 562 782]"},
        {"crop 90", "/CropBox [50 40 562 782] /Rotate 90"},
        {"crop 270", "/CropBox [30 60 600 770] /Rotate 270"},
    };
    std::string objects, kids, fields;
    // Objects 1 to 3 are the catalog, the page tree and the font. Each case then takes three
    // numbers in a row: the first page is 10 with content 11 and widget 12, the second starts at
    // 13.
    int next = 10;
    for (const TPageCase& c : cases) {
        const int page = next++, content = next++, widget = next++;
        kids += std::to_string(page) + " 0 R ";
        fields += std::to_string(widget) + " 0 R ";
        // Near the top of the page, where a wrong turn lands off it.
        const std::string frame = "1 w 100 720 200 40 re S";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + c.Extra +
                   " /Contents " + std::to_string(content) + " 0 R /Annots [" + std::to_string(widget) +
                   " 0 R] >> endobj\n";
        // /Length counts the frame's operators only, not the line break written before endstream.
        objects += std::to_string(content) + " 0 obj << /Length " + std::to_string(frame.size()) + " >> stream\n" +
                   frame + "\nendstream endobj\n";
        // The rectangle is the frame exactly: corners 100 720 and 300 760 here, against a corner
        // with width 200 and height 40 in the content. It lies within both crop boxes, so the
        // frame is never cut off.
        objects += std::to_string(widget) + " 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (f" +
                   std::to_string(widget) + ") /V (VALUE) /DA (/Helv 12 Tf 0 g) /P " + std::to_string(page) +
                   " 0 R /Rect [100 720 300 760] >> endobj\n";
    }
    const std::string body =
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
        "] /DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
        std::to_string(std::size(cases)) +
        " >> endobj\n3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
        "endobj\n" +
        objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
    // The body is written by hand without a cross-reference table; the file that QpdfMended makes
    // from it is the one loaded, and an empty path ends the test.
    const fs::path pdf = QpdfMended(dir, "turned", body);
    ASSERT_FALSE(pdf.empty());
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    doc.FlattenFormFieldsOnPage(u"");
    const fs::path out = Save("turned-flat");
    EXPECT_TRUE(QpdfFields(out).empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("page /Rotate or box: ") + cases[i].Name);
        const int n = static_cast<int>(i) + 1;
        // The frame alone: the flattened file without the stamp is the
        // original's content, so the frame is found on the original with
        // its field drawn inside it.
        const TPixelBox frame = DarkBox(RenderPage(dir, pdf, n));
        ASSERT_FALSE(frame.Empty());
        const QImage flat = RenderPage(dir, out, n);
        ASSERT_FALSE(flat.isNull());
        const auto [in, outside] = DarkInAndOut(flat, frame, 2);
        EXPECT_GT(in, 30);
        EXPECT_EQ(outside, 0);
        // Ties the ink to the text: the dark pixels inside the frame could otherwise come from
        // something other than the value.
        EXPECT_NE(run({"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), out.string(), "-"})
                      .out.find("VALUE"),
                  std::string::npos);
    }
}

TEST_F(Flatten, AFieldOnSeveralPagesIsStampedOnEach) {
    // One text field, one widget on each of two pages (and the second page
    // holds a field of its own).
    const std::string body =
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 23 0 R] "
        "/DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
        "10 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [21 0 R] >> endobj\n"
        "11 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [22 0 R 23 0 R] >> endobj\n"
        "20 0 obj << /FT /Tx /T (shared) /V (sharedvalue) /DA (/Helv 12 Tf 0 g) /Kids [21 0 R 22 0 R] >> endobj\n"
        "21 0 obj << /Type /Annot /Subtype /Widget /Parent 20 0 R /P 10 0 R /Rect [100 700 300 720] >> endobj\n"
        "22 0 obj << /Type /Annot /Subtype /Widget /Parent 20 0 R /P 11 0 R /Rect [100 500 300 520] >> endobj\n"
        "23 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (own) /V (ownvalue) /DA (/Helv 12 Tf 0 g) "
        "/P 11 0 R /Rect [100 300 300 320] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path pdf = QpdfMended(dir, "shared", body);
    ASSERT_FALSE(pdf.empty());
    // Where the value stands on a page, from the top (-1: not there).
    const auto valueTop = [](const fs::path& AFile, int APage) {
        // The first match decides. When the word is missing, the -1 below is far from both heights
        // expected later, so the comparison fails.
        for (const TWordBox& w : WordBoxes(AFile, APage))
            if (w.Text == "sharedvalue") return w.YMin;
        return -1.0;
    };
    // Widgets qpdf lists by field name.
    const auto widgets = [](const fs::path& AFile) {
        std::map<std::string, int> out;
        // Adds up one per listed widget, so a field with two widgets left counts as 2 and one with
        // none has no entry at all.
        for (const QJsonObject& f : QpdfFields(AFile)) ++out[f["fullname"].toString().toStdString()];
        return out;
    };
    struct TCase {
        const char* Name;
        std::function<void(TqzExPDFDocument&)> Flatten;
        bool Page1, Page2;                 // value stamped there, its widget gone
        std::map<std::string, int> Left;  // widgets left, by field
    } cases[] = {
        {"page 1", [](TqzExPDFDocument& d) { d.FlattenFormFieldsOnPage(u"1"); }, true, false,
         {{"shared", 1}, {"own", 1}}},
        {"page 2", [](TqzExPDFDocument& d) { d.FlattenFormFieldsOnPage(u"2"); }, false, true, {{"shared", 1}}},
        {"page 1 then 2",
         [](TqzExPDFDocument& d) {
             // After the first call the field lives on with its second widget only; the second
             // call has to find it there and then remove the field itself.
             d.FlattenFormFieldsOnPage(u"1");
             d.FlattenFormFieldsOnPage(u"2");
         },
         true, true, {}},
        {"every page", [](TqzExPDFDocument& d) { d.FlattenFormFieldsOnPage(u""); }, true, true, {}},
        {"by name", [](TqzExPDFDocument& d) { d.FlattenFormFields(u"shared"); }, true, true, {{"own", 1}}},
        {"by number", [](TqzExPDFDocument& d) { ASSERT_TRUE(d.FlattenFormFields(1)); }, true, true, {{"own", 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a freshly loaded document, not the fixture's doc, so no case sees
        // what an earlier one flattened.
        TqzExPDFDocument d;
        ASSERT_TRUE(d.LoadFromFile(pdf));
        c.Flatten(d);
        const fs::path out = dir / "shared-flat.pdf";
        d.SaveToFile(out, false, false);
        // qpdf exits with 0 only when it finds neither errors nor warnings, so leftover references
        // that it complains about fail here.
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        // Comparing whole maps also catches a field that should have gone. Flattening page 2 takes
        // "own" along with it, while flattening "shared" by name or number leaves "own" alone.
        EXPECT_EQ(widgets(out), c.Left);
        // Stamped in its own page's widget (a page whose widget stays
        // shows the value through it).
        if (c.Page1) {
            // The two widgets sit at different heights, tops at 72 and 272 from the page's top, so
            // a stamp placed by the other page's rectangle would be 200 points off.
            EXPECT_NEAR(valueTop(out, 1), 792 - 720, 6);
        }
        if (c.Page2) {
            EXPECT_NEAR(valueTop(out, 2), 792 - 520, 6);
        }
    }
}

// The impossible widget is listed between two ordinary ones, so whichever way the list is walked,
// one good field comes after it and shows whether flattening went on.
TEST_F(Flatten, AWidgetNoPageCanHoldGoesWithoutAStampAndTheOthersAreFlattened) {
    // A stamp at 1e30 cannot be written: the page's flattening stopped
    // there with an error, half done.
    const fs::path pdf = FormFile(dir, "far",
                                  {{{"/FT /Tx /T (near) /Rect [50 700 300 720] /V (kept)"},
                                    {"/FT /Tx /T (far) /Rect [-1e30 -1e30 1e30 1e30] /V (nowhere)"},
                                    {"/FT /Tx /T (first) /Rect [50 650 300 670] /V (alsokept)"}}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    EXPECT_NO_THROW(doc.FlattenFormFieldsOnPage(u"1"));
    const fs::path out = Save("far-flat");
    // The far field must be gone as well, although it had nothing stamped.
    EXPECT_TRUE(QpdfFields(out).empty());
    const std::string text = run({"pdftotext", out.string(), "-"}).out;
    EXPECT_NE(text.find("kept"), std::string::npos);
    EXPECT_NE(text.find("alsokept"), std::string::npos);
    EXPECT_EQ(text.find("nowhere"), std::string::npos);
}

TEST_F(Flatten, AWidgetAnotherPageListsStaysOnThatPage) {
    // One text field that is its own widget, listed by two pages: through
    // one /Annots array both pages share, or in each page's own array.
    // Flattening one page took the widget from the shared array, or the
    // field from the form, so the other page showed nothing.
    const std::string ap = "BT /Helv 12 Tf 2 5 Td (sharedvalue) Tj ET";
    // Builds both variants from one text. The widget's /P names the first page only, so for the
    // second page just the /Annots entry ties it there. Its /AP stream draws the value, which
    // makes both pages show it before any flattening.
    const auto body = [&ap](bool AShared) {
        const std::string annots = AShared ? "12 0 R" : "[21 0 R]";
        return "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [21 0 R] "
               "/DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n"
               "2 0 obj << /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >> endobj\n"
               "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
               "10 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " +
               annots +
               " >> endobj\n"
               "11 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " +
               annots +
               " >> endobj\n"
               "12 0 obj [21 0 R] endobj\n"
               "21 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (sharedvalue) "
               "/DA (/Helv 12 Tf 0 g) /P 10 0 R /Rect [100 700 300 720] /AP << /N 30 0 R >> >> endobj\n"
               "30 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 3 0 R >> "
               ">> /Length " +
               std::to_string(ap.size()) + " >>\nstream\n" + ap +
               "\nendstream endobj\n"
               "trailer << /Root 1 0 R >>\n%%EOF\n";
    };
    const auto shown = [](const fs::path& AFile, int APage) {
        int n = 0;
        // Adds 1 for each match. A result of 2 would mean that stamp and widget both show, 0 that
        // the page lost its value.
        for (const TWordBox& w : WordBoxes(AFile, APage)) n += w.Text == "sharedvalue";
        return n;
    };
    struct TCase {
        const char* Name;
        bool Shared;
        const char16_t* Range;
        // The single field stays listed as long as one page still shows its widget, and goes once
        // both pages are flattened.
        size_t Fields;  // widgets qpdf still lists
    } cases[] = {
        {"shared array, page 1", true, u"1", 1},
        {"shared array, page 2", true, u"2", 1},
        {"shared array, pages 1-2", true, u"1-2", 0},
        {"own arrays, page 1", false, u"1", 1},
        {"own arrays, pages 1-2", false, u"1-2", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path pdf = QpdfMended(dir, c.Shared ? "shared-annots" : "own-annots", body(c.Shared));
        ASSERT_FALSE(pdf.empty());
        // Both pages must show the value to begin with, or the counts after flattening would prove
        // nothing.
        ASSERT_EQ(shown(pdf, 1), 1);
        ASSERT_EQ(shown(pdf, 2), 1);
        TqzExPDFDocument d;
        ASSERT_TRUE(d.LoadFromFile(pdf));
        d.FlattenFormFieldsOnPage(c.Range);
        const fs::path out = dir / "annots-flat.pdf";
        d.SaveToFile(out, false, false);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        // Each page shows the value once: stamped where flattened, through
        // the widget where not.
        EXPECT_EQ(shown(out, 1), 1);
        EXPECT_EQ(shown(out, 2), 1);
        EXPECT_EQ(QpdfFields(out).size(), c.Fields);
    }
}
