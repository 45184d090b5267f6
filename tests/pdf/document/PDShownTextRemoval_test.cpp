// Taking shown text out of a page's content: the word is gone from
// pdftotext's text of the saved file, every other word is where it was
// (pdftotext's word boxes), the file passes qpdf --check, and content the
// editor cannot follow is left byte for byte.

#include "../render/MiniPdf.h"
#include "PDContents.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDSaveFlags.h"
#include "PDSearchDev.h"
#include "PDShownTextRemoval.h"
#include "PDStream.h"
#include "PDTextElements.h"
#include "TestSupport.h"
#include "qzWidestrings.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <regex>
#include <tuple>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// There is no /Widths entry: Helvetica is one of the standard 14 fonts, so a reader supplies the
// metrics itself. The text names no object number, which lets Page add it as object 4 and the
// shared stream test as object 5.
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A Type 3 font whose glyphs a to f are filled boxes 600 units wide.
const std::string kType3 =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/CharProcs << /a 6 0 R /b 6 0 R /c 6 0 R /d 6 0 R /e 6 0 R /f 6 0 R >> "
    "/Encoding << /Type /Encoding /Differences [97 /a /b /c /d /e /f] >> "
    "/FirstChar 97 /LastChar 102 /Widths [600 600 600 600 600 600] >>";

// One page over the given content streams (objects 7 on), with /F1
// Helvetica, /F2 the Type 3 font and /X1 a form that shows "secret".
std::string Page(const std::vector<std::string>& AStreams) {
    // Objects are numbered in the order they are added, and the references below are written out
    // by hand, so an object added in between shifts them all. With two streams the contents are 7
    // and 8 and the form is 9.
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string refs;
    for (size_t i = 0; i < AStreams.size(); ++i) refs += std::to_string(7 + i) + " 0 R ";
    pdf.add(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> "
        "/XObject << /X1 " +
        std::to_string(7 + AStreams.size()) + " 0 R >> >> /Contents [" + refs + "] >>");
    pdf.add(kHelvetica);
    pdf.add(kType3);
    // All six letters of the Type 3 font share this procedure. Its width of 600 goes through the
    // font matrix of 0.001, so at 20 points each glyph advances 12 points.
    pdf.addStream("<<", "600 0 0 0 600 700 d1 0 0 600 700 re f");
    for (const std::string& s : AStreams) pdf.addStream("<<", s);
    // The form's text reaches the page only when a stream runs /X1 Do. Cases that don't can
    // therefore expect no "secret" at all in the text of the saved file.
    pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>",
                  "BT /F1 24 Tf 72 300 Td (form secret) Tj ET");
    return pdf.bytes();
}

// The bytes go to disk first so that pdftotext can later read the very input the document was
// loaded from.
std::unique_ptr<TqzPDDocument> Load(const fs::path& AFile, const std::string& ABytes) {
    writeFile(AFile, ABytes);
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(AFile);
    return doc;
}

// The boxes the search finds AWord in on the page (points, y down).
std::vector<QRectF> Hits(TqzPDDocument& ADoc, int32_t APage, std::u16string_view AWord) {
    // The device is given a pointer to this list and fills it while the page is displayed, so the
    // list is declared first and outlives the device. At 72 dpi a pixel is a point, which makes
    // the boxes usable as page positions.
    TqzWideStringList lines;
    TqzSearchDevice device(&lines);
    ADoc.DisplayPage(device, APage, 72, 72, 0, true, false, false, false);
    std::vector<QRectF> boxes;
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        const std::u16string text = lines.Get(i);
        const auto* line = dynamic_cast<const TqzLine*>(lines.qzGetObject(i));
        // The search resumes one character after the last hit, so overlapping hits count too: "aa"
        // is found twice in "aaa". An entry whose object is no TqzLine gives no boxes.
        for (size_t at = text.find(AWord); line && at != std::u16string::npos; at = text.find(AWord, at + 1)) {
            QRectF box;
            // The box grows from a null rectangle, which adds nothing to a union. Characters
            // without a rectangle are passed over, and each rectangle is normalized because its
            // corners may come in either order.
            for (size_t c = at; c < at + AWord.size(); ++c)
                if (const TqzPDRect* r = line->GetRect(static_cast<int32_t>(c)))
                    box |=
                        QRectF(QPointF(r->GetLeft(), r->GetTop()), QPointF(r->GetRight(), r->GetBottom())).normalized();
            boxes.push_back(box);
        }
    }
    return boxes;
}

// A word as pdftotext places it: x and y are the xMin and yMin of its box. The far corner is
// matched but not kept.
struct Word {
    std::string text;
    double x, y;
};

std::vector<Word> PeerWords(const fs::path& AFile) {
    const CommandResult r = run({"pdftotext", "-bbox", AFile.string(), "-"});
    std::vector<Word> words;
    // The raw string needs its own delimiter, because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one.
    const std::regex word(R"re(<word xMin="([^"]+)" yMin="([^"]+)" xMax="[^"]+" yMax="[^"]+">([^<]*)</word>)re");
    // from_chars reads a decimal point whatever the locale is; text that is no number leaves 0.
    auto number = [](const std::string& s) {
        double v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    };
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[3], number((*it)[1]), number((*it)[2])});
    return words;
}

void Save(TqzPDDocument& ADoc, const fs::path& AFile) {
    TqzPDSaveFlags flags;
    flags.Full = true;
    ADoc.SaveDocument(AFile, flags);
}

// The page's content streams' decoded bytes, in order.
std::vector<std::string> ContentBytes(TqzPDDocument& ADoc, int32_t APage) {
    // One string for each stream, so a comparison also notices when streams are joined, split or
    // added. Each is reset before reading, and the character is kept as an int so that a byte of
    // 0xFF is not taken for the negative end mark.
    std::vector<std::string> out;
    for (TqzPDBaseObject* s : ADoc.GetPage(APage)->GetPDContents()->GetStreams()) {
        auto* stream = static_cast<TqzPDStream*>(s);
        std::string bytes;
        stream->Reset();
        for (int c; (c = stream->GetChar()) >= 0;) bytes += static_cast<char>(c);
        out.push_back(bytes);
    }
    return out;
}

// Finds the word with the search device, removes the glyphs in its boxes, then checks the result
// twice: in the open document by searching again, and in the saved file with the outside tools.
TEST(ShownTextRemoval, TakesTheWordOutAndKeepsTheRestInPlace) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* name;
        std::vector<std::string> streams;
        int32_t glyphs;  // taken out
    };
    // The counts are glyphs, not words: the quote case shows "secret" on two lines, hence 6 + 6 =
    // 12. Later words stay put only if the removed advance is made up for, including TJ numbers:
    // -250 at 24 points is a gap of 6 points.
    const Case cases[] = {
        {"inside a string", {"BT /F1 24 Tf 72 700 Td (Hello secret world) Tj ET"}, 6},
        {"across TJ strings and numbers",
         {"BT /F1 24 Tf 72 700 Td [(Keep) -250 (se) 30 (cret) -250 (words)] TJ ET"},
         6},
        {"quote operators",
         {"BT /F1 18 Tf 24 TL 72 700 Td (first) Tj (the secret line) ' 3 1 (a secret too) \" ET"},
         12},
        {"across two Tj", {"BT /F1 24 Tf 72 700 Td (sec) Tj (ret) Tj ( end) Tj ET"}, 6},
        {"hex string", {"BT /F1 24 Tf 72 700 Td <7365637265742064617461> Tj ET"}, 6},
        {"spacing and scaling", {"BT /F1 20 Tf 2 Tc 5 Tw 80 Tz 72 700 Td (one secret two) Tj ET"}, 6},
        {"state carried between streams", {"BT /F1 24 Tf 2 0 0 1 0 0 Tm", "72 700 Td (a secret b) Tj ET"}, 6},
        {"after an inline image",
         {"q 10 0 0 10 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\xfe EI Q BT /F1 24 Tf 72 700 Td (x secret y) Tj ET"},
         6},
        {"Type 3 font", {"BT /F1 24 Tf 72 700 Td (keep) Tj ET BT /F2 20 Tf 72 600 Td (abcdef) Tj ET"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string bytes = Page(c.streams);
        auto doc = Load(dir / "in.pdf", bytes);
        // Here the word is cut from the middle of "abcdef", so glyphs of the same string remain on
        // both sides of the gap.
        const bool type3 = std::string(c.name) == "Type 3 font";
        const std::u16string word = type3 ? u"cd" : u"secret";
        const std::vector<QRectF> boxes = Hits(*doc, 1, word);
        // Without a box there would be nothing to remove, and the checks that follow would say
        // nothing about the removal.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(RemoveShownText(*doc, 1, boxes, nullptr), c.glyphs);
        EXPECT_TRUE(Hits(*doc, 1, word).empty());
        Save(*doc, dir / "out.pdf");
        EXPECT_EQ(run({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0);
        const std::string text = run({"pdftotext", (dir / "out.pdf").string(), "-"}).out;
        const std::string gone = QString::fromStdU16String(word).toStdString();
        EXPECT_EQ(text.find(gone), std::string::npos) << text;
        // Every other word where it was.
        std::vector<Word> kept, after;
        for (const Word& w : PeerWords(dir / "in.pdf"))
            if (w.text.find(gone) == std::string::npos) kept.push_back(w);
        // Only words also kept from the input are compared. Pieces left by the cut, such as "ab"
        // and "ef" from "abcdef", are new words with no earlier place to match.
        for (const Word& w : PeerWords(dir / "out.pdf"))
            if (std::any_of(kept.begin(), kept.end(), [&](const Word& k) { return k.text == w.text; }))
                after.push_back(w);
        // This has to stop the test on a mismatch, since the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(after.size(), kept.size()) << text;
        // In page order: the peer may read the lines otherwise once words
        // have gone from them.
        const auto order = [](std::vector<Word>& AWords) {
            std::sort(AWords.begin(), AWords.end(),
                      [](const Word& a, const Word& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
        };
        order(kept);
        order(after);
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].text, kept[i].text);
            EXPECT_NEAR(after[i].x, kept[i].x, 0.01) << after[i].text;
            EXPECT_NEAR(after[i].y, kept[i].y, 0.01) << after[i].text;
        }
    }
}

// Content the editor cannot follow as the interpreter reads it, text it
// must not touch, or no glyph in the boxes: nothing is taken out and the
// page keeps its streams, byte for byte.
TEST(ShownTextRemoval, LeavesWhatItCannotFollowAsItIs) {
    // Most cases pair a fault with text that could be removed on its own, so a result of 0 comes
    // from the fault and not from a lack of glyphs.
    struct Case {
        const char* name;
        std::vector<std::string> streams;
    };
    const std::string text = "BT /F1 24 Tf 72 700 Td (a secret here) Tj ET";
    const Case cases[] = {
        {"a reference", {text + " 1 0 R"}},
        {"an error token", {text + " } Tj"}},
        {"an inline image without EI", {text + " BI /W 1 /H 1 /BPC 8 /CS /G ID \x01\x02\x03"}},
        {"a mismatched container", {text + " [ /A >> ]"}},
        {"text shown without a font", {"BT 72 650 Td (x) Tj ET " + text}},
        {"operands left for the next stream", {"BT /F1 24 Tf 72 700 Td [(a) (b)", "] TJ (a secret here) Tj ET"}},
        {"extra operands before the operator", {"BT /F1 24 Tf 72 700 Td (a secret here) 5 Tj ET"}},
        {"a nested array in TJ", {"BT /F1 24 Tf 72 700 Td [(a secret here) [1]] TJ ET"}},
        {"text of a form", {"/X1 Do"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto doc = Load(dir / "in.pdf", Page(c.streams));
        const std::vector<std::string> before = ContentBytes(*doc, 1);
        // The box covers the whole page, so a result of 0 cannot come from boxes that missed the
        // text.
        const std::vector<QRectF> everything{QRectF(0, 0, 612, 792)};
        EXPECT_EQ(RemoveShownText(*doc, 1, everything, nullptr), 0);
        EXPECT_EQ(ContentBytes(*doc, 1), before);
        // Comparing bytes would not show this: the same streams listed in a new array object read
        // alike. Page writes the array directly into the page dictionary, so a reference here
        // would mean the entry was replaced.
        EXPECT_FALSE(doc->GetPage(1)->GetDict()->LookupRefObj("Contents")->IsIndirectRef())
            << "the page's own /Contents array, not a new one";
    }
}

// A content stream two pages share becomes a new stream for the page that
// changes; the other page keeps the old one and its text.
TEST(ShownTextRemoval, SharedStreamChangesForOnePageOnly) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("qpdf");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // Both pages are written alike and name stream 6, so an edit made in place for page 1 would
    // show on page 2 as well.
    for (int i = 0; i < 2; ++i)
        pdf.add(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 6 0 R >>");
    pdf.add(kHelvetica);
    pdf.addStream("<<", "BT /F1 24 Tf 72 700 Td (a secret here) Tj ET");
    TempDir dir;
    auto doc = Load(dir / "in.pdf", pdf.bytes());
    EXPECT_EQ(RemoveShownText(*doc, 1, Hits(*doc, 1, u"secret"), nullptr), 6);
    // Page 2 is checked in the open document before the save, then again in the saved file through
    // pdftotext.
    EXPECT_EQ(ContentBytes(*doc, 2), std::vector<std::string>{"BT /F1 24 Tf 72 700 Td (a secret here) Tj ET"});
    Save(*doc, dir / "out.pdf");
    EXPECT_EQ(run({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0);
    // The same number as first and last page limits pdftotext to that one page, so text left on
    // page 2 cannot be mistaken for page 1's.
    const auto page = [&](int n) {
        return run({"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), (dir / "out.pdf").string(), "-"})
            .out;
    };
    EXPECT_EQ(page(1).find("secret"), std::string::npos) << page(1);
    EXPECT_NE(page(2).find("secret"), std::string::npos) << page(2);
}

}  // namespace
