// Right-to-left text and text drawn twice in the extracted lines: Hebrew,
// Arabic and Persian come out as typed (whether the producer drew them in
// the page's order or in reading order, with numbers and Latin words
// inside), so searches find them; fake bold reads once. Checked against
// the typed text and against pdftotext on the same pages.

#include "PageText.h"

#include "PDContentStream.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDTextBidi.h"
#include "qzFont.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace orivant::test;

namespace {

// Hebrew letters behind Helvetica's codes a to e, so a page can set them
// in any order and place: a ש, b ל, c ו, d ם, e ע; j is a second ם
// whose ink starts left of its pen.
const std::string kHebrewMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "6 beginbfchar <61> <05E9> <62> <05DC> <63> <05D5> <64> <05DD> <65> <05E2> <6A> <05DD> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";
const std::string kHebrewResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >> >> >>";

std::string MapObject() {
    return "<< /Length " + std::to_string(kHebrewMap.size()) + " >>\nstream\n" + kHebrewMap + "\nendstream";
}

QString PeerText(const std::filesystem::path& AFile, int APage = 1) {
    return WithoutBidiMarks(QString::fromStdString(
        run({"pdftotext", "-layout", "-f", std::to_string(APage), "-l", std::to_string(APage), AFile.string(), "-"})
            .out));
}

// The words of a text in order: a word with right-to-left letters as its
// sorted letters (their order aside), any other word as it reads.
std::vector<std::u16string> WordsInOrder(const QString& AText) {
    std::vector<std::u16string> words;
    for (const QString& w : AText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        std::u16string word(reinterpret_cast<const char16_t*>(w.utf16()), static_cast<size_t>(w.size()));
        if (HasRightToLeft(word)) std::sort(word.begin(), word.end());
        words.push_back(std::move(word));
    }
    return words;
}

// Lines of a page through the search device and the text-export device.
std::vector<std::u16string> NonEmpty(const PageLines& ALines) {
    std::vector<std::u16string> out;
    for (std::u16string t : ALines.Texts) {
        while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.pop_back();
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

// Helvetica widths of the codes used below, in thousandths of an em.
int Width(char C) { return C == 'c' ? 500 : C == ' ' ? 278 : C == 'j' ? 222 : 556; }

// The codes drawn one after the other from right to left in one TJ (each
// glyph placed left of the one before, as producers that keep the reading
// order do), starting at AX.
std::string LeftwardTJ(const std::string& ACodes, double AX) {
    std::string tj = "BT /F1 12 Tf " + std::to_string(AX) + " 100 Td [";
    for (size_t i = 0; i < ACodes.size(); ++i) {
        tj += std::string("(") + ACodes[i] + ")";
        if (i + 1 < ACodes.size()) tj += " " + std::to_string(Width(ACodes[i]) + Width(ACodes[i + 1])) + " ";
    }
    return tj + "] TJ ET\n";
}

// The glyphs of AVisual (left to right on the page, from AX) drawn in the
// order AOrder gives, in one TJ.
std::string DrawnInOrder(const std::string& AVisual, const std::vector<size_t>& AOrder, double AX) {
    std::vector<double> origin(AVisual.size() + 1, AX);
    for (size_t i = 0; i < AVisual.size(); ++i) origin[i + 1] = origin[i] + Width(AVisual[i]) * 12 / 1000.0;
    std::string tj = "BT /F1 12 Tf " + std::to_string(origin[AOrder.front()]) + " 100 Td [";
    for (size_t k = 0; k < AOrder.size(); ++k) {
        const size_t i = AOrder[k];
        tj += std::string("(") + AVisual[i] + ")";
        if (k + 1 < AOrder.size()) {
            const double pen = origin[i] + Width(AVisual[i]) * 12 / 1000.0;
            tj += " " + std::to_string((pen - origin[AOrder[k + 1]]) * 1000 / 12) + " ";
        }
    }
    return tj + "] TJ ET\n";
}

// Reading order, every glyph placed on its own, each left of the one before.
std::string GlyphByGlyph(std::string_view ACodes) {
    std::string s;
    double x = 200;
    for (char c : ACodes) {
        x -= Width(c) * 12 / 1000.0;
        s += "BT /F1 12 Tf " + std::to_string(x) + " 100 Td (" + std::string(1, c) + ") Tj ET\n";
    }
    return s;
}

TEST(PDTextBidi, HebrewInEitherDrawingOrderReadsAsTyped) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::u16string typed = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";  // שלום עולם
    const std::u16string mixed = u"\u05E9\u05DC\u05D5\u05DD 12 \u05E2\u05D5\u05DC\u05DD XY";
    const struct {
        const char* what;
        std::string content;
        std::u16string expected;
    } cases[] = {
        // Left to right on the page, as a shaping engine hands the glyphs out.
        {"page order", "BT /F1 12 Tf 20 100 Td (dbce dcba) Tj ET\n", typed},
        // Reading order, every glyph left of the one before, one TJ.
        {"reading order", LeftwardTJ("abcd ecbd", 200), typed},
        // Reading order, every glyph placed on its own.
        {"glyph by glyph", GlyphByGlyph("abcd ecbd"), typed},
        // The same, the letter before the space inked a little left of its
        // pen (as many producers of right-to-left text place each glyph):
        // the space stays between the words.
        {"glyph by glyph, ink left of the pen", GlyphByGlyph("abcj ecbd"), typed},
        // Reading order with a number inside, drawn left to right within
        // the leftward run.
        {"reading order with a number", DrawnInOrder("dbce 12 dcba", {11, 10, 9, 8, 7, 5, 6, 4, 3, 2, 1, 0}, 20),
         u"\u05E9\u05DC\u05D5\u05DD 12 \u05E2\u05D5\u05DC\u05DD"},
        // A number and a Latin word inside: they read left to right still.
        {"mixed", "BT /F1 12 Tf 20 100 Td (XY dbce 12 dcba) Tj ET\n", mixed},
        // A Hebrew word inside a Latin line keeps its place.
        {"inside Latin", "BT /F1 12 Tf 20 100 Td (Tom sits dcba in ROOM) Tj ET\n",
         u"Tom sits \u05E9\u05DC\u05D5\u05DD in ROOM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = WriteOnePage(dir, c.content, kHebrewResources, {MapObject()});
        for (bool exportDevice : {false, true}) {
            const PageLines lines = RenderPageText(file, 1, exportDevice);
            const auto texts = NonEmpty(lines);
            ASSERT_EQ(texts.size(), 1u) << exportDevice;
            EXPECT_EQ(Q(texts[0]), Q(c.expected)) << exportDevice;
            if (!exportDevice) {
                // Each character keeps its own box: the first typed letter
                // of a right-to-left line is its rightmost glyph.
                const TqzLine* line = lines.Line(0);
                ASSERT_NE(line, nullptr);
                ASSERT_EQ(line->GetRectSize(), static_cast<int32_t>(c.expected.size()));
                if (c.expected.front() == u'\u05E9') {
                    for (int32_t k = 1; k < line->GetRectSize(); ++k)
                        EXPECT_LE(line->GetRect(k)->GetLeft(), line->GetRect(0)->GetLeft() + 0.01) << k;
                }
            }
        }
        const TextScore s = CompareWords(Q(c.expected), PeerText(file));
        EXPECT_DOUBLE_EQ(s.F1, 1.0) << PeerText(file).toStdString();
    }
}

TEST(PDTextBidi, TextDrawnTwiceReadsOnce) {
    const struct {
        const char* what;
        std::string content;
        std::u16string expected;
    } cases[] = {
        // Each glyph again a fraction of a point to the right.
        {"glyph by glyph", "BT /F1 12 Tf 20 100 Td [(g) 520 (g) (u) 520 (u) (e) 520 (e) (s) 450 (s) (t) 250 (t)] TJ ET\n",
         u"guest"},
        // The whole word again, shifted a little right and up.
        {"whole string",
         "BT /F1 12 Tf 20 100 Td (guest) Tj ET BT /F1 12 Tf 20.6 100.4 Td (guest) Tj ET\n", u"guest"},
        // Filled, then stroked as a string of its own.
        {"fill then stroke", "BT /F1 12 Tf 20 100 Td (guest list) Tj 1 Tr 0 0 Td (guest list) Tj ET\n",
         u"guest list"},
        // Letters that repeat by themselves stay.
        {"real repeats", "BT /F1 12 Tf 20 100 Td (all 1111 ...) Tj ET\n", u"all 1111 ..."},
        // The same word a line lower is another line.
        {"next line", "BT /F1 12 Tf 20 100 Td (guest) Tj 0 -14 Td (guest) Tj ET\n", u"guest\nguest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = WriteOnePage(dir, c.content);
        for (bool exportDevice : {false, true}) {
            const auto texts = NonEmpty(RenderPageText(file, 1, exportDevice));
            std::u16string all;
            for (const auto& t : texts) all += (all.empty() ? u"" : u"\n") + t;
            EXPECT_EQ(Q(all), Q(c.expected)) << exportDevice;
        }
    }
}

// Pages written by our own writer (shaped, with a ToUnicode map whose
// ligatures stand for several characters): every line reads as typed, and
// the page agrees with pdftotext word for word.
TEST(PDTextBidi, WrittenRightToLeftPagesReadAsTyped) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const struct {
        const char* family;
        std::u16string text;
    } lines[] = {
        {"Noto Naskh Arabic", u"دوره آموزشی برنامه نویسی"},
        {"Noto Naskh Arabic", u"سلام دنیای زیبا"},
        {"Noto Sans Arabic", u"مرحبا بالعالم"},
        {"Noto Sans Arabic", u"الدرس ١٢ من الكتاب"},
        {"Noto Naskh Arabic", u"درس ۱۴ با Python 3"},
        {"Noto Sans Hebrew", u"שלום עולם"},
        {"DejaVu Sans", u"קורס 2024 מבוא"},
        {"DejaVu Sans", u"The word שלום here"},
    };
    TempDir dir;
    const std::filesystem::path file = dir / "rtl.pdf";
    {
        TqzPDDocument doc;
        doc.NewDocument(TqzPDRect(0, 0, 595, 842));
        TqzPDPage* page = doc.GetPage(1);
        ASSERT_NE(page, nullptr);
        page->SetRenderMode(TRenderMode::rmOverLay);
        double y = 800;
        for (const auto& l : lines) {
            page->GetCurrentCS()->UniCodeTextOut(l.text, TqzFont(l.family, 16, 0, 0), 40, y,
                                                 TqzWritingMode::wmHorizontal, 0);
            y -= 40;
        }
        page->UpdateContentLength();
        TqzPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(file, flags);
    }
    for (bool exportDevice : {false, true}) {
        SCOPED_TRACE(exportDevice ? "text export" : "search device");
        const PageLines got = RenderPageText(file, 1, exportDevice);
        const auto texts = NonEmpty(got);
        ASSERT_EQ(texts.size(), std::size(lines));
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Q(texts[i]), Q(lines[i].text));
        // pdftotext writes a number inside a right-to-left line backwards
        // ("2024" as "4202"), so the words are compared without digits; it
        // also turns a Hebrew word inside a Latin line around, one word of
        // the page's 23, which the typed texts above show it gets wrong.
        const auto noDigits = [](QString AText) {
            AText.removeIf([](QChar C) { return C.isDigit(); });
            return AText;
        };
        const TextScore s = CompareWords(noDigits(Joined(got)), noDigits(PeerText(file)));
        EXPECT_GE(s.F1, 0.95) << PeerText(file).toStdString();
        // Found as typed: a word of each line is in its line.
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::u16string word = lines[i].text.substr(0, lines[i].text.find(u' '));
            EXPECT_NE(texts[i].find(word), std::u16string::npos) << i;
        }
    }
}

// The corpus's "habibi" pages map the glyphs of their decorations to no
// text ("<0003> <>" in the ToUnicode map): they read as nothing, as
// pdftotext reads them, not as their codes (stray Greek and modifier
// letters that searches would see). The glyph of the "h" maps to an
// Arabic word, a space and "h": its Arabic word turns to the page's order
// on its own, so "habibi" comes out whole, and the page gives pdftotext's
// words in pdftotext's reading order.
TEST(PDTextBidi, CodesMappedToNothingReadAsNothingAndMixedGlyphTextKeepsItsWords) {
    ORIVANT_REQUIRE_FIXTURE(corpusDir());
    ORIVANT_REQUIRE_TOOL("pdftotext");
    for (const char* name : {"habibi-oneline-cmap.pdf", "habibi.pdf", "habibi-rotated.pdf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = corpusDir() / "sample-files" / name;
        ORIVANT_REQUIRE_FIXTURE(file);
        for (bool exportDevice : {false, true}) {
            const QString ours = Joined(RenderPageText(file, 1, exportDevice));
            for (QChar c : ours) {
                EXPECT_FALSE(c.unicode() >= 0x2B0 && c.unicode() < 0x400)
                    << exportDevice << " U+" << std::hex << int(c.unicode()) << " in " << ours.toStdString();
            }
            // An Arabic word is compared by its letters: pdftotext writes
            // the one the page draws as a single glyph backwards.
            const QString peer = PeerReadingText(file);
            EXPECT_EQ(WordsInOrder(ours), WordsInOrder(peer))
                << exportDevice << " ours: " << ours.toStdString() << "\npdftotext: " << peer.toStdString();
            EXPECT_TRUE(ours.contains(QStringLiteral("habibi"))) << exportDevice << " ours: " << ours.toStdString();
        }
    }
}

}  // namespace
