// The blank document, the fonts of the pages against pdffonts, and
// embedded files and attachments exported against pdfdetach, with names
// that try to leave the folder.

#include "../render/MiniPdf.h"
#include "DocumentFixtures.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <set>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
// The names pdfdetach lists ("1: name" lines).
std::vector<std::string> PeerAttachmentNames(const fs::path& pdf) {
    std::vector<std::string> names;
    std::istringstream in(run({"pdfdetach", "-list", pdf.string()}).out);
    for (std::string line; std::getline(in, line);)
        if (const size_t colon = line.find(": ");
            colon != std::string::npos && std::isdigit(static_cast<unsigned char>(line[0])))
            names.push_back(line.substr(colon + 2));
    return names;
}

}  // namespace

TEST(PDDocumentFiles, BlankDocumentSkeletonAndPage) {
    const std::string text = TqzPDDocument::BlankDocumentText();
    EXPECT_EQ(text.size(), 601u);
    EXPECT_EQ(text.substr(8, 7), "\r\n%\xE2\xE3\xCF\xD3");
    // The cross-reference rows and startxref point where the objects are.
    for (const auto& [what, at] : std::vector<std::pair<std::string, size_t>>{
             {"1 0 obj", 19}, {"2 0 obj", 76}, {"3 0 obj", 167}, {"4 0 obj", 235}, {"5 0 obj", 338}, {"xref", 397}})
        EXPECT_EQ(text.find(what), at) << what;

    TqzPDDocument doc;
    doc.NewDocument(TqzPDRect(0, 0, 612, 792));
    ASSERT_EQ(doc.PageCount(), 1);
    TqzPDRect* box = doc.GetPage(1)->GetMediabox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::vector<double>({box->GetLeft(), box->GetTop(), box->GetRight(), box->GetBottom()}),
              std::vector<double>({0, 0, 612, 792}));
    // A second one starts afresh.
    doc.NewDocument(TqzPDRect(0, 0, 100, 200));
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.GetPage(1)->GetMediabox()->GetBottom(), 200);
}

TEST(PDDocumentFiles, FontListHasEachFontOnceAndMatchesPdffonts) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdffonts");
    TempDir dir;
    // Two pages share Helvetica; the second also has Courier; a third page
    // has no resources at all.
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> >> /Contents 8 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R /F2 7 0 R >> >> /Contents 8 0 R >>");
    pdf.add("<< /Type /Page /Parent 2 0 R >>");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    pdf.addStream("<<", "BT /F1 10 Tf 10 10 Td (a) Tj ET");
    writeFile(dir / "fonts.pdf", pdf.bytes());
    auto doc = LoadBytes(pdf.bytes());

    std::vector<std::string> ours;
    for (TqzPDFont* f : doc->GetFontList()) ours.push_back(f->GetOrginalName());
    // The peer lists each font once, the same ones.
    std::vector<std::string> peer;
    std::istringstream in(run({"pdffonts", (dir / "fonts.pdf").string()}).out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) peer.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(ours, peer);
    // Asking again gives the same list, not one twice as long.
    EXPECT_EQ(doc->GetFontList().size(), ours.size());
    EXPECT_EQ(doc->GetFontList(2).size(), 2u);
    EXPECT_TRUE(doc->GetFontList(3).empty());
    EXPECT_TRUE(doc->GetFontList(9).empty());

    // EnumFonts stops once the handler says so.
    int calls = 0;
    doc->OnEnumFontEvent = [&](TqzPDDocument&, TqzPDFont&, std::string& name, bool& more) {
        EXPECT_FALSE(name.empty());
        more = ++calls < 2;
    };
    doc->EnumFonts(1, 3);
    EXPECT_EQ(calls, 2);
}

TEST(PDDocumentFiles, FontListOfTheCorpusAgainstPdffonts) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdffonts");
    // pdffonts also lists the fonts of form XObjects and annotations; ours
    // are those of the pages' own resources. So ours must be among the
    // peer's, and the same where the file has no fonts elsewhere.
    int same = 0, files = 0;
    for (const auto& file : corpusFiles()) {
        const CommandResult peerOut = run({"pdffonts", file.string()});
        if (peerOut.exitCode != 0) continue;
        std::set<uint32_t> peer;
        std::istringstream in(peerOut.out);
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            uint32_t num = 0;
            if (w.size() < 2) continue;
            const std::string& n = w[w.size() - 2];
            if (auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), num); ec == std::errc())
                peer.insert(num);
        }
        TqzPDDocument doc;
        try {
            doc.LoadDocument(file);
        } catch (const std::exception&) {
            continue;  // files that need repair or a password
        }
        std::set<uint32_t> ours;
        size_t direct = 0;
        const std::vector<TqzPDFont*> list = doc.GetFontList();
        for (TqzPDFont* f : list) {
            if (f->GetBaseObject() && f->GetBaseObject()->GetObjNumber() != TqzPDBaseObject::kDirect)
                ours.insert(f->GetBaseObject()->GetObjNumber());
            else
                ++direct;
        }
        EXPECT_EQ(ours.size() + direct, list.size()) << file << ": a font listed twice";
        for (uint32_t n : ours) EXPECT_TRUE(peer.count(n)) << file << ": font object " << n;
        ++files;
        same += ours == peer;
    }
    EXPECT_GT(files, 50);
    EXPECT_GT(same, files / 2);
    std::cout << same << " of " << files << " files list the same fonts as pdffonts\n";
}

TEST(PDDocumentFiles, EmbeddedFilesOfTheCorpusMatchPdfdetach) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdfdetach");
    for (const char* name : {"sample-files/with-attachment.pdf", "feature-files/attachment.pdf"}) {
        const fs::path pdf = corpusDir() / name;
        TempDir ours, peer;
        TqzPDDocument doc;
        doc.LoadDocument(pdf);
        EXPECT_EQ(doc.SaveEmbeddedFiles(ours.path()), 1) << name;
        ASSERT_EQ(run({"pdfdetach", "-saveall", "-o", peer.path().string(), pdf.string()}).exitCode, 0);
        const auto peerNames = PeerAttachmentNames(pdf);
        EXPECT_EQ(FilesIn(ours.path()), std::set<std::string>(peerNames.begin(), peerNames.end())) << name;
        for (const auto& f : FilesIn(peer.path())) EXPECT_EQ(readFile(ours / f), readFile(peer / f)) << name << f;
    }
}

TEST(PDDocumentFiles, ExportedNamesStayInTheFolder) {
    ORIVANT_REQUIRE_TOOL("pdfdetach");
    // Name tree entries and attachment annotations with names that try to
    // leave the folder or hold control characters.
    const std::vector<std::pair<std::string, std::string>> given = {
        {"(../../escape.txt)", "escape.txt"}, {"(/etc/passwd-copy)", "passwd-copy"}, {"(..)", "1"},
        {"(dir\\\\sub\\\\win.txt)", "win.txt"}, {"(bad\\001name)", "2"}, {"(plain.txt)", "plain.txt"}};
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    std::vector<std::string> specs;
    const int firstData = 5;
    int n = firstData;
    std::string names;
    for (size_t i = 0; i < given.size(); ++i, ++n) {
        const std::string spec = "<< /Type /Filespec /F " + given[i].first + " /EF << /F " + std::to_string(n) +
                                 " 0 R >> >>";
        names += given[i].first + " " + spec + " ";
        specs.push_back(spec);
    }
    // The page's attachments: the same names again, as annotations.
    for (const auto& spec : specs)
        annots += "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS " + spec + " >> ";
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [" + annots + "] >>");
    // The name tree: one leaf below a root of /Kids.
    pdf.add("<< /Kids [" + std::to_string(firstData + static_cast<int>(given.size())) + " 0 R] >>");
    for (size_t i = 0; i < given.size(); ++i) pdf.addStream("<< /Type /EmbeddedFile", "data " + std::to_string(i));
    pdf.add("<< /Names [" + names + "] /Limits [(a) (z)] >>");
    const std::string bytes = pdf.bytes();

    TempDir outer;
    const fs::path inner = outer / "a" / "b";
    fs::create_directories(inner);
    auto doc = LoadBytes(bytes);
    EXPECT_EQ(doc->SaveEmbeddedFiles(inner), static_cast<int>(given.size()));
    std::set<std::string> want;
    for (const auto& g : given) want.insert(g.second);
    EXPECT_EQ(FilesIn(inner), want);
    EXPECT_EQ(readFile(inner / "win.txt"), "data 3");
    EXPECT_EQ(FilesIn(outer.path()).count("escape.txt"), 0u);

    TempDir attached;
    EXPECT_EQ(doc->SaveAttachments(attached.path()), static_cast<int>(given.size()));
    EXPECT_EQ(FilesIn(attached.path()), want);
    EXPECT_EQ(readFile(attached / "plain.txt"), "data 5");

    TqzPlatformMemoryStream one;
    EXPECT_TRUE(doc->SaveAttachments(one, 1, 3));
    EXPECT_EQ(one.View(), "data 3");
    EXPECT_FALSE(doc->SaveAttachments(one, 1, 6));
    EXPECT_FALSE(doc->SaveAttachments(one, 2, 0));
}
