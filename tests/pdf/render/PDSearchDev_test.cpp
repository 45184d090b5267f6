// The search device: hits found in its lines against pdftotext on real
// pages (counts and boxes), and small pages for what the device records:
// invisible text, a font size of 0, ToUnicode by raw code, word spaces with
// their own rectangles, tiny text whose space measures nothing, lists that
// already hold lines, and the flat functions over the list.

#include "MiniPdf.h"
#include "PDLineAnalyzer.h"
#include "PageText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orivant::test;

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

// Whole-word occurrences of AWord in AText, as start indexes.
std::vector<qsizetype> WholeWordHits(const QString& AText, const QString& AWord) {
    std::vector<qsizetype> hits;
    for (qsizetype at = AText.indexOf(AWord); at >= 0; at = AText.indexOf(AWord, at + AWord.size())) {
        const bool before = at > 0 && IsWordChar(AText[at - 1]);
        const bool after = at + AWord.size() < AText.size() && IsWordChar(AText[at + AWord.size()]);
        if (!before && !after) hits.push_back(at);
    }
    return hits;
}

// A word without the punctuation around it.
QString Trimmed(const QString& AText) {
    qsizetype a = 0, b = AText.size();
    while (a < b && !IsWordChar(AText[a])) ++a;
    while (b > a && !IsWordChar(AText[b - 1])) --b;
    return AText.mid(a, b - a);
}

// The box of characters [AFirst, AFirst + ACount) of a line: the union of
// their rectangles.
QRectF HitBox(const TqzLine& ALine, qsizetype AFirst, qsizetype ACount) {
    QRectF box;
    for (qsizetype i = AFirst; i < AFirst + ACount; ++i)
        if (const TqzPDRect* r = ALine.GetRect(int32_t(i)))
            box |= QRectF(QPointF(r->GetLeft(), r->GetTop()), QPointF(r->GetRight(), r->GetBottom()));
    return box;
}

TEST(PDSearchDevice, HitsMatchPdftotextCountsAndBoxes) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::filesystem::path dir = corpusDir();
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
    const struct {
        const char* file;
        int page;
        std::vector<const char*> words;
    } cases[] = {
        {"sample-files/minimal-document.pdf", 1, {"Lorem", "dolor", "sed", "et", "amet"}},
        {"sample-files/002-trivial-libre-office-writer.pdf", 1, {"Lorem", "ipsum", "dolor", "et"}},
        {"sample-files/google-doc-document.pdf", 1, {"better", "than", "is", "Readability"}},
        {"sample-files/crazyones-pdfa.pdf", 1, {"the", "They", "crazy", "and"}},
        {"feature-files/tracemonkey.pdf", 1, {"the", "trace", "JavaScript", "of", "compilation"}},
        {"feature-files/tracemonkey.pdf", 9, {"the", "trace", "LIR", "is"}},
        {"feature-files/standard_fonts.pdf", 2, {"TCPDF", "Example", "quick"}},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = dir / c.file;
        if (!std::filesystem::exists(file)) continue;
        const PageLines ours = RenderPageText(file, c.page, false);
        const QString peerText = QString::fromStdString(
            run({"pdftotext", "-f", std::to_string(c.page), "-l", std::to_string(c.page), file.string(), "-"}).out);
        const std::vector<PeerWord> peerWords = PeerWordBoxes(file, c.page);
        for (const char* w : c.words) {
            const QString word = QString::fromUtf8(w);
            SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page) + " \"" + w + "\"");
            size_t ourCount = 0, compound = 0;
            for (size_t l = 0; l < ours.Texts.size(); ++l) {
                const TqzLine* line = ours.Line(l);
                ASSERT_NE(line, nullptr);
                // Character n of the text has rectangle n.
                ASSERT_EQ(size_t(line->GetRectSize()), ours.Texts[l].size());
                for (qsizetype at : WholeWordHits(Q(ours.Texts[l]), word)) {
                    ++ourCount;
                    // Against pdftotext's box of the same word (punctuation
                    // around it aside); a hit inside a compound such as
                    // "trace-based" has no word box of its own there.
                    const QRectF box = HitBox(*line, at, word.size());
                    double best = -1;
                    for (const PeerWord& p : peerWords)
                        if (Trimmed(p.Text) == word && box.intersects(p.Box)) best = std::max(best, IoU(box, p.Box));
                    if (best >= 0) EXPECT_GE(best, 0.5) << "hit at " << box.x() << "," << box.y();
                    else ++compound;
                }
            }
            EXPECT_EQ(ourCount, WholeWordHits(peerText, word).size());
            EXPECT_GT(ourCount, compound);
        }
    }
}

}  // namespace
