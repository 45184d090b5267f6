// Actions, fonts, signature fields and pages through the extended
// component, each read back from the saved file by qpdf --json (or
// pdffonts, pdfinfo and pdfsig) rather than through our own reader.

#include "PDDocument.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExPDFDoc.h"
#include "qzFont.h"
#include "qzPDFFormField.h"
#include "qzPDFAction.h"
#include "qzWidestrings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The objects of a file as qpdf --json=2 gives them ("obj:N 0 R" and
// "trailer" to their values).
class QpdfObjects {
public:
    // With --json=2 the "qpdf" member is an array: element 0 holds header data and element 1 the
    // map of objects, hence the index. If the command prints nothing or the text does not parse,
    // the array is empty and FObjects stays empty too, so later lookups give undefined values that
    // turn into empty objects and strings instead of crashing.
    explicit QpdfObjects(const fs::path& AFile) {
        const CommandResult r = run({"qpdf", "--json=2", "--json-key=qpdf", AFile.string()});
        const QJsonArray qpdf = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["qpdf"].toArray();
        FObjects = qpdf.size() > 1 ? qpdf[1].toObject() : QJsonObject();
    }
    // ARef is the bare reference, such as "5 0 R", which becomes the key "obj:5 0 R". An unknown
    // reference gives an undefined value. So does a stream object, because qpdf files its contents
    // under "stream" and not "value".
    QJsonValue Value(const QString& ARef) const { return FObjects["obj:" + ARef]["value"]; }
    QJsonValue Trailer() const { return FObjects["trailer"]["value"]; }
    // A value that may be a reference ("N 0 R") followed to its object.
    QJsonValue Follow(const QJsonValue& AValue) const {
        // In this JSON form names start with "/" and text strings with "u:" or "b:", so a string
        // that matches the pattern in full can only be an indirect reference. Only one step is
        // followed.
        static const QRegularExpression ref("^\\d+ \\d+ R$");
        return AValue.isString() && ref.match(AValue.toString()).hasMatch() ? Value(AValue.toString()) : AValue;
    }
    QJsonObject Catalog() const { return Follow(Trailer()["/Root"]).toObject(); }
    // Page dictionaries in order, through /Kids.
    std::vector<QJsonObject> Pages() const {
        // The dictionaries are as the file has them: attributes a page inherits from its /Pages
        // parent are not copied in.
        std::vector<QJsonObject> out;
        Walk(Follow(Catalog()["/Pages"]).toObject(), out, 0);
        return out;
    }
    // This walks the tree in the same order as Pages(), so index n - 1 is page n in both lists. It
    // is kept apart because a resolved dictionary no longer knows its own object number, which
    // link destinations are compared by.
    std::vector<QString> PageRefs() const {
        std::vector<QString> out;
        WalkRefs(Catalog()["/Pages"].toString(), out, 0);
        return out;
    }

private:
    void Walk(const QJsonObject& ANode, std::vector<QJsonObject>& AOut, int ADepth) const {
        // The depth limit ends the walk on a file whose /Kids lead back to a parent, which would
        // otherwise recurse until the stack ran out.
        if (ADepth > 32) return;
        if (ANode["/Type"].toString() == "/Page") return AOut.push_back(ANode);
        for (const QJsonValue kid : ANode["/Kids"].toArray()) Walk(Follow(kid).toObject(), AOut, ADepth + 1);
    }
    void WalkRefs(const QString& ARef, std::vector<QString>& AOut, int ADepth) const {
        // The reference is passed down unresolved and looked up here, so that the reference itself
        // can be recorded once the node proves to be a page.
        const QJsonObject node = Value(ARef).toObject();
        if (ADepth > 32) return;
        if (node["/Type"].toString() == "/Page") return AOut.push_back(ARef);
        for (const QJsonValue kid : node["/Kids"].toArray()) WalkRefs(kid.toString(), AOut, ADepth + 1);
    }
    QJsonObject FObjects;
};

// The first corpus file with exactly this file name is used. An empty path means there is none,
// and each caller decides whether that fails the test or skips the file.
fs::path Corpus(const std::string& AName) {
    for (const fs::path& f : corpusFiles())
        if (f.filename() == AName) return f;
    return {};
}

// The pattern may match anywhere in the text, so a caller can look for one row of a tool's whole
// output. An unescaped dot in a pattern stands for any character.
bool Has(const std::string& AText, const char* APattern) { return std::regex_search(AText, std::regex(APattern)); }

// The script comes back with qpdf's "u:" marker still in front, so expected values must be written
// with it. A missing action or one without /JS gives an empty string.
std::string JS(const QpdfObjects& AObjects, const QJsonValue& AAction) {
    return AObjects.Follow(AAction).toObject()["/JS"].toString().toStdString();
}

}  // namespace

// All edits are made in one session and saved once. The source and the result are then both read
// through qpdf, so that entries which should be untouched are compared with the original and not
// with fixed text.
TEST(ExActions, RemovedAndAddedActionsAsQpdfSeesThem) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    const fs::path source = Corpus("doc_actions.pdf");
    ASSERT_FALSE(source.empty()) << "missing fixture doc_actions.pdf";
    TempDir dir;
    const fs::path out = dir / "out.pdf";
    {
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(source));
        // The removals come before the additions so that the saved file shows both effects at
        // once: one trigger of each /AA dictionary disappears while others in the same
        // dictionaries are kept or replaced.
        doc.RemoveExistingDocActions(TqzDocActionTriggers::aatBeforeDocPrint);
        doc.RemoveExistingPageActions(2, TqzPageActionTriggers::aatAfterPageClose);
        // The level actions below hold plain pointers to these locals, so saved, open3 and goTo
        // must be alive when the Add calls are made.
        TqzPDFJavaScriptAction saved, open3;
        saved.SetJavaScript("app.alert('saved');");
        open3.SetJavaScript("app.alert('page 3');");
        TqzPDFGoToAction goTo(3, TqzPDFDestinationType::dtFit);
        TqzPDFDocumentLevelAction docAction;
        docAction.OpenAction = &goTo;
        docAction.AdditionalAction = &saved;
        // The trigger decides the key in the catalog's /AA: after-save is read back below as /DS.
        // The open action has no trigger and goes to /OpenAction instead.
        docAction.TriggerType = TqzDocActionTriggers::aatAfterDocSave;
        doc.AddDocumentLevelAction(docAction);
        TqzPDFPageLevelAction pageAction;
        pageAction.AdditionalAction = &open3;
        pageAction.TriggerType = TqzPageActionTriggers::aatBeforePageOpen;
        doc.AddPageLevelAction(pageAction, 3);
        // The document has three pages and numbers start at 1, so 4 and 0 are the nearest values
        // outside the range. Both calls must throw before anything is changed, as the file is
        // saved afterwards and checked.
        EXPECT_THROW(doc.AddPageLevelAction(pageAction, 4), EInvalidPageError);
        EXPECT_THROW(doc.RemoveExistingPageActions(0, TqzPageActionTriggers::aatAfterPageClose), EInvalidPageError);
        // The page number is valid here. It is the lack of any action in the object that has to be
        // refused, and with a different exception type.
        TqzPDFPageLevelAction none;
        EXPECT_THROW(doc.AddPageLevelAction(none, 1), std::invalid_argument);
        doc.SaveToFile(out, false, false);
    }
    const QpdfObjects before(source), after(out);
    const QJsonObject aa = after.Follow(after.Catalog()["/AA"]).toObject();
    // The print trigger is gone, the others kept, the save one replaced.
    EXPECT_FALSE(aa.contains("/WP"));
    // The dictionary may be written in place or as an object of its own, and the edit may change
    // which, so both sides go through Follow before they are compared.
    const QJsonObject was = before.Follow(before.Catalog()["/AA"]).toObject();
    for (const char* key : {"/WC", "/WS", "/DP"})
        EXPECT_EQ(JS(after, aa[key]), JS(before, was[key])) << key;
    EXPECT_EQ(JS(after, aa["/DS"]), "u:app.alert('saved');");
    // The open action goes to page 3, fitted.
    const QJsonObject open = after.Follow(after.Catalog()["/OpenAction"]).toObject();
    EXPECT_EQ(open["/S"].toString(), "/GoTo");
    const QJsonArray dest = open["/D"].toArray();
    // A destination is an array of the page reference followed by the fit type, so two entries
    // must exist before they are read.
    ASSERT_GE(dest.size(), 2);
    ASSERT_EQ(after.PageRefs().size(), 3u);
    EXPECT_EQ(dest[0].toString(), after.PageRefs()[2]);
    EXPECT_EQ(dest[1].toString(), "/Fit");
    // Page 2 lost its close action only; page 3's open action is the new one.
    const auto pagesBefore = before.Pages(), pagesAfter = after.Pages();
    // The vectors count from 0, so index 1 is page 2 and index 2 is page 3.
    const QJsonObject aa2 = after.Follow(pagesAfter[1]["/AA"]).toObject();
    EXPECT_FALSE(aa2.contains("/C"));
    EXPECT_EQ(JS(after, aa2["/O"]), JS(before, before.Follow(pagesBefore[1]["/AA"]).toObject()["/O"]));
    const QJsonObject aa3 = after.Follow(pagesAfter[2]["/AA"]).toObject();
    EXPECT_EQ(JS(after, aa3["/O"]), "u:app.alert('page 3');");
    EXPECT_EQ(JS(after, aa3["/C"]), JS(before, before.Follow(pagesBefore[2]["/AA"]).toObject()["/C"]));
    // qpdf --check exits with 0 only when it finds neither errors nor warnings; 3 would mean
    // warnings, so this is stricter than the check used where raw files are repaired.
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
}

TEST(ExFonts, TheFontListAgreesWithPdffonts) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdffonts");
    // The keys are the component's type names and the values the wording of pdffonts. A type that
    // is not in the table is compared under its own name, so a new one shows up as a mismatch
    // instead of being dropped.
    const std::map<std::string, std::string> types = {
        {"Type1", "Type 1"},         {"Type1C", "Type 1C"},           {"Type1COT", "Type 1C (OT)"},
        {"Type3", "Type 3"},         {"TrueType", "TrueType"},        {"TrueTypeOT", "TrueType (OT)"},
        {"CIDType0", "CID Type 0"},  {"CIDType0C", "CID Type 0C"},    {"CIDType0COT", "CID Type 0C (OT)"},
        {"CIDType2", "CID TrueType"}, {"CIDType2OT", "CID TrueType (OT)"}};
    // Single corpus files may be absent and are skipped, but this count makes the test fail if
    // none of them was found, so it cannot pass without comparing anything.
    int files = 0;
    for (const char* name : {"mixedfonts.pdf", "standard_fonts.pdf", "TrueType_without_cmap.pdf", "tracemonkey.pdf",
                             "simpletype3font.pdf"}) {
        const fs::path source = Corpus(name);
        if (source.empty()) continue;
        ++files;
        // pdffonts: name, type and whether embedded, one row per font.
        std::multiset<std::string> peer;
        // Both sides are multisets because one file can hold several font objects with the same
        // name and type. A plain set would hide a font that is listed once too often or too
        // rarely.
        std::istringstream rows(run({"pdffonts", source.string()}).out);
        std::string row;
        // The columns are name, type, encoding, embedded, subset, unicode and the two numbers of
        // the object. Types contain single spaces, as in "CID Type 0C", so the lazy group runs on
        // to a gap of at least two. The heading and the dashed line have no yes/no columns and
        // fail to match. Group 3 is the embedded column.
        static const std::regex line(R"(^(\S+)\s+(.+?)\s{2,}\S+\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
        while (std::getline(rows, row)) {
            std::smatch m;
            if (std::regex_match(row, m, line)) peer.insert(m[1].str() + "|" + m[2].str() + "|" + m[3].str());
        }
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(source));
        TqzPDFFontList* list = doc.GetFontList();
        ASSERT_NE(list, nullptr);
        std::multiset<std::string> ours;
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            TqzPDFFontObject* f = list->Get(i);
            const auto type = types.find(f->GetFontType());
            // pdffonts names a nameless font "[none]" and counts Type 3
            // glyphs, which live in the file, as embedded.
            const std::string fontName = f->GetFontName().empty() ? "[none]" : utf8(f->GetFontName());
            const bool embedded =
                f->GetEmbeddingType() != TqzFontEmbedding::tfeNone || f->GetFontType() == "Type3";
            ours.insert(fontName + "|" + (type == types.end() ? f->GetFontType() : type->second) + "|" +
                        (embedded ? "yes" : "no"));
        }
        // pdffonts also lists the fonts of form XObjects, which the list
        // (page resources) leaves out: every font of ours is one of its,
        // and the files without such forms agree exactly.
        if (std::string(name) == "tracemonkey.pdf") {
            // Each font only has to be present in pdffonts's list here, so the next line adds a
            // lower bound: without it an empty or very short list would also pass.
            for (const std::string& f : ours) EXPECT_TRUE(peer.count(f)) << name << ": " << f;
            EXPECT_GE(ours.size(), 10u);
        } else {
            EXPECT_EQ(ours, peer) << name;
        }
        // An index equal to the count and a negative one both give null and do not throw, so
        // callers can test the result.
        EXPECT_EQ(list->Get(list->GetCount()), nullptr);
        EXPECT_EQ(list->Get(-1), nullptr);
    }
    ASSERT_FALSE(!files) << "missing fixture corpus fonts files";
}

// The order of the calls is the point of this test: whichever GetFontList call comes first after a
// load fixes the contents, and the page argument of later calls has no effect until LoadFromFile
// runs again.
TEST(ExFonts, TheFirstListIsKeptUntilTheNextLoad) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    // Page 1 uses Helvetica and Courier, page 2 Courier only.
    const std::string raw =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << /F2 6 0 R >> >> >> endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    writeFile(dir / "raw.pdf", raw);
    const fs::path file = dir / "fonts.pdf";
    // The raw text has no cross-reference table, so qpdf rebuilds it and may exit with 3 for
    // warnings. The remainder accepts 0 and 3, while an error exit of 2 leaves 2 and fails.
    ASSERT_EQ(run({"qpdf", (dir / "raw.pdf").string(), file.string()}).exitCode % 3, 0);
    TqzExPDFDocument doc;
    // Before any load there is no list at all, which differs from the empty list that a page
    // outside the document gives further down.
    EXPECT_EQ(doc.GetFontList(), nullptr);
    ASSERT_TRUE(doc.LoadFromFile(file));
    // The page form made first filters; the whole-document call afterwards
    // returns that same list.
    TqzPDFFontList* page2 = doc.GetFontList(2);
    ASSERT_NE(page2, nullptr);
    ASSERT_EQ(page2->GetCount(), 1);
    EXPECT_EQ(page2->Get(0)->GetFontName(), u"Courier-Bold");
    EXPECT_EQ(doc.GetFontList(), page2);
    EXPECT_EQ(doc.GetFontList()->GetCount(), 1);
    // A new load makes the list again from the fonts now loaded.
    ASSERT_TRUE(doc.LoadFromFile(file));
    // page2 is not read again after the second load; the list is fetched anew. The count is 2 and
    // not 3 because the Courier-Bold object shared by both pages is listed once, and Helvetica
    // comes first as the first font of page 1.
    TqzPDFFontList* whole = doc.GetFontList();
    ASSERT_EQ(whole->GetCount(), 2);
    EXPECT_EQ(whole->Get(0)->GetFontName(), u"Helvetica");
    EXPECT_EQ(whole->Get(0)->GetFontType(), "Type1");
    EXPECT_FALSE(whole->Get(0)->GetIsBold());
    EXPECT_EQ(whole->Get(0)->GetEmbeddingType(), TqzFontEmbedding::tfeNone);
    // This is the reverse of the earlier case: the whole-document list was made first, so asking
    // for page 2 no longer filters it.
    EXPECT_EQ(doc.GetFontList(2), whole);
    // A page outside the document, 0 and negative numbers included, lists
    // no fonts (and later calls keep that list); a new load then lists the
    // whole document's fonts again.
    for (const int32_t page : {0, -1, 3}) {
        SCOPED_TRACE(page);
        // The file is loaded again in each round because the kept list would otherwise answer for
        // the next page number as well, and only the first number would be tested.
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqzPDFFontList* none = doc.GetFontList(page);
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->GetCount(), 0);
        EXPECT_EQ(doc.GetFontList(), none);
        EXPECT_EQ(doc.GetFontList()->GetCount(), 0);
    }
    ASSERT_TRUE(doc.LoadFromFile(file));
    EXPECT_EQ(doc.GetFontList()->GetCount(), 2);
}

// Page edits make a page's resources anew, which frees the fonts read
// from them: the list handed out before must still read (under the
// address sanitizer a freed font would show), and stays the same list.
TEST(ExFonts, TheListOutlivesPageEdits) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path file = MakePdf(dir, "edits", {{"", "BT /F1 12 Tf 72 700 Td (One) Tj ET"},
                                                 {"", "BT /F1 12 Tf 72 700 Td (Two) Tj ET"}});
    ASSERT_FALSE(file.empty());
    // Each edit runs on a freshly loaded document, so a failure belongs to one edit alone. They
    // reach page resources by different ways: a form field, written text, a new page in front and
    // a masked area.
    const std::function<void(TqzExPDFDocument&)> edits[] = {
        [](TqzExPDFDocument& d) {
            // The field lives only inside this lambda and is gone before the document is saved, so
            // the component cannot rely on the caller's object after AddFormField returns.
            TqzPDFFormTextField field;
            field.SetFieldName(u"added");
            field.SetRect({96, 96, 288, 120});
            ASSERT_TRUE(d.AddFormField(field, 1));
        },
        [](TqzExPDFDocument& d) { d.TextOut(u"<p>written</p>", u"1-2", 72, 72); },
        [](TqzExPDFDocument& d) { d.InsertBlankPageAt(0, 200, 200); },
        [](TqzExPDFDocument& d) { d.MaskRect(1, QRect(10, 10, 50, 50), Qt::white); },
    };
    int k = 0;
    for (const auto& edit : edits) {
        // The trace shows the index from 0, but k has already moved on when the output name is
        // built, so edit 0 writes edited-1.pdf.
        SCOPED_TRACE(k++);
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        TqzPDFFontList* list = doc.GetFontList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 1);
        // std::tuple built this way stores its own copies of the values, not references into the
        // font object. That is what lets the state before the edit be compared after the edit has
        // replaced the resources.
        auto values = [](TqzPDFFontObject& f) {
            return std::tuple(f.GetFontName(), f.GetBaseFont(), f.GetFontType(), f.GetEncodingName(), f.GetIsBold(),
                              f.GetIsItalic(), f.GetEmbeddingType());
        };
        const auto before = values(*list->Get(0));
        EXPECT_EQ(std::get<0>(before), u"Helvetica");
        EXPECT_EQ(std::get<2>(before), "Type1");
        // The list pointer fetched above is deliberately kept across this call; the checks after
        // it read through the old pointer as well as asking for the list again.
        edit(doc);
        // The text written draws with fonts of its own: the list is kept,
        // and reads as before.
        EXPECT_EQ(doc.GetFontList(), list);
        EXPECT_EQ(doc.GetFontList(1), list);
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ(values(*list->Get(0)), before);
        // The document still saves and reads.
        const fs::path out = dir / ("edited-" + std::to_string(k) + ".pdf");
        doc.SaveToFile(out, false, false);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    }
}

// Both forms of the component's embedding ask for the subset form, which
// leaves a used TrueType font as the file has it; the engine's full form
// is what embeds. pdffonts tells which fonts the saved file embeds.
TEST(ExFonts, EmbedUsedTrueTypeFontsLeavesTheFontsAsTheFileHasThem) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdffonts");
    TempDir dir;
    // Neither font descriptor has a font file entry, so both fonts start out not embedded. They
    // are two separate objects, regular and bold, which lets the test tell whether a call picks by
    // name and style.
    const std::string raw =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R "
        "/F2 7 0 R >> >> /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length 61 >> stream\nBT /F1 12 Tf 20 150 Td (Sans) Tj /F2 12 Tf 0 -20 Td (Bold) Tj ET\n"
        "endstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 "
        "/Widths 9 0 R /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >> endobj\n"
        "6 0 obj << /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1006] "
        "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >> endobj\n"
        "7 0 obj << /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 32 /LastChar 126 "
        "/Widths 9 0 R /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >> endobj\n"
        "8 0 obj << /Type /FontDescriptor /FontName /Arial,Bold /Flags 262176 /FontBBox [-627 -376 2000 1056] "
        "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 120 >> endobj\n"
        "9 0 obj [" + [] {
            // The loop writes 126 - 32 + 1 = 95 widths, one for each code from /FirstChar to
            // /LastChar. Both fonts share this array.
            std::string w;
            for (int i = 32; i <= 126; ++i) w += "556 ";
            return w;
        }() + "] endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path file = QpdfMended(dir, "truetype", raw);
    ASSERT_FALSE(file.empty());
    // "name emb" of each font as pdffonts lists them.
    auto embedded = [](const fs::path& pdf) {
        // The map is keyed by font name, which is enough here because the two fonts have different
        // names. The result is empty if pdffonts prints no matching row, and the comparisons then
        // fail.
        std::map<std::string, std::string> out;
        std::istringstream rows(run({"pdffonts", pdf.string()}).out);
        // The type column is fixed to TrueType, so a font that was rewritten as another type would
        // drop out of the map and be noticed as missing.
        static const std::regex line(R"(^(\S+)\s+TrueType\s+\S+\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
        for (std::string row; std::getline(rows, row);) {
            std::smatch m;
            if (std::regex_match(row, m, line)) out[m[1].str()] = m[2].str();
        }
        return out;
    };
    const std::map<std::string, std::string> none = {{"Arial", "no"}, {"Arial,Bold", "no"}};
    // This makes sure of the starting state, as the later comparisons with the same map would
    // prove nothing if the fonts were read differently from the start.
    ASSERT_EQ(embedded(file), none);
    // The calls cover the form without arguments, the regular and bold style of the family name,
    // the bold style under its hyphenated name, and an empty name. All of them must leave the
    // file's fonts alone.
    const std::function<void(TqzExPDFDocument&)> calls[] = {
        [](TqzExPDFDocument& d) { d.EmbedUsedTrueTypeFonts(); },
        [](TqzExPDFDocument& d) { d.EmbedUsedTrueTypeFonts(u"Arial", 0); },
        [](TqzExPDFDocument& d) { d.EmbedUsedTrueTypeFonts(u"Arial", fsBold); },
        [](TqzExPDFDocument& d) { d.EmbedUsedTrueTypeFonts(u"Arial-Bold", fsBold); },
        [](TqzExPDFDocument& d) { d.EmbedUsedTrueTypeFonts(u"", 0); },
    };
    int k = 0;
    for (const auto& call : calls) {
        SCOPED_TRACE(k++);
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        call(doc);
        const fs::path out = dir / ("component-" + std::to_string(k) + ".pdf");
        doc.SaveToFile(out, false, false);
        EXPECT_EQ(embedded(out), none);
        // The fonts still read as the file gives them.
        ASSERT_TRUE(doc.LoadFromFile(out));
        // The component loads its own output here, which drops the earlier list, so these values
        // come from the saved file and not from the session that made it.
        ASSERT_EQ(doc.GetFontList()->GetCount(), 2);
        EXPECT_EQ(doc.GetFontList()->Get(0)->GetEmbeddingType(), TqzFontEmbedding::tfeNone);
    }
    // The fonts can be embedded: the engine's full form of the same call
    // embeds the regular one (from its installed metric twin) and only it.
    {
        // This is the counterpart that keeps the loop above meaningful: it shows that the same
        // fonts can be embedded on this machine. The return value 1 counts the fonts embedded, and
        // the style 0 leaves Arial,Bold out.
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        EXPECT_EQ(doc.GetPDDoc()->EmbedUsedTrueTypeFonts("Arial", 0, TqzPDFFontEmbeddingType::etFull), 1);
        const fs::path out = dir / "engine-full.pdf";
        doc.SaveToFile(out, false, false);
        const std::map<std::string, std::string> regular = {{"Arial", "yes"}, {"Arial,Bold", "no"}};
        EXPECT_EQ(embedded(out), regular);
    }
    // Without a document both do nothing.
    TqzExPDFDocument empty;
    empty.EmbedUsedTrueTypeFonts();
    empty.EmbedUsedTrueTypeFonts(u"Arial", 0);
    EXPECT_EQ(empty.GetFontList(), nullptr);
}

// Each test gets its own folder with a new key, a certificate, a PKCS#12 file made from both and a
// two-page document to sign. The tests sign through the component and then look at the field
// through qpdf and, where installed, at the signature or the text through Poppler's tools.
class ExSignature : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("openssl");
        ORIVANT_REQUIRE_TOOL("qpdf");
        const fs::path key = dir / "key.pem", cert = dir / "cert.pem";
        // -nodes leaves the key file without a password, so the pkcs12 step below can read it
        // without stopping for input. The common name is the text later looked for in the
        // signature report and on the page.
        ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                       cert.string(), "-days", "2", "-subj", "/CN=Component Signer"})
                      .exitCode,
                  0);
        // The export password must stay the same as the "pw" the tests hand to AddSignature, or
        // the identity cannot be opened.
        ASSERT_EQ(run({"openssl", "pkcs12", "-export", "-inkey", key.string(), "-in", cert.string(), "-out",
                       pfx.string(), "-passout", "pass:pw"})
                      .exitCode,
                  0);
        // Two pages are needed: one test signs page 2, and the other uses page 3 as the first
        // number out of range.
        file = MakePdf(dir, "sign", {{"", "BT /F1 12 Tf 72 700 Td (to be signed) Tj ET"},
                                     {"", "BT /F1 12 Tf 72 700 Td (second) Tj ET"}});
        ASSERT_FALSE(file.empty());
    }
    // The widget of the only signature field, from qpdf.
    static QJsonObject SignatureWidget(const fs::path& AFile, int APage) {
        // The match works because the field and its widget are one dictionary, so /FT stands on
        // the annotation itself. A widget that only inherits /FT from a parent field would not be
        // found, and the result would be empty.
        const QpdfObjects objects(AFile);
        const auto pages = objects.Pages();
        // APage counts from 1. A page past the end gives an empty object, which the callers catch
        // with their isEmpty check.
        if (static_cast<size_t>(APage) > pages.size()) return {};
        for (const QJsonValue a : objects.Follow(pages[size_t(APage - 1)]["/Annots"]).toArray()) {
            const QJsonObject annot = objects.Follow(a).toObject();
            if (annot["/FT"].toString() == "/Sig") return annot;
        }
        return {};
    }
    // dir has to be declared before pfx, because members are initialised in the order of
    // declaration and the path of pfx is built from it.
    TempDir dir;
    fs::path pfx = dir / "id.pfx", file;
};

TEST_F(ExSignature, ZeroBoundsGiveAnInvisibleFieldNamedSignatureAtTheTopLeft) {
    const fs::path out = dir / "signed.pdf";
    {
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        // This overload takes no rectangle, colour or font. The checks below expect the saved
        // /Rect to be [0 792 0 792], a field without width or height.
        doc.AddSignature(pfx.string(), "pw", "Approved", "Berlin", "me@example.org", 2, "");
        doc.SaveToFile(out, false, false);
    }
    const QJsonObject widget = SignatureWidget(out, 2);
    ASSERT_FALSE(widget.isEmpty());
    EXPECT_EQ(widget["/T"].toString().toStdString(), "u:Signature");
    const QJsonArray rect = widget["/Rect"].toArray();
    ASSERT_EQ(rect.size(), 4);
    EXPECT_EQ(rect[0].toDouble(), 0);
    EXPECT_EQ(rect[2].toDouble(), 0);
    EXPECT_EQ(rect[1].toDouble(), 792);  // the top of the page
    EXPECT_EQ(rect[3].toDouble(), 792);
    // The tool is optional here, unlike openssl and qpdf, so the checks of the field itself still
    // count where it is not installed. "Signature is Valid" speaks of the signed bytes, not of
    // trust in the issuer, so a self-signed certificate is enough.
    if (haveTool("pdfsig")) {
        const std::string report = run({"pdfsig", out.string()}).out;
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Component Signer"), std::string::npos) << report;
    }
}

TEST_F(ExSignature, BoundsAreReadInTheMeasurementUnitAndBadPagesRaise) {
    const fs::path out = dir / "placed.pdf";
    {
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        // The unit must be set before the signature is added, since the rectangle is converted by
        // it. With points instead, the same numbers would describe a field only a few points wide.
        doc.SetMeasurementUnit(muInches);
        // The font is passed by address, so it is declared in the same block as the document and
        // lasts until the file has been saved.
        const TqzFont font("Helvetica", 9, 0, 0);
        doc.AddSignature(pfx.string(), "pw", 46004.5, "Checked", "Tehran", "", 1, "Approval",
                         TqzRect{1, 3, 4, 2}, {TqzDisplayTextOption::dtoName, TqzDisplayTextOption::dtoReason},
                         QColor(255, 255, 0), &font);
        // Both overloads are tried with a page just outside 1 to 2. The calls come between a good
        // signature and the save, so the file checked below also shows that a refused call does no
        // harm to the signature already added.
        EXPECT_THROW(doc.AddSignature(pfx.string(), "pw", "r", "l", "c", 3, "x"), EInvalidPageError);
        EXPECT_THROW(doc.AddSignature(pfx.string(), "pw", "r", "l", "c", 0, "x", TqzRect{1, 1, 2, 2}, {},
                                      QColor(255, 255, 255), nullptr),
                     EInvalidPageError);
        doc.SaveToFile(out, false, false);
    }
    const QJsonObject widget = SignatureWidget(out, 1);
    ASSERT_FALSE(widget.isEmpty());
    EXPECT_EQ(widget["/T"].toString().toStdString(), "u:Approval");
    QJsonArray rect = widget["/Rect"].toArray();
    ASSERT_EQ(rect.size(), 4);
    std::vector<double> r;
    for (const QJsonValue v : rect) r.push_back(v.toDouble());
    // A PDF rectangle may name any two opposite corners, so the values are sorted before
    // comparing. Measured from the top of a page 792 points high, 3 and 2 inches become 792 - 216
    // = 576 and 792 - 144 = 648, and the sides are 72 and 288.
    std::sort(r.begin(), r.end());
    // 1 to 4 inches from the left, 2 to 3 inches from the top.
    EXPECT_EQ(r, (std::vector<double>{72, 288, 792 - 216, 792 - 144}));
    // The yellow background reaches the appearance characteristics.
    const QJsonArray bg = widget["/MK"].toObject()["/BG"].toArray();
    // Three entries mean an RGB colour, with each part scaled from 0..255 to 0..1, so 255, 255, 0
    // is read back as 1, 1, 0.
    ASSERT_EQ(bg.size(), 3);
    EXPECT_EQ(bg[0].toDouble(), 1);
    EXPECT_EQ(bg[1].toDouble(), 1);
    EXPECT_EQ(bg[2].toDouble(), 0);
    // Only the name and the reason were asked for in the display options, so the signer and
    // "Checked" must appear on the page while the location "Tehran" must not.
    if (haveTool("pdftotext")) {
        const std::string text = run({"pdftotext", "-raw", "-f", "1", "-l", "1", out.string(), "-"}).out;
        EXPECT_NE(text.find("Checked"), std::string::npos) << text;
        EXPECT_NE(text.find("Component Signer"), std::string::npos) << text;
        EXPECT_EQ(text.find("Tehran"), std::string::npos) << text;
    }
}

TEST(ExPages, BlankPagesGoAfterTheGivenPage) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    // An empty component starts a document of its own.
    const fs::path fresh = dir / "fresh.pdf";
    {
        TqzExPDFDocument doc;
        // Sizes are given in millimetres and written in points, at 72 / 25.4 points each: 100 mm
        // gives 283.46 and 50 mm gives 141.73, as expected of page 2 below.
        doc.SetMeasurementUnit(muMM);
        doc.InsertBlankPageAt(0, 210, 297);
        ASSERT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.PageCount(), 1);
        doc.InsertBlankPageAt(1, 100, 50);
        // The document has two pages by now, so 2 would still append and 3 is the first position
        // refused. The save that follows must still hold just those two pages.
        EXPECT_THROW(doc.InsertBlankPageAt(3, 10, 10), EInvalidPageError);
        EXPECT_THROW(doc.InsertBlankPageAt(-1, 10, 10), EInvalidPageError);
        doc.SaveToFile(fresh, false, false);
    }
    EXPECT_EQ(run({"qpdf", "--check", fresh.string()}).exitCode, 0);
    // The range has to be given, because pdfinfo otherwise prints the boxes of the first page only
    // and without a page number.
    const std::string info = run({"pdfinfo", "-f", "1", "-l", "2", "-box", fresh.string()}).out;
    EXPECT_TRUE(Has(info, R"(Pages:\s+2\n)")) << info;
    EXPECT_TRUE(Has(info, R"(Page\s+1 MediaBox:\s+0.00\s+0.00\s+595.27\s+841.89)")) << info;
    EXPECT_TRUE(Has(info, R"(Page\s+2 MediaBox:\s+0.00\s+0.00\s+283.46\s+141.73)")) << info;

    // Into a loaded document: 0 puts the page first, the count appends.
    const fs::path three = MakePdf(dir, "three", {{"", "BT /F1 12 Tf 72 700 Td (one) Tj ET"},
                                                  {"", "BT /F1 12 Tf 72 700 Td (two) Tj ET"},
                                                  {"", "BT /F1 12 Tf 72 700 Td (three) Tj ET"}});
    const fs::path out = dir / "five.pdf";
    {
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(three));
        doc.SetMeasurementUnit(muPoints);
        doc.InsertBlankPageAt(0, 100, 100);
        // The first insertion has already raised the count from three to four, so 4 is the append
        // position here. The result is blank, one, two, three, blank.
        doc.InsertBlankPageAt(4, 200, 200);
        doc.SaveToFile(out, false, false);
    }
    const std::string text = run({"pdftotext", "-layout", out.string(), "-"}).out;
    std::vector<std::string> pages;
    std::stringstream split(text);
    // pdftotext ends every page with a form feed, so splitting there gives one string per page,
    // and a blank page still takes its place as an empty or white string. The final form feed adds
    // no extra entry.
    for (std::string page; std::getline(split, page, '\f');) pages.push_back(page);
    ASSERT_GE(pages.size(), 5u) << text;
    EXPECT_EQ(pages[0].find_first_not_of(" \n"), std::string::npos);
    EXPECT_NE(pages[1].find("one"), std::string::npos);
    EXPECT_NE(pages[3].find("three"), std::string::npos);
    EXPECT_EQ(pages[4].find_first_not_of(" \n"), std::string::npos);
    const std::string boxes = run({"pdfinfo", "-f", "1", "-l", "5", "-box", out.string()}).out;
    EXPECT_TRUE(Has(boxes, R"(Page\s+1 MediaBox:\s+0.00\s+0.00\s+100.00\s+100.00)")) << boxes;
    EXPECT_TRUE(Has(boxes, R"(Page\s+5 MediaBox:\s+0.00\s+0.00\s+200.00\s+200.00)")) << boxes;
}

TEST(ExPages, PageSizesAreCheckedAtTheEdge) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    TqzExPDFDocument doc;
    doc.SetMeasurementUnit(muPoints);
    // Not a size at all: refused before the component changes, so an
    // empty one stays empty.
    const double bad[][2] = {{1e308 * 10, 200}, {NAN, 200}, {200, -INFINITY}, {0, 200}, {200, -5}};
    for (const auto& [w, h] : bad) {
        EXPECT_THROW(doc.InsertBlankPageAt(0, w, h), EInvalidPageSize) << w << " x " << h;
        EXPECT_FALSE(doc.GetIsLoaded());
    }
    // Too large or too small for a page: held to 3 .. 14,400 points, and
    // the file stays one qpdf reads.
    doc.InsertBlankPageAt(0, 1e308, 1);
    // 1e308 is huge but still finite, so unlike the values above it is accepted and limited: the
    // page becomes 14400 by 3 points, as pdfinfo confirms at the end.
    ASSERT_TRUE(doc.GetIsLoaded());
    // The same refusal is checked again with a document present, where the page count shows that
    // no page was added.
    EXPECT_THROW(doc.InsertBlankPageAt(1, 100, NAN), EInvalidPageSize);
    EXPECT_EQ(doc.PageCount(), 1);
    // The boxes of a page likewise.
    EXPECT_THROW(doc.SetPageMediaBox(u"1", TqzRect{0, 0, NAN, 100}), EInvalidPageSize);
    // Boxes are treated more strictly than new pages: 1e300 is finite, yet it is refused here and
    // not cut down to the limit.
    EXPECT_THROW(doc.SetPageCropBox(u"1", TqzRect{0, 0, 100, 1e300}), EInvalidPageSize);
    const fs::path out = dir / "sizes.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string info = run({"pdfinfo", "-box", out.string()}).out;
    EXPECT_TRUE(Has(info, R"(MediaBox:\s+0.00\s+0.00\s+14400.00\s+3.00)")) << info;
}

TEST(ExPages, StitchingJoinsPagesAndChecksTheirNumbers) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path file = MakePdf(dir, "stitch", {{"", "BT /F1 12 Tf 72 700 Td (left side) Tj ET"},
                                                  {"", "BT /F1 12 Tf 72 600 Td (right side) Tj ET"},
                                                  {"", "BT /F1 12 Tf 72 500 Td (over it) Tj ET"}});
    ASSERT_FALSE(file.empty());
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    // The recorder is declared after the document and so is destroyed first; it must be
    // unregistered before the test ends, or the document would keep a pointer to an object that is
    // gone.
    Recorder recorder;
    doc.RegisterLinkedControl(&recorder);
    // The order matters: page 1 already holds pages 1 and 2 side by side when it is stitched onto
    // page 3, which is why "left side" is looked for on both pages at the end.
    doc.StitchSideBySide(1, 2);
    doc.Stitch(3, 1);
    // One notification is expected for each successful stitch. The recorder is then removed, so
    // the two refused calls below are not part of this count.
    EXPECT_EQ(recorder.seen.size(), 2u);
    doc.UnRegisterLinkedControl(&recorder);
    EXPECT_THROW(doc.Stitch(1, 4), EInvalidPageError);
    EXPECT_THROW(doc.StitchSideBySide(0, 1), EInvalidPageError);
    // The joined page is as wide as both pages together, 612 + 612 = 1224 points.
    EXPECT_EQ(doc.GetPageSize(1, muPoints).Width, 1224);
    std::string page1, page3;
    // Each pair ties a page number to the string that collects its text, so one loop reads both
    // pages.
    for (const auto& l : {std::pair{1, &page1}, std::pair{3, &page3}}) {
        const auto lines = doc.ExtractTextFromPage(l.first, false);
        for (int32_t i = 0; i < lines->GetCount(); ++i) *l.second += utf8(lines->Get(i)) + "\n";
    }
    EXPECT_NE(page1.find("left side"), std::string::npos) << page1;
    EXPECT_NE(page1.find("right side"), std::string::npos) << page1;
    EXPECT_NE(page3.find("over it"), std::string::npos) << page3;
    EXPECT_NE(page3.find("left side"), std::string::npos) << page3;
}

// A stitched page is drawn in its own resources even where its names are
// the other page's: page 2 shows "abg" in Symbol (αβγ) through /F1 and
// paints through /GS1 and /Im1, names page 1 uses for Helvetica, another
// state and another picture. After either stitch, pdftotext reads both
// pages' text on page 1 in their own fonts, and the page draws as the two
// pages drawn apart (pdftoppm), page 2's part moved across when side by
// side.
TEST(ExPages, StitchedPagesKeepTheirOwnResources) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // The two contents use the same resource names but paint in different places: rectangles at
    // heights 300 and 100, pictures likewise, text at 700 and 600. Laid over each other they do
    // not cover one another, which the pixel comparison at the end depends on.
    const std::string c1 = "q /GS1 gs 0 0 1 rg 72 300 100 50 re f Q q 40 0 0 40 300 300 cm /Im1 Do Q "
                           "BT /F1 24 Tf 72 700 Td (abc) Tj ET";
    const std::string c2 = "q /GS1 gs 0 1 0 rg 72 100 100 50 re f Q q 40 0 0 40 300 100 cm /Im1 Do Q "
                           "BT /F1 24 Tf 72 600 Td (abg) Tj ET";
    // /Length is taken from the data, so contents can be changed freely. The picture data below
    // are built with an explicit length of 3, because they contain zero bytes at which a plain
    // literal would be cut off.
    auto stream = [](int n, const std::string& data, const std::string& dict = "") {
        return std::to_string(n) + " 0 obj << /Length " + std::to_string(data.size()) + dict + " >> stream\n" + data +
               "\nendstream endobj\n";
    };
    // The clash is made here: /F1 is object 7 on page 1 and 8 on page 2, /GS1 is 9 and 10, and
    // /Im1 is 11 and 12. Mixing up any pair changes the text, the opacity or the colour of the
    // picture.
    const std::string body =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 7 0 "
        "R >> /ExtGState << /GS1 9 0 R >> /XObject << /Im1 11 0 R >> >> >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 8 0 "
        "R >> /ExtGState << /GS1 10 0 R >> /XObject << /Im1 12 0 R >> >> >> endobj\n" +
        stream(5, c1) + stream(6, c2) +
        "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
        "8 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> endobj\n"
        "9 0 obj << /Type /ExtGState /ca 1 >> endobj\n"
        "10 0 obj << /Type /ExtGState /ca 0.5 >> endobj\n" +
        stream(11, std::string("\xff\x00\x00", 3), " /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8") +
        stream(12, std::string("\x00\xff\x00", 3), " /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8") +
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path file = QpdfMended(dir, "clash", body);
    ASSERT_FALSE(file.empty());
    const auto text = [](const fs::path& pdf, int p) {
        return run({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf.string(), "-"}).out;
    };
    // The source must already read as Greek letters, so that a failure after stitching can be put
    // down to the stitching and not to the font or the tool.
    ASSERT_NE(text(file, 2).find("\u03b1\u03b2\u03b3"), std::string::npos) << text(file, 2);
    // At 36 dpi a page of 612 x 792 points becomes 306 x 396 pixels. -singlefile keeps the page
    // number out of the file name, so the result is the stem plus ".png". If nothing was drawn,
    // the image is null. One common pixel format lets pixels be compared as plain numbers.
    const auto shown = [&](const fs::path& pdf, int p, const std::string& name) {
        const std::string stem = (dir / name).string();
        run({"pdftoppm", "-r", "36", "-f", std::to_string(p), "-l", std::to_string(p), "-singlefile", "-png",
             pdf.string(), stem});
        return QImage(QString::fromStdString(stem + ".png")).convertToFormat(QImage::Format_RGB32);
    };
    const QImage one = shown(file, 1, "one"), two = shown(file, 2, "two");
    ASSERT_FALSE(one.isNull());
    // The file is loaded afresh for each way of stitching, as the first one changes page 1.
    for (const bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "over");
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        if (sideBySide)
            doc.StitchSideBySide(1, 2);
        else
            doc.Stitch(1, 2);
        const fs::path out = dir / (sideBySide ? "side.pdf" : "over.pdf");
        doc.SaveToFile(out, false, false);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string t = text(out, 1);
        EXPECT_NE(t.find("abc"), std::string::npos) << t;
        EXPECT_NE(t.find("\u03b1\u03b2\u03b3"), std::string::npos) << t;
        // "abg" as Latin letters would mean that page 2's text was drawn with page 1's Helvetica.
        EXPECT_EQ(t.find("abg"), std::string::npos) << t;
        // Page 1 keeps its own look, and page 2's part looks as page 2 did.
        const QImage joined = shown(out, 1, sideBySide ? "side" : "over");
        ASSERT_FALSE(joined.isNull());
        // The shift is a whole number of pixels, 612 * 36 / 72 = 306, so page 2's half falls on
        // the same pixel grid as when drawn alone and can be compared exactly.
        const int shift = sideBySide ? one.width() : 0;
        // This must hold before the loop runs, since it reads the joined image at x + shift and
        // would leave the image if it were narrower.
        ASSERT_EQ(joined.width(), one.width() + shift);
        int differ = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) {
                const QRgb a = one.pixel(x, y), b = two.pixel(x, y);
                const QRgb blank = qRgb(255, 255, 255);
                if (sideBySide) {
                    // Side by side, each pixel position is checked twice: the left half against
                    // page 1 and the right half against page 2, blank areas included, so stray
                    // marks are counted as well.
                    differ += joined.pixel(x, y) != a;
                    differ += joined.pixel(x + shift, y) != b;
                } else if (a == blank || b == blank) {
                    // Where only one page draws, the joined page shows that one.
                    differ += joined.pixel(x, y) != (a == blank ? b : a);
                }
            }
        EXPECT_EQ(differ, 0);
    }
}
