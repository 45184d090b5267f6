// The extended component's annotation methods: new annotations of every
// kind written into a page as qpdf reads them back, go-to links leading to
// the right page, removal of only what the page lists, and wrappers that
// outlive their annotations.

#include "AnnotWrapFixtures.h"
#include "PDBaseExceptions.h"
#include "PlatformStream.h"
#include "qzPDFAction.h"
#include "qzPDFDestination.h"
#include "qzPDFLinkAnnotation.h"
#include "qzPDFNoteAnnotations.h"
#include "qzPDFShapeAnnotations.h"

#include <gtest/gtest.h>

using namespace orivant::test;
using namespace orivant::test::annotwrap;

namespace {

// The bytes of the stream qpdf finds behind a reference ("12 0 R").
std::string QpdfStreamData(const std::filesystem::path& AFile, const QString& ARef) {
    // Takes the object number alone, "12" from "12 0 R", which qpdf reads as generation 0. The
    // data comes back with the stream's filters undone, so it can be compared with the original
    // bytes.
    return run({"qpdf", "--show-object=" + ARef.section(' ', 0, 0).toStdString(), "--filtered-stream-data",
                AFile.string()})
        .out;
}

// Three notes on page 1, contents "A", "B", "C".
std::filesystem::path ThreeNotes(const TempDir& ADir, const std::string& AName) {
    // Built as annotation dictionaries in PDF syntax. The notes differ only in their contents, so
    // what is left after a removal can be told by its letter.
    std::vector<std::string> notes;
    for (const char* c : {"A", "B", "C"})
        notes.push_back(std::string("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (") + c + ") >>");
    return AnnotFile(ADir, AName, notes);
}

// qpdf's JSON marks text strings with a leading "u:", which mid(2) cuts off: "u:A" becomes "A".
// The order is that of the page's list.
std::vector<std::string> QpdfContents(const std::filesystem::path& AFile) {
    std::vector<std::string> out;
    for (const auto& a : QpdfAnnots(AFile, 1)) out.push_back(a.value("/Contents").toString().mid(2).toStdString());
    return out;
}

}  // namespace

// Sets up one annotation of each kind with values unlike each other, inserts them, and reads the
// saved file first with qpdf and then through the component, so that an error made alike in
// writing and reading cannot hide.
TEST(ExPDFDocAnnots, EachKindInsertedIsWhatQpdfShows) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Open(AnnotFile(dir, "in", {}));
    ASSERT_TRUE(doc);
    doc->SetMeasurementUnit(muPoints);
    // The length is given because the text holds a zero byte, at which a plain C string would end
    // after 8 characters: 8 + 1 + 5 + 2 = 16. The zero and the line end would show any handling of
    // the data as text, and the 3000 letters make it longer than a short string.
    const std::string payload = std::string("attached\0bytes\r\n", 16) + std::string(3000, 'x');
    const auto attached = dir / "notes.txt";
    writeFile(attached, payload);

    TqzPDFLineAnnotation line;
    line.SetBounds(10, 10, 200, 100);
    line.qzLine(20, 30, 180, 90);
    line.SetLineInteriorColor(QColor(255, 0, 0));
    line.SetLineBeginingStyle(TqzLineStyle::laOpenArrow);
    line.SetLineEndingStyle(TqzLineStyle::laClosedArrow);
    TqzPDFCircleAnnotation circle;
    circle.SetBounds(10, 110, 100, 200);
    // An invalid colour means no filling; the /IC entry must then be missing, not written as
    // black.
    circle.SetCircleInteriorColor(QColor());
    circle.SetIsCloudy(true);
    TqzPDFSquareAnnotation square;
    square.SetBounds(110, 110, 200, 200);
    square.SetInteriorColor(QColor(0, 0, 255));
    square.SetIntensity(1.5);
    TqzPDFLinkAnnotation link;
    link.SetBounds(10, 300, 100, 320);
    // The action passes into the link's ownership.
    link.SetAction(std::make_unique<TqzPDFGoToAction>(2, TqzPDFDestinationType::dtFit));
    link.SetLinkHighlightType(TqzPDFLinkHighlightType::laOutline);
    TqzPDFTextAnnotation note;
    note.SetBounds(300, 10, 320, 30);
    note.SetOpen(true);
    note.SetContents(u"Note ✓");
    note.SetAnnotTitle(u"Author");
    TqzPDFFreeTextAnnotation text;
    text.SetBounds(300, 100, 500, 140);
    // The colour has red in its lowest byte, so 0x0000FF is red and is expected as #FF0000 in the
    // style string below.
    text.SetFreeTextFont({u"Times", 12, fsBold | fsItalic, 0x0000FF, 0});
    text.SetFreeTextAllignment(TqzFreeTextAllignment::ftaCentered);
    TqzPDFFileAttachment file;
    file.SetBounds(300, 200, 320, 220);
    // The full path is needed to read the file on insertion; the saved file specification carries
    // just the name, "notes.txt".
    file.SetFileName(attached.u16string());
    file.SetFileAttachmentIcon(TqzFileAttachmentIcon::faPaperclip);
    file.SetIconColor(QColor(0, 255, 0));
    // An annotation of the base class has no kind that could be written, so inserting it must be
    // refused.
    TqzPDFAnnotation plain;

    for (TqzPDFAnnotation* a : std::initializer_list<TqzPDFAnnotation*>{&line, &circle, &square, &link, &note, &text})
        EXPECT_TRUE(doc->InsertAnnotation(*a, 1));
    EXPECT_TRUE(doc->InsertFileAttachment(file, 1));
    EXPECT_FALSE(doc->InsertAnnotation(plain, 1));
    // Six from the loop and the file attachment; the refused one has left nothing on the page.
    EXPECT_EQ(doc->GetAnnotations(1)->Count(), 7);

    const auto saved = SaveAs(*doc, dir, "out");
    EXPECT_EQ(run({"qpdf", "--check", saved.string()}).exitCode, 0);
    const auto annots = QpdfAnnots(saved, 1);
    ASSERT_EQ(annots.size(), 7u);
    QStringList subtypes;
    for (const auto& a : annots) subtypes << a.value("/Subtype").toString();
    // New annotations are added at the end of the page's list. The indices 0 to 6 used below
    // depend on this order.
    EXPECT_EQ(subtypes.join(' '), "/Line /Circle /Square /Link /Text /FreeText /FileAttachment");

    const QJsonObject& l = annots[0];
    // The component measures down from the top of the page and PDF up from the bottom, so on a
    // page 792 points high a y of 30 becomes 762.
    EXPECT_EQ(Numbers(l.value("/L")), (std::vector<double>{20, 792 - 30, 180, 792 - 90}));
    EXPECT_EQ(Numbers(l.value("/IC")), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(l.value("/LE").toArray().at(0).toString() + l.value("/LE").toArray().at(1).toString(),
              "/OpenArrow/ClosedArrow");
    // The corners are written as given, top before bottom, so the second number, 782, is greater
    // than the fourth, 692.
    EXPECT_EQ(Numbers(l.value("/Rect")), (std::vector<double>{10, 792 - 10, 200, 792 - 100}));
    EXPECT_FALSE(annots[1].contains("/IC"));
    EXPECT_EQ(annots[1].value("/BE").toObject().value("/S").toString(), "/C");
    EXPECT_EQ(Numbers(annots[2].value("/IC")), (std::vector<double>{0, 0, 1}));
    EXPECT_NEAR(annots[2].value("/BE").toObject().value("/I").toDouble(), 1.5, 1e-6);
    const QJsonObject action = annots[3].value("/A").toObject();
    EXPECT_EQ(action.value("/S").toString(), "/GoTo");
    const QJsonArray dest = action.value("/D").toArray();
    // A destination of the Fit type is the page and the type name, with no coordinates after them.
    ASSERT_EQ(dest.size(), 2);
    // The page is compared by its object reference, so a link written to the wrong page fails even
    // if its number looked right.
    EXPECT_EQ(dest.at(0).toString(), QpdfPageRef(saved, 2));
    EXPECT_EQ(dest.at(1).toString(), "/Fit");
    EXPECT_EQ(annots[3].value("/H").toString(), "/O");
    EXPECT_TRUE(annots[4].value("/Open").toBool());
    EXPECT_EQ(annots[4].value("/Contents").toString().toStdString(), "u:Note ✓");
    EXPECT_EQ(annots[4].value("/T").toString(), "u:Author");
    EXPECT_EQ(annots[5].value("/Q").toInt(), 1);
    EXPECT_EQ(annots[5].value("/DS").toString(), "u:font:italic bold 12pt Times;text-align:center;color:#FF0000");
    const QJsonObject& f = annots[6];
    EXPECT_EQ(f.value("/Name").toString(), "/PaperClip");
    EXPECT_EQ(Numbers(f.value("/C")), (std::vector<double>{0, 1, 0}));
    const QJsonObject objects = QpdfObjects(saved);
    // The file specification may be a reference or stand in the annotation itself; resolving it
    // first covers both.
    const QJsonObject spec = QpdfResolve(objects, f.value("/FS")).toObject();
    EXPECT_EQ(spec.value("/F").toString(), "u:notes.txt");
    EXPECT_EQ(QpdfStreamData(saved, spec.value("/EF").toObject().value("/F").toString()), payload);

    // Read back through the component.
    auto again = Open(saved);
    ASSERT_TRUE(again);
    auto list = again->GetAnnotations(1);
    ASSERT_EQ(list->Count(), 7);
    // A cast to a reference throws if the annotation is of another kind, while the pointer cast
    // gives null, which the next line catches.
    auto* goTo = dynamic_cast<TqzPDFGoToAction*>(dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(3)).GetAction());
    ASSERT_NE(goTo, nullptr);
    EXPECT_EQ(goTo->GetPageNo(), 2);
    EXPECT_EQ(goTo->GetDestinationType(), TqzPDFDestinationType::dtFit);
    auto& back = dynamic_cast<TqzPDFFileAttachment&>(*list->GetAnnotation(6));
    EXPECT_EQ(back.GetFileName(), u"notes.txt");
    EXPECT_EQ(back.GetFileAttachmentIcon(), TqzFileAttachmentIcon::faPaperclip);
    TqzPlatformMemoryStream bytes("an older and longer content than the attachment itself, to be replaced");
    ASSERT_TRUE(back.SaveToStream(bytes));
    // Compares from the start of the stream, so it fails if the attachment is written after the
    // old text instead of over it.
    EXPECT_EQ(std::string(bytes.View().substr(0, payload.size())), payload);
}

// A go-to link given in the component's unit leads to the page qpdf shows
// at the place given, and inserting the same link twice does not convert
// its destination twice.
TEST(ExPDFDocAnnots, GoToLinksLeadToThePageQpdfShows) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Open(AnnotFile(dir, "in", {}));
    ASSERT_TRUE(doc);
    // Inches make a missing or repeated conversion plain, since each changes a value by a factor
    // of 72.
    doc->SetMeasurementUnit(muInches);
    TqzPDFLinkAnnotation link;
    link.SetBounds(1, 1, 2, 1.5);
    // Left 1 and top 2 inches must arrive as 72 and 792 - 144 = 648 points; converted twice, the
    // left would be 72 * 72 = 5184.
    link.SetAction(std::make_unique<TqzPDFGoToAction>(2, TqzPDFDestinationType::dtXYZ, 1.0, 2.0, 150.0));
    ASSERT_TRUE(doc->InsertAnnotation(link, 1));
    // The same link object goes into a second page, so the first insertion must not have changed
    // the values it holds.
    ASSERT_TRUE(doc->InsertAnnotation(link, 2));
    // A link whose action goes nowhere is written without a destination.
    TqzPDFLinkAnnotation other;
    other.SetBounds(1, 2, 2, 2.5);
    other.SetAction(std::make_unique<TqzPDFURIAction>());
    dynamic_cast<TqzPDFURIAction*>(other.GetAction())->SetURI(u"https://example.org/a b");
    ASSERT_TRUE(doc->InsertAnnotation(other, 1));

    const auto saved = SaveAs(*doc, dir, "out");
    const QString target = QpdfPageRef(saved, 2);
    // Both copies must point to page 2, including the one that lies on page 2 itself.
    for (size_t page : {1u, 2u}) {
        SCOPED_TRACE(page);
        const auto annots = QpdfAnnots(saved, page);
        ASSERT_GE(annots.size(), 1u);
        EXPECT_EQ(Numbers(annots[0].value("/Rect")), (std::vector<double>{72, 792 - 72, 144, 792 - 108}));
        const QJsonArray d = annots[0].value("/A").toObject().value("/D").toArray();
        // Page, type, left, top and zoom.
        ASSERT_EQ(d.size(), 5);
        EXPECT_EQ(d.at(0).toString(), target);
        EXPECT_EQ(d.at(1).toString(), "/XYZ");
        EXPECT_NEAR(d.at(2).toDouble(), 72, 1e-3);
        EXPECT_NEAR(d.at(3).toDouble(), 792 - 144, 1e-3);
    }
    const auto first = QpdfAnnots(saved, 1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].value("/A").toObject().value("/URI").toString(), "u:https://example.org/a b");
}

TEST(ExPDFDocAnnots, RemoveTakesOnlyWhatThePageLists) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Open(ThreeNotes(dir, "in"));
    // The second document has the same notes, so a search by content or place instead of identity
    // would remove the wrong annotation.
    auto stranger = Open(ThreeNotes(dir, "other"));
    ASSERT_TRUE(doc && stranger);
    auto list = doc->GetAnnotations(1);
    auto foreign = stranger->GetAnnotations(1);
    TqzPDFTextAnnotation unwritten;
    TqzPDFAnnotation bare;

    // Nothing the page does not list is removed, and each says so.
    EXPECT_FALSE(doc->RemoveAnnotation(1, -1));
    // Indices run from 0 to 2 here, so this is the first one past the end.
    EXPECT_FALSE(doc->RemoveAnnotation(1, 3));
    EXPECT_FALSE(doc->RemoveAnnotation(2, 0));
    EXPECT_FALSE(doc->RemoveAnnotation(1, *foreign->GetAnnotation(0)));
    EXPECT_FALSE(doc->RemoveAnnotation(2, *list->GetAnnotation(0)));
    EXPECT_FALSE(doc->RemoveAnnotation(1, unwritten));
    EXPECT_FALSE(doc->RemoveAnnotation(1, bare));
    // A page that does not exist raises, whereas an annotation that is not on an existing page
    // just gives false.
    EXPECT_THROW(doc->RemoveAnnotation(3, 0), EInvalidPageError);
    EXPECT_EQ(doc->GetAnnotations(1)->Count(), 3);

    EXPECT_TRUE(doc->RemoveAnnotation(1, 0));
    // The list was taken before the removals and keeps its three wrappers, so index 2 still means
    // "C" although the page has only two notes left.
    EXPECT_TRUE(doc->RemoveAnnotation(1, *list->GetAnnotation(2)));
    EXPECT_FALSE(doc->RemoveAnnotation(1, *list->GetAnnotation(2)));
    // This wrapper's annotation was removed by index above; the wrapper learns of it although it
    // was not passed to that call.
    EXPECT_FALSE(doc->RemoveAnnotation(1, *list->GetAnnotation(0)));
    EXPECT_EQ(list->GetAnnotation(1)->GetContents(), u"B");
    EXPECT_EQ(QpdfContents(SaveAs(*doc, dir, "out")), (std::vector<std::string>{"B"}));
    EXPECT_EQ(stranger->GetAnnotations(1)->Count(), 3);

    TqzExPDFDocument empty;
    // With no document loaded these calls answer false or null, not with the page error that a
    // loaded document raises for a bad page.
    EXPECT_FALSE(empty.RemoveAnnotation(1, 0));
    EXPECT_EQ(empty.GetAnnotations(1), nullptr);
    TqzPDFTextAnnotation note;
    EXPECT_FALSE(empty.InsertAnnotation(note, 1));
    EXPECT_THROW(doc->GetAnnotations(0), EInvalidPageError);
}

// Wrappers whose annotations went away (removed, page deleted, document
// reloaded or closed) answer as wrappers without one; those of pages that
// only moved keep working.
TEST(ExPDFDocAnnots, WrappersOutliveTheirAnnotationsSafely) {
    TempDir dir;
    const auto file = AnnotFile(dir, "in",
                                {"<< /Type /Annot /Subtype /Link /Rect [10 20 30 40] /A << /S /URI /URI (http://a) >> >>",
                                 "<< /Type /Annot /Subtype /Square /Rect [10 20 30 40] /Contents (kept) >>"});
    // The setters are called on purpose after the annotation is gone: they must do nothing, so the
    // right edge is still 0 after SetBounds asked for 3.
    const auto expectGone = [](TqzPDFAnnotation& A) {
        EXPECT_EQ(A.GetEngineAnnot(), nullptr);
        EXPECT_EQ(A.GetRectLeft(), 0);
        EXPECT_EQ(A.GetContents(), u"");
        A.SetContents(u"x");
        A.SetBounds(1, 2, 3, 4);
        A.SetMeasurementUnit(muMM);
        EXPECT_EQ(A.GetRectRight(), 0);
    };
    enum class How { Removed, PageDeleted, Reloaded, Closed };
    for (How how : {How::Removed, How::PageDeleted, How::Reloaded, How::Closed}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto doc = Open(file);
        ASSERT_TRUE(doc);
        // Holding the list keeps its wrappers alive, even when the document itself is destroyed in
        // the last case.
        auto list = doc->GetAnnotations(1);
        auto& link = dynamic_cast<TqzPDFLinkAnnotation&>(*list->GetAnnotation(0));
        // The action wrapper is fetched and read before the annotation goes, so that there is one
        // whose link to the engine has to be cut.
        auto* uri = dynamic_cast<TqzPDFURIAction*>(link.GetAction());
        ASSERT_NE(uri, nullptr);
        EXPECT_EQ(uri->GetURI(), u"http://a");
        switch (how) {
        case How::Removed: ASSERT_TRUE(doc->RemoveAnnotation(1, link)); break;
        case How::PageDeleted: doc->DeletePages(u"1"); break;
        case How::Reloaded: ASSERT_TRUE(doc->LoadFromFile(file)); break;
        case How::Closed: doc.reset(); break;
        }
        expectGone(link);
        // The action made over the link's let go of it.
        EXPECT_EQ(link.GetAction(), uri);
        EXPECT_EQ(uri->GetEngineAction(), nullptr);
        EXPECT_EQ(uri->GetURI(), u"");
        // Removing the link leaves the square on its page; the other three cases take both
        // annotations away.
        if (how != How::Removed) expectGone(*list->GetAnnotation(1));
        auto& square = dynamic_cast<TqzPDFSquareAnnotation&>(*list->GetAnnotation(1));
        if (how == How::Removed) {
            EXPECT_EQ(square.GetContents(), u"kept");
        } else {
            // With no annotation behind it, the square answers with its default interior colour,
            // yellow.
            EXPECT_EQ(square.GetInteriorColor(), QColor(255, 255, 0));
        }
    }

    auto doc = Open(file);
    auto list = doc->GetAnnotations(1);
    doc->MovePage(1, 2);
    // The list was taken when the page was number 1, and its wrappers follow the page to its new
    // place.
    EXPECT_EQ(list->GetAnnotation(1)->GetContents(), u"kept");
    list->GetAnnotation(1)->SetContents(u"moved");
    // Read through a new list for page 2, which shows that the old wrapper wrote to the annotation
    // itself and not to a copy.
    EXPECT_EQ(doc->GetAnnotations(2)->GetAnnotation(1)->GetContents(), u"moved");
}

TEST(ExPDFDocAnnots, AttachmentOfAMissingFileIsRefusedAndLeavesNothing) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    auto doc = Open(AnnotFile(dir, "in", {}));
    ASSERT_TRUE(doc);
    TqzPDFFileAttachment file;
    file.SetBounds(10, 10, 30, 30);
    file.SetFileName((dir / "missing.bin").u16string());
    // Setting a name that leads nowhere is accepted; the file is opened, and the error raised, on
    // insertion.
    EXPECT_THROW(doc->InsertFileAttachment(file, 1), ExFileOpenError);
    // The failure must come before anything is added to the page, in memory as well as in the file
    // saved below.
    EXPECT_EQ(doc->GetAnnotations(1)->Count(), 0);
    EXPECT_TRUE(QpdfAnnots(SaveAs(*doc, dir, "out"), 1).empty());
}
