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

#include <gtest/gtest.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

struct TPeerRect {
    double Left, Bottom, Right, Top;  // PDF space
};

// The /Rect of each widget qpdf lists, by the field's full name.
std::map<std::string, TPeerRect> WidgetRects(const fs::path& pdf) {
    std::map<std::string, TPeerRect> out;
    const std::regex rect(R"(/Rect \[ *([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) *\])");
    for (const QJsonObject& f : QpdfFields(pdf)) {
        const std::string obj = f["annotation"].toObject()["object"].toString().toStdString();
        const std::string text =
            run({"qpdf", "--show-object=" + obj.substr(0, obj.find(' ')), pdf.string()}).out;
        std::smatch m;
        if (!std::regex_search(text, m, rect)) continue;
        const double a = PeerNumber(m[1].str()), b = PeerNumber(m[2].str()), c = PeerNumber(m[3].str()),
                     d = PeerNumber(m[4].str());
        out.emplace(f["fullname"].toString().toStdString(),
                    TPeerRect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)});
    }
    return out;
}

// Dark pixels of a page rendered at 72 dpi inside a PDF-space rectangle.
int DarkPixels(const QImage& page, const TPeerRect& r) {
    int dark = 0;
    for (int y = static_cast<int>(792 - r.Top); y < static_cast<int>(792 - r.Bottom); ++y)
        for (int x = static_cast<int>(r.Left); x < static_cast<int>(r.Right); ++x)
            if (x >= 0 && y >= 0 && x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < 128) ++dark;
    return dark;
}

QImage Render(const TempDir& dir, const fs::path& pdf) {
    const fs::path stem = dir / "render";
    run({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", pdf.string(), stem.string()});
    return QImage(QString::fromStdString(stem.string() + ".png"));
}

class Flatten : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"qpdf", "pdftotext", "pdftoppm"})
            if (!haveTool(t)) GTEST_SKIP() << t << " not installed";
    }
    fs::path Save(const std::string& name) {
        const fs::path out = dir / (name + ".pdf");
        doc.SaveToFile(out, false, false);
        return out;
    }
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

TEST_F(Flatten, CorpusTextFieldsLandInTheirWidgets) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const fs::path pdf = corpusDir() / "feature-files" / "textfields.pdf";
    ORIVANT_REQUIRE_FIXTURE(pdf);
    const std::map<std::string, TPeerRect> rects = WidgetRects(pdf);
    ASSERT_EQ(rects.size(), 9u);
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    // Left (Text3..5), centred (Text6..8) and right-justified (Text9..11).
    Fill({u"Text3=Alpha", u"Text4=Bravo", u"Text5=Charlie", u"Text6=Delta", u"Text7=Echo", u"Text9=Golf",
          u"Text10=Hotel", u"Text11=India"});
    doc.FFlag = true;  // a host's setting does not move the stamps
    doc.FlattenFormFieldsOnPage(u"");
    EXPECT_FALSE(doc.FFlag);
    const fs::path out = Save("flat");
    EXPECT_TRUE(QpdfFields(out).empty());

    const std::vector<TWordBox> words = WordBoxes(out);
    const std::map<std::string, std::string> values = {{"Text3", "Alpha"}, {"Text4", "Bravo"}, {"Text5", "Charlie"},
                                                       {"Text6", "Delta"}, {"Text7", "Echo"},  {"Text9", "Golf"},
                                                       {"Text10", "Hotel"}, {"Text11", "India"}};
    const QImage page = Render(dir, out);
    ASSERT_FALSE(page.isNull());
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        const TPeerRect& r = rects.at(name);
        const auto it = std::find_if(words.begin(), words.end(), [&](const TWordBox& w) { return w.Text == value; });
        ASSERT_NE(it, words.end());
        EXPECT_GE(it->XMin, r.Left);
        EXPECT_LE(it->XMax, r.Right);
        EXPECT_GE(it->YMin, 792 - r.Top - 0.5);
        EXPECT_LE(it->YMax, 792 - r.Bottom + 0.5);
        const int n = std::stoi(name.substr(4));
        if (n <= 5) EXPECT_NEAR(it->XMin, r.Left + 2, 0.6);
        else if (n >= 9) EXPECT_NEAR(it->XMax, r.Right - 2, 0.6);
        else EXPECT_NEAR((it->XMin + it->XMax) / 2, (r.Left + r.Right) / 2, 0.6);
        EXPECT_GT(DarkPixels(page, r), 20);
    }
    // A field left empty leaves its box empty.
    EXPECT_EQ(DarkPixels(page, rects.at("Text8")), 0);
}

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
    ASSERT_EQ(latin.size(), 2u);
    EXPECT_NEAR(std::min(latin[0].XMin, latin[1].XMin), 52, 0.6);
    // The Persian words, right-justified: they end 2 points from the edge.
    const auto persian = inside("persian");
    ASSERT_FALSE(persian.empty());
    double end = 0;
    std::string persianText;
    for (const TWordBox& w : persian) {
        end = std::max(end, w.XMax);
        persianText += w.Text;
    }
    EXPECT_NEAR(end, 298, 1.0) << persianText;
    EXPECT_NE(persianText.find(utf8(u"\u0633")), std::string::npos) << persianText;
    // Hidden and invisible fields leave nothing.
    EXPECT_TRUE(inside("hidden").empty());
    EXPECT_TRUE(inside("invisible").empty());
    for (const TWordBox& w : words) EXPECT_TRUE(w.Text != "Secret" && w.Text != "Ghost") << w.Text;
    // A value wider than its box is stamped on several lines inside it.
    const auto longWords = inside("long");
    EXPECT_EQ(longWords.size(), 10u);
    std::set<int> lines;
    for (const TWordBox& w : longWords) lines.insert(static_cast<int>(w.YMin));
    EXPECT_GE(lines.size(), 3u);

    const QImage page = Render(dir, out);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(DarkPixels(page, rects.at("persian")), 20);
    EXPECT_GT(DarkPixels(page, rects.at("box")), 5);  // the ticked box's mark
    EXPECT_EQ(DarkPixels(page, rects.at("unticked")), 0);
    EXPECT_EQ(DarkPixels(page, rects.at("hidden")), 0);
    EXPECT_EQ(DarkPixels(page, rects.at("sig")), 0);
    const std::string fonts = run({"pdffonts", out.string()}).out;
    EXPECT_NE(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
}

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
    EXPECT_THROW(doc.FlattenFormFields(u"nothing"), EFieldNotFound);
    EXPECT_EQ(doc.GetFormFieldCount(), 3);
    auto kept = doc.GetFormField(u"c");
    EXPECT_TRUE(doc.FlattenFormFields(2));
    EXPECT_EQ(doc.GetFieldIndexOf(u"b"), 0);
    doc.FlattenFormFields(u"C");
    EXPECT_FALSE(kept->IsAttached());
    EXPECT_EQ(doc.GetFormFieldCount(), 1);
    const fs::path out = Save("two-flat");
    const auto left = QpdfFields(out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["fullname"].toString(), "a");
    EXPECT_NE(run({"pdftotext", out.string(), "-"}).out.find("second"), std::string::npos);
    EXPECT_NE(run({"pdftotext", "-f", "2", "-l", "2", out.string(), "-"}).out.find("third"), std::string::npos);
    EXPECT_THROW(doc.FlattenFormFieldsOnPage(u"7"), EInvalidPageError);
}

TEST_F(Flatten, ALaterWatermarkIsPlacedByItsOwnTemplate) {
    const fs::path pdf = FormFile(dir, "one", {{{"/FT /Tx /T (a) /Rect [50 50 300 70] /V (stamped)"}}});
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    ASSERT_TRUE(doc.FlattenFormFields(1));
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
    EXPECT_LT(it->YMin, 110);
}
