// The numbers the document model's public setters take before they go into
// the file: a size, position, width or time that is not finite or out of
// range is refused with ExBadNumber and nothing is written, so every saved
// file reads in qpdf; colours are kept within 0..1.

#include "FormFixtures.h"
#include "PDBookmark.h"
#include "PDDestination.h"
#include "PDLineAnnot.h"
#include "PDNumberCheck.h"
#include "PDSquareAnnot.h"
#include "PDTextAnnot.h"
#include "PDTextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The field and its widget are one dictionary here, so the tests can set field values such as the
// border width and widget values such as the rectangle through the same object.
std::string OneFieldForm() {
    return FormPdf({"<< /T (name) /FT /Tx /V (v) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 10 90 30] "
                    "/BS << /W 1 >> >>"});
}

// The name must match the /T entry of OneFieldForm; at() throws for a missing name, so a wrong
// form ends the test instead of giving a null field.
TqzPDFormField& Field(TqzPDDocument& ADoc) { return *FieldsByName(ADoc).at("name"); }

}  // namespace

TEST(PDNumberCheck, SettersRefuseNumbersNoReaderReads) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    using Set = std::function<void(TqzPDDocument&, double)>;
    // Each row passes one number through one public call; good is a value that same call has to
    // accept, so a setter that refuses everything fails too.
    const struct {
        const char* label;
        Set set;
        double good;
    } cases[] = {
        {"CreatePage", [](TqzPDDocument& d, double v) { d.CreatePage(2, TqzPDRect(0, 0, v, 300)); }, 400},
        {"SetMediaBox", [](TqzPDDocument& d, double v) { d.GetPage(1)->SetMediaBox(0, 0, 300, v); }, 250},
        {"SetCropBox", [](TqzPDDocument& d, double v) { d.GetPage(1)->SetCropBox(v, 0, 150, 150); }, 5},
        {"transition", [](TqzPDDocument& d, double v) {
             d.GetPage(1)->SetPageTransitionEffect(TqzPDTransitionEffect::teDissolve, static_cast<float>(v));
         }, 2},
        {"page duration", [](TqzPDDocument& d, double v) {
             // Converting a double that is not finite or does not fit to int32_t is undefined, so
             // those values are passed as -1, itself a duration to be refused. 2e6 fits and
             // reaches the setter as 2000000.
             d.GetPage(1)->SetDuration(std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int32_t>(v) : -1);
         }, 3},
        {"annotation rectangle", [](TqzPDDocument& d, double v) {
             TqzPDTextAnnot note;
             note.SetRect(TqzPDRect(10, v, 50, 20));
             d.GetPage(1)->InsertAnnotation(note);
         }, 60},
        {"annotation border width", [](TqzPDDocument& d, double v) {
             TqzPDSquareAnnot square;
             square.SetRect(TqzPDRect(10, 60, 50, 20));
             square.SetBorderWidth(v);
             d.GetPage(1)->InsertAnnotation(square);
         }, 2},
        {"rectangle changed behind the setter", [](TqzPDDocument& d, double v) {
             TqzPDTextAnnot note;
             note.SetRect(TqzPDRect(10, 60, 50, 20));
             // The rectangle is sound when SetRect takes it and is altered afterwards through
             // GetRect, so a check made in SetRect alone would let v through.
             note.GetRect()->SetRight(v);
             d.GetPage(1)->InsertAnnotation(note);
         }, 70},
        {"line end point", [](TqzPDDocument&, double v) {
             // The line is never inserted in a page, so the refusal has to come from SetX2 itself.
             TqzPDLineAnnot line;
             line.SetX2(v);
         }, 80},
        {"field SetRect", [](TqzPDDocument& d, double v) { Field(d).SetRect(TqzPDRect(v, 20, 90, 40)); }, 12},
        {"field SetBorderWidth", [](TqzPDDocument& d, double v) { Field(d).SetBorderWidth(v); }, 1.5},
        {"AddFormField", [](TqzPDDocument& d, double v) {
             TqzPDFormTextField field;
             // The row runs seven times on one document, six bad values and the good one, and the
             // counter gives each try a field name of its own.
             static int added = 0;
             field.SetFieldName("added" + std::to_string(++added));
             field.SetRect(TqzPDRect(10, 100, 90, 120));
             field.GetRect()->SetBottom(v);
             d.AddFormField(field, 1);
         }, 130},
        {"outline destination", [](TqzPDDocument& d, double v) {
             TqzPDRect at(v, 50, 1, 0);
             TqzPDDestination dest(&d, d.GetPage(1), TqzPageDisplayOptions::FitZoom, &at);
             d.CreateBookmarkRoot("Root", static_cast<TqzPDAction*>(nullptr), TqzPDOutlineFlag{});
             d.GetBookmarkRoot()->AddNewChild("Item", &dest, TqzPDOutlineFlag{});
         }, 20},
    };
    // 1e300 is past the range of a float, 1e38 is within it, and 2e6 is an ordinary number that is
    // merely too large for a page. NaN compares false with everything, so a plain "greater than
    // the limit" test would miss it.
    const double bad[] = {1e300, -1e300, 1e38, 2e6, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One document serves all the values of a row, so whatever a refused call left behind is
        // still there when the good value goes in and the file is saved.
        auto doc = LoadBytes(OneFieldForm());
        for (const double v : bad) EXPECT_THROW(c.set(*doc, v), ExBadNumber) << v;
        // What the refused calls left saves as a file every reader reads,
        // and a sound value still goes in.
        EXPECT_NO_THROW(c.set(*doc, c.good));
        const fs::path out = dir / ("out" + std::to_string(n++) + ".pdf");
        TqzPDSaveFlags full;
        full.Full = true;
        doc->SaveDocument(out, full);
        // qpdf exits with 0 only if it found neither errors nor warnings.
        const CommandResult r = run({"qpdf", "--check", out.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // Eleven zeros, because a classic cross-reference table opens with the ten-digit offset
        // 0000000000, which a shorter pattern would match.
        EXPECT_EQ(readFile(out).find("00000000000"), std::string::npos);
    }
}

TEST(PDNumberCheck, ColoursAreKeptWithinZeroToOne) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    auto doc = LoadBytes(OneFieldForm());
    TqzPDColorValue wild;
    wild.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    // Too large, too small and in range: the three RGB components should come back as 1, 0 and
    // 0.25.
    wild.Value = {1e300, -5, 0.25, 0};
    TqzPDBookmark* root = doc->CreateBookmarkRoot("Root", static_cast<TqzPDAction*>(nullptr), TqzPDOutlineFlag{});
    ASSERT_NE(root, nullptr);
    root->SetColor(wild);
    TqzPDTextAnnot note;
    note.SetRect(TqzPDRect(10, 60, 50, 20));
    note.SetColor(wild);
    doc->GetPage(1)->InsertAnnotation(note);
    Field(*doc).SetBackGroundColor(wild);
    TqzPDColorValue outline;
    root->GetColor(outline);
    for (const TqzPDColorValue& c : {outline, note.GetColor(), Field(*doc).GetBackGroundColor()}) {
        EXPECT_EQ(c.Value[0], 1);
        EXPECT_EQ(c.Value[1], 0);
        EXPECT_EQ(c.Value[2], 0.25);
    }
    // NaN lies on neither side of the range, so there is no bound to move it to and the colour is
    // refused, unlike the finite values above.
    TqzPDColorValue nan = wild;
    nan.Value[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(root->SetColor(nan), ExBadNumber);
    EXPECT_THROW(note.SetColor(nan), ExBadNumber);
    EXPECT_THROW(Field(*doc).SetBorderColor(nan), ExBadNumber);

    TempDir dir;
    TqzPDSaveFlags full;
    full.Full = true;
    doc->SaveDocument(dir / "out.pdf", full);
    const CommandResult r = run({"qpdf", "--check", (dir / "out.pdf").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The qdf form puts each array element on its own line, and without object streams every
    // dictionary is plain text, which the search below relies on.
    ASSERT_EQ(run({"qpdf", "--qdf", "--object-streams=disable", (dir / "out.pdf").string(), (dir / "qdf.pdf").string()})
                  .exitCode,
              0);
    const std::string text = readFile(dir / "qdf.pdf");
    // The outline item, the note and the field's background.
    EXPECT_NE(text.find("/C [\n    1\n    0\n    0.25\n  ]"), std::string::npos) << text;
    // qdf also uncompresses streams, so this search covers numbers in page and appearance content
    // as well as in dictionaries.
    EXPECT_EQ(text.find("00000000000"), std::string::npos);
}
