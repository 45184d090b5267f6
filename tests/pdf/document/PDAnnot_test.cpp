// Annotation objects over their dictionaries: the factory, the rectangle
// the right way up, flags, texts, colours and borders, and what each kind
// reads and writes; hostile dictionaries read without harm.

#include "AnnotFixtures.h"
#include "PDAction.h"
#include "PDBaseDoc.h"
#include "PDCaretAnnot.h"
#include "PDCircleAnnot.h"
#include "PDFileAttachmentAnnot.h"
#include "PDFreeTextAnnot.h"
#include "PDHighlightAnnot.h"
#include "PDLineAnnot.h"
#include "PDLinkAnnot.h"
#include "PDDestination.h"
#include "PDMovieAnnot.h"
#include "PDNumberCheck.h"
#include "PDPolyLineAnnot.h"
#include "PDPolygonAnnot.h"
#include "PDPopUpAnnot.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReal.h"
#include "PDString.h"
#include "PDScreenAnnot.h"
#include "PDSoundAnnot.h"
#include "PDSquareAnnot.h"
#include "PDSquigglyAnnot.h"
#include "PDStrikeOutAnnot.h"
#include "PDTextAnnot.h"
#include "PDUnderlineAnnot.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <typeindex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The numbers of an array entry of a dictionary (references resolved).
std::vector<double> NumbersOf(TqzPDDictionary* ADict, const char* AKey) {
    // A null dictionary, a missing key and a value that is no array all end in an empty vector, so
    // a wrong entry fails the comparison instead of crashing the test. Some tests use that the
    // other way round: size 0 shows that an entry is not an array.
    std::vector<double> out;
    auto* array = ADict ? dynamic_cast<TqzPDArray*>(ADict->LookUp(AKey)) : nullptr;
    for (int32_t i = 0; array && i < array->GetLength(); ++i) {
        TqzPDBaseObject* e = array->Get(i);
        // Integers and reals both widen to double, so a caller compares values and not the kind of
        // number written. Anything else is left out without a gap: [1 /x 1] would give two
        // numbers, not three.
        if (auto* in = dynamic_cast<TqzPDInteger*>(e)) out.push_back(in->GetValue());
        else if (auto* r = dynamic_cast<TqzPDReal*>(e)) out.push_back(r->GetValue());
    }
    return out;
}

std::string NameOf(TqzPDBaseObject* AObject) {
    auto* n = dynamic_cast<TqzPDName*>(AObject);
    return n ? n->GetValue() : "<none>";
}

// One annotation over the dictionary text, on a page AHeight high.
LoadedPage One(const std::string& ADict, double AHeight = 800, const std::vector<std::string>& AMore = {}) {
    // The annotation becomes object 5 and the texts of AMore follow from 6 on. Tests rely on those
    // numbers when they write /FS 6 0 R in a dictionary or fetch GetObject(5).
    return LoadPage(AnnotPdf({ADict}, AHeight, "", AMore));
}

}  // namespace

// Each row loads its own document and is checked twice: through the annotation list of the page,
// and through a direct call of MakeAnnot on the same dictionary. The two must agree on which kinds
// are made and which are skipped.
TEST(PDAnnot, FactoryMakesTheClassOfEachSubtype) {
    struct Case {
        std::string subtype;  // the /Subtype entry text
        // No value means that the factory must return null for this subtype; the type field then
        // keeps its default and is not looked at.
        std::optional<std::type_index> cls;
        TqzPDAnnotType type = TqzPDAnnotType::annotText;
    };
    using T = TqzPDAnnotType;
    const std::vector<Case> cases = {
        {"/Text", typeid(TqzPDTextAnnot), T::annotText},
        {"/Link", typeid(TqzPDLinkAnnot), T::annotLink},
        {"/FreeText", typeid(TqzPDFreeTextAnnot), T::annotFreeText},
        {"/Line", typeid(TqzPDLineAnnot), T::annotLine},
        {"/Square", typeid(TqzPDSquareAnnot), T::annotSquare},
        {"/Circle", typeid(TqzPDCircleAnnot), T::annotCircle},
        {"/Polygon", typeid(TqzPDPolygonAnnot), T::annotPolygon},
        {"/PolyLine", typeid(TqzPDPolyLineAnnot), T::annotPolyLine},
        {"/Highlight", typeid(TqzPDHighlightAnnot), T::annotHighlight},
        {"/Underline", typeid(TqzPDUnderlineAnnot), T::annotUnderline},
        {"/Squiggly", typeid(TqzPDSquigglyAnnot), T::annotSquiggly},
        {"/StrikeOut", typeid(TqzPDStrikeOutAnnot), T::annotStrikeOut},
        {"/Caret", typeid(TqzPDCaretAnnot), T::annotCaret},
        {"/Popup", typeid(TqzPDPopUpAnnot), T::annotPopup},
        {"/FileAttachment", typeid(TqzPDFileAttachmentAnnot), T::annotFileAttachment},
        {"/Sound", typeid(TqzPDSoundAnnot), T::annotSound},
        {"/Movie", typeid(TqzPDMovieAnnot), T::annotMovie},
        {"/Screen", typeid(TqzPDScreenAnnot), T::annotScreen},
        {"/Widget", typeid(TqzPDAnnot), T::annotWidget},
        {"", typeid(TqzPDAnnot), T::annotWidget},  // no /Subtype: a widget
        {"/Stamp", std::nullopt}, {"/Ink", std::nullopt}, {"/PrinterMark", std::nullopt},
        {"/TrapNet", std::nullopt}, {"/Watermark", std::nullopt}, {"/3D", std::nullopt},
        {"/text", std::nullopt},     // names compare exactly
        {"/Bogus", std::nullopt},    // unknown
        {"(Text)", std::nullopt},    // not a name
        {"7", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string dict =
            "<< /Type /Annot " + (c.subtype.empty() ? "" : "/Subtype " + c.subtype) + " /Rect [1 2 3 4] >>";
        auto l = One(dict);
        auto* d = l.doc->GetBaseDoc()->GetObject(5);
        // The direct call must leave the page alone: after it the page's list still holds exactly
        // one annotation, or none for a skipped kind.
        auto annot = TqzPDAnnot::MakeAnnot(l.doc.get(), l.page, d);
        if (!c.cls) {
            EXPECT_EQ(annot, nullptr) << c.subtype;
            // A skipped kind leaves no null entry in the page's list, so code that walks the list
            // meets real annotations only.
            EXPECT_TRUE(l.annots().empty()) << c.subtype;
            continue;
        }
        ASSERT_NE(annot, nullptr) << c.subtype;
        // typeid on the dereferenced object gives its dynamic class and the comparison is exact. A
        // dynamic_cast would also accept a derived class, and so would not notice a plain
        // TqzPDAnnot row turning into something more special.
        EXPECT_EQ(std::type_index(typeid(*annot)), *c.cls) << c.subtype;
        EXPECT_EQ(annot->GetAnnotType(), c.type) << c.subtype;
        EXPECT_EQ(annot->GetPage(), l.page) << c.subtype;
        ASSERT_EQ(l.annots().size(), 1u) << c.subtype;
    }
    EXPECT_EQ(TqzPDAnnot::MakeAnnot(nullptr, nullptr, nullptr), nullptr);
    // A kind the factory skips still reports its type on another object.
    auto l = One("<< /Type /Annot /Subtype /Ink /Rect [1 2 3 4] >>");
    // Built through the constructor, the base object takes its type from /Subtype by itself,
    // without the factory's choice of class.
    TqzPDAnnot plain(l.doc.get(), l.page, l.doc->GetBaseDoc()->GetObject(5));
    EXPECT_EQ(plain.GetAnnotType(), TqzPDAnnotType::annotInk);
}

// Checks both directions of the vertical flip: reading subtracts the stored y values from the page
// height and writing does the same again, so a rectangle that is read and set back lands where it
// was.
TEST(PDAnnot, RectangleReadsFromTheTopAndWritesBack) {
    // /Rect [100 700 200 750] on a page 792 high reads 100, 92, 200, 42.
    auto l = One("<< /Type /Annot /Subtype /Square /Rect [100 700 200 750] >>", 792);
    TqzPDAnnot* a = l.annots().at(0);
    TqzPDRect* r = a->GetRect();
    // Top comes from the second number of /Rect and bottom from the fourth: 792 - 700 = 92 and 792
    // - 750 = 42. Top is therefore the larger of the two for an ordinary rectangle; code that
    // takes a height from them must expect that sign.
    EXPECT_EQ(std::vector<double>({r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom()}),
              std::vector<double>({100, 92, 200, 42}));
    EXPECT_TRUE(a->IsValid());
    // Set back in the same convention it is written as read, as reals.
    a->SetRect(TqzPDRect(100.5, 92, 200, 42));
    // The same subtraction undoes the flip, 792 - 92 = 700 and 792 - 42 = 750, and the horizontal
    // values pass through untouched. 100.5 shows that fractions survive.
    EXPECT_EQ(NumbersOf(a->GetDict(), "Rect"), std::vector<double>({100.5, 700, 200, 750}));
    EXPECT_EQ(a->GetRect()->GetLeft(), 100.5);
    EXPECT_EQ(a->GetRect()->GetTop(), 92);

    struct Case {
        std::string dict;
        std::vector<double> topDown;  // -1s: no rectangle
    };
    // In the first row the third kid is passed over because of its /P, so the second counts: 800 -
    // 20 = 780 and 800 - 40 = 760. Numbers missing at the end count as 0, so [1 2] gives top 800 -
    // 2 = 798 and bottom 800 - 0 = 800. The -1s are not flipped by the page height.
    const std::vector<Case> cases = {
        // No /Rect: the last kid without /P that has one.
        {"<< /Kids [<< /Rect [1 2 3 4] >> << /Rect [10 20 30 40] >> << /P 99 0 R /Rect [5 5 5 5] >>] >>",
         {10, 780, 30, 760}},
        // Strings where numbers belong read as 0.
        {"<< /Subtype /Square /Rect [(a) (b) (c) (d)] >>", {0, 800, 0, 800}},
        {"<< /Subtype /Square /Rect [1 2] >>", {1, 798, 0, 800}},
        {"<< /Subtype /Square >>", {-1, -1, -1, -1}},
        {"<< /Subtype /Square /Rect (1 2 3 4) >>", {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        auto m = One(c.dict);
        ASSERT_EQ(m.annots().size(), 1u) << c.dict;
        TqzPDRect* got = m.annots()[0]->GetRect();
        // Even without a usable /Rect there is an object to look at, so a caller asks the
        // rectangle whether it is valid rather than testing the pointer.
        ASSERT_NE(got, nullptr) << c.dict;
        EXPECT_EQ(std::vector<double>({got->GetLeft(), got->GetTop(), got->GetRight(), got->GetBottom()}), c.topDown)
            << c.dict;
    }
    // An annotation without /Rect gets one when its rectangle is set.
    auto n = One("<< /Subtype /Square >>");
    n.annots()[0]->SetRect(TqzPDRect(10, 30, 50, 20));
    // 800 - 30 = 770 and 800 - 20 = 780: the new array has the same order and the same flip as one
    // that was there before.
    EXPECT_EQ(NumbersOf(n.annots()[0]->GetDict(), "Rect"), std::vector<double>({10, 770, 50, 780}));
}

TEST(PDAnnot, FlagsReadSetAndClear) {
    auto l = One("<< /Subtype /Text /Rect [0 0 1 1] /F 2047 >>");
    TqzPDAnnot* a = l.annots()[0];
    // 2047 is 1024 + 1023, and the mask of known flags is 1023, so just the top bit goes.
    EXPECT_EQ(a->GetFlags(), kPDAnnotAllFlags);  // 1024 dropped
    a->SetFlag(afPrint, false);
    a->SetFlag(afHidden, false);
    // Hidden is worth 2 and print 4, so 1023 becomes 1017. Clearing one flag must leave the others
    // standing.
    EXPECT_EQ(a->GetFlags(), 1023 - 4 - 2);
    EXPECT_EQ(NumbersOf(a->GetDict(), "F").size(), 0u);  // an integer, not an array
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(a->GetDict()->LookUp("F"))->GetValue(), 1017);
    EXPECT_FALSE(a->HasFlag(afPrint));
    // SetFlags replaces the whole set, so the flag added next stands alone in /F as 512.
    a->SetFlags(0);
    a->SetFlag(afLockedContents, true);
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(a->GetDict()->LookUp("F"))->GetValue(), 512);
    // /F of another kind reads as the stored set and is replaced on write.
    auto m = One("<< /Subtype /Text /Rect [0 0 1 1] /F /Print >>");
    EXPECT_EQ(m.annots()[0]->GetFlags(), 0);
    m.annots()[0]->SetFlag(afNoView, true);
    // Exactly 32 shows that the name /Print added no bits: the new value was built on the 0 read
    // before.
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(m.annots()[0]->GetDict()->LookUp("F"))->GetValue(), 32);
    // A new annotation keeps them, clearing included.
    TqzPDTextAnnot fresh;
    // This object was made without a dictionary, so the flags have to live in the object itself;
    // 1023 without the 64 of read-only leaves 959.
    fresh.SetFlags(kPDAnnotAllFlags);
    fresh.SetFlag(afReadOnly, false);
    EXPECT_EQ(fresh.GetFlags(), 1023 - 64);
}

// The texts are checked by two readers, qpdf and this engine. A mistake made alike in writing and
// reading would cancel out in a round trip through the engine alone, and qpdf is there to catch
// it.
TEST(PDAnnot, TextsAreDecodedAndWrittenAsEscapedPdfStrings) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // Hex UTF-16, a literal in PDFDocEncoding, and a /T of the wrong kind.
    auto l = One("<< /Subtype /Text /Rect [0 0 1 1] /Contents <FEFF00470072006F00DF0020062F> /NM (caf\\351) /T 5 "
                 "/M (D:20240102030405Z) >>");
    TqzPDAnnot* a = l.annots()[0];
    // The mark FEFF selects UTF-16BE, so 00DF becomes the two UTF-8 bytes C3 9F and 062F becomes
    // D8 AF. The name below has no mark and goes through PDFDocEncoding: octal 351 is E9, which is
    // C3 A9 in UTF-8.
    EXPECT_EQ(a->GetContents(), "Gro\xC3\x9F \xD8\xAF");
    EXPECT_EQ(a->GetName(), "caf\xC3\xA9");
    // A text entry of the wrong kind raises, unlike /F or /BS /S, where a wrong value leaves the
    // stored one in place. Callers of the text getters have to be ready for the exception.
    EXPECT_THROW(a->GetTitle(), ExBadAnnotation);
    ASSERT_NE(a->GetDate(), nullptr);
    EXPECT_EQ(a->GetDate()->GetYear(), 2024);
    EXPECT_EQ(a->GetDate()->GetSeconds(), 5);

    // Written back: parentheses, backslashes and line ends escaped; text
    // outside PDFDocEncoding as UTF-16BE with its mark. qpdf reads the same.
    const std::vector<std::string> texts = {"a (b) \\ c\r\n)(", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC 5",
                                            "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", ""};
    TempDir dir;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto m = One("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Contents (old) >>");
        m.annots()[0]->SetContents(texts[i]);
        m.annots()[0]->SetTitle(texts[i]);
        auto* s = dynamic_cast<TqzPDString*>(m.annots()[0]->GetDict()->LookUp("Contents"));
        ASSERT_NE(s, nullptr);
        // GetString gives the bytes as they are stored, not the decoded text, so the mark can be
        // seen here. The euro text (2) and the Arabic one (3) must have it, the others must not.
        EXPECT_EQ(s->GetString().starts_with("\xFE\xFF"), i >= 2 && i <= 3) << i;
        const fs::path out = dir / ("t" + std::to_string(i) + ".pdf");
        SaveTo(*m.doc, out);
        const QJsonObject objects = QpdfObjects(out);
        // Guards against an empty pass: if no saved object had the subtype, the comparisons inside
        // the loop would not run at all and the test would say nothing.
        bool found = false;
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            // Streams, arrays and plain values have no object under this key; Qt then returns an
            // empty one, whose /Subtype differs from /Text, and the loop moves on.
            const QJsonObject v = it.value().toObject().value("value").toObject();
            if (v.value("/Subtype").toString() != "/Text") continue;
            found = true;
            // qpdf shows PDFDocEncoding beyond ASCII as bytes: the Latin-1
            // bytes of the text then.
            std::string latin;
            // The cast keeps the low byte only, which is exact up to U+00FF: the u with dots
            // becomes FC and the sharp s DF. For the Arabic text the result is meaningless, but
            // there the u: branch compares the UTF-8 text instead.
            for (char16_t ch : UTF8ToWideStr(texts[i])) latin += static_cast<char>(ch);
            for (const char* key : {"/Contents", "/T"}) {
                const std::string got = v.value(key).toString().toStdString();
                std::string hex = BytesToHexText(latin, latin.size());
                std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return std::tolower(c); });
                // In qpdf's JSON a b: string holds the raw bytes in hex and a u: string holds
                // text. Which of the two comes is up to qpdf, so both are accepted, each against
                // its own form of the same text.
                if (got.starts_with("b:")) {
                    EXPECT_EQ(got, "b:" + hex) << i;
                } else {
                    EXPECT_EQ(got, "u:" + texts[i]) << i;
                }
            }
        }
        EXPECT_TRUE(found) << i;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << i;
        // And this engine reads its own text back.
        auto back = LoadPage(readFile(out));
        EXPECT_EQ(back.annots().at(0)->GetContents(), texts[i]) << i;
    }
}

// The colour space is not named in /C but follows from how many components the array has: none,
// one for gray, three for RGB, four for CMYK.
TEST(PDAnnot, ColoursBordersAndOpacity) {
    struct Case {
        std::string c;
        TqzPDColorSpaceType space;
        std::vector<double> components;
    };
    using S = TqzPDColorSpaceType;
    const std::vector<Case> cases = {
        {"[1 0.5 0]", S::csDeviceRGB, {1, 0.5, 0}}, {"[]", S::csNone, {}},
        {"[0.25]", S::csDeviceGray, {0.25}},        {"[0 0.1 0.2 0.3]", S::csDeviceCMYK, {0, 0.1, 0.2, 0.3}},
        {"[1 /x 1]", S::csDeviceRGB, {1, 0, 1}},  // a component of another kind keeps its value
    };
    for (const auto& c : cases) {
        auto l = One("<< /Subtype /Square /Rect [0 0 1 1] /C " + c.c + " >>");
        const TqzPDColorValue got = l.annots()[0]->GetColor();
        EXPECT_EQ(got.ColorSpace, c.space) << c.c;
        // Goes by the expected components, not by the size of Value, so places the colour space
        // does not use are left unchecked; for an empty array only the space counts.
        for (size_t i = 0; i < c.components.size(); ++i) EXPECT_EQ(got.Value[i], c.components[i]) << c.c;
    }
    // Without /C, setting adds three reals; a new annotation only stores.
    auto l = One("<< /Subtype /Square /Rect [0 0 1 1] /BS << /S /X /W 3 >> /CA 0.5 >>");
    TqzPDAnnot* a = l.annots()[0];
    TqzPDColorValue red;
    red.ColorSpace = S::csDeviceRGB;
    // Value has four places because CMYK needs them. For RGB the fourth is not part of the colour,
    // and the /C written below has three numbers.
    red.Value = {1, 0, 0, 0};
    a->SetColor(red);
    EXPECT_EQ(NumbersOf(a->GetDict(), "C"), std::vector<double>({1, 0, 0}));
    EXPECT_EQ(a->GetBorderStyle(), TqzAnnotBorderStyle::absSolid);  // /S /X keeps the stored style
    EXPECT_EQ(a->GetBorderWidth(), 3);
    a->SetBorderStyle(TqzAnnotBorderStyle::absDashed);
    a->SetBorderWidth(2.5);
    // The setters work inside the existing /BS: S goes from the unknown X to D, and W from the
    // integer 3 to the real 2.5.
    auto* bs = dynamic_cast<TqzPDDictionary*>(a->GetDict()->LookUp("BS"));
    EXPECT_EQ(NameOf(bs->LookUp("S")), "D");
    EXPECT_EQ(NumbersOf(bs, "W").size(), 0u);
    EXPECT_EQ(dynamic_cast<TqzPDReal*>(bs->LookUp("W"))->GetValue(), 2.5);
    EXPECT_EQ(a->GetBorderStyle(), TqzAnnotBorderStyle::absDashed);
    EXPECT_EQ(a->GetOpacity(), 0.5);

    // Opacity: opaque unless set, and always within 0..1; a value that is
    // no number is refused and the opacity stays.
    TqzPDSquareAnnot fresh;
    EXPECT_EQ(fresh.GetOpacity(), 1);
    EXPECT_EQ(fresh.GetBorderWidth(), 1);
    for (const auto& [given, kept] : std::vector<std::pair<double, double>>{
             {0.25, 0.25}, {-3, 0}, {7, 1}, {0, 0}}) {
        fresh.SetOpacity(given);
        EXPECT_EQ(fresh.GetOpacity(), kept) << given;
    }
    // Every ordered comparison with NaN is false, so limiting by comparisons alone would let it
    // through; it needs a refusal of its own. The 0 checked afterwards is what the last row of the
    // table left behind.
    EXPECT_THROW(fresh.SetOpacity(std::nan("")), ExBadNumber);
    EXPECT_EQ(fresh.GetOpacity(), 0);
    fresh.SetColor(red);
    EXPECT_EQ(fresh.GetColor().Value[0], 1);
    // None of the setters above may create a dictionary for a new annotation; the values stay in
    // the object.
    EXPECT_EQ(fresh.GetDict(), nullptr);
}

// Covers the entries that hold lists of names or coordinates. The setters take y from the top of
// the page, while the getters for /L and /Vertices return the numbers as stored, measured from the
// bottom.
TEST(PDAnnot, LineEndingsCoordinatesAndVertices) {
    // Line endings: read from /LE, None without it, written by name.
    auto l = One("<< /Subtype /Line /Rect [0 0 1 1] /LE [/OpenArrow /ROpenArrow] /L [1 2 3.5 4] /LL 7 >>", 792);
    auto* line = dynamic_cast<TqzPDLineAnnot*>(l.annots()[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetLineBeginningStyle(), TqzLineStyle::laOpenArrow);
    EXPECT_EQ(line->GetLineEndingStyle(), TqzLineStyle::laROpenArrow);
    EXPECT_EQ(std::vector<double>({line->GetX1(), line->GetY1(), line->GetX2(), line->GetY2()}),
              std::vector<double>({1, 2, 3.5, 4}));
    EXPECT_EQ(line->GetLeaderLines(), 7);
    line->SetY1(100);  // from the top
    // 792 - 100 = 692: the getter answers with the stored number, not with the 100 that was set.
    // Whoever reads a y here and wants to set it again has to subtract it from the page height
    // first.
    EXPECT_EQ(line->GetY1(), 692);
    // Setting one coordinate changes its own place in /L and leaves the other three as they were,
    // the 3.5 included.
    EXPECT_EQ(NumbersOf(line->GetDict(), "L"), std::vector<double>({1, 692, 3.5, 4}));

    auto p = One("<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [1 2 3] >>");
    auto* polyline = dynamic_cast<TqzPDPolyLineAnnot*>(p.annots()[0]);
    EXPECT_EQ(polyline->GetLineEndingStyle(), TqzLineStyle::laNone);
    polyline->SetLineEndingStyle(TqzLineStyle::laSlash);
    auto* le = dynamic_cast<TqzPDArray*>(polyline->GetDict()->LookUp("LE"));
    ASSERT_NE(le, nullptr);
    // /LE is a pair, beginning first. Setting just the ending on a line without /LE must fill the
    // beginning too, with None, or Slash would land in the first place and be read as the
    // beginning.
    EXPECT_EQ(NameOf(le->Get(0)) + " " + NameOf(le->Get(1)), "None Slash");
    EXPECT_EQ(polyline->GetVertices(), "1,2,3");  // odd lengths read as they are

    // Vertices set from the top of an 800-high page; a second read agrees.
    auto g = One("<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [0 0 0 0.5] >>");
    auto* polygon = dynamic_cast<TqzPDPolygonAnnot*>(g.annots()[0]);
    polygon->SetVertices("10,20,30,40");
    // Only every second number is flipped: 800 - 20 = 780 and 800 - 40 = 760, with 10 and 30 kept.
    // The four numbers stored before are replaced, not added to.
    EXPECT_EQ(NumbersOf(polygon->GetDict(), "Vertices"), std::vector<double>({10, 780, 30, 760}));
    EXPECT_EQ(polygon->GetVertices(), "10,780,30,760");
    // A getter that appended to text kept from the first call would give the list twice here.
    EXPECT_EQ(polygon->GetVertices(), "10,780,30,760");
    EXPECT_THROW(polygon->SetVertices("1,x,3"), EConvertError);

    // A million vertices read in one pass.
    std::string many = "<< /Subtype /Polygon /Rect [0 0 1 1] /Vertices [";
    // Integers and reals alternate, so both kinds of number go through the long read. The million
    // numbers have 999999 commas between them, and the size makes a read that copies the text for
    // each number stand out by its run time.
    for (int i = 0; i < 1000000; ++i) many += i % 2 ? "2 " : "1.5 ";
    many += "] >>";
    auto big = One(many);
    const std::string text = dynamic_cast<TqzPDPolygonAnnot*>(big.annots()[0])->GetVertices();
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 999999);
    EXPECT_TRUE(text.starts_with("1.5,2,1.5"));
}

TEST(PDAnnot, ShapesMarkupAndCaret) {
    auto s = One("<< /Subtype /Square /Rect [0 0 1 1] >>");
    auto* square = dynamic_cast<TqzPDSquareAnnot*>(s.annots()[0]);
    square->SetIntensity(2);
    auto* be = dynamic_cast<TqzPDDictionary*>(square->GetDict()->LookUp("BE"));
    ASSERT_NE(be, nullptr);
    EXPECT_EQ(NumbersOf(square->GetDict(), "BE").size(), 0u);
    // Setting the intensity makes /BE with /I alone. Cloudiness hangs on /S, so the square is
    // still not cloudy after this.
    EXPECT_EQ(dynamic_cast<TqzPDReal*>(be->LookUp("I"))->GetValue(), 2);
    EXPECT_FALSE(square->GetIsCloudy());
    square->SetIsCloudy(true);
    // be was fetched before the call, so finding the new entry through it shows that /BE is
    // changed in place rather than replaced.
    EXPECT_EQ(NameOf(be->LookUp("S")), "C");
    EXPECT_TRUE(square->GetIsCloudy());
    square->SetIsCloudy(false);
    EXPECT_FALSE(square->GetIsCloudy());
    // Turning the cloud off must not cost the intensity; turned on again, the shape has the
    // strength it had.
    EXPECT_EQ(square->GetIntensity(), 2);

    auto c = One("<< /Subtype /Circle /Rect [0 0 1 1] /IC [0 1 0] /BE << /S /C /I 1 >> >>");
    auto* circle = dynamic_cast<TqzPDCircleAnnot*>(c.annots()[0]);
    EXPECT_TRUE(circle->GetIsCloudy());
    EXPECT_EQ(circle->GetIntensity(), 1);
    EXPECT_EQ(circle->GetInteriorColor().Value[1], 1);

    // Quad points: written into the array from the top, and read back the
    // same way.
    auto m = One("<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 0 0 0 0 0 0 0] >>", 100);
    auto* markup = dynamic_cast<TqzPDMarkUpAnnot*>(m.annots()[0]);
    EXPECT_EQ(markup->GetQuadPoints(), "0,100,0,100,0,100,0,100");
    markup->SetQuadPoints(1, 2, 3, 4, 5, 6, 7, 8);
    // On this page, 100 high, the y values 2, 4, 6 and 8 become 98, 96, 94 and 92. Unlike
    // GetVertices, GetQuadPoints flips them back, so what was set is what is read.
    EXPECT_EQ(NumbersOf(markup->GetDict(), "QuadPoints"), std::vector<double>({1, 98, 3, 96, 5, 94, 7, 92}));
    EXPECT_EQ(markup->GetQuadPoints(), "1,2,3,4,5,6,7,8");
    // A short array: nothing read past its end, and it takes the whole
    // quadrilateral set.
    auto odd = One("<< /Subtype /Underline /Rect [0 0 1 1] /QuadPoints [1 2 3] >>");
    auto* short_ = dynamic_cast<TqzPDMarkUpAnnot*>(odd.annots()[0]);
    EXPECT_EQ(short_->GetQuadPoints(), "");
    short_->SetQuadPoints(1, 2, 3, 4, 5, 6, 7, 8);
    // The array grows from three numbers to eight, and the 1 2 3 it had are overwritten; the page
    // is 800 high here, hence 800 - 2 = 798.
    EXPECT_EQ(NumbersOf(odd.annots()[0]->GetDict(), "QuadPoints"),
              std::vector<double>({1, 798, 3, 796, 5, 794, 7, 792}));
    // Made without a dictionary, the shared markup class gets its annotation type from the
    // constructor argument.
    EXPECT_EQ(TqzPDMarkUpAnnot(TqzMarkUpType::maSquiggly).GetAnnotType(), TqzPDAnnotType::annotSquiggly);

    // Only the name /P selects the paragraph sign. An unknown name and a value that is no name
    // both fall back to no symbol, without an exception.
    for (const auto& [sy, symbol] : std::vector<std::pair<std::string, TqzCaretSymbol>>{
             {"/P", TqzCaretSymbol::csParagraph}, {"/None", TqzCaretSymbol::csNone}, {"/Q", TqzCaretSymbol::csNone},
             {"5", TqzCaretSymbol::csNone}}) {
        auto k = One("<< /Subtype /Caret /Rect [0 0 1 1] /Sy " + sy + " >>");
        EXPECT_EQ(dynamic_cast<TqzPDCaretAnnot*>(k.annots()[0])->GetCaretSymbol(), symbol) << sy;
    }
}

TEST(PDAnnot, LinksNotesAndFreeText) {
    // A link by name through the catalog's /Dests, one by array, and one
    // whose name resolves to nothing.
    MiniPdf pdf;
    // Objects are numbered in the order they are added, and the references in the texts count on
    // it: 3 and 4 are the pages, 5 to 7 the links. Inserting one means renumbering the rest.
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Dests << /there [4 0 R /Fit] >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 0 R 7 0 R] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R >>");
    pdf.add("<< /Subtype /Link /Rect [0 0 1 1] /Dest /there /H /X >>");
    pdf.add("<< /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /XYZ 1 2 0] /H /O >>");
    pdf.add("<< /Subtype /Link /Rect [0 0 1 1] /Dest /nowhere /A << /S /URI /URI (https://example.org) >> >>");
    auto doc = LoadBytes(pdf.bytes());
    const auto& links = *doc->GetPage(1)->GetAnnots();
    ASSERT_EQ(links.size(), 3u);
    auto* named = dynamic_cast<TqzPDLinkAnnot*>(links[0]);
    ASSERT_NE(named->GetDestination(), nullptr);
    EXPECT_EQ(named->GetDestination()->GetPage(), doc->GetPage(2));
    EXPECT_EQ(named->GetDestination()->GetDisplayOptions(), TqzPageDisplayOptions::FitAll);
    // /X is no known highlight, so the link falls back to invert, which is also the default of the
    // PDF format.
    EXPECT_EQ(named->GetHighLightType(), TqzLinkHighlightType::lhInvert);
    auto* direct = dynamic_cast<TqzPDLinkAnnot*>(links[1]);
    EXPECT_EQ(direct->GetDestination()->GetPage(), doc->GetPage(1));
    EXPECT_EQ(direct->GetHighLightType(), TqzLinkHighlightType::lhOutline);
    direct->SetHighLightType(TqzLinkHighlightType::lhPush);
    EXPECT_EQ(NameOf(direct->GetDict()->LookUp("H")), "P");
    auto* uri = dynamic_cast<TqzPDLinkAnnot*>(links[2]);
    // A name that is not found gives a null destination and no exception, and it does not keep the
    // /A of the same link from being read.
    EXPECT_EQ(uri->GetDestination(), nullptr);
    TqzPDAction* first = uri->GetAction();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetActionType(), TqzPDActionType::actionURI);
    EXPECT_NE(uri->GetAction(), nullptr);
    EXPECT_EQ(first->GetActionType(), TqzPDActionType::actionURI);  // earlier objects stay alive

    // Notes: /Open of the wrong kind raises; state texts read and write.
    auto t = One("<< /Subtype /Text /Rect [0 0 1 1] /Open 1 /State (Accepted) /StateModel 3 >>");
    auto* note = dynamic_cast<TqzPDTextAnnot*>(t.annots()[0]);
    EXPECT_THROW(note->GetOpen(), ExBadAnnotation);
    EXPECT_EQ(note->GetState(), "Accepted");
    EXPECT_THROW(note->GetStateModel(), ExBadAnnotation);
    // The setter replaces the integer that made the getter raise, so the next read succeeds; the
    // same goes for /StateModel below.
    note->SetOpen(true);
    EXPECT_TRUE(note->GetOpen());
    note->SetStateModel("Review");
    EXPECT_EQ(note->GetStateModel(), "Review");

    // Free text: alignment and intent, and the default style text.
    auto f = One("<< /Subtype /FreeText /Rect [0 0 1 1] /Q 7 >>");
    auto* free = dynamic_cast<TqzPDFreeTextAnnot*>(f.annots()[0]);
    // 7 is outside the three alignments 0 to 2 and reads as left.
    EXPECT_EQ(free->GetTextAllign(), TqzFreeTextAllign::ftLeftJustified);
    free->SetTextAllign(TqzFreeTextAllign::ftRightJustified);
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(free->GetDict()->LookUp("Q"))->GetValue(), 2);
    free->SetIntent(TqzFreeTextIntent::ftNone);
    EXPECT_EQ(NameOf(free->GetDict()->LookUp("IT")), "");
    free->SetIntent(TqzFreeTextIntent::ftTypeWriter);
    EXPECT_EQ(free->GetIntent(), TqzFreeTextIntent::ftTypeWriter);

    struct Style {
        std::string name;
        int size;
        uint8_t style;
        // The lowest byte is red, so 0x0000FF comes out as #FF0000. With FF in the top byte the
        // value is the number of a system colour instead: 0xFF00000D is looked up as entry 0D and
        // gives #0078D7.
        uint32_t color;
        TqzFreeTextAllign align;
        std::string ds;
    };
    for (const auto& s : std::vector<Style>{
             {"Arial", 8, 0, 0, TqzFreeTextAllign::ftLeftJustified,
              "font:normal normal 8pt Arial;text-align:left;color:#000000"},
             {"Times", 12, fsBold | fsItalic, 0x0000FF, TqzFreeTextAllign::ftCentered,
              "font:italic bold 12pt Times;text-align:center;color:#FF0000"},
             // System colours come from our fixed table: window text, highlight.
             {"Courier", 10, fsBold, 0xFF000008, TqzFreeTextAllign::ftRightJustified,
              "font:normal bold 10pt Courier;text-align:right;color:#000000"},
             {"Courier", 10, 0, 0xFF00000D, TqzFreeTextAllign::ftLeftJustified,
              "font:normal normal 10pt Courier;text-align:left;color:#0078D7"},
         }) {
        TqzPDFreeTextAnnot fresh;
        fresh.GetFont().SetName(s.name);
        fresh.GetFont().SetSize(s.size);
        fresh.GetFont().SetStyle(s.style);
        fresh.GetFont().SetColor(s.color);
        fresh.SetTextAllign(s.align);
        // Slant comes before weight, and both are always written, so bold alone reads "normal
        // bold". The text is put together from the font and the alignment, as the object has no
        // style text to read.
        EXPECT_EQ(fresh.GetDefaultStyle(), s.ds);
    }
}

// A link's action is made once for its /A: reading it again gives the same
// object, made by no new work and adding nothing to the saved file; /A
// replaced by another kind of action gives an action of that kind, and the
// one handed out before stays usable. Every read used to make a new object
// and keep it as long as the link.
TEST(PDAnnot, ALinksActionIsMadeOnceForItsDictionary) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R] >>");
    // One link holds its action dictionary directly and the other through a reference, so reading
    // only once is checked for both ways of storing /A.
    pdf.add("<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    pdf.add("<< /Subtype /Link /Rect [0 0 1 1] /A 6 0 R >>");
    pdf.add("<< /S /URI /URI (https://example.org) >>");
    TempDir dir;
    const auto objectsSaved = [&](int AReads, const std::string& AName) {
        auto doc = LoadBytes(pdf.bytes());
        for (TqzPDAnnot* a : *doc->GetPage(1)->GetAnnots()) {
            auto* link = dynamic_cast<TqzPDLinkAnnot*>(a);
            TqzPDAction* first = link->GetAction();
            EXPECT_NE(first, nullptr);
            // Compares pointers, not contents: an equal but newly made action would fail here.
            for (int i = 0; i < AReads; ++i) EXPECT_EQ(link->GetAction(), first);
        }
        SaveTo(*doc, dir / AName);
        return QpdfObjects(dir / AName).size();
    };
    // Both runs read each action once, so the counts differ only if the further 100 reads add
    // objects. Each run has its own document and file name, so the order in which the arguments
    // are evaluated does not matter.
    EXPECT_EQ(objectsSaved(100, "read.pdf"), objectsSaved(0, "unread.pdf"));

    auto doc = LoadBytes(pdf.bytes());
    auto* link = dynamic_cast<TqzPDLinkAnnot*>(doc->GetPage(1)->GetAnnots()->at(0));
    TqzPDAction* goTo = link->GetAction();
    ASSERT_NE(goTo, nullptr);
    EXPECT_EQ(goTo->GetActionType(), TqzPDActionType::actionGoTo);
    auto uri = std::make_unique<TqzPDDictionary>(doc->GetBaseDoc());
    uri->Add("S", std::make_unique<TqzPDName>("URI"));
    uri->Add("URI", std::make_unique<TqzPDString>(std::string("https://example.net")));
    // /A is replaced through the dictionary, without any call on the link. GetAction therefore has
    // to notice by itself that the dictionary it made its action for is no longer the one under
    // /A.
    link->GetDict()->SetKeyValue("A", std::move(uri));
    TqzPDAction* now = link->GetAction();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetActionType(), TqzPDActionType::actionURI);
    EXPECT_EQ(link->GetAction(), now);
    EXPECT_EQ(goTo->GetActionType(), TqzPDActionType::actionGoTo);
}

TEST(PDAnnot, FileAttachmentIconsAndBytes) {
    TqzPDFileAttachmentAnnot fresh;
    EXPECT_EQ(fresh.GetAttachmentIcon(), TqzFileAttachmentIcon::faPushPin);
    const TqzPDColorValue icon = fresh.GetIconColor();
    EXPECT_EQ(icon.ColorSpace, TqzPDColorSpaceType::csDeviceRGB);
    EXPECT_EQ(std::vector<double>(icon.Value.begin(), icon.Value.begin() + 3), std::vector<double>({1, 0, 0}));

    const std::string data = "attached bytes";
    auto l = One("<< /Subtype /FileAttachment /Rect [0 0 1 1] /Name /Tag /T (Ann) /Subj (Topic) /FS 6 0 R >>", 800,
                 {"<< /Type /Filespec /F (old.txt) /UF <FEFF0066002E007400780074> /EF << /F 7 0 R >> >>",
                  "<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream"});
    auto* a = dynamic_cast<TqzPDFileAttachmentAnnot*>(l.annots()[0]);
    EXPECT_EQ(a->GetAttachmentIcon(), TqzFileAttachmentIcon::faTag);
    // /UF wins over /F: its UTF-16 text is f.txt, while /F says old.txt.
    EXPECT_EQ(a->GetFileName(), "f.txt");
    EXPECT_EQ(a->GetAuthor(), "Ann");
    EXPECT_EQ(a->GetSubject(), "Topic");
    a->SetAttachmentIcon(TqzFileAttachmentIcon::faPaperclip);
    EXPECT_EQ(NameOf(a->GetDict()->LookUp("Name")), "PaperClip");
    a->SetAuthor("Bo");
    a->SetAuthor("Cy");
    // Setting the author twice must replace the text; the second call finds the /T that the first
    // one wrote.
    EXPECT_EQ(a->GetAuthor(), "Cy");
    a->SetSubject("Other");
    EXPECT_EQ(dynamic_cast<TqzPDString*>(a->GetDict()->LookUp("Subj"))->GetString(), "Other");
    // A missing /C is made for the icon colour.
    TqzPDColorValue green;
    green.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    green.Value = {0, 1, 0, 0};
    a->SetIconColor(green);
    EXPECT_EQ(NumbersOf(a->GetDict(), "C"), std::vector<double>({0, 1, 0}));

    // The bytes replace what the stream held, longer content included.
    TqzPlatformMemoryStream out;
    const std::string old(100, 'x');
    out.Write(std::span(reinterpret_cast<const uint8_t*>(old.data()), old.size()));
    EXPECT_TRUE(a->SaveToStream(out));
    // The stream held 100 bytes and the attachment has 14, so without cutting the stream first, 86
    // x characters would remain after the data.
    EXPECT_EQ(out.View(), data);

    auto none = One("<< /Subtype /FileAttachment /Rect [0 0 1 1] /Name /Paperclip >>");
    auto* b = dynamic_cast<TqzPDFileAttachmentAnnot*>(none.annots()[0]);
    EXPECT_EQ(b->GetAttachmentIcon(), TqzFileAttachmentIcon::faPushPin);  // case matters: kept
    EXPECT_EQ(b->GetFileName(), "");
    TqzPlatformMemoryStream empty;
    // With no /FS there is nothing to copy: the call reports false and leaves the stream as it
    // was.
    EXPECT_FALSE(b->SaveToStream(empty));
    EXPECT_EQ(empty.View(), "");
}

TEST(PDAnnot, HostileDictionariesReadWithoutHarm) {
    // Pop-ups and replies pointing at themselves or at each other, parents
    // in a ring, /P naming a page that is not there, /Annots entries of
    // every other kind.
    const std::vector<std::string> objects = {
        "<< /Subtype /Text /Rect [0 0 10 10] /Popup 5 0 R /IRT 5 0 R /Parent 5 0 R >>",
        "<< /Subtype /Popup /Rect [0 0 10 10] /Parent 7 0 R /Popup 6 0 R >>",
        "<< /Subtype /Text /Rect [0 0 10 10] /Popup 6 0 R /IRT 6 0 R /P 99 0 R >>",
        "<< /Subtype /Widget /Parent 9 0 R /P 3 0 R >>",
        "<< /Kids [8 0 R 9 0 R] /Parent 8 0 R >>",
    };
    // The five texts become objects 5 to 9. Object 9 is not listed itself and is reached only as
    // the parent of 8. The entries after 8 0 R are no dictionaries, or point to nothing, and must
    // be dropped without ending the walk.
    auto l = LoadPage(AnnotPdf(objects, 800, "[5 0 R 6 0 R 7 0 R 8 0 R 12 null (x) /N 3.5 [5 0 R] 99 0 R]"));
    const auto annots = l.annots();
    ASSERT_EQ(annots.size(), 4u);
    // There are no expectations in this loop: the check is that every call returns. A reader
    // following /Popup, /IRT or /Parent without a limit would run forever on these rings, and an
    // exception would fail the test.
    for (TqzPDAnnot* a : annots) {
        a->GetRect();
        a->GetContents();
        a->GetColor();
        a->GetFlags();
        a->GetActions();
        a->GetAdditionalAction();
    }
    EXPECT_EQ(annots[2]->GetPage(), nullptr);  // /P names no page
    // Object 8 names the real page object 3, so its /P resolves, in contrast to the annotation
    // before it.
    EXPECT_EQ(annots[3]->GetPage(), l.page);
    // The widget without /Rect walks its own /Kids: none counts, no rect.
    EXPECT_FALSE(annots[3]->GetRect()->GetIsValid());
    EXPECT_EQ(l.page->GetAttachmentCount(), 0);
}
