// Pages copied between documents: a copied page renders exactly as its
// source (fonts, images, annotations), copies of pages of one source share
// what they draw with, and a page whose links point back to itself copies
// without looping, its links then pointing at the copy.

#include "../render/MiniPdf.h"
#include "PageDrawFixtures.h"

#include <QCryptographicHash>

#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// MD5 of pdftoppm's rendering of one page.
std::string RenderMd5(const fs::path& AFile, int APage) {
    TempDir out;
    const fs::path stem = out / "r";
    const CommandResult r = run({"pdftoppm", "-r", "50", "-f", std::to_string(APage), "-l", std::to_string(APage),
                                 "-singlefile", AFile.string(), stem.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = readFile(stem.string() + ".ppm");
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

// Objects in the file, as qpdf lists them.
int ObjectCount(const fs::path& AFile) {
    const std::string xref = run({"qpdf", "--show-xref", AFile.string()}).out;
    int n = 0;
    for (char c : xref) n += c == '\n';
    return n;
}

}  // namespace

TEST(PDPageCopy, CopiedPagesRenderAsTheirSource) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir() / "feature-files");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("qpdf");
    const fs::path dirIn = corpusDir() / "feature-files";
    // Fonts of several kinds, a JPEG, annotations with appearances, a turned page.
    const struct {
        const char* File;
        int Page;
    } cases[] = {
        {"mixedfonts.pdf", 1}, {"cmykjpeg.pdf", 1}, {"annotation-square-circle.pdf", 1},
        {"annotation-stamp.pdf", 1}, {"simpletype3font.pdf", 1}, {"rotation.pdf", 2}, {"tracemonkey.pdf", 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const fs::path source = dirIn / c.File;
        if (!std::filesystem::exists(source)) {
            ADD_FAILURE() << "missing fixture " << source.string();
            continue;
        }
        TqzPDDocument src;
        src.LoadDocument(source);
        auto doc = BlankDoc(100, 100);
        doc->InsertPages(1, src, c.Page, 1);
        ASSERT_EQ(doc->PageCount(), 2) << c.File;
        const fs::path out = dir / (std::string("copy-") + c.File);
        SaveFull(*doc, out);
        ExpectPeersAccept(out);
        EXPECT_EQ(RenderMd5(out, 2), RenderMd5(source, c.Page)) << c.File;
    }
}

TEST(PDPageCopy, CopyingTwiceSharesWhatThePageDrawsWith) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir() / "feature-files");
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path source = corpusDir() / "feature-files" / "mixedfonts.pdf";
    TempDir dir;
    TqzPDDocument src;
    src.LoadDocument(source);
    auto doc = BlankDoc(100, 100);
    SaveFull(*doc, dir / "0.pdf");
    doc->InsertPages(1, src, 1, 1);
    SaveFull(*doc, dir / "1.pdf");
    doc->InsertPages(2, src, 1, 1);
    SaveFull(*doc, dir / "2.pdf");
    const int blank = ObjectCount(dir / "0.pdf"), once = ObjectCount(dir / "1.pdf"), twice = ObjectCount(dir / "2.pdf");
    EXPECT_GT(once - blank, 5);      // the fonts and the content came along
    EXPECT_EQ(twice - once, 2);      // the second copy: its page dictionary and its one annotation
    EXPECT_EQ(RenderMd5(dir / "2.pdf", 3), RenderMd5(source, 1));
    // A new load of the source counts as another document: nothing is
    // shared with copies from before.
    TqzPDDocument again;
    again.LoadDocument(source);
    doc->InsertPages(3, again, 1, 1);
    SaveFull(*doc, dir / "3.pdf");
    EXPECT_EQ(ObjectCount(dir / "3.pdf") - twice, once - blank);
    EXPECT_EQ(RenderMd5(dir / "3.pdf", 4), RenderMd5(source, 1));
}

TEST(PDPageCopy, LinksBackToTheirPageDoNotLoop) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // Page 3 holds a link whose /Dest, /A /D and /P all reach the page, and
    // whose action chains back to itself through /Next.
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>");
    pdf.addStream("<<", "0 0 1 rg 10 10 50 50 re f");
    pdf.add("<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /P 3 0 R /Dest [3 0 R /Fit] /A 6 0 R >>");
    pdf.add("<< /S /GoTo /D [3 0 R /XYZ 0 200 0] /Next 6 0 R >>");
    TempDir dir;
    writeFile(dir / "self.pdf", pdf.bytes());
    TqzPDDocument src;
    src.LoadDocument(dir / "self.pdf");
    auto doc = BlankDoc(100, 100);
    doc->InsertPages(1, src, 1, 1);
    doc->InsertPages(2, src, 1, 1);
    SaveFull(*doc, dir / "out.pdf");
    ExpectPeersAccept(dir / "out.pdf");
    // Each copy's link leads to that copy.
    const std::string pages = run({"qpdf", "--show-pages", (dir / "out.pdf").string()}).out;
    std::smatch m;
    for (int n : {2, 3}) {
        ASSERT_TRUE(std::regex_search(pages, m, std::regex("page " + std::to_string(n) + R"(: (\d+) 0 R)"))) << pages;
        const std::string page = m[1];
        const std::string dict = run({"qpdf", "--show-object=" + page, (dir / "out.pdf").string()}).out;
        std::smatch a;
        ASSERT_TRUE(std::regex_search(dict, a, std::regex(R"(/Annots \[ (\d+) 0 R \])"))) << dict;
        const std::string annot = run({"qpdf", "--show-object=" + a[1].str(), (dir / "out.pdf").string()}).out;
        EXPECT_NE(annot.find("/Dest [ " + page + " 0 R /Fit ]"), std::string::npos) << annot;
        EXPECT_NE(annot.find("/P " + page + " 0 R"), std::string::npos) << annot;
    }
}

// Copies keep what they draw once their source document is freed, as a
// caller that merges files one after another frees each: the source's
// streams, compressed or encrypted in its file, decode through the copy's
// own dictionaries. Pages copied to the front, appended, merged, and one
// page copied twice; each saved page renders as the source page it came from.
TEST(PDPageCopy, CopiesOutliveTheirSource) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string res = " /Resources << /Font << /F1 7 0 R >> /XObject << /Im1 8 0 R >> >>";
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]" + res + " /Contents 5 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 150]" + res + " /Contents 6 0 R >>");
    pdf.addStream("<<", "0 0 1 rg 20 20 120 60 re f BT /F1 24 Tf 20 100 Td (One) Tj ET q 40 0 0 40 140 140 cm /Im1 Do Q");
    pdf.addStream("<<", "1 0 0 rg 10 10 50 50 re f BT /F1 30 Tf 80 60 Td (Two) Tj ET q 60 0 0 60 200 40 cm /Im1 Do Q");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.addStream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                  std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12));
    TempDir dir;
    writeFile(dir / "plain.pdf", pdf.bytes());
    const struct {
        const char* Name;
        std::vector<std::string> Args;  // qpdf's, between its input and output
    } variants[] = {
        {"flate", {"--compress-streams=y", "--object-streams=generate"}},
        {"rc4-40", {"--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"}},
        {"rc4-128", {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"}},
        {"aes-128", {"--encrypt", "", "owner", "128", "--use-aes=y", "--"}},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.Name);
        const fs::path source = dir / (std::string(v.Name) + ".pdf");
        std::vector<std::string> q = {"qpdf", (dir / "plain.pdf").string()};
        q.insert(q.end(), v.Args.begin(), v.Args.end());
        q.push_back(source.string());
        ASSERT_EQ(run(q).exitCode, 0);
        auto doc = BlankDoc(100, 100);
        auto src = std::make_unique<TqzPDDocument>();
        src->LoadDocument(source);
        doc->InsertPages(0, *src, 2, 1);
        doc->AppendPages(*src, 1, 2);
        src.reset();
        src = std::make_unique<TqzPDDocument>();
        src->LoadDocument(source);
        doc->MergeDocs(*src);
        src.reset();
        const fs::path out = dir / (std::string("out-") + v.Name + ".pdf");
        SaveFull(*doc, out);
        ExpectPeersAccept(out);
        ASSERT_EQ(doc->PageCount(), 6);
        const int from[] = {2, 0, 1, 2, 1, 2};  // source page of each saved page; 0 the blank one
        for (int p = 1; p <= 6; ++p) {
            if (from[p - 1] == 0) continue;
            EXPECT_EQ(RenderMd5(out, p), RenderMd5(source, from[p - 1])) << "page " << p;
        }
    }
}
