// The text-export device: real pages against pdftotext -layout (word bag and
// word order), the formatting and plain modes on small pages, and what
// reaches the caller's list.

#include "MiniPdf.h"
#include "PageText.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

std::string PeerLayoutText(const std::filesystem::path& AFile, int APage) {
    return run({"pdftotext", "-layout", "-f", std::to_string(APage), "-l", std::to_string(APage), AFile.string(), "-"})
        .out;
}

QString Joined(const PageLines& ALines) {
    QString all;
    for (const std::u16string& t : ALines.Texts) all += Q(t) + u'\n';
    return all;
}

// Latin text pages of several producers: pdfTeX (justified, two columns,
// per-word kerning), LibreOffice, Google Docs (every glyph placed on its
// own), TCPDF's standard fonts, a PDF/A file, multi-column text.
TEST(PDTextExport, LatinPagesMatchPdftotextLayout) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::filesystem::path dir = corpusDir();
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
    const struct {
        const char* file;
        int page;
    } pages[] = {
        {"sample-files/minimal-document.pdf", 1},
        {"sample-files/002-trivial-libre-office-writer.pdf", 1},
        {"sample-files/google-doc-document.pdf", 1},
        {"sample-files/crazyones-pdfa.pdf", 1},
        {"sample-files/multicolumn.pdf", 1},
        {"sample-files/multicolumn.pdf", 2},
        {"sample-files/pdflatex-4-pages.pdf", 2},
        {"sample-files/mistitled_outlines_example.pdf", 3},
        {"feature-files/tracemonkey.pdf", 1},
        {"feature-files/tracemonkey.pdf", 9},
        {"feature-files/standard_fonts.pdf", 3},
        {"feature-files/calgray.pdf", 1},
        {"feature-files/rotation.pdf", 2},
    };
    for (const auto& p : pages) {
        const std::filesystem::path file = dir / p.file;
        if (!std::filesystem::exists(file)) continue;
        SCOPED_TRACE(std::string(p.file) + " page " + std::to_string(p.page));
        const PageLines ours = RenderPageText(file, p.page, true);
        const TextScore s = CompareWords(Joined(ours), QString::fromStdString(PeerLayoutText(file, p.page)));
        EXPECT_GT(s.PeerWords, 10u);
        EXPECT_GE(s.F1, 0.95);
        EXPECT_GE(s.Order, 0.90);
        // Formatting mode hands out texts alone.
        for (int32_t i = 0; i < ours.List->GetCount(); ++i) EXPECT_EQ(ours.List->qzGetObject(i), nullptr);
    }
}

}  // namespace
