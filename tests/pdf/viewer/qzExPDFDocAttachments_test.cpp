// Attachments saved through the extended component: the same bytes as
// pdfdetach -saveall on files qpdf attached to and on the corpus, names
// from the file or the rename handler that try to leave the folder kept
// inside it, links in the folder replaced rather than followed, and data
// that cannot be decoded left out.

#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExPDFDoc.h"

#include <gtest/gtest.h>

#include <map>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Name -> bytes of every regular file in the folder.
std::map<std::string, std::string> Files(const fs::path& ADir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(ADir))
        if (e.is_regular_file()) out[e.path().filename().string()] = readFile(e.path());
    return out;
}

std::string PdfString(const std::string& AText) {
    std::string out = "(";
    for (char c : AText) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

struct Attachment {
    Attachment(std::string AName, std::string AData, std::string AFilter = {})
        : Name(std::move(AName)), Data(std::move(AData)), Filter(std::move(AFilter)) {}
    std::string Name, Data;
    std::string Filter;  // a /Filter the data are not encoded with
};

// One page with a file-attachment annotation per item of AAnnots and an
// /EmbeddedFiles tree of AEmbedded, made well-formed by qpdf.
fs::path AttachmentPdf(const TempDir& ADir, const std::vector<Attachment>& AAnnots,
                       const std::vector<Attachment>& AEmbedded) {
    std::string objects;
    int next = 10;
    const auto spec = [&](const Attachment& A) {
        const int stream = next++;
        objects += std::to_string(stream) + " 0 obj << /Type /EmbeddedFile /Length " + std::to_string(A.Data.size()) +
                   (A.Filter.empty() ? "" : " /Filter /" + A.Filter) + " >> stream\n" + A.Data +
                   "\nendstream endobj\n";
        return "<< /Type /Filespec /F " + PdfString(A.Name) + " /EF << /F " + std::to_string(stream) + " 0 R >> >>";
    };
    std::string annots, names;
    for (const Attachment& a : AAnnots) {
        const int annot = next++;
        const std::string fs = spec(a);
        objects += std::to_string(annot) + " 0 obj << /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS " +
                   fs + " >> endobj\n";
        annots += std::to_string(annot) + " 0 R ";
    }
    for (const Attachment& e : AEmbedded) names += PdfString(e.Name) + " " + spec(e) + " ";
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" +
                       names + "] >> >> >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                       "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" +
                       annots + "] >> endobj\n" + objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path raw = ADir / "attach.raw.pdf", out = ADir / "attach.pdf";
    writeFile(raw, body);
    const CommandResult r = run({"qpdf", raw.string(), out.string()});
    return r.exitCode == 0 || r.exitCode == 3 ? out : fs::path();
}

}  // namespace

TEST(ExAttachments, SameFilesAsPdfdetach) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfdetach");
    TempDir dir;
    // Files qpdf attaches (one compressed by it, one of binary bytes), and
    // the corpus files that have attachments.
    writeFile(dir / "notes.txt", std::string(20000, 'n') + "end");
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 7 % 256);
    writeFile(dir / "blob.bin", binary);
    const fs::path base = MakePdf(dir, "base", {{"", "BT /F1 12 Tf 72 700 Td (x) Tj ET"}});
    const fs::path attached = dir / "attached.pdf";
    ASSERT_EQ(run({"qpdf", base.string(), "--add-attachment", (dir / "notes.txt").string(), "--key=notes",
                   "--", "--add-attachment", (dir / "blob.bin").string(), "--key=blob", "--", attached.string()})
                  .exitCode %
                  3,
              0);
    std::vector<fs::path> sources = {attached};
    for (const fs::path& f : corpusFiles())
        if (f.filename() == "attachment.pdf" || f.filename() == "with-attachment.pdf") sources.push_back(f);
    int n = 0;
    for (const fs::path& source : sources) {
        const fs::path ours = dir / ("ours" + std::to_string(n)), peer = dir / ("peer" + std::to_string(n));
        ++n;
        fs::create_directories(ours);
        fs::create_directories(peer);
        TqzExPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(source));
        const int written = doc.SaveFileAttachmentTo(ours);
        ASSERT_EQ(run({"pdfdetach", "-saveall", "-o", peer.string(), source.string()}).exitCode, 0);
        const auto peerFiles = Files(peer);
        EXPECT_EQ(Files(ours), peerFiles) << source;
        EXPECT_EQ(written, static_cast<int>(peerFiles.size())) << source;
        EXPECT_FALSE(peerFiles.empty()) << source;
    }
}

TEST(ExAttachments, HostileNamesStayInsideTheFolder) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string outside = (dir / "outside.txt").string();
    const std::vector<Attachment> annots = {
        {"../up.txt", "1"}, {outside, "2"}, {"a/b.txt", "3"}, {"", "4"},        {".", "5"},
        {"..", "6"},        {"c\\d.txt", "7"}, {"CON", "8"},   {"bad.txt", "not deflate", "FlateDecode"},
        {"good.txt", "10"}, {"odd.txt", "data", "NoSuchDecode"}};
    const std::vector<Attachment> embedded = {{"../../emb-up.txt", "e1"}, {"/", "e2"}};
    const fs::path file = AttachmentPdf(dir, annots, embedded);
    ASSERT_FALSE(file.empty());
    // A link in the folder named like an attachment points outside: it is
    // replaced, and the file it points to stays as it was.
    writeFile(dir / "victim.txt", "victim");
    fs::create_symlink(dir / "victim.txt", out / "good.txt");

    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    const int written = doc.SaveFileAttachmentTo(out);
    // Data that do not decode give an empty file, as pdfdetach writes.
    const std::map<std::string, std::string> expected = {{"bad.txt", ""}, {"odd.txt", ""},
        {"up.txt", "1"},  {"outside.txt", "2"}, {"b.txt", "3"},          {"page1-attachment4", "4"},
        {"page1-attachment5", "5"}, {"page1-attachment6", "6"}, {"d.txt", "7"}, {"page1-attachment8", "8"},
        {"good.txt", "10"}, {"emb-up.txt", "e1"},  {"1", "e2"}};
    EXPECT_EQ(Files(out), expected);
    EXPECT_EQ(written, static_cast<int>(expected.size()));
    EXPECT_FALSE(fs::is_symlink(out / "good.txt"));
    EXPECT_EQ(readFile(dir / "victim.txt"), "victim");
    // Nothing beside the folder or above it.
    EXPECT_FALSE(fs::exists(dir / "outside.txt"));
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "emb-up.txt"));
    // Nor half-written temporaries of a file that could not be read.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(expected.size()));
}

TEST(ExAttachments, TheRenameHandlerIsAskedAndItsNameSanitisedTheSameWay) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const fs::path file =
        AttachmentPdf(dir, {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}, {"four.txt", "4"}}, {});
    ASSERT_FALSE(file.empty());
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    std::vector<std::u16string> asked;
    doc.OnAttachmentNameChange = [&](TqzCustomPDFDocument& Sender, const std::u16string& AFileName,
                                     std::u16string& ANewFileName) {
        EXPECT_EQ(&Sender, &doc);
        EXPECT_TRUE(ANewFileName.empty());
        asked.push_back(AFileName);
        if (AFileName == u"one.txt") ANewFileName = u"../../renamed.txt";
        if (AFileName == u"two.txt") ANewFileName = u"..";
        if (AFileName == u"three.txt") ANewFileName = u"/abs/r\u00E9sum\u00E9.txt";
    };
    EXPECT_EQ(doc.SaveFileAttachmentTo(out), 4);
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"one.txt", u"two.txt", u"three.txt", u"four.txt"}));
    const std::map<std::string, std::string> expected = {
        {"renamed.txt", "1"}, {"page1-attachment2", "2"}, {"r\xC3\xA9sum\xC3\xA9.txt", "3"}, {"four.txt", "4"}};
    EXPECT_EQ(Files(out), expected);
    EXPECT_FALSE(fs::exists(dir / "renamed.txt"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "renamed.txt"));
}

TEST(ExAttachments, AFolderThatIsNotThereRaisesAndNoDocumentWritesNothing) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path file = AttachmentPdf(dir, {{"one.txt", "1"}}, {});
    ASSERT_FALSE(file.empty());
    TqzExPDFDocument doc;
    EXPECT_EQ(doc.SaveFileAttachmentTo(dir.path()), 0);
    ASSERT_TRUE(doc.LoadFromFile(file));
    EXPECT_THROW(doc.SaveFileAttachmentTo(dir / "missing"), EFileOpenError);
    EXPECT_THROW(doc.SaveFileAttachmentTo(file), EFileOpenError);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
