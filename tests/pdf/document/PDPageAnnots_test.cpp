// The page's annotation list against qpdf on the corpus, attachments
// against pdfdetach, removal, and new annotations of every writable kind
// checked by qpdf and painted by pdftoppm and mutool inside their
// rectangle only.

#include "../core/PDFBuilder.h"
#include "../render/PeerLine.h"
#include "AnnotFixtures.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDButtonCharacteristics.h"
#include "PDCaretAnnot.h"
#include "PDCircleAnnot.h"
#include "PDDestination.h"
#include "PDFileAttachmentAnnot.h"
#include "PDFormField.h"
#include "PDFreeTextAnnot.h"
#include "PDGoToAction.h"
#include "PDInteger.h"
#include "PDLineAnnot.h"
#include "PDLinkAnnot.h"
#include "PDMarkUpAnnot.h"
#include "PDName.h"
#include "PDPolyLineAnnot.h"
#include "PDPolygonAnnot.h"
#include "PDReal.h"
#include "PDSoundAnnot.h"
#include "PDSquareAnnot.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDTextAnnot.h"
#include "PagePicture.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QPainter>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <iostream>
#include <set>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The /NM texts of the page's list, in order.
std::string Names(const LoadedPage& APage) {
    // Joins with one space, so a test can check names and order in a single string such as "A B D
    // C". The separator is left out while the result is still empty, which also happens when the
    // leading annotations have no name.
    std::string out;
    for (TqzPDAnnot* a : APage.annots()) out += (out.empty() ? "" : " ") + a->GetName();
    return out;
}

// The object numbers /Annots refers to, in order.
std::vector<uint32_t> AnnotsRefs(TqzPDPage& APage) {
    // An /Annots that is missing or not an array fails the cast and gives an empty result instead
    // of a crash, because the loop condition tests the pointer first. The page's dictionary is
    // read directly, not the page's own list, so tests can check that the two stay in step after
    // an insertion or removal.
    std::vector<uint32_t> out;
    auto* annots = dynamic_cast<TqzPDArray*>(APage.GetDict()->LookUp("Annots"));
    for (int32_t i = 0; annots && i < annots->GetLength(); ++i) out.push_back(annots->GetRefObj(i)->GetObjNumber());
    return out;
}

std::string Sha256(const std::string& ABytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(ABytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// A value that is missing or not a number becomes NaN. EXPECT_NEAR fails for NaN because no
// comparison with it holds, so a bad entry cannot pass as 0.
double JsonNumber(const QJsonValue& AValue) { return AValue.toDouble(std::nan("")); }

// Compares the page lists of a file with what qpdf sees in /Annots: the
// same dictionaries in the same order (repeats and the kinds without a
// class left out), with subtype, rectangle, flags, contents and colour.
void ExpectSameAsQpdf(const fs::path& AFile, const std::string& APassword, size_t& ACompared) {
    // The password has to be handed over before LoadDocument, since an encrypted file is opened
    // with it. An empty password skips the step, which is how the plain and the repacked files are
    // loaded.
    auto doc = std::make_unique<TqzPDDocument>();
    if (!APassword.empty()) doc->Authorize(TqzPDPermissions{}, APassword);
    doc->LoadDocument(AFile);
    const auto peer = QpdfPageAnnots(AFile, APassword);
    // The page counts must agree before the loop uses qpdf's index on our pages. A fatal assertion
    // in a helper returns from the helper alone, so the calling test goes on with its next file.
    ASSERT_EQ(static_cast<size_t>(doc->PageCount()), peer.size()) << AFile;
    // Subtypes that qpdf reports but our list leaves out. They are dropped from the expected list
    // too, otherwise the index i below would pair different annotations.
    const std::set<QString> skipped = {"/Stamp", "/Ink", "/PrinterMark", "/TrapNet", "/Watermark", "/3D"};
    for (size_t p = 0; p < peer.size(); ++p) {
        // Every widget is an item of its own, those of a field with several
        // widgets too (with its own rectangle).
        std::vector<QJsonObject> want;
        // Holds the references already met on this page. An annotation referred to twice counts
        // once, at its first place, while a dictionary written directly in the array has no
        // reference string and is kept each time.
        std::set<QString> seen;
        for (const auto& [stored, value] : peer[p]) {
            if (!value.isObject()) continue;
            if (stored.isString() && !seen.insert(stored.toString()).second) continue;
            const QJsonObject d = value.toObject();
            const QJsonValue subtype = d.value("/Subtype");
            // A dictionary without /Subtype stays in the expected list and is later taken for a
            // widget, as for a form field listed directly. A /Subtype that is present but not a
            // string is dropped.
            if (skipped.count(subtype.toString()) || (!subtype.isUndefined() && !subtype.isString())) continue;
            want.push_back(d);
        }
        // GetPage counts from 1 while qpdf's list counts from 0, hence p + 1. A page without
        // /Annots gives a null list, which is counted as zero entries below.
        const auto* list = doc->GetPage(static_cast<int32_t>(p + 1))->GetAnnots();
        const size_t got = list ? list->size() : 0;
        ASSERT_EQ(got, want.size()) << AFile << " page " << p + 1;
        for (size_t i = 0; i < got; ++i) {
            TqzPDAnnot& a = *(*list)[i];
            const QJsonObject& d = want[i];
            const std::string where = AFile.filename().string() + " p" + std::to_string(p + 1) + " #" + std::to_string(i);
            const QString subtype = d.contains("/Subtype") ? d.value("/Subtype").toString() : "/Widget";
            // PDAnnotTypeName gives the name without the slash that qpdf's JSON keeps, so one is
            // put in front before comparing.
            EXPECT_EQ("/" + std::string(PDAnnotTypeName(a.GetAnnotType())), subtype.toStdString()) << where;
            const QJsonArray rect = d.value("/Rect").toArray();
            // GetPDFRect holds the four numbers in the order in which /Rect stores them, so GetTop
            // is compared with the second number and GetBottom with the fourth. No flip to
            // coordinates from the page top happens here.
            if (const TqzPDRect* r = a.GetPDFRect(); r && rect.size() == 4) {
                EXPECT_NEAR(r->GetLeft(), JsonNumber(rect[0]), 1e-4) << where;
                EXPECT_NEAR(r->GetTop(), JsonNumber(rect[1]), 1e-4) << where;
                EXPECT_NEAR(r->GetRight(), JsonNumber(rect[2]), 1e-4) << where;
                EXPECT_NEAR(r->GetBottom(), JsonNumber(rect[3]), 1e-4) << where;
            } else {
                // Reached when our rectangle is null or qpdf's array does not have four numbers.
                // The two must go together: a null rectangle beside a four-number /Rect fails, and
                // so does a rectangle made from an array of another length.
                EXPECT_EQ(r == nullptr, rect.size() != 4) << where;
            }
            // The mask keeps the low ten bits, 1 + 2 + ... + 512 = 1023, so a stored /F of 1028 is
            // expected to read as 4. A missing /F counts as 0.
            EXPECT_EQ(a.GetFlags(), d.value("/F").toInt() & 1023) << where;
            const QString contents = d.value("/Contents").toString();
            // qpdf's JSON marks text strings with "u:". The two characters are cut off before
            // comparing, and contents without the mark are not compared.
            if (contents.startsWith("u:")) {
                EXPECT_EQ(a.GetContents(), contents.mid(2).toStdString()) << where;
            }
            const QJsonArray c = d.value("/C").toArray();
            const TqzPDColorValue colour = a.GetColor();
            // The number of entries in /C decides the colour space, so the space we report is
            // turned back into a count: none 0, grey 1, CMYK 4 and otherwise 3. The count is
            // checked first, and the loop below stays within both lengths because that check does
            // not stop the test.
            const size_t n = colour.ColorSpace == TqzPDColorSpaceType::csNone         ? 0
                             : colour.ColorSpace == TqzPDColorSpaceType::csDeviceGray ? 1
                             : colour.ColorSpace == TqzPDColorSpaceType::csDeviceCMYK ? 4
                                                                                      : 3;
            EXPECT_EQ(n, static_cast<size_t>(c.size())) << where;
            for (size_t k = 0; k < n && k < static_cast<size_t>(c.size()); ++k)
                EXPECT_NEAR(colour.Value[k], JsonNumber(c[static_cast<int>(k)]), 1e-6) << where;
            ++ACompared;
        }
    }
}

// Pixels (x, y from the top) where two renderings of the same size differ.
struct Diff {
    // The minimum starts above any real pixel position and the maximum below, so the first
    // differing pixel sets all four. A maxX still at -1 therefore means that no difference was
    // recorded, which is what any() tests.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool any() const { return maxX >= 0; }
};
Diff Differences(const std::string& A, const std::string& B) {
    Diff d;
    const NetpbmHeader ha = readNetpbmHeader(A), hb = readNetpbmHeader(B);
    // Images of different size, or a first image that is not binary RGB, give an empty Diff, which
    // callers read as nothing painted. A case that expects paint then fails at its any() check.
    if (ha.width != hb.width || ha.height != hb.height || ha.magic != "P6") return d;
    for (int y = 0; y < ha.height; ++y)
        for (int x = 0; x < ha.width; ++x) {
            // Three bytes per pixel, rows from the top without padding. In a 200 pixel wide image,
            // pixel (50, 60) starts at (60 * 200 + 50) * 3 = 36150 bytes after the header.
            const size_t i = static_cast<size_t>(y * ha.width + x) * 3;
            if (A.compare(ha.dataAt + i, 3, B, hb.dataAt + i, 3) != 0) {
                d.minX = std::min(d.minX, x), d.maxX = std::max(d.maxX, x);
                d.minY = std::min(d.minY, y), d.maxY = std::max(d.maxY, y);
            }
        }
    return d;
}

std::string Poppler(const fs::path& AFile, const fs::path& AOut) {
    // With -singlefile pdftoppm adds just ".ppm" to the given name and no page number, so the path
    // read back is known beforehand. At 72 dpi one pixel is one point, which lets tests compare
    // pixel positions with page coordinates directly.
    run({"pdftoppm", "-r", "72", "-singlefile", AFile.string(), AOut.string()});
    return readFile(AOut.string() + ".ppm");
}

std::string Mupdf(const fs::path& AFile, const fs::path& AOut) {
    // Unlike pdftoppm, mutool wants the full output name and takes the image format from its
    // ending. The last argument is the page to draw.
    run({"mutool", "draw", "-q", "-r", "72", "-o", AOut.string() + ".ppm", AFile.string(), "1"});
    return readFile(AOut.string() + ".ppm");
}

}  // namespace

TEST(PDPageAnnots, ListKeepsOrderOnceEachAndSkipsWhatIsNoAnnotation) {
    const std::vector<std::string> objects = {
        "<< /Subtype /Text /Rect [0 0 1 1] /NM (A) >>", "<< /Subtype /Square /Rect [0 0 1 1] /NM (B) >>",
        "<< /Subtype /Stamp /Rect [0 0 1 1] /NM (S) >>", "<< /Subtype /Link /Rect [0 0 1 1] /NM (C) >>"};
    // The fixture's annotations are objects 5 to 8. The second "5 0 R" is dropped as a repeat, 7
    // is a stamp, and 12, (x) and null are no dictionaries. The line written directly in the array
    // counts as an annotation and keeps its place before object 8, giving A B D C.
    auto l = LoadPage(AnnotPdf(objects, 800, "[5 0 R 6 0 R 5 0 R 7 0 R 12 (x) null << /Subtype /Line /NM (D) >> 8 0 R]"));
    EXPECT_EQ(Names(l), "A B D C");
    EXPECT_EQ(l.page->GetAnnots(), l.page->GetAnnots());  // built once

    // A page without /Annots: no list, no attachments, nothing removed.
    auto none = LoadPage(onePagePdf("[0 0 10 10]", "<< >>", ""));
    EXPECT_EQ(none.page->GetAnnots(), nullptr);
    EXPECT_EQ(none.page->GetAttachmentCount(), 0);
    EXPECT_EQ(none.page->GetAttachment(0), nullptr);
    // An annotation that belongs to no page, and an index on a page without a list, are both
    // ignored here. Neither removal may throw or create an /Annots entry. On a page that has a
    // list, an index out of range does throw, as the removal test below checks.
    TqzPDTextAnnot stray;
    none.page->RemoveAnnot(&stray);
    none.page->RemoveAnnot(0);
    EXPECT_EQ(none.page->GetDict()->LookUp("Annots"), nullptr);
    // /Annots that is not an array: an empty list.
    auto odd = LoadPage(AnnotPdf({}, 800, "<< /Subtype /Text >>"));
    ASSERT_NE(odd.page->GetAnnots(), nullptr);
    EXPECT_TRUE(odd.page->GetAnnots()->empty());
}

TEST(PDPageAnnots, AttachmentsByIndex) {
    const std::string fs = " /FS << /F (a.txt) >>";
    auto l = LoadPage(AnnotPdf({"<< /Subtype /FileAttachment /Rect [0 0 1 1] /NM (one)" + fs + " >>",
                                "<< /Subtype /Link /Rect [0 0 1 1] /NM (link) >>",
                                "<< /Subtype /FileAttachment /Rect [0 0 1 1] /NM (two)" + fs + " >>"}));
    // Attachment indexes count the file attachments alone and skip the other kinds. Index 1 is
    // therefore "two", although it is the third annotation of the page, and an index outside 0..1
    // gives null instead of throwing.
    EXPECT_EQ(l.page->GetAttachmentCount(), 2);
    ASSERT_NE(l.page->GetAttachment(1), nullptr);
    EXPECT_EQ(l.page->GetAttachment(1)->GetName(), "two");
    EXPECT_EQ(l.page->GetAttachment(2), nullptr);
    EXPECT_EQ(l.page->GetAttachment(-1), nullptr);
}

TEST(PDPageAnnots, RemovalTakesOutOfAnnotsKidsListAndSavedFile) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // Three annotations, and a field whose widget (a field itself) is in
    // /Annots and in its parent's /Kids.
    MiniPdf pdf;
    // Objects are numbered in the order they are added, starting at 1, and the references in the
    // text rely on it. Here the annotations are 5 to 7, the widget is 8 and its field is 9, so an
    // object added in between would shift the references.
    pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R] >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
            "/Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>");
    pdf.addStream("<<", "");
    pdf.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (A) >>");
    pdf.add("<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /NM (B) >>");
    pdf.add("<< /Type /Annot /Subtype /Circle /Rect [0 0 1 1] /NM (C) >>");
    pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /NM (W) /T (w) /Parent 9 0 R >>");
    pdf.add("<< /FT /Tx /T (field) /Kids [8 0 R] >>");
    auto l = LoadPage(pdf.bytes());
    ASSERT_EQ(Names(l), "A B C W");

    // With four annotations the valid indexes are 0 to 3, so 4 is the first one past the end. Both
    // calls must throw before changing anything, since the removals below count on the full list.
    EXPECT_THROW(l.page->RemoveAnnot(4), std::out_of_range);
    EXPECT_THROW(l.page->RemoveAnnot(-1), std::out_of_range);
    l.page->RemoveAnnot(0);
    EXPECT_EQ(Names(l), "B C W");
    EXPECT_EQ(AnnotsRefs(*l.page), std::vector<uint32_t>({6, 7, 8}));
    // By object: the widget leaves /Annots; a field listing it in /Kids
    // is walked only when listed in /Annots itself.
    l.page->RemoveAnnot(l.annots()[2]);
    EXPECT_EQ(Names(l), "B C");
    EXPECT_EQ(AnnotsRefs(*l.page), std::vector<uint32_t>({6, 7}));
    // Positions shift down after each removal, so the list is fetched again and the index counts
    // what is left: after A and W have gone, index 1 is C.
    l.page->RemoveAnnot(l.annots()[1]);  // the last one
    EXPECT_EQ(AnnotsRefs(*l.page), std::vector<uint32_t>({6}));

    TempDir dir;
    SaveTo(*l.doc, dir / "removed.pdf");
    EXPECT_EQ(run({"qpdf", "--check", (dir / "removed.pdf").string()}).exitCode, 0);
    std::set<std::string> names;
    // The search runs over all objects of the saved file and not just over the page's list, so an
    // annotation dropped from /Annots but still written as a loose object would show up here. The
    // "u:" in the expected names is qpdf's mark for text.
    const QJsonObject objects = QpdfObjects(dir / "removed.pdf");
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (const QJsonValue nm = it.value().toObject().value("value").toObject().value("/NM"); nm.isString())
            names.insert(nm.toString().toStdString());
    // The widget's field still lists it: the form keeps it (removing fields
    // is the form's business).
    EXPECT_EQ(names, std::set<std::string>({"u:B", "u:W"}));

    // A field listed in /Annots with its widget in both /Annots and /Kids:
    // removing the field takes its widget out of /Annots too; removing a
    // widget found through a field's /Kids takes it out of the /Kids.
    MiniPdf form;
    form.add("<< /Type /Catalog /Pages 2 0 R >>");
    form.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    form.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R] >>");
    form.add("<< >>");
    form.add("<< /FT /Btn /NM (F) /Rect [0 0 1 1] /Kids [6 0 R] >>");
    form.add("<< /Subtype /Widget /NM (K) /Rect [0 0 1 1] /Parent 5 0 R >>");
    form.add("<< /FT /Tx /NM (G) /Rect [0 0 1 1] /Kids [8 0 R] >>");
    form.add("<< /Subtype /Widget /NM (L) /Rect [0 0 1 1] /Parent 7 0 R >>");
    auto f = LoadPage(form.bytes());
    // F and G are field dictionaries without a /Subtype, yet they count as annotations because
    // /Annots lists them. L is reachable only through G's /Kids, so it is not in the page's list.
    ASSERT_EQ(Names(f), "F K G");
    f.page->RemoveAnnot(0);
    EXPECT_EQ(AnnotsRefs(*f.page), std::vector<uint32_t>({7}));
    // A fresh wrapper around object 8, which is not an item of the page's list, so the page cannot
    // find it by comparing pointers. The removal has to work from the object underneath and reach
    // it through the /Kids of field 7, which itself stays in /Annots.
    TqzPDAnnot kidL(f.doc.get(), f.page, f.doc->GetBaseDoc()->GetObject(8));
    f.page->RemoveAnnot(&kidL);
    auto* kids = dynamic_cast<TqzPDArray*>(dynamic_cast<TqzPDDictionary*>(f.doc->GetBaseDoc()->GetObject(7))->LookUp("Kids"));
    EXPECT_EQ(kids->GetLength(), 0);
    EXPECT_EQ(AnnotsRefs(*f.page), std::vector<uint32_t>({7}));
}

TEST(PDPageAnnots, RemovalTakesThePopupAlongAndLeavesNothingLeadingBack) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // A note with its pop-up (linked both ways), a reply to it, and a
    // square with a pop-up that points back at itself.
    const std::vector<std::string> objects = {
        "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /NM (note) /Popup 6 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /NM (pop) /Parent 5 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /NM (reply) /IRT 5 0 R >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /NM (sq) /Popup 9 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /NM (self) /Parent 9 0 R /Popup 9 0 R >>"};
    auto l = LoadPage(AnnotPdf(objects, 200));
    ASSERT_EQ(Names(l), "note pop reply sq self");
    // Removing object 5 also takes its pop-up 6 along, so two entries leave the list at once and
    // 7, 8 and 9 remain. The reply's /IRT pointed at the removed note and has to go as well,
    // otherwise the reply would lead back to it.
    l.page->RemoveAnnot(0);
    EXPECT_EQ(Names(l), "reply sq self");
    EXPECT_EQ(AnnotsRefs(*l.page), std::vector<uint32_t>({7, 8, 9}));
    EXPECT_EQ(l.annots()[0]->GetDict()->LookUp("IRT"), nullptr);
    // After the first removal index 2 is object 9, whose /Popup and /Parent both name itself. A
    // removal that follows /Popup has to end here instead of going round, and the square's /Popup
    // to object 9 must be cleared too.
    l.page->RemoveAnnot(2);  // the self-referring pop-up
    EXPECT_EQ(Names(l), "reply sq");
    TempDir dir;
    SaveTo(*l.doc, dir / "out.pdf");
    std::set<std::string> names;
    const QJsonObject saved = QpdfObjects(dir / "out.pdf");
    for (auto it = saved.begin(); it != saved.end(); ++it)
        if (const QJsonValue nm = it.value().toObject().value("value").toObject().value("/NM"); nm.isString())
            names.insert(nm.toString().toStdString());
    // A reference left behind in the reply or the square could keep a removed dictionary in the
    // file. Finding just these two names among all saved objects shows that nothing still leads to
    // the note or to either pop-up.
    EXPECT_EQ(names, std::set<std::string>({"u:reply", "u:sq"}));

    // A corpus file: the square goes with its pop-up; the circle and its
    // pop-up keep their order.
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(corpusDir() / "feature-files" / "annotation-square-circle.pdf");
    doc->GetPage(1)->RemoveAnnot(0);
    SaveTo(*doc, dir / "corpus.pdf");
    EXPECT_EQ(run({"qpdf", "--check", (dir / "corpus.pdf").string()}).exitCode, 0);
    const auto annots = QpdfPageAnnots(dir / "corpus.pdf");
    ASSERT_EQ(annots.at(0).size(), 2u);
    EXPECT_EQ(annots[0][0].second.toObject().value("/Subtype").toString().toStdString(), "/Circle");
    EXPECT_EQ(annots[0][1].second.toObject().value("/Subtype").toString().toStdString(), "/Popup");
    const QJsonObject all = QpdfObjects(dir / "corpus.pdf");
    for (auto it = all.begin(); it != all.end(); ++it)
        EXPECT_NE(it.value().toObject().value("value").toObject().value("/Subtype").toString(), "/Square");
}

TEST(PDPageAnnots, NewAnnotationsAreWrittenWithTheirEntries) {
    auto l = LoadPage(onePagePdf("[0 0 200 800]", "<< >>", ""));
    TqzPDPage& page = *l.page;
    // Looks up the page's list again at each call, so it gives the dictionary of the annotation
    // inserted last and not the one that was last when the lambda was made.
    const auto last = [&]() { return l.annots().back()->GetDict(); };

    TqzPDSquareAnnot square;
    square.SetTransparantInterior(true);
    square.SetRect(TqzPDRect(10, 30, 50, 20));
    square.SetBorderStyle(TqzAnnotBorderStyle::absDashed);
    page.InsertAnnotation(square);
    EXPECT_EQ(AnnotsRefs(page).size(), 1u);
    TqzPDDictionary* d = last();
    // A transparent interior is expressed by leaving /IC out. The border effect is written even
    // though none was set, with style S and intensity 0.
    EXPECT_EQ(d->LookUp("IC"), nullptr);
    auto* be = dynamic_cast<TqzPDDictionary*>(d->LookUp("BE"));
    ASSERT_NE(be, nullptr);
    EXPECT_EQ(dynamic_cast<TqzPDName*>(be->LookUp("S"))->GetValue(), "S");
    EXPECT_EQ(dynamic_cast<TqzPDReal*>(be->LookUp("I"))->GetValue(), 0);
    auto* bs = dynamic_cast<TqzPDDictionary*>(d->LookUp("BS"));
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->GetKey(0), "D");  // the dash comes first
    EXPECT_EQ(dynamic_cast<TqzPDReal*>(d->LookUp("CA"))->GetValue(), 1);  // opaque unless set
    EXPECT_EQ(dynamic_cast<TqzPDString*>(d->LookUp("M"))->GetString().substr(0, 2), "D:");
    EXPECT_EQ(page.GetAnnots()->back()->GetRect()->GetTop(), 30);

    TqzPDPolygonAnnot polygon;
    polygon.SetVertices("10,20,30,40");
    page.InsertAnnotation(polygon);
    EXPECT_EQ(AnnotsRefs(page).size(), 2u);
    auto* vertices = dynamic_cast<TqzPDArray*>(last()->LookUp("Vertices"));
    ASSERT_NE(vertices, nullptr);
    // Positions are given from the top of the page and stored from the bottom. On this 800 point
    // page the first vertex, 10,20, is stored as 10 and 800 - 20 = 780. The line's Y2 of 40 below
    // becomes 760 in the same way.
    EXPECT_EQ(dynamic_cast<TqzPDReal*>(vertices->Get(1))->GetValue(), 780);

    TqzPDLineAnnot line;
    line.SetX1(10), line.SetY1(20), line.SetX2(30), line.SetY2(40);
    page.InsertAnnotation(line);
    auto* points = dynamic_cast<TqzPDArray*>(last()->LookUp("L"));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(dynamic_cast<TqzPDReal*>(points->Get(3))->GetValue(), 760);

    TqzPDFreeTextAnnot free;
    free.GetFont().SetName("Times");
    free.GetFont().SetSize(12);
    free.GetFont().SetStyle(fsBold | fsItalic);
    // The lowest byte of the colour number is red, so 0x0000FF is written as #FF0000 in the style
    // string. Size, bold and italic all end up in that one string, while the centring appears both
    // there and as 1 in /Q.
    free.GetFont().SetColor(0x0000FF);
    free.SetTextAllign(TqzFreeTextAllign::ftCentered);
    page.InsertAnnotation(free);
    EXPECT_EQ(dynamic_cast<TqzPDInteger*>(last()->LookUp("Q"))->GetValue(), 1);
    EXPECT_EQ(dynamic_cast<TqzPDString*>(last()->LookUp("DS"))->GetString(),
              "font:italic bold 12pt Times;text-align:center;color:#FF0000");

    // Kinds without a writer change nothing; bad vertex text leaves nothing.
    const size_t before = AnnotsRefs(page).size();
    // Compared again after the three insertions below, together with the length of /Annots. An
    // insertion that throws halfway, on the vertex "x" or on the file that cannot be opened, must
    // not leave objects behind in the document.
    const int32_t lastNumber = l.doc->GetLastObjectNumber();
    TqzPDSoundAnnot sound;
    page.InsertAnnotation(sound);
    TqzPDPolyLineAnnot bad;
    bad.SetVertices("1,2,x");
    EXPECT_THROW(page.InsertAnnotation(bad), EConvertError);
    TqzPDFileAttachmentAnnot missing;
    missing.SetFileName("/no/such/file.bin");
    EXPECT_THROW(page.InsertAnnotation(missing), ExFileOpenError);
    EXPECT_EQ(AnnotsRefs(page).size(), before);
    EXPECT_EQ(l.doc->GetLastObjectNumber(), lastNumber);

    // /Annots that is not an array keeps its object first.
    auto odd = LoadPage(AnnotPdf({"<< /Subtype /Text /Rect [0 0 1 1] >>"}, 800, "5 0 R"));
    TqzPDTextAnnot note;
    odd.page->InsertAnnotation(note);
    const auto refs = AnnotsRefs(*odd.page);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], 5u);
}

TEST(PDPageAnnots, EachWritableKindPassesQpdfAndPaintsOnlyInsideItsRectangle) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    TempDir dir;
    const fs::path blank = dir / "blank.pdf";
    writeFile(blank, onePagePdf("[0 0 200 200]", "<< >>", ""));
    writeFile(dir / "attached.txt", "attached bytes\n");
    // The blank page is drawn once by each peer, and each result serves as the background for that
    // same peer. Whatever differs later comes from the annotation and not from differences between
    // the two renderers.
    const std::string popplerBase = Poppler(blank, dir / "pb"), mupdfBase = Mupdf(blank, dir / "mb");
    // The rectangle from the top: x 50..130, y 60..110 (pixels at 72 dpi).
    const double x = 50, y = 60, w = 80, h = 50;
    // The marked area runs from 64.5 to 115.5 across and from 63 to 107 down. That leaves 14.5
    // points on the left and right, so paint reaching somewhat past the ends of the quad still
    // lies inside the rectangle.
    const double ql = x + h / 4 + 2, qr = x + w - h / 4 - 2, qt = y + 3, qb = y + h - 3;
    const auto markup = [&](TqzMarkUpType AType) {
        // The inner lambda copies what it uses, because it runs long after markup has returned and
        // AType is gone by then. Capturing by reference here would read a dead parameter.
        return [=](TqzPDDocument&, TqzPDPage&) {
            auto m = std::make_unique<TqzPDMarkUpAnnot>(AType);
            // The corners go in as top left, top right, bottom left, bottom right, a zigzag and
            // not a walk around the edge. Swapping the last two would cross the sides of the quad.
            m->SetQuadPoints(ql, qt, qr, qt, ql, qb, qr, qb);
            return std::unique_ptr<TqzPDAnnot>(std::move(m));
        };
    };
    using Make = std::function<std::unique_ptr<TqzPDAnnot>(TqzPDDocument&, TqzPDPage&)>;
    struct Case {
        std::string kind;
        Make make;
        std::vector<std::string> keys;  // entries of the kind qpdf must show
        // Both peers are expected to paint unless a case says otherwise. A false means that the
        // peer's picture must stay equal to the blank page, so the test also notices when a peer
        // starts drawing that kind.
        bool popplerPaints = true, mupdfPaints = true;
    };
    const std::vector<Case> cases = {
        {"Text", [](auto&, auto&) { return std::make_unique<TqzPDTextAnnot>(); }, {"/Open"}},
        {"Link",
         [](TqzPDDocument& D, TqzPDPage& P) {
             // The destination is built from the document and page the annotation goes into, which
             // is why a Make receives both. The other makers ignore them.
             auto link = std::make_unique<TqzPDLinkAnnot>();
             link->SetAction(std::make_unique<TqzPDGoToAction>(
                 std::make_unique<TqzPDDestination>(&D, &P, TqzPageDisplayOptions::FitAll)));
             return std::unique_ptr<TqzPDAnnot>(std::move(link));
         },
         {"/H", "/A"}, true, false},  // mutool draws no link borders
        {"FreeText", [](auto&, auto&) { return std::make_unique<TqzPDFreeTextAnnot>(); }, {"/Q", "/DS"}},
        {"Line",
         [&](auto&, auto&) {
             auto line = std::make_unique<TqzPDLineAnnot>();
             // Runs from (52, 108) to (128, 62), two points inside the rectangle, which leaves
             // room for the width of the stroke. The polygon and polyline vertices below stay
             // within the same limits.
             line->SetX1(x + 2), line->SetY1(y + h - 2), line->SetX2(x + w - 2), line->SetY2(y + 2);
             return std::unique_ptr<TqzPDAnnot>(std::move(line));
         },
         {"/IC", "/L", "/LE"}},
        {"Square", [](auto&, auto&) { return std::make_unique<TqzPDSquareAnnot>(); }, {"/IC", "/BE"}},
        {"Circle", [](auto&, auto&) { return std::make_unique<TqzPDCircleAnnot>(); }, {"/IC", "/BE"}},
        {"Polygon",
         [&](auto&, auto&) {
             auto p = std::make_unique<TqzPDPolygonAnnot>();
             p->SetVertices("90,62,128,108,52,108");
             return std::unique_ptr<TqzPDAnnot>(std::move(p));
         },
         {"/IC", "/BE", "/Vertices"}},
        {"PolyLine",
         [&](auto&, auto&) {
             auto p = std::make_unique<TqzPDPolyLineAnnot>();
             p->SetVertices("90,62,128,108,52,108");
             return std::unique_ptr<TqzPDAnnot>(std::move(p));
         },
         {"/IC", "/LE", "/Vertices"}},
        {"Highlight", markup(TqzMarkUpType::maHighlight), {"/QuadPoints"}},
        {"Underline", markup(TqzMarkUpType::maUnderline), {"/QuadPoints"}},
        {"Squiggly", markup(TqzMarkUpType::maSquiggly), {"/QuadPoints"}},
        {"StrikeOut", markup(TqzMarkUpType::maStrikeOut), {"/QuadPoints"}},
        // pdftoppm synthesises no caret.
        {"Caret", [](auto&, auto&) { return std::make_unique<TqzPDCaretAnnot>(); }, {"/Sy"}, false, true},
        {"FileAttachment",
         [&](auto&, auto&) {
             auto a = std::make_unique<TqzPDFileAttachmentAnnot>();
             a->SetFileName((dir / "attached.txt").string());
             return std::unique_ptr<TqzPDAnnot>(std::move(a));
         },
         {"/Name", "/Subj", "/FS"}},
    };
    const std::vector<std::string> common = {"/Rect", "/C", "/F", "/CA", "/Type", "/T", "/NM", "/Contents", "/BS", "/M"};
    for (const auto& c : cases) {
        // A new document for each case, so the page holds one annotation and the comparison with
        // the blank page shows that one alone.
        auto l = LoadPage(readFile(blank));
        auto annot = c.make(*l.doc, *l.page);
        // The second argument is the edge farther from the page top. On the 200 point page y + h =
        // 110 is stored as 200 - 110 = 90 and y = 60 as 140, which gives the /Rect [50 90 130 140]
        // expected below.
        annot->SetRect(TqzPDRect(x, y + h, x + w, y));
        annot->SetContents("note " + c.kind);
        TqzPDColorValue red;
        red.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
        red.Value = {1, 0, 0, 0};
        annot->SetColor(red);
        annot->SetFlag(afPrint, true);
        l.page->InsertAnnotation(*annot);
        const fs::path out = dir / (c.kind + ".pdf");
        SaveTo(*l.doc, out);
        const auto check = run({"qpdf", "--check", out.string()});
        EXPECT_EQ(check.exitCode, 0) << c.kind << check.out << check.err;

        const auto annots = QpdfPageAnnots(out);
        ASSERT_EQ(annots.size(), 1u);
        ASSERT_EQ(annots[0].size(), 1u) << c.kind;
        const QJsonObject d = annots[0][0].second.toObject();
        EXPECT_EQ(d.value("/Subtype").toString().toStdString(), "/" + c.kind);
        for (const auto& key : common) EXPECT_TRUE(d.contains(QString::fromStdString(key))) << c.kind << key;
        for (const auto& key : c.keys) EXPECT_TRUE(d.contains(QString::fromStdString(key))) << c.kind << key;
        const QJsonArray rect = d.value("/Rect").toArray();
        EXPECT_EQ(std::vector<double>({rect[0].toDouble(), rect[1].toDouble(), rect[2].toDouble(), rect[3].toDouble()}),
                  std::vector<double>({50, 90, 130, 140}))
            << c.kind;
        EXPECT_EQ(d.value("/Contents").toString().toStdString(), "u:note " + c.kind);

        // Both peers draw the saved file, and each drawing is compared with that peer's own
        // picture of the blank page. If nothing was painted the loop skips the edge checks,
        // because the minima are then still at their huge starting value.
        for (const auto& [peer, painted, paints] :
             {std::tuple{"pdftoppm", Differences(popplerBase, Poppler(out, dir / ("p" + c.kind))), c.popplerPaints},
              std::tuple{"mutool", Differences(mupdfBase, Mupdf(out, dir / ("m" + c.kind))), c.mupdfPaints}}) {
            EXPECT_EQ(painted.any(), paints) << c.kind << " " << peer;
            if (!painted.any()) continue;
            // One pixel of anti-aliasing at the edges.
            EXPECT_GE(painted.minX, 49) << c.kind << " " << peer;
            EXPECT_GE(painted.minY, 59) << c.kind << " " << peer;
            EXPECT_LE(painted.maxX, 130) << c.kind << " " << peer;
            EXPECT_LE(painted.maxY, 110) << c.kind << " " << peer;
        }
    }
}

// Annotations added through the page get an appearance stream drawn as
// their border, colours, interior colour and opacity say, so our renderer
// draws them: each kind against pdftoppm of the same file after qpdf
// --generate-appearances, no further from it than mutool less 3 dB and 2
// points of pixels within tolerance. A change through a setter redraws it.
TEST(PDPageAnnots, NewAnnotationsGetAppearancesOurRendererDraws) {
    // A missing tool skips the whole test. The limits below are measured against pdftoppm and
    // mutool together, so a run with just one of them would have nothing to compare with.
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " missing";
    TempDir dir;
    const fs::path blank = dir / "blank.pdf";
    writeFile(blank, onePagePdf("[0 0 200 200]", "<< >>", ""));
    const auto rgb = [](double r, double g, double b) {
        TqzPDColorValue c;
        c.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
        c.Value = {r, g, b, 0};
        return c;
    };
    using Make = std::function<std::unique_ptr<TqzPDAnnot>()>;
    const struct {
        std::string kind;
        Make make;
        double border;
        TqzAnnotBorderStyle style;
        double opacity;
    } cases[] = {
        {"Square", [&] { auto a = std::make_unique<TqzPDSquareAnnot>(); a->SetInteriorColor(rgb(0, 0.6, 1)); return std::unique_ptr<TqzPDAnnot>(std::move(a)); },
         3, TqzAnnotBorderStyle::absSolid, 1},
        {"Circle", [&] { auto a = std::make_unique<TqzPDCircleAnnot>(); a->SetInteriorColor(rgb(1, 1, 0)); return std::unique_ptr<TqzPDAnnot>(std::move(a)); },
         2, TqzAnnotBorderStyle::absDashed, 0.5},
        {"Line", [&] {
             auto a = std::make_unique<TqzPDLineAnnot>();
             // The points are measured from the top of the page, like the rectangle set below,
             // which spans 50..150 across and 60..150 down. They stay at least 10 points away from
             // its edges, leaving room for the arrow head.
             a->SetX1(60), a->SetY1(140), a->SetX2(140), a->SetY2(70);
             a->SetLineEndingStyle(TqzLineStyle::laClosedArrow);
             a->SetInteriorColor(rgb(0, 0, 1));
             return std::unique_ptr<TqzPDAnnot>(std::move(a)); },
         2, TqzAnnotBorderStyle::absSolid, 1},
        {"Polygon", [&] {
             auto a = std::make_unique<TqzPDPolygonAnnot>();
             a->SetVertices("100,62,148,148,52,148");
             a->SetInteriorColor(rgb(0.2, 0.8, 0.2));
             return std::unique_ptr<TqzPDAnnot>(std::move(a)); },
         1.5, TqzAnnotBorderStyle::absSolid, 1},
        {"PolyLine", [&] {
             auto a = std::make_unique<TqzPDPolyLineAnnot>();
             a->SetVertices("60,70,140,100,60,140");
             a->SetLineEndingStyle(TqzLineStyle::laOpenArrow);
             return std::unique_ptr<TqzPDAnnot>(std::move(a)); },
         2, TqzAnnotBorderStyle::absSolid, 1},
        {"Text", [] { return std::unique_ptr<TqzPDAnnot>(std::make_unique<TqzPDTextAnnot>()); }, 1,
         TqzAnnotBorderStyle::absSolid, 1},
        {"FreeText", [] {
             auto a = std::make_unique<TqzPDFreeTextAnnot>();
             a->GetFont().SetSize(14);
             a->GetFont().SetColor(0x800000);  // dark blue
             return std::unique_ptr<TqzPDAnnot>(std::move(a)); },
         1, TqzAnnotBorderStyle::absSolid, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path out = dir / (c.kind + ".pdf"), peer = dir / (c.kind + "-qpdf.pdf");
        {
            // The document lives only inside this block, so the steps after it work from the saved
            // file. The settings are made before InsertAnnotation because the appearance is drawn
            // from them at that point, and /AP is checked before qpdf touches the file.
            auto l = LoadPage(readFile(blank));
            auto annot = c.make();
            annot->SetRect(TqzPDRect(50, 150, 150, 60));
            annot->SetContents("Note text for " + c.kind);
            annot->SetColor(rgb(0.8, 0, 0));
            annot->SetBorderWidth(c.border);
            annot->SetBorderStyle(c.style);
            annot->SetOpacity(c.opacity);
            annot->SetFlag(afPrint, true);
            l.page->InsertAnnotation(*annot);
            TqzPDDictionary* d = l.annots().back()->GetDict();
            ASSERT_NE(d->LookUp("AP"), nullptr);
            SaveTo(*l.doc, out);
        }
        ASSERT_LE(run({"qpdf", "--generate-appearances", out.string(), peer.string()}).exitCode, 3);
        for (const int dpi : {72, 144}) {
            // Our renderer loads the same qpdf output that both peers draw, so a difference in
            // score comes from the drawing and not from the input.
            TqzPDDocument doc;
            doc.LoadDocument(peer);
            auto picture = doc.RenderPagePicture(1, dpi, dpi, true, false);
            ASSERT_TRUE(picture);
            QImage ours(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGB32);
            // The picture is replayed onto an image that would otherwise hold undefined pixels.
            // White matches the paper colour of the peers and is also what the count of inked
            // pixels below compares with.
            ours.fill(Qt::white);
            {
                QPainter painter(&ours);
                picture->Replay(painter, QRectF(0, 0, ours.width(), ours.height()));
            }
            int inked = 0;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) inked += ours.pixel(x, y) != qRgb(255, 255, 255);
            // The limit grows with the resolution: 50 pixels at 72 dpi and 100 at 144. Without it
            // an empty drawing could still score well, since most of the page is white in the
            // peers' pictures too.
            EXPECT_GT(inked, 50 * dpi / 72) << "our renderer draws it at " << dpi << " dpi";
            const QImage poppler = RenderPeerPage(peer, 1, dpi, false), mutool = RenderPeerPage(peer, 1, dpi, true);
            ASSERT_FALSE(poppler.isNull());
            ASSERT_FALSE(mutool.isNull());
            // Both scores use pdftoppm's picture as the reference, so mutool's score shows how far
            // two independent renderers lie apart on this annotation.
            const PeerScore o = ScoreAgainst(ours, poppler), m = ScoreAgainst(mutool, poppler);
            std::cout << c.kind << " at " << dpi << " dpi: ours psnr " << o.Psnr << " within " << o.Within
                      << ", mutool psnr " << m.Psnr << " within " << m.Within << "\n";
            // The cap at 45 dB keeps the demand reachable when mutool almost equals pdftoppm. If
            // mutool scores 50, ours needs 45 - 3 = 42, and if mutool scores 30, ours needs 27.
            // The share of pixels within tolerance may be 0.02 lower, such as 0.95 against 0.97.
            EXPECT_GE(o.Psnr, std::min(m.Psnr, 45.0) - 3) << dpi << " dpi";
            EXPECT_GE(o.Within, m.Within - 0.02) << dpi << " dpi";
        }
    }

    // Changed through a setter, a loaded annotation is drawn anew.
    auto l = LoadPage(readFile(blank));
    TqzPDSquareAnnot square;
    square.SetRect(TqzPDRect(50, 150, 150, 60));
    square.SetColor(rgb(1, 0, 0));
    l.page->InsertAnnotation(square);
    // Taken from the page's list, because the setters below must act on the annotation that is
    // part of the document and not on the local square that was passed in.
    TqzPDAnnot* loaded = l.annots().back();
    // Looks up /AP and its /N stream again at each call, since a setter may put a new stream in
    // place of the old one. The searches below look for content operators: RG sets the stroke
    // colour, rg the fill colour, w the line width, and B fills and strokes a path.
    const auto appearance = [&] {
        auto* ap = dynamic_cast<TqzPDDictionary*>(loaded->GetDict()->LookUp("AP"));
        return ap ? pdf::streamData(ap->LookUp("N")) : std::string("<none>");
    };
    EXPECT_NE(appearance().find("1 0 0 RG"), std::string::npos) << appearance();
    loaded->SetColor(rgb(0, 0, 1));
    EXPECT_NE(appearance().find("0 0 1 RG"), std::string::npos) << appearance();
    loaded->SetBorderWidth(4);
    EXPECT_NE(appearance().find("4 w"), std::string::npos) << appearance();
    // The cast relies on the page's list holding an object of the square's own class for the
    // annotation inserted above. With an interior colour set, the path must be filled as well as
    // stroked, hence the search for B after the one for rg.
    static_cast<TqzPDSquareAnnot*>(loaded)->SetInteriorColor(rgb(0, 1, 0));
    EXPECT_NE(appearance().find("0 1 0 rg"), std::string::npos) << appearance();
    EXPECT_NE(appearance().find(" B"), std::string::npos) << appearance();
}

TEST(PDPageAnnots, AttachmentsMatchPdfdetachByteForByte) {
    ORIVANT_REQUIRE_TOOL("pdfdetach");
    TempDir dir;
    // Two attachments written by the page writer: one binary, one text.
    std::string binary;
    // The factor 7919 is odd, so any 256 bytes in a row contain each byte value once, including
    // zeros and line ends that a text-minded writer could damage. The largest product, 69999 *
    // 7919, still fits an int.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) % 256);
    writeFile(dir / "data.bin", binary);
    writeFile(dir / "notes.txt", "plain notes\n");
    auto l = LoadPage(onePagePdf("[0 0 200 200]", "<< >>", ""));
    for (const char* name : {"data.bin", "notes.txt"}) {
        TqzPDFileAttachmentAnnot a;
        a.SetFileName((dir / name).string());
        a.SetRect(TqzPDRect(10, 40, 30, 20));
        l.page->InsertAnnotation(a);
    }
    EXPECT_EQ(l.page->GetAttachmentCount(), 2);
    const fs::path file = dir / "attached.pdf";
    SaveTo(*l.doc, file);

    // pdfdetach prints a count line and then one line per file, such as "1: data.bin". The count
    // line also starts with a digit but has no ": ", so it is left out. An empty line fails the
    // search before its first character is looked at.
    std::istringstream list(run({"pdfdetach", "-list", file.string()}).out);
    std::vector<std::string> peerNames;
    for (std::string line; std::getline(list, line);)
        if (const size_t colon = line.find(": "); colon != std::string::npos && std::isdigit(line[0]))
            peerNames.push_back(line.substr(colon + 2));
    EXPECT_EQ(peerNames, std::vector<std::string>({"data.bin", "notes.txt"}));

    TempDir ours, peer;
    auto doc = LoadBytes(readFile(file));
    EXPECT_EQ(doc->SaveAttachments(ours.path()), 2);
    ASSERT_EQ(run({"pdfdetach", "-saveall", "-o", peer.path().string(), file.string()}).exitCode, 0);
    // The file names are compared first and then the contents by hash, which keeps the message
    // short if 70000 bytes differ. The comparison with the source bytes afterwards rules out that
    // both tools agree on a wrong result.
    EXPECT_EQ(FilesIn(ours.path()), FilesIn(peer.path()));
    for (const auto& f : FilesIn(peer.path())) EXPECT_EQ(Sha256(readFile(ours / f)), Sha256(readFile(peer / f))) << f;
    EXPECT_EQ(readFile(ours / "data.bin"), binary);
    // As written, the embedded stream's /Length and /Params /Size agree.
    for (int32_t i = 0; i < 2; ++i) {
        // Follows the chain from the annotation's file specification through /EF to the embedded
        // stream. The sizes are read from the document that wrote them and not from the reloaded
        // copy.
        auto* spec = dynamic_cast<TqzPDDictionary*>(l.page->GetAttachment(i)->GetDict()->LookUp("FS"));
        auto* ef = dynamic_cast<TqzPDDictionary*>(spec->LookUp("EF"));
        auto* stream = dynamic_cast<TqzPDStream*>(ef->LookUp("F"));
        ASSERT_NE(stream, nullptr);
        auto* params = dynamic_cast<TqzPDDictionary*>(stream->GetDict()->LookUp("Params"));
        EXPECT_EQ(dynamic_cast<TqzPDInteger*>(stream->GetDict()->LookUp("Length"))->GetValue(),
                  dynamic_cast<TqzPDInteger*>(params->LookUp("Size"))->GetValue());
    }

    // Names that try to leave the folder keep only their last part.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"(../../x)", "x"}, {"(C:\\\\x\\\\y.txt)", "y.txt"}, {"(C:z.txt)", "z.txt"}, {"(NUL)", "1"},
        {"(/abs/path/w.txt)", "w.txt"}, {"<FEFF002E002E002F0076002E007400780074>", "v.txt"}};
    std::vector<std::string> objectsText;
    std::vector<std::string> annots;
    // The six annotations take objects 5 to 10 and their streams follow as 11 to 16, so annotation
    // i refers to 5 + 6 + i. Adding a name moves the streams by one, and the sum follows because
    // it uses the size of the list.
    for (size_t i = 0; i < names.size(); ++i)
        annots.push_back("<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /Type /Filespec /F " + names[i].first +
                         " /EF << /F " + std::to_string(5 + names.size() + i) + " 0 R >> >> >>");
    std::vector<std::string> data;
    // The data is "bytes" and the index, six characters, which is what /Length says. It stays
    // right for up to ten names, since an index of two digits would make it seven.
    for (size_t i = 0; i < names.size(); ++i)
        data.push_back("<< /Length 6 >>\nstream\nbytes" + std::to_string(i) + "\nendstream");
    TempDir outer;
    // The attachments go into a folder inside the temporary one, so a file written one level up
    // would land in a place the test can look at.
    const fs::path inner = outer / "in";
    fs::create_directories(inner);
    auto hostile = LoadBytes(AnnotPdf(annots, 200, "", data));
    EXPECT_EQ(hostile->SaveAttachments(inner), static_cast<int>(names.size()));
    std::set<std::string> want;
    for (const auto& n : names) want.insert(n.second);
    EXPECT_EQ(FilesIn(inner), want);
    // The six files and the folder make seven entries, so nothing extra may have been written
    // beside the folder. The name y.txt belongs to entry 1, and its content "bytes1" shows that
    // each name was given its own stream and not a neighbour's.
    EXPECT_EQ(FilesIn(outer.path()).size(), names.size() + 1);  // the folder and its files only
    EXPECT_EQ(readFile(inner / "y.txt"), "bytes1");
}

TEST(PDPageAnnots, IncrementalSaveKeepsARectangleChangedInPlace) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path source = dir / "source.pdf";
    writeFile(source, AnnotPdf({"<< /Type /Annot /Subtype /Square /Rect [10.5 20 30 40] >>"}, 200));
    for (const bool throughRect : {true, false}) {
        auto doc = std::make_unique<TqzPDDocument>();
        doc->LoadDocument(source);
        // Both ways must store 11.5 21 31 41. The bound rectangle takes the PDF's own numbers,
        // while the setter counts from the top of the 200 point page and so gets 200 - 21 = 179
        // and 200 - 41 = 159 for the same edges.
        TqzPDAnnot* a = doc->GetPage(1)->GetAnnots()->at(0);
        // In place through the bound rectangle (a real and integers), or
        // through the annotation's setter.
        if (throughRect) a->GetPDFRect()->SetValues(11.5, 21, 31, 41);
        else a->SetRect(TqzPDRect(11.5, 200 - 21, 31, 200 - 41));
        const fs::path out = dir / (throughRect ? "rect.pdf" : "setter.pdf");
        SaveTo(*doc, out, true);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const auto annots = QpdfPageAnnots(out);
        const QJsonArray rect = annots.at(0).at(0).second.toObject().value("/Rect").toArray();
        // The numbers are compared exactly, which works because 11.5 and the integers have an
        // exact binary form. A value such as 11.1 would need a tolerance.
        EXPECT_EQ(std::vector<double>({rect[0].toDouble(), rect[1].toDouble(), rect[2].toDouble(), rect[3].toDouble()}),
                  std::vector<double>({11.5, 21, 31, 41}))
            << throughRect;
        EXPECT_GT(fs::file_size(out), fs::file_size(source));  // appended, not rewritten
    }
}

TEST(PDPageAnnots, ButtonCharacteristics) {
    struct Case {
        TqzButtonKind kind;
        bool transparent;
        TqzFieldOrientation orientation;
        TqzCheckSymbol symbol;
        std::string keys, ca;
    };
    const std::vector<Case> cases = {
        {TqzButtonKind::bkPushButton, false, TqzFieldOrientation::ffo90, TqzCheckSymbol::csCheck, "BG BC R AC RC CA",
         "Go"},
        {TqzButtonKind::bkCheckBox, true, TqzFieldOrientation::ffo270, TqzCheckSymbol::csStar, "BG BC R CA", "H"},
        {TqzButtonKind::bkCheckBox, false, TqzFieldOrientation::ffo0, TqzCheckSymbol::csCross, "BG BC R CA", "8"},
        {TqzButtonKind::bkOther, false, TqzFieldOrientation::ffo180, TqzCheckSymbol::csCheck, "BG BC R", ""},
    };
    for (const auto& c : cases) {
        TqzButtonCharacteristics b;
        b.Kind = c.kind;
        b.Transparent = c.transparent;
        b.Orientation = c.orientation;
        b.Symbol = c.symbol;
        b.BackGroundColor.Value = {0.5, 0.25, 1, 0};
        // Set for all four kinds, so the expected captions show which kind uses it. The push
        // button writes "Go", the check boxes write the character of their symbol instead (H for
        // the star, 8 for the cross), and the last kind writes no caption.
        b.NormalCaption = "Go";
        TqzPDDictionary mk;
        TqzPDPage::AddButtonCharacteristics(b, mk);
        std::string keys;
        // Joins the keys in the order in which they are stored, so the comparison covers the order
        // of writing as well as which keys are there.
        for (int32_t i = 0; i < mk.GetLength(); ++i) keys += (i ? " " : "") + mk.GetKey(i);
        EXPECT_EQ(keys, c.keys);
        // The orientation's number counts quarter turns, so ffo270 with the value 3 gives 270. The
        // enum's order is therefore part of what is checked.
        EXPECT_EQ(dynamic_cast<TqzPDInteger*>(mk.LookUp("R"))->GetValue(), 90 * static_cast<int>(c.orientation));
        // A transparent button still has /BG, but as an empty array, which in PDF stands for no
        // colour. The colour's three components are written otherwise.
        EXPECT_EQ(dynamic_cast<TqzPDArray*>(mk.LookUp("BG"))->GetLength(), c.transparent ? 0 : 3);
        if (!c.ca.empty()) {
            EXPECT_EQ(dynamic_cast<TqzPDString*>(mk.LookUp("CA"))->GetString(), c.ca);
        }
    }
}

TEST(PDPageAnnots, CorpusListsAgreeWithQpdf) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    const std::vector<std::string> files = {
        "feature-files/ZapfDingbats.pdf",          "feature-files/annotation-button-widget.pdf",
        "feature-files/annotation-choice-widget.pdf", "feature-files/annotation-freetext.pdf",
        "feature-files/annotation-highlight.pdf",  "feature-files/annotation-line.pdf",
        "feature-files/annotation-square-circle.pdf", "feature-files/annotation-stamp.pdf",
        "feature-files/annotation-text-widget.pdf", "feature-files/doc_actions.pdf",
        "feature-files/textfields.pdf",            "feature-files/attachment.pdf",
        "sample-files/annotated_pdf.pdf",          "sample-files/libreoffice-form.pdf",
        "sample-files/pdflatex-forms.pdf",         "sample-files/with-attachment.pdf",
        "sample-files/mistitled_outlines_example.pdf", "sample-files/GeoTopo-komprimiert.pdf"};
    TempDir dir;
    size_t compared = 0;
    for (const auto& name : files) {
        const fs::path file = corpusDir() / name;
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "missing fixture " << file.string();
            // A missing file is recorded as a failure, but the loop goes on, so one run reports
            // the state of the whole list.
            continue;
        }
        ExpectSameAsQpdf(file, "", compared);
        // The same through object streams and through AES-128 encryption.
        const fs::path packed = dir / "packed.pdf", locked = dir / "locked.pdf";
        run({"qpdf", "--object-streams=generate", file.string(), packed.string()});
        ExpectSameAsQpdf(packed, "", compared);
        run({"qpdf", "--encrypt", "user", "owner", "128", "--use-aes=y", "--", file.string(), locked.string()});
        ExpectSameAsQpdf(locked, "user", compared);
    }
    // The total adds up all three forms of each file. The minimum guards against a run in which
    // the lists come out empty on both sides and the comparisons agree on nothing.
    EXPECT_GT(compared, 1000u);
    std::cout << compared << " annotations agree with qpdf\n";
}

TEST(PDPageAnnots, LinkDestinationsAgreeWithMutool) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("mutool");
    // mutool's links of each page that go to a page of the document
    // ("#page=N"), in order; ours: the page of each link's destination or
    // of its go-to action's.
    TempDir dir;
    // The script prints "page target" for each link, both counted from 1, and leaves out links
    // whose address does not start with "#page=". It accepts a getURI method as well as a uri
    // property, so it runs with either form of mutool's link objects.
    writeFile(dir / "links.js", "var doc = new Document(scriptArgs[0]);\n"
                                "for (var p = 0; p < doc.countPages(); ++p) {\n"
                                "  var links = doc.loadPage(p).getLinks();\n"
                                "  for (var i = 0; i < links.length; ++i) {\n"
                                "    var uri = links[i].getURI ? links[i].getURI() : links[i].uri;\n"
                                "    var m = /^#page=(\\d+)/.exec(uri);\n"
                                "    if (m) print((p + 1) + ' ' + m[1]);\n"
                                "  }\n"
                                "}\n");
    for (const char* name : {"sample-files/pdflatex-outline.pdf", "sample-files/mistitled_outlines_example.pdf",
                             "sample-files/GeoTopo-komprimiert.pdf"}) {
        const fs::path file = corpusDir() / name;
        const std::string peer = run({"mutool", "run", (dir / "links.js").string(), file.string()}).out;
        auto doc = std::make_unique<TqzPDDocument>();
        doc->LoadDocument(file);
        std::string ours;
        for (int32_t p = 1; p <= doc->PageCount(); ++p) {
            const auto* annots = doc->GetPage(p)->GetAnnots();
            for (size_t i = 0; annots && i < annots->size(); ++i) {
                auto* link = dynamic_cast<TqzPDLinkAnnot*>((*annots)[i]);
                TqzPDDestination* dest = link ? link->GetDestination() : nullptr;
                // A destination on the link itself is used first, and the go-to action is asked
                // only when there is none. Links with neither, or whose destination has no page,
                // add no line, just as the script leaves out links that do not lead to a page.
                if (link && !dest)
                    if (auto* goTo = dynamic_cast<TqzPDGoToAction*>(link->GetAction())) dest = goTo->GetDestination();
                if (dest && dest->GetPage())
                    ours += std::to_string(p) + " " + std::to_string(dest->GetPage()->GetPageNum()) + "\n";
            }
        }
        // Two empty texts would be equal, for instance if the script failed and we found no links
        // either. Requiring at least one line of our own makes the comparison below mean
        // something.
        EXPECT_FALSE(ours.empty()) << name;
        EXPECT_EQ(ours, peer) << name;
    }
}
