// Accents drawn as glyphs of their own: composed with the letter they stand
// over or under, on a small page against pdftotext (its text and its word
// boxes), and on hand-made runs for the geometry that decides.

#include "PDTextAccents.h"
#include "PageText.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// Helvetica in its standard encoding: \304 is the tilde, \302 the acute,
// \313 the cedilla (333 wide each); "a" is 556 wide, "c" 500, "u" 556.
// Each accent is kerned so that it stands centred over (or under) its
// letter: the tilde after its "a", the acute before its "e" as TeX draws
// it, the cedilla under the "c", the tilde of the "N" raised in a run of
// its own drawn before the letter, the acute after the "u" with nothing
// after it. The tilde of the last line stands between words, and so does
// an ASCII tilde.
const std::string kAccentPage =
    "BT /F1 20 Tf 20 150 Td [(Sa) 444 (\\304) -111 (o Tom) -112 (\\302) 445 (e)] TJ ET "
    "BT /F1 20 Tf 20 110 Td [(Fac) 416 (\\313) -83 (ade)] TJ ET "
    "BT /F1 20 Tf 110 114 Td (\\304) Tj ET "
    "BT /F1 20 Tf 107.5 110 Td [(Nandu) 445 (\\302) -112] TJ ET "
    "BT /F1 20 Tf 20 70 Td (one \\304 two x ~ y) Tj ET";

QRectF RectOf(const TqzLine& ALine, int32_t AIndex) {
    const TqzPDRect* r = ALine.GetRect(AIndex);
    return r ? QRectF(QPointF(r->GetLeft(), r->GetTop()), QPointF(r->GetRight(), r->GetBottom())) : QRectF();
}

std::vector<QString> AllWords(const std::vector<std::u16string>& ALines) {
    std::vector<QString> out;
    for (const std::u16string& l : ALines)
        for (QString& w : Words(Q(l))) out.push_back(std::move(w));
    return out;
}

TEST(PDTextAccents, AccentsDrawnApartJoinTheirLetters) {
    TempDir dir;
    const std::filesystem::path file = WriteOnePage(dir, kAccentPage);
    const PageLines formatted = RenderPageText(file, 1, true);
    EXPECT_EQ(formatted.Texts,
              (std::vector<std::u16string>{u"São Tomé", u"Façade  Ñandú", u"one \u02DC two x ~ y"}));

    // The search device: the same characters, one rectangle each; the
    // composed letter's rectangle holds the letter and its accent.
    const PageLines plain = RenderPageText(file, 1, false);
    EXPECT_EQ(AllWords(plain.Texts), AllWords(formatted.Texts));
    bool sawTilde = false, sawCedilla = false;
    for (size_t l = 0; l < plain.Texts.size(); ++l) {
        const TqzLine* line = plain.Line(l);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(size_t(line->GetRectSize()), plain.Texts[l].size()) << l;
        const QString text = Q(plain.Texts[l]);
        if (const qsizetype at = text.indexOf(u"ão"); at >= 0) {
            sawTilde = true;
            const QRectF a = RectOf(*line, int32_t(at)), o = RectOf(*line, int32_t(at + 1));
            // Page y runs down from 200: the "o" is x-height tall (10.4 at
            // size 20) on its baseline at 50, the tilde reaches above 38.
            EXPECT_NEAR(a.bottom(), o.bottom(), 0.5);
            EXPECT_LT(a.top(), o.top() - 2);
            EXPECT_LT(a.right(), o.left() + 0.5);
        }
        if (const qsizetype at = text.indexOf(u"ç"); at >= 0) {
            sawCedilla = true;
            const QRectF c = RectOf(*line, int32_t(at)), a = RectOf(*line, int32_t(at + 1));
            EXPECT_GT(c.bottom(), a.bottom() + 2);
        }
    }
    EXPECT_TRUE(sawTilde);
    EXPECT_TRUE(sawCedilla);

    if (!haveTool("pdftotext")) return;
    // pdftotext composes these accents too: the same words, and boxes of
    // the composed words that overlap its word boxes.
    const QString peer = QString::fromStdString(run({"pdftotext", "-layout", file.string(), "-"}).out);
    EXPECT_EQ(AllWords(formatted.Texts), Words(peer));
    const std::vector<PeerWord> peerWords = PeerWordBoxes(file, 1);
    for (const char16_t* w : {u"São", u"Tomé", u"Façade", u"Ñandú"}) {
        const QString word = QString::fromUtf16(w);
        SCOPED_TRACE(word.toStdString());
        const QString nfc = word.normalized(QString::NormalizationForm_C);
        QRectF ours;
        for (size_t l = 0; l < plain.Texts.size(); ++l) {
            const qsizetype at = Q(plain.Texts[l]).indexOf(nfc);
            if (at < 0) continue;
            for (qsizetype i = at; i < at + nfc.size(); ++i) ours |= RectOf(*plain.Line(l), int32_t(i));
        }
        ASSERT_FALSE(ours.isEmpty());
        double best = 0;
        for (const PeerWord& p : peerWords)
            if (p.Text == word.normalized(QString::NormalizationForm_KC)) best = std::max(best, IoU(ours, p.Box));
        EXPECT_GE(best, 0.5);
    }
}

// A run of characters with ink boxes (x, top, width, height), pens
// equal to the boxes, on a baseline at AY of a font of size 10.
std::unique_ptr<TqzFormatingTextElement> TextRun(std::u16string AText, std::vector<QRectF> ABoxes, double AY = 50) {
    auto e = std::make_unique<TqzFormatingTextElement>();
    e->FText = std::move(AText);
    for (const QRectF& b : ABoxes) {
        e->FCharBoundingRect.emplace_back(b.x(), b.y(), b.width(), b.height());
        e->FCharPen.push_back({b.left(), b.right()});
    }
    e->FBoundingRect = TqzFormatingRect(ABoxes.front().x(), ABoxes.front().bottom(), 0, 0);
    e->FBaseline = {true, AY, 10};
    e->FFont.Size = 10;
    e->Complete();
    return e;
}

// Letters on a baseline at 50, size 10: x-height letters reach up to 45,
// capitals to 43; an accent above sits 1 or 2 units over them.
TEST(PDTextAccents, ComposesOnlyWhereTheAccentStandsOnItsLetter) {
    const QRectF a(10, 45, 5, 5), n(20, 45, 5, 5), dotless(10, 45, 2, 5);
    const struct {
        const char* name;
        std::vector<std::pair<std::u16string, std::vector<QRectF>>> runs;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"tilde after its letter", {{u"a\u02DCn", {a, {10.5, 42, 4, 1.5}, n}}}, {u"ãn"}},
        {"acute before its letter", {{u"\u00B4an", {{11, 42, 3, 2}, a, n}}}, {u"án"}},
        {"combining mark drawn before its letter", {{u"\u0308a", {{11, 42.5, 3, 1}, a}}}, {u"ä"}},
        {"cedilla under its letter", {{u"c\u00B8", {a, {11.5, 50, 2, 2.5}}}}, {u"ç"}},
        {"accent in a run of its own, raised over a capital",
         {{u"N", {{10, 43, 6, 7}}}, {u"\u02DC", {{11, 40.5, 4, 1.5}}}},
         {u"Ñ"}},
        {"dotless i under an acute", {{u"\u0131\u00B4", {dotless, {9.5, 42, 3, 2}}}}, {u"í"}},
        {"no precomposed form: letter and mark, both with the box",
         {{u"\u03B3\u02DC", {a, {10.5, 42, 4, 1.5}}}},
         {u"\u03B3\u0303"}},
        {"two accents, the nearer first", {{u"u\u00A8\u00AF", {a, {11, 43, 3, 1}, {10.5, 41.5, 4, 0.8}}}}, {u"ǖ"}},
        {"tilde set right of a slanted letter's ink by the font's skew",
         {{u"a\u02DCn", {a, {13.5, 42, 4, 1.5}, n}}},
         {u"ãn"}},
        {"circumflex of its own right after a letter (x^2)", {{u"x^2", {a, {17, 41, 4, 3}, n}}}, {u"x^2"}},
        {"tilde between two letters", {{u"a\u02DCn", {a, {16, 42, 3, 1.5}, n}}}, {u"a\u02DCn"}},
        {"tilde at the letters' height", {{u"a~n", {a, {10.5, 46, 4, 1.5}, n}}}, {u"a~n"}},
        {"accent far above (a line higher)", {{u"a\u00B4", {a, {11, 36, 3, 2}}}}, {u"a\u00B4"}},
        {"cedilla over a letter", {{u"c\u00B8", {a, {11.5, 42, 2, 2}}}}, {u"c\u00B8"}},
        {"acute under a letter", {{u"a\u00B4", {a, {11, 51, 3, 2}}}}, {u"a\u00B4"}},
        {"accent over a digit", {{u"1\u00B4", {a, {11, 42, 3, 2}}}}, {u"1\u00B4"}},
        {"accent larger than an em", {{u"a\u02DC", {a, {8, 30, 12, 14.5}}}}, {u"a\u02DC"}},
        // A big operator of a mathematics font, called by a letter's code
        // and hanging from its baseline, takes no dot.
        {"dot over a glyph hanging from its baseline", {{u"S\u02D9", {{10, 50, 8, 10}, {13, 47, 1, 1}}}}, {u"S\u02D9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TqzFormatingTextElement>> items;
        for (const auto& [text, boxes] : c.runs) items.push_back(TextRun(text, boxes));
        ComposeAccents(items);
        std::vector<std::u16string> texts;
        for (const auto& e : items) {
            texts.push_back(e->FText);
            EXPECT_EQ(e->FCharBoundingRect.size(), e->FText.size());
            EXPECT_EQ(e->FCharPen.size(), e->FText.size());
        }
        EXPECT_EQ(texts, c.texts);
    }
}

// The composed letter keeps its pen, so the gaps to its neighbours read as
// before; its box is the union of the letter's and the accent's, and a run
// left without characters is gone.
TEST(PDTextAccents, ComposedLetterTakesTheUnionAndItsPen) {
    std::vector<std::unique_ptr<TqzFormatingTextElement>> items;
    items.push_back(TextRun(u"Na", {{10, 43, 6, 7}, {17, 45, 5, 5}}));
    items.push_back(TextRun(u"\u02DC", {{11, 40.5, 4, 1.5}}));
    items.push_back(TextRun(u"x\u00B4y", {{30, 45, 5, 5}, {30.5, 42, 3, 2}, {36, 45, 5, 5}}));
    items[2]->FCharPen = {{29.5, 35.5}, {29.5, 34}, {35.5, 41.5}};
    ComposeAccents(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->FText, u"Ña");
    const TqzFormatingRect& n = items[0]->FCharBoundingRect[0];
    EXPECT_DOUBLE_EQ(n.Top(), 40.5);
    EXPECT_DOUBLE_EQ(n.Bottom(), 50);
    EXPECT_DOUBLE_EQ(n.Left(), 10);
    EXPECT_DOUBLE_EQ(n.Right(), 16);
    EXPECT_DOUBLE_EQ(items[0]->FBoundingRect.GetHeight(), 9.5);
    EXPECT_EQ(items[1]->FText, u"x\u0301y");
    ASSERT_EQ(items[1]->FCharPen.size(), 3u);
    EXPECT_DOUBLE_EQ(items[1]->PenLeft(0), 29.5);
    EXPECT_DOUBLE_EQ(items[1]->PenRight(0), 35.5);
    EXPECT_DOUBLE_EQ(items[1]->PenLeft(1), 29.5);
    EXPECT_DOUBLE_EQ(items[1]->FCharBoundingRect[1].Top(), 42);
}

// Text turned on the page has no above and below of the page's: a tilde
// over the next letter's place stays where it was drawn.
TEST(PDTextAccents, TurnedTextKeepsItsAccents) {
    std::vector<std::unique_ptr<TqzFormatingTextElement>> items;
    items.push_back(TextRun(u"a\u02DC", {{10, 45, 5, 5}, {10.5, 42, 4, 1.5}}));
    items[0]->FBaseline.Upright = false;
    ComposeAccents(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->FText, u"a\u02DC");
}

// An accent that starts its run: the run then starts at its letter.
TEST(PDTextAccents, RunStartingWithAnAccentStartsAtItsLetter) {
    std::vector<std::unique_ptr<TqzFormatingTextElement>> items;
    items.push_back(TextRun(u"\u00B4en", {{21, 42, 3, 2}, {20, 45, 5, 5}, {26, 45, 5, 5}}));
    ComposeAccents(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->FText, u"én");
    EXPECT_DOUBLE_EQ(items[0]->FBoundingRect.GetX(), 20);
    EXPECT_DOUBLE_EQ(items[0]->FBoundingRect.GetY(), 50);
    EXPECT_DOUBLE_EQ(items[0]->FBoundingRect.GetWidth(), 11);
}

// A page of glyphs crowded onto one spot composes in bounded time: every
// accent over every letter.
TEST(PDTextAccents, CrowdedPageStaysBounded) {
    std::vector<std::unique_ptr<TqzFormatingTextElement>> items;
    std::u16string text;
    std::vector<QRectF> boxes;
    for (int i = 0; i < 20000; ++i) {
        text += u"a\u02DC";
        boxes.emplace_back(10, 45, 5, 5);
        boxes.emplace_back(10.5, 42, 4, 1.5);
    }
    items.push_back(TextRun(text, boxes));
    ComposeAccents(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->FCharBoundingRect.size(), items[0]->FText.size());
    EXPECT_GE(items[0]->FText.size(), 20000u);
}

}  // namespace
