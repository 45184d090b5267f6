// The component's annotation wrappers: what they read agrees with qpdf on
// the corpus, what they write reaches the file, and lengths keep their
// units through a save and a reload.

#include "AnnotWrapFixtures.h"
#include "PDLineAnnot.h"
#include "PDPage.h"
#include "PDDocument.h"
#include "qzCommon.h"
#include "qzPDFAction.h"
#include "qzPDFLinkAnnotation.h"
#include "qzPDFNoteAnnotations.h"
#include "qzPDFShapeAnnotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace orivant::test;
using namespace orivant::test::annotwrap;

namespace {

// Scales a 0 to 1 colour component to the 0 to 255 of QColor, rounding rather than cutting off:
// 0.5 gives 127.5 and so 128, where a plain cast would give 127 and disagree with the wrapper's
// colour. Nothing is clamped, so a component outside 0 to 1 gives a number outside the byte range.
int Byte(double AComponent) { return static_cast<int>(std::lround(AComponent * 255)); }

// Brings a wrapper's UTF-16 text to the UTF-8 that QString::toStdString also gives, so the two
// sides compare as the same bytes.
std::string Utf8(const std::u16string& AText) { return WideStrToUTF8(AText); }

}  // namespace

// Walks both views of a page side by side and compares entry i with wrapper i. That rests on
// qpdf's list and the component's list having the same order and the same entries, so what the
// component leaves out must be left out of qpdf's list too.
TEST(PDFAnnotation, CorpusWrappersAgreeWithQpdf) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    // Kinds the page makes no object for.
    const QStringList skipped = {"/Stamp", "/Ink", "/PrinterMark", "/TrapNet", "/Watermark", "/3D"};
    std::vector<std::filesystem::path> files = {corpusDir() / "sample-files/annotated_pdf.pdf"};
    for (const auto& f : std::filesystem::directory_iterator(corpusDir() / "feature-files"))
        if (f.path().filename().string().starts_with("annotation-")) files.push_back(f.path());
    // The fixed file plus at least eight found by name. Without this a moved or renamed corpus
    // folder would leave the loop little to do and the test would still pass.
    ASSERT_GE(files.size(), 9u);
    // Counts what was really compared, and the check at the end of the test wants 28 or more, so
    // lists that are empty on both sides cannot make it pass.
    int compared = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        const auto peerPages = QpdfPageAnnots(file);
        // qpdf's pages are counted from 0 here and the document's from 1. Equal counts are what
        // keep peerPages[p - 1] below within range.
        ASSERT_EQ(static_cast<int32_t>(peerPages.size()), doc->PageCount());
        for (int32_t p = 1; p <= doc->PageCount(); ++p) {
            // Every widget is an annotation of its own, a radio button and
            // a kid of a multi-widget field too, with its own rectangle.
            std::vector<QJsonObject> want;
            for (const auto& [stored, resolved] : peerPages[p - 1]) {
                const QJsonObject d = resolved.toObject();
                // An annotation with no /Subtype counts as a widget, as it does in the component.
                // The type check below uses the same default and the two must stay the same.
                const QString subtype = d.value("/Subtype").toString("/Widget");
                // Dropping these here keeps the indexes of the two lists in step. One left in by
                // mistake would shift every later comparison on its page.
                if (skipped.contains(subtype)) continue;
                want.push_back(d);
            }
            const auto list = doc->GetAnnotations(p);
            ASSERT_TRUE(list);
            // Stops the test rather than only noting the failure, since want is indexed by the
            // wrapper's position below.
            ASSERT_EQ(list->Count(), static_cast<int32_t>(want.size())) << "page " << p;
            // The wrappers measure rectangles downwards from the top of the page and /Rect
            // measures upwards from the bottom, so the page height is needed to turn one into the
            // other.
            const double h = doc->GetPDDoc()->GetPage(p)->GetPageHeight();
            for (int32_t i = 0; i < list->Count(); ++i) {
                SCOPED_TRACE("annotation " + std::to_string(i));
                TqzPDFAnnotation& a = *list->GetAnnotation(i);
                const QJsonObject& d = want[static_cast<size_t>(i)];
                EXPECT_EQ("/" + std::string(PDAnnotTypeName(a.GetAnnotType())),
                          d.value("/Subtype").toString("/Widget").toStdString());
                const auto r = Numbers(d.value("/Rect"));
                ASSERT_EQ(r.size(), 4u);
                EXPECT_NEAR(a.GetRectLeft(), r[0], 1e-3);
                // Top goes with the second number of /Rect and bottom with the fourth, with no
                // sorting by height. On a page 792 high, /Rect [10 20 110 220] gives a top of 772
                // and a bottom of 572, so top can be the larger number.
                EXPECT_NEAR(a.GetRectTop(), h - r[1], 1e-3);
                EXPECT_NEAR(a.GetRectRight(), r[2], 1e-3);
                EXPECT_NEAR(a.GetRectBottom(), h - r[3], 1e-3);
                const QString contents = d.value("/Contents").toString();
                // qpdf's JSON marks a text string with "u:" and a binary one with "b:". Only the
                // first kind can be compared as text, once its two-character mark is cut off.
                if (contents.startsWith("u:")) {
                    EXPECT_EQ(Utf8(a.GetContents()), contents.mid(2).toStdString());
                }
                // Three numbers are RGB and compare directly. With no /C the wrapper must report
                // an invalid colour, which is not the same as black. Arrays of another length are
                // passed over here, and grey and CMYK have their own check in
                // EngineValuesAsTheComponentNamesThem.
                if (const auto c = Numbers(d.value("/C")); c.size() == 3) {
                    EXPECT_EQ(a.GetBackgroundColor(), QColor(Byte(c[0]), Byte(c[1]), Byte(c[2])));
                } else if (!d.contains("/C")) {
                    EXPECT_FALSE(a.GetBackgroundColor().isValid());
                }
                // A width is compared only where the file states one in /BS, so the test takes no
                // view on what the wrapper reports for a missing entry.
                if (const QJsonValue w = d.value("/BS").toObject().value("/W"); w.isDouble()) {
                    EXPECT_NEAR(a.GetBorderWidth(), w.toDouble(), 1e-4);
                }
                // The casts from here on pick out the checks for one kind of annotation and give
                // null for the others. The line's points are compared with /L as they stand,
                // without the flip by page height that the rectangle needs.
                if (auto* line = dynamic_cast<TqzPDFLineAnnotation*>(&a)) {
                    const auto l = Numbers(d.value("/L"));
                    ASSERT_EQ(l.size(), 4u);
                    EXPECT_NEAR(line->GetX1(), l[0], 1e-3);
                    EXPECT_NEAR(line->GetY1(), l[1], 1e-3);
                    EXPECT_NEAR(line->GetX2(), l[2], 1e-3);
                    EXPECT_NEAR(line->GetY2(), l[3], 1e-3);
                }
                // A square whose /IC is missing or is not three numbers must report an invalid
                // fill colour. The circle below is checked only where /IC holds three numbers.
                if (auto* shape = dynamic_cast<TqzPDFSquareAnnotation*>(&a)) {
                    const auto ic = Numbers(d.value("/IC"));
                    if (ic.size() == 3) {
                        EXPECT_EQ(shape->GetInteriorColor(), QColor(Byte(ic[0]), Byte(ic[1]), Byte(ic[2])));
                    } else {
                        EXPECT_FALSE(shape->GetInteriorColor().isValid());
                    }
                }
                if (auto* circle = dynamic_cast<TqzPDFCircleAnnotation*>(&a)) {
                    const auto ic = Numbers(d.value("/IC"));
                    if (ic.size() == 3) {
                        EXPECT_EQ(circle->GetCircleInteriorColor(), QColor(Byte(ic[0]), Byte(ic[1]), Byte(ic[2])));
                    }
                }
                if (auto* text = dynamic_cast<TqzPDFFreeTextAnnotation*>(&a)) {
                    // The enum's numbers are compared with /Q itself, where 0 is left, 1 is
                    // centred and 2 is right, so reordering the enum would break this. A missing
                    // /Q counts as 0.
                    EXPECT_EQ(static_cast<int>(text->GetFreeTextAllignment()), d.value("/Q").toInt(0));
                }
                if (auto* note = dynamic_cast<TqzPDFTextAnnotation*>(&a)) {
                    EXPECT_EQ(note->GetOpen(), d.value("/Open").toBool(false));
                }
                ++compared;
            }
        }
    }
    // Radio buttons fold into their groups, so fewer items than the pages'
    // widgets.
    EXPECT_GE(compared, 28);
}

// A length given in a unit is stored in points and reads back in the unit,
// in the file qpdf reads and after loading that file again.
TEST(PDFAnnotation, UnitsHoldThroughSaveAndReload) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // One length written twice, as the caller gives it in the unit and as the points it must
    // become.
    struct Case {
        TqzMeasurementUnit unit;
        double given, points;
    };
    // An inch is 72 points, 96 pixels make an inch and 20 twips make a point. The millimetre row
    // rests on a factor of 2.83464 rather than the longer 72 / 25.4, and the 1e-9 check on the
    // engine's X1 below would notice the difference.
    const Case cases[] = {
        {muInches, 1, 72}, {muMM, 10, 28.3464}, {muPixels, 96, 72}, {muTwips, 20, 1}, {muPoints, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("unit " + std::to_string(c.unit));
        TempDir dir;
        auto doc = Open(AnnotFile(dir, "in", {}));
        ASSERT_TRUE(doc);
        // The document has its unit before the line goes in. The line is filled with bare numbers
        // and is given no unit of its own, and it is InsertAnnotation that applies the document's
        // unit to them: 1 with muInches becomes 72 points.
        doc->SetMeasurementUnit(c.unit);
        TqzPDFLineAnnotation line;
        line.SetBounds(c.given, c.given, 2 * c.given, 2 * c.given);
        line.SetBorderWidth(c.given);
        line.qzLine(c.given, c.given, 2 * c.given, 2 * c.given);
        ASSERT_TRUE(doc->InsertAnnotation(line, 1));
        // The wrapper now reports in the unit, the engine holds points.
        EXPECT_NEAR(line.GetX1(), c.given, 1e-9);
        EXPECT_NEAR(line.GetRectRight(), 2 * c.given, 1e-9);
        EXPECT_NEAR(line.GetBorderWidth(), c.given, 1e-9);
        // Read past the wrapper, because a wrapper that did not convert at all would also hand
        // back the number it was given.
        EXPECT_NEAR(static_cast<TqzPDLineAnnot*>(line.GetEngineAnnot())->GetX1(), c.points, 1e-9);

        const auto saved = SaveAs(*doc, dir, "out");
        const auto annots = QpdfAnnots(saved, 1);
        ASSERT_EQ(annots.size(), 1u);
        const double p = c.points;
        // Vertical positions are turned over against a page 792 points high. For one inch that is
        // {72, 720, 144, 648}. The same four numbers serve for /L, since the line was drawn with
        // the same corners as its bounds.
        const std::vector<double> wantRect = {p, 792 - p, 2 * p, 792 - 2 * p};
        const auto rect = Numbers(annots[0].value("/Rect"));
        const auto l = Numbers(annots[0].value("/L"));
        ASSERT_EQ(rect.size(), 4u);
        ASSERT_EQ(l.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(rect[i], wantRect[i], 1e-3) << i;
            EXPECT_NEAR(l[i], wantRect[i], 1e-3) << i;
        }
        EXPECT_NEAR(annots[0].value("/BS").toObject().value("/W").toDouble(), p, 1e-3);

        auto again = Open(saved);
        ASSERT_TRUE(again);
        const auto list = again->GetAnnotations(1);
        ASSERT_EQ(list->Count(), 1);
        auto* loaded = dynamic_cast<TqzPDFLineAnnotation*>(list->GetAnnotation(0));
        ASSERT_NE(loaded, nullptr);
        // The reopened document was given no unit, so the first reading is in points. Only after
        // the unit is set on the wrapper does the same stored value read as the number first
        // given.
        EXPECT_NEAR(loaded->GetRectLeft(), p, 1e-3);
        loaded->SetMeasurementUnit(c.unit);
        EXPECT_NEAR(loaded->GetRectLeft(), c.given, 1e-3);
        EXPECT_NEAR(loaded->GetRectTop(), c.given, 1e-3);
        EXPECT_NEAR(loaded->GetRectBottom(), 2 * c.given, 1e-3);
        EXPECT_NEAR(loaded->GetBorderWidth(), c.given, 1e-3);
        EXPECT_NEAR(loaded->GetX1(), c.given, 1e-3);
        EXPECT_NEAR(loaded->GetX2(), 2 * c.given, 1e-3);
    }
}

// Once a unit is applied, what a getter reports a setter takes back
// unchanged; and an annotation read from a file is in points already, so
// applying a unit to it leaves the file alone.
TEST(PDFAnnotation, UnitAppliedMeansTheSameForGettersAndSetters) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TqzPDFSquareAnnotation square;
    square.SetBounds(1, 1, 2, 2);
    // The first unit given to a new annotation converts what it already holds: a left edge of 1
    // becomes 72 points and still reads as 1.
    square.SetMeasurementUnit(muInches);
    EXPECT_DOUBLE_EQ(square.GetRectLeft(), 1);
    // Half an inch must reach the engine as 36 points. A setter that took the number for points
    // would leave 0.5 there.
    square.SetRectLeft(square.GetRectLeft() / 2);
    EXPECT_DOUBLE_EQ(square.GetRectLeft(), 0.5);
    EXPECT_DOUBLE_EQ(square.GetEngineAnnot()->GetRect()->GetLeft(), 36);
    // No width was ever given, yet the engine holds 72 points: the width a new annotation starts
    // with counts as one unit and is scaled along with the bounds. Writing back what was read must
    // not scale it a second time.
    square.SetBorderWidth(square.GetBorderWidth());
    EXPECT_DOUBLE_EQ(square.GetEngineAnnot()->GetBorderWidth(), 72);
    // A second unit changes only how lengths are reported.
    square.SetMeasurementUnit(muPoints);
    // The right edge was 2 inches, so it now reads as 144. Scaling again with the second unit
    // would have changed the stored length.
    EXPECT_DOUBLE_EQ(square.GetRectRight(), 144);

    TempDir dir;
    auto doc = Open(AnnotFile(dir, "in", {"<< /Type /Annot /Subtype /Square /Rect [10 20 110 220] /BS << /W 3 >> >>"}));
    ASSERT_TRUE(doc);
    auto list = doc->GetAnnotations(1);
    TqzPDFAnnotation& loaded = *list->GetAnnotation(0);
    // Unlike the new square above, an annotation from a file is not rescaled by its first unit.
    // The left edge stays at 10 points and reads as about 3.53 mm.
    loaded.SetMeasurementUnit(muMM);
    EXPECT_NEAR(loaded.GetRectLeft(), 10 / 2.83464, 1e-9);
    EXPECT_NEAR(loaded.GetBorderWidth(), 3 / 2.83464, 1e-9);
    // Converts the edge to millimetres and back to points. The saved /Rect must still hold 110
    // there, and the other three numbers must be untouched.
    loaded.SetRectRight(loaded.GetRectRight());
    const auto saved = SaveAs(*doc, dir, "out");
    const auto rect = Numbers(QpdfAnnots(saved, 1).at(0).value("/Rect"));
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_NEAR(rect[0], 10, 1e-3);
    EXPECT_NEAR(rect[1], 20, 1e-3);
    EXPECT_NEAR(rect[2], 110, 1e-3);
    EXPECT_NEAR(rect[3], 220, 1e-3);
}

// Changes made through wrappers over a page's annotations are in the
// saved file as qpdf reads it, and in the file loaded again.
TEST(PDFAnnotation, AnActionSetOnALoadedLinkIsItsOwnInTheFile) {
    // The action becomes the link's /A in place of its /Dest; a go-to is
    // written for its page, in the document's unit, and what the caller
    // holds keeps its own numbers.
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    // Three starting points: a link with only a /Dest, one whose URI action gives way to a go-to,
    // and one whose action is taken away.
    auto doc = Open(AnnotFile(dir, "links",
                              {"<< /Type /Annot /Subtype /Link /Rect [50 50 150 80] /Dest [4 0 R /Fit] >>",
                               "<< /Type /Annot /Subtype /Link /Rect [50 100 150 130] /A << /S /URI /URI (old) >> >>",
                               "<< /Type /Annot /Subtype /Link /Rect [50 150 150 180] /A << /S /URI /URI (gone) >> >>"}));
    ASSERT_TRUE(doc);
    doc->SetMeasurementUnit(muInches);
    {
        // The block ends the wrappers' lives before the save, so what the file shows must already
        // have reached the document.
        auto list = doc->GetAnnotations(1);
        ASSERT_EQ(list->Count(), 3);
        auto& toUri = dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(0));
        auto uri = std::make_unique<TqzPDFURIAction>();
        uri->SetURI(u"https://example.org/new");
        toUri.SetAction(std::move(uri));
        auto& toPage = dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(1));
        auto goTo = std::make_unique<TqzPDFGoToAction>(2, TqzPDFDestinationType::dtFitH, 1.0);
        // Taken before the move because goTo is empty afterwards. Reading through it later works
        // only while the link keeps this very action object, so a link that copied the action and
        // dropped the original would leave the pointer dangling.
        TqzPDFGoToAction* kept = goTo.get();
        toPage.SetAction(std::move(goTo));
        // The link writes 720 to the file for this destination, but the action object still says
        // 1.0: the conversion must not be done in place on the caller's object.
        EXPECT_NEAR(kept->GetTop(), 1.0, 1e-9);
        // Read back through a new wrapper, the engine reads the new /A.
        auto again = doc->GetAnnotations(1);
        auto* read = dynamic_cast<TqzPDFURIAction*>(
            dynamic_cast<TqzPDFLinkAnnotation&>(*again->GetAnnotation(0)).GetAction());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetURI(), u"https://example.org/new");
        // A null action removes /A from the link altogether, which the last check of this test
        // confirms.
        dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(2)).SetAction(nullptr);
    }
    const auto out = SaveAs(*doc, dir, "out");
    const auto annots = QpdfAnnots(out, 1);
    ASSERT_EQ(annots.size(), 3u);
    // A link may not carry both entries, so setting an action has to take the old /Dest away as
    // well.
    EXPECT_FALSE(annots[0].contains("/Dest"));
    const QJsonObject uri = annots[0].value("/A").toObject();
    EXPECT_EQ(uri.value("/S").toString(), "/URI");
    EXPECT_EQ(uri.value("/URI").toString(), "u:https://example.org/new");
    const QJsonObject goTo = annots[1].value("/A").toObject();
    EXPECT_EQ(goTo.value("/S").toString(), "/GoTo");
    const QJsonArray d = goTo.value("/D").toArray();
    ASSERT_EQ(d.size(), 3);
    // The page's reference is looked up in the saved file, so the check does not depend on object
    // numbers surviving the save.
    EXPECT_EQ(d.at(0).toString(), QpdfPageRef(out, 2));
    EXPECT_EQ(d.at(1).toString(), "/FitH");
    // One inch from the top of the 792-point page.
    EXPECT_NEAR(d.at(2).toDouble(), 792 - 72, 1e-6);
    EXPECT_FALSE(annots[2].contains("/A"));
}

// One annotation of each of six kinds is changed through its wrapper. The saved file is then read
// twice, by qpdf for the raw entries and by new wrappers, so an error made alike in writing and
// reading still shows up in qpdf's view.
TEST(PDFAnnotation, ChangesToLoadedAnnotationsReachTheFile) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Open(AnnotFile(dir, "in",
                              {"<< /Type /Annot /Subtype /Square /Rect [10 20 110 220] /C [1 0 0] >>",
                               "<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Open false >>",
                               "<< /Type /Annot /Subtype /Link /Rect [50 50 150 80] /H /I >>",
                               "<< /Type /Annot /Subtype /FreeText /Rect [50 300 250 340] /DA (/Helv 10 Tf) >>",
                               "<< /Type /Annot /Subtype /Line /Rect [0 0 200 200] /L [10 10 190 190] /IC [0 0 1] >>",
                               "<< /Type /Annot /Subtype /Circle /Rect [400 400 500 500] >>"}));
    ASSERT_TRUE(doc);
    {
        auto list = doc->GetAnnotations(1);
        ASSERT_EQ(list->Count(), 6);
        auto& square = dynamic_cast<TqzPDFSquareAnnotation&>(*list->GetAnnotation(0));
        // The Arabic letter has no place in PDFDocEncoding, so the text survives only if it is
        // written as a Unicode string.
        square.SetContents(u"Prüfung ﺱ");
        square.SetAnnotTitle(u"Reviewer");
        square.SetName(u"sq-1");
        square.SetBackgroundColor(QColor(0, 128, 255));
        // Style and width share the /BS dictionary. Both are checked in the file, so setting the
        // second must not replace what the first wrote.
        square.SetBorderStyle(TqzAnnotBorderStyle::absDashed);
        square.SetBorderWidth(2.5);
        // No unit was set, so these are points from the top of the page: 600 and 700 are stored as
        // 192 and 92.
        square.SetBounds(15, 600, 115, 700);
        square.SetInteriorColor(QColor(255, 255, 0));
        square.SetIsCloudy(true);
        square.SetIntensity(2);
        auto& note = dynamic_cast<TqzPDFTextAnnotation&>(*list->GetAnnotation(1));
        note.SetOpen(true);
        // Flags add up: the second call must keep the first one's bit, giving /F 4 | 8.
        note.SetAnnotationFlag(TqzAnnotationFlag::annotPrint);
        note.SetAnnotationFlag(TqzAnnotationFlag::annotNoZoom);
        auto& link = dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(2));
        link.SetLinkHighlightType(TqzPDFLinkHighlightType::laPush);
        // Asking for laNoHighLight after laPush leaves the entry as it was: the file must still
        // hold /H /P.
        link.SetLinkHighlightType(TqzPDFLinkHighlightType::laNoHighLight);
        auto& free = dynamic_cast<TqzPDFFreeTextAnnotation&>(*list->GetAnnotation(3));
        free.SetFreeTextAllignment(TqzFreeTextAllignment::ftaRightJustified);
        // For free text the border colour is stored in /C, the entry that holds the background
        // colour of the square above.
        free.SetBorderColor(QColor(0, 255, 0));
        auto& line = dynamic_cast<TqzPDFLineAnnotation&>(*list->GetAnnotation(4));
        line.SetX1(20);
        line.SetLineEndingStyle(TqzLineStyle::laOpenArrow);
        // An invalid colour means no colour and takes /IC out of the file, rather than writing
        // black.
        line.SetLineInteriorColor(QColor());
        auto& circle = dynamic_cast<TqzPDFCircleAnnotation&>(*list->GetAnnotation(5));
        circle.SetCircleInteriorColor(QColor(255, 0, 0));
    }
    const auto saved = SaveAs(*doc, dir, "out");
    const auto annots = QpdfAnnots(saved, 1);
    ASSERT_EQ(annots.size(), 6u);
    const QJsonObject& sq = annots[0];
    EXPECT_EQ(sq.value("/Contents").toString().toStdString(), "u:Prüfung ﺱ");
    EXPECT_EQ(sq.value("/T").toString(), "u:Reviewer");
    EXPECT_EQ(sq.value("/NM").toString(), "u:sq-1");
    const auto c = Numbers(sq.value("/C"));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(QColor(Byte(c[0]), Byte(c[1]), Byte(c[2])), QColor(0, 128, 255));
    EXPECT_EQ(sq.value("/BS").toObject().value("/S").toString(), "/D");
    EXPECT_NEAR(sq.value("/BS").toObject().value("/W").toDouble(), 2.5, 1e-4);
    const auto rect = Numbers(sq.value("/Rect"));
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_NEAR(rect[0], 15, 1e-3);
    EXPECT_NEAR(rect[1], 792 - 600, 1e-3);
    EXPECT_NEAR(rect[2], 115, 1e-3);
    EXPECT_NEAR(rect[3], 792 - 700, 1e-3);
    // Exact comparison works here because 255 and 0 become exactly 1 and 0. The /C above, with its
    // 128, has to go through Byte instead.
    EXPECT_EQ(Numbers(sq.value("/IC")), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(sq.value("/BE").toObject().value("/S").toString(), "/C");
    EXPECT_NEAR(sq.value("/BE").toObject().value("/I").toDouble(), 2, 1e-6);
    EXPECT_EQ(annots[1].value("/Open").toBool(), true);
    EXPECT_EQ(annots[1].value("/F").toInt(), 4 | 8);
    EXPECT_EQ(annots[2].value("/H").toString(), "/P");
    EXPECT_EQ(annots[3].value("/Q").toInt(), 2);
    EXPECT_EQ(Numbers(annots[3].value("/C")), (std::vector<double>{0, 1, 0}));
    EXPECT_NEAR(Numbers(annots[4].value("/L")).at(0), 20, 1e-3);
    // /LE holds the style of the start first and of the end second, so the ending style is at
    // index 1.
    EXPECT_EQ(annots[4].value("/LE").toArray().at(1).toString(), "/OpenArrow");
    EXPECT_FALSE(annots[4].contains("/IC"));
    EXPECT_EQ(Numbers(annots[5].value("/IC")), (std::vector<double>{1, 0, 0}));

    // The same values through wrappers over the saved file.
    auto again = Open(saved);
    ASSERT_TRUE(again);
    auto list = again->GetAnnotations(1);
    auto& square = dynamic_cast<TqzPDFSquareAnnotation&>(*list->GetAnnotation(0));
    EXPECT_EQ(square.GetContents(), u"Prüfung ﺱ");
    EXPECT_EQ(square.GetBackgroundColor(), QColor(0, 128, 255));
    EXPECT_EQ(square.GetBorderStyle(), TqzAnnotBorderStyle::absDashed);
    EXPECT_NEAR(square.GetRectTop(), 600, 1e-3);
    EXPECT_EQ(square.GetInteriorColor(), QColor(255, 255, 0));
    EXPECT_TRUE(square.GetIsCloudy());
    auto& note = dynamic_cast<TqzPDFTextAnnotation&>(*list->GetAnnotation(1));
    EXPECT_TRUE(note.GetOpen());
    // The getter names a single flag although two are set. With /F at 12 it gives the print flag,
    // 4, and not the no-zoom flag, 8.
    EXPECT_EQ(note.GetAnnotationFlag(), TqzAnnotationFlag::annotPrint);
    EXPECT_EQ(dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(2)).GetLinkHighlightType(),
              TqzPDFLinkHighlightType::laPush);
    EXPECT_FALSE(dynamic_cast<TqzPDFLineAnnotation&>(*list->GetAnnotation(4)).GetLineInteriorColor().isValid());
}

// Readings the component fixes for odd values of the engine.
TEST(PDFAnnotation, EngineValuesAsTheComponentNamesThem) {
    TempDir dir;
    auto doc = Open(AnnotFile(dir, "in",
                              {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /H /N >>",
                               "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /H /O >>",
                               "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 12 >>",
                               "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 0 >>",
                               "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] /L [0 0 5 5] /LE [/Slash /Circle] >>",
                               "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [0.5] >>",
                               "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /C [0 0 0 1] >>"}));
    ASSERT_TRUE(doc);
    auto list = doc->GetAnnotations(1);
    ASSERT_EQ(list->Count(), 7);
    // /H /N is reported as laInvert and not as laNoHighLight, so a caller cannot tell it from an
    // inverting link by this getter.
    EXPECT_EQ(dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(0)).GetLinkHighlightType(),
              TqzPDFLinkHighlightType::laInvert);
    EXPECT_EQ(dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(1)).GetLinkHighlightType(),
              TqzPDFLinkHighlightType::laOutline);
    EXPECT_EQ(dynamic_cast<TqzPDFTextAnnotation&>(*list->GetAnnotation(2)).GetAnnotationFlag(),
              TqzAnnotationFlag::annotPrint);
    // No bit is set, yet the getter has to name some flag and gives annotInvisible. That answer
    // alone does not prove that the annotation is hidden.
    EXPECT_EQ(dynamic_cast<TqzPDFTextAnnotation&>(*list->GetAnnotation(3)).GetAnnotationFlag(),
              TqzAnnotationFlag::annotInvisible);
    auto& line = dynamic_cast<TqzPDFLineAnnotation&>(*list->GetAnnotation(4));
    // /Slash is reported as laSquare, so writing this reading back would not restore the original
    // style.
    EXPECT_EQ(line.GetLineBeginingStyle(), TqzLineStyle::laSquare);
    EXPECT_EQ(line.GetLineEndingStyle(), TqzLineStyle::laCircle);
    // Grey and CMYK colours read as the colours they are.
    EXPECT_EQ(list->GetAnnotation(5)->GetBackgroundColor(), QColor(128, 128, 128));
    EXPECT_EQ(list->GetAnnotation(6)->GetBackgroundColor(), QColor(0, 0, 0));

    // Wrappers without an annotation answer with empty values.
    TqzPDFAnnotation bare;
    EXPECT_EQ(bare.GetRectLeft(), 0);
    EXPECT_FALSE(bare.GetBackgroundColor().isValid());
    // With no engine annotation behind the wrapper there is nowhere to store the bounds. The
    // setters do nothing, and the right edge still reads 0 instead of 3.
    bare.SetBounds(1, 2, 3, 4);
    bare.SetMeasurementUnit(muInches);
    EXPECT_EQ(bare.GetRectRight(), 0);

    // A new note's flag and a new free text's font.
    TqzPDFTextAnnotation note;
    note.SetAnnotationFlag(TqzAnnotationFlag::annotNoView);
    note.SetAnnotationFlag(TqzAnnotationFlag::annotReadOnly);
    // As with a loaded note, the getter names one flag of the two that were set, here the one set
    // first.
    EXPECT_EQ(note.GetAnnotationFlag(), TqzAnnotationFlag::annotNoView);
    TqzPDFFreeTextAnnotation text;
    EXPECT_EQ(text.GetFreeTextFont().Name, u"Arial");
    // The style is a set of bits, so bold and italic must come back together. Name, size and
    // colour are checked one by one as well.
    text.SetFreeTextFont({u"Times", 12, fsBold | fsItalic, 0x0000FF, 0});
    const TqzTemplateFont f = text.GetFreeTextFont();
    EXPECT_EQ(f.Name, u"Times");
    EXPECT_EQ(f.Size, 12);
    EXPECT_EQ(f.Style, fsBold | fsItalic);
    EXPECT_EQ(f.Color, 0x0000FFu);
}

// Numbers a file cannot sensibly hold are refused or held where they
// come in: not a number writes nothing, 1e308 is held to a million points,
// and the saved file stays one qpdf reads with plain numbers.
TEST(PDFAnnotation, LengthsThatAreNoNumbersAreNotWritten) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Open(AnnotFile(dir, "edges",
                              {"<< /Type /Annot /Subtype /Square /Rect [10 20 110 220] /BS << /W 2 >> /CA 0.5 >>",
                               "<< /Type /Annot /Subtype /Line /Rect [0 0 200 200] /L [10 10 190 190] >>"}));
    ASSERT_TRUE(doc);
    {
        auto list = doc->GetAnnotations(1);
        TqzPDFAnnotation& square = *list->GetAnnotation(0);
        // One bad number refuses the whole rectangle. The right edge must still read 110
        // afterwards, not the 10 passed along with the NaN.
        square.SetBounds(NAN, 0, 10, 10);
        square.SetRectRight(INFINITY);
        square.SetBorderWidth(NAN);
        square.SetOpacity(NAN);
        EXPECT_EQ(square.GetRectLeft(), 10);
        EXPECT_EQ(square.GetRectRight(), 110);
        EXPECT_EQ(square.GetBorderWidth(), 2);
        EXPECT_EQ(square.GetOpacity(), 0.5);
        // Unlike NaN and infinity, a number that is merely too large is accepted and cut to the
        // limit. The same goes for opacity, where 7 becomes 1, and for the line's X2, which keeps
        // its sign and becomes -1e6.
        square.SetRectTop(1e308);
        square.SetOpacity(7);
        EXPECT_EQ(square.GetOpacity(), 1);
        auto& line = dynamic_cast<TqzPDFLineAnnotation&>(*list->GetAnnotation(1));
        line.SetX1(NAN);
        line.SetX2(-1e308);
        EXPECT_EQ(line.GetX1(), 10);
        EXPECT_EQ(line.GetX2(), -1e6);
    }
    const auto out = SaveAs(*doc, dir, "out");
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a mere warning fails
    // this too.
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const auto annots = QpdfAnnots(out, 1);
    ASSERT_EQ(annots.size(), 2u);
    const std::vector<double> rect = Numbers(annots[0].value("/Rect"));
    ASSERT_EQ(rect.size(), 4u);
    // The limit applies before the vertical flip, so a stored coordinate may pass a million by up
    // to the page height of 792.
    for (const double v : rect) EXPECT_LE(std::abs(v), 1e6 + 792) << v;
    const std::string bytes = readFile(out);
    // A long run of zeros would point to a huge number written out digit by digit. The zeros of a
    // classic cross-reference table do not match, as its offsets are ten digits long and followed
    // by a space.
    EXPECT_EQ(bytes.find("00000000000000000000"), std::string::npos);
}

// Entries missing or of the wrong kind give empty values or the engine's
// named error, never a crash.
TEST(PDFAnnotation, BadEntriesAreHandled) {
    TempDir dir;
    // The entries are missing, too short or of the wrong type, but the PDF syntax itself holds, so
    // the file still opens and the faults are met only when a getter reads them.
    auto doc = Open(AnnotFile(dir, "in",
                              {"<< /Type /Annot /Subtype /Square >>",
                               "<< /Type /Annot /Subtype /Circle /Rect (no) /C /Red /BS 5 /IC 7 /BE [1] >>",
                               "<< /Type /Annot /Subtype /Text /Rect [1 2 3] /T 12 /Open 1 /F (x) >>",
                               "<< /Type /Annot /Subtype /Line /Rect [0 0 1 1] /L [1 (a)] /LE /None >>",
                               "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 5 /Dest (nowhere) >>",
                               "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 3 /Name 4 >>",
                               "<< /Type /Annot /Rect [0 0 1 1] >>"}));
    ASSERT_TRUE(doc);
    auto list = doc->GetAnnotations(1);
    ASSERT_EQ(list->Count(), 7);
    for (int32_t i = 0; i < list->Count(); ++i) {
        SCOPED_TRACE(i);
        TqzPDFAnnotation& a = *list->GetAnnotation(i);
        // Setters are in here as well, since applying a unit and moving an edge both have to cope
        // with a rectangle that is absent or malformed.
        EXPECT_NO_THROW({
            a.GetRectLeft();
            a.GetRectBottom();
            a.GetBackgroundColor();
            a.GetBorderWidth();
            a.GetContents();
            a.SetMeasurementUnit(muMM);
            a.SetRectTop(5);
        });
    }
    EXPECT_EQ(list->GetAnnotation(0)->GetRectRight(), 0);
    EXPECT_EQ(list->GetAnnotation(1)->GetRectLeft(), 0);
    EXPECT_FALSE(list->GetAnnotation(1)->GetBackgroundColor().isValid());
    auto& circle = dynamic_cast<TqzPDFCircleAnnotation&>(*list->GetAnnotation(1));
    EXPECT_NO_THROW(circle.GetCircleInteriorColor());
    EXPECT_NO_THROW(circle.SetIsCloudy(true));
    auto& note = dynamic_cast<TqzPDFTextAnnotation&>(*list->GetAnnotation(2));
    // Not every bad entry reads as empty: a title that is a number and an /Open that is no boolean
    // raise the engine's error. A string in /F, on the other hand, reads like no flags at all.
    EXPECT_THROW(note.GetAnnotTitle(), ExBadAnnotation);
    EXPECT_THROW(note.GetOpen(), ExBadAnnotation);
    EXPECT_EQ(note.GetAnnotationFlag(), TqzAnnotationFlag::annotInvisible);
    auto& line = dynamic_cast<TqzPDFLineAnnotation&>(*list->GetAnnotation(3));
    // /L has two entries where four belong, and the second is a string. Reading X2 must cope with
    // the short array, and the test leaves open which number comes back.
    EXPECT_NO_THROW(line.GetX2());
    EXPECT_EQ(line.GetLineEndingStyle(), TqzLineStyle::laNone);
    auto& link = dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(4));
    // An unusable /A still gives an action wrapper, only with no engine action inside, so callers
    // have to check GetEngineAction as well. A named destination that leads nowhere gives a plain
    // null.
    ASSERT_NE(link.GetAction(), nullptr);
    EXPECT_EQ(link.GetAction()->GetEngineAction(), nullptr);
    EXPECT_EQ(link.GetDestination(), nullptr);
    auto& file = dynamic_cast<TqzPDFFileAttachment&>(*list->GetAnnotation(5));
    EXPECT_EQ(file.GetFileName(), u"");
    TqzPlatformMemoryStream bytes;
    // With no usable file specification the result is false rather than an exception, so callers
    // must look at the return value.
    EXPECT_FALSE(file.SaveToStream(bytes));
    EXPECT_EQ(list->GetAnnotation(6)->GetAnnotType(), TqzPDAnnotType::annotWidget);
}

TEST(PDFAnnotation, ListOwnsAndChecksIndexes) {
    TqzAnnotationList list;
    list.Add(std::make_unique<TqzPDFLineAnnotation>());
    list.Add(std::make_unique<TqzPDFTextAnnotation>());
    // Two entries make 0 and 1 the valid indexes, so 2 is the first one past the end. The refused
    // calls must leave the list as it was.
    EXPECT_THROW(list.GetAnnotation(2), std::out_of_range);
    EXPECT_THROW(list.GetAnnotation(-1), std::out_of_range);
    EXPECT_THROW(list.Delete(5), std::out_of_range);
    // Removing the line moves the note down to index 0, so an index held from before a deletion no
    // longer names the same annotation.
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetAnnotation(0)->GetAnnotType(), TqzPDAnnotType::annotText);
}

// Every annotation of the corpus files and of a generated many-annotation
// file edited through its wrapper: qpdf finds the edits in the saved file,
// and the wrappers over the file loaded again read them.
TEST(PDFAnnotation, CorpusEditsSurviveSaveAndReload) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("python3");
    TempDir dir;
    const auto generated = dir / "many.pdf";
    ASSERT_EQ(run({"python3", (sourceDir() / "bench/make-annots-pdf").string(), generated.string(), "3", "10"}).exitCode,
              0);
    std::vector<std::filesystem::path> files = {generated, corpusDir() / "sample-files/annotated_pdf.pdf"};
    for (const auto& f : std::filesystem::directory_iterator(corpusDir() / "feature-files"))
        if (f.path().filename().string().starts_with("annotation-")) files.push_back(f.path());
    // The label tells where an annotation sits: page 2, index 5 gives "edited 205". Within a page
    // labels are unique. Across pages index 100 of page 1 would share 200 with index 0 of page 2,
    // which does no harm because the lookup below is made page by page.
    const auto label = [](int32_t P, int32_t I) { return u"edited " + UTF8ToWideStr(std::to_string(P * 100 + I)); };
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        // Where each edited annotation's left edge went, by page.
        std::vector<std::vector<double>> lefts(static_cast<size_t>(doc->PageCount()));
        int edited = 0;
        for (int32_t p = 1; p <= doc->PageCount(); ++p) {
            auto list = doc->GetAnnotations(p);
            for (int32_t i = 0; i < list->Count(); ++i) {
                TqzPDFAnnotation& a = *list->GetAnnotation(i);
                a.SetContents(label(p, i));
                // The unit must be set before the edge is read: the + 1 below then means one inch,
                // a shift of 72 points, where without it the shift would be a single point.
                a.SetMeasurementUnit(muInches);
                a.SetRectLeft(a.GetRectLeft() + 1);
                // The remainder keeps red within 0 to 255 on pages with many annotations: index 30
                // gives 300 and so 44.
                a.SetBackgroundColor(QColor(10 * i % 256, 20, 30));
                // Kept in points, since the wrappers made after reloading are given no unit and
                // qpdf reports points too.
                lefts[static_cast<size_t>(p - 1)].push_back(a.GetRectLeft() * 72);
                ++edited;
            }
        }
        ASSERT_GT(edited, 0);
        // The output is named after its source because the files share one temporary folder and
        // would otherwise overwrite each other.
        const auto saved = SaveAs(*doc, dir, "out-" + file.stem().string());
        const auto peer = QpdfPageAnnots(saved);
        auto again = Open(saved);
        ASSERT_TRUE(again);
        for (int32_t p = 1; p <= again->PageCount(); ++p) {
            auto list = again->GetAnnotations(p);
            ASSERT_EQ(static_cast<size_t>(list->Count()), lefts[static_cast<size_t>(p - 1)].size());
            // qpdf's view, by /Contents.
            std::map<std::string, QJsonObject> byContents;
            // Looked up by text and not by position, because qpdf also lists kinds for which the
            // component makes no wrapper, and the indexes would drift apart.
            for (const auto& [stored, resolved] : peer[static_cast<size_t>(p - 1)])
                byContents[resolved.toObject().value("/Contents").toString().mid(2).toStdString()] =
                    resolved.toObject();
            for (int32_t i = 0; i < list->Count(); ++i) {
                SCOPED_TRACE("page " + std::to_string(p) + " annotation " + std::to_string(i));
                TqzPDFAnnotation& a = *list->GetAnnotation(i);
                const double left = lefts[static_cast<size_t>(p - 1)][static_cast<size_t>(i)];
                EXPECT_EQ(a.GetContents(), label(p, i));
                EXPECT_NEAR(a.GetRectLeft(), left, 1e-3);
                EXPECT_EQ(a.GetBackgroundColor(), QColor(10 * i % 256, 20, 30));
                const auto it = byContents.find(WideStrToUTF8(label(p, i)));
                // A field whose widgets are its kids keeps its entries in its
                // own dictionary, which no page lists.
                if (it == byContents.end() && std::string_view(PDAnnotTypeName(a.GetAnnotType())) == "Widget")
                    continue;
                ASSERT_NE(it, byContents.end());
                EXPECT_NEAR(Numbers(it->second.value("/Rect")).at(0), left, 1e-3);
            }
        }
    }
}
