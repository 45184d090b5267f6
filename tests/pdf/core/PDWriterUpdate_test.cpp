// Incremental updates that add to what the loaded file holds: the numbers an
// update gives the objects it adds, and the generations it names objects by,
// checked by our reader and by qpdf and pdfinfo on the same output.

#include "EncryptedFixture.h"
#include "PDBaseExceptions.h"
#include "PDFBuilder.h"
#include "PDValues.h"
#include "PDIndirectRef.h"
#include "PDXRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orivant::test;
using namespace orivant::test::pdf;
using namespace orivant::test::security;
namespace fs = std::filesystem;

namespace {

const std::string kOnePage = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

struct UpdateCase {
    std::string name;
    std::string bytes;
    std::string password;
    int loadedSize;         // the loaded file's /Size
    std::string directKey;  // the trailer entry held directly ("" for none)
};

// A one-page file whose trailer holds /Info as a direct dictionary, with a
// /Size past its highest object.
UpdateCase directInfo() {
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kOnePage;
    b.objects[3] = kPage;
    b.size = 8;
    b.trailerExtra = "/Info << /Title (Old) /Producer (hand) >>";
    return {"direct-info", b.build(), "", 8, "Info"};
}

// The same with the catalog at generation 1 and /Info at generation 3.
UpdateCase generations() {
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.gens[1] = 1;
    b.root = "1 1 R";
    b.objects[2] = kOnePage;
    b.objects[3] = kPage;
    b.objects[6] = "<< /Title (Old) >>";
    b.gens[6] = 3;
    b.trailerExtra = "/Info 6 3 R";
    return {"generations", b.build(), "", 7, ""};
}

// A file qpdf encrypted (RC4, 128 bits) with its /Encrypt dictionary moved
// into the trailer as a direct dictionary.
UpdateCase directEncrypt(const TempDir& ADir) {
    const EncryptedPdf e = makeEncrypted(ADir, "rc4.pdf", "u", "o", "128", {"--use-aes=n"});
    std::string bytes = e.bytes;
    const size_t trailer = bytes.rfind("trailer");
    std::smatch m;
    const std::string tail = bytes.substr(trailer);
    EXPECT_TRUE(std::regex_search(tail, m, std::regex(R"(/Encrypt (\d+) 0 R)")));
    const int number = std::stoi(m[1]);
    const std::string dict = rawObject(e, number);
    EXPECT_NE(dict.find("/Filter /Standard"), std::string::npos) << dict;
    bytes.replace(trailer + static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)), "/Encrypt " + dict);
    const int size = toInt(match1(tail, R"(/Size (\d+))"), 0);
    return {"direct-encrypt", bytes, "u", size, "Encrypt"};
}

// The numbers of the objects in AText ("N G obj").
std::vector<int> objectNumbers(const std::string& AText) {
    std::vector<int> out;
    const std::regex re(R"((\d+) (\d+) obj)");
    for (std::sregex_iterator it(AText.begin(), AText.end(), re), end; it != end; ++it) out.push_back(std::stoi((*it)[1]));
    return out;
}

}  // namespace

// The update of a new title: it must add to the file, never replace what
// it holds. A direct /Info (or /Encrypt) becomes an object of its own under a
// number past the file's /Size, not under a number the update counts from
// nothing (object 1: the catalog, so the file lost its pages); and the
// trailer names the catalog and /Info at their own generations.
TEST(PDWriterUpdate, UpdateAddsToTheLoadedObjects) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    for (const UpdateCase& c : {directInfo(), generations(), directEncrypt(dir)}) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / (c.name + ".pdf");
        const fs::path out = dir / (c.name + "-updated.pdf");
        writeFile(in, c.bytes);
        const std::string pw = "--password=" + c.password;
        ASSERT_EQ(run({"qpdf", "--check", pw, in.string()}).exitCode, 0) << "the fixture itself";
        {
            TqzPDBaseDoc doc;
            doc.LoadDocument(in, c.password);
            doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("New", false));
            doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
            doc.SaveDocument(out.string());
        }
        const std::string after = readFile(out);
        ASSERT_EQ(after.substr(0, c.bytes.size()), c.bytes);
        const std::string update = after.substr(c.bytes.size());
        // The catalog is not touched; the direct dictionary becomes an
        // object under a number of its own, past the loaded file's.
        std::smatch rootMatch;
        ASSERT_TRUE(std::regex_search(c.bytes, rootMatch, std::regex(R"(/Root (\d+) )")));
        const int rootNumber = std::stoi(rootMatch[1]);
        for (int n : objectNumbers(update)) EXPECT_NE(n, rootNumber) << update;
        if (!c.directKey.empty()) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(update, m, std::regex("/" + c.directKey + R"( (\d+) 0 R)"))) << update;
            EXPECT_GE(std::stoi(m[1]), c.loadedSize) << update;
        }

        const auto check = run({"qpdf", "--check", pw, out.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err << update;
        EXPECT_EQ(run({"qpdf", "--show-npages", pw, out.string()}).out, "1\n");
        const auto info = run({"pdfinfo", "-upw", c.password, out.string()});
        EXPECT_TRUE(std::regex_search(info.out, std::regex("Title: +New\n"))) << info.out << info.err;

        TqzPDBaseDoc again;
        ASSERT_NO_THROW(again.LoadDocument(out, c.password));
        TqzPDDictionary* root = nullptr;
        ASSERT_NO_THROW(root = again.GetDocRoot());
        EXPECT_EQ(describe(root->LookUp("Type")), "n:Catalog");
        auto* title = PDAs<TqzPDString>(again.GetDocInfo()->LookUp("Title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetString(), "New");
        if (c.name == "generations") {
            auto* rootRef = PDAs<TqzPDIndirectRef>(again.GetTrailer()->LookupRefObj("Root"));
            auto* infoRef = PDAs<TqzPDIndirectRef>(again.GetTrailer()->LookupRefObj("Info"));
            ASSERT_TRUE(rootRef && infoRef);
            EXPECT_EQ(rootRef->GetGenNumber(), 1u);
            EXPECT_EQ(infoRef->GetObjNumber(), 6u);
            EXPECT_EQ(infoRef->GetGenNumber(), 3u);
        }
    }
}

// Objects the document makes after loading are numbered past the file's
// /Size too, and a second update goes on past the first one's numbers.
TEST(PDWriterUpdate, NewObjectsTakeNumbersPastTheSize) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kOnePage;
    b.objects[3] = kPage;
    b.size = 12;
    b.freeRowsToSize = false;  // the table ends at object 3
    b.trailerExtra = "/Info << /Title (Old) >>";
    writeFile(dir / "in.pdf", b.build());
    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "in.pdf", "");
    EXPECT_GE(doc.GetReader()->GetXRef()->GetLastObjectNumber(), 11u);
    doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("First", false));
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    doc.SaveDocument((dir / "one.pdf").string());

    TqzPDBaseDoc second;
    second.LoadDocument(dir / "one.pdf", "");
    TqzPDXRef* xref = second.GetReader()->GetXRef();
    const uint32_t n = xref->GetLastObjectNumber() + 1;
    xref->SetLastObjectNumber(n);
    auto note = std::make_unique<TqzPDDictionary>(n, 0, &second);
    note->Add("Note", std::make_unique<TqzPDString>("added", false));
    second.AddToCollection(std::move(note));
    second.GetDocInfo()->SetKeyValue("Extra", std::make_unique<TqzPDIndirectRef>(n, 0));
    second.SetSaveOptions("", true, false, false, false, false, false, false, false);
    second.SaveDocument((dir / "two.pdf").string());
    const std::string first = readFile(dir / "one.pdf");
    const std::string update = readFile(dir / "two.pdf").substr(first.size());
    const std::vector<int> numbers = objectNumbers(update);
    ASSERT_FALSE(numbers.empty()) << update;
    for (int k : numbers) EXPECT_GE(k, 12) << update;
    // The new object does not take a number the first update used.
    const std::vector<int> before = objectNumbers(first.substr(b.bytes.size()));
    EXPECT_EQ(std::find(before.begin(), before.end(), static_cast<int>(n)), before.end()) << n << " reused\n" << update;
    EXPECT_EQ(run({"qpdf", "--check", (dir / "two.pdf").string()}).exitCode, 0);
    EXPECT_EQ(run({"qpdf", "--show-npages", (dir / "two.pdf").string()}).out, "1\n");
}

// A tiny file with a cross-reference stream whose /Size no file of its
// length could hold: the update numbers its own stream and new objects
// from /Size as the reader bounds it, so it writes no table of eight
// million rows (nor a /Size that large).
TEST(PDWriterUpdate, SizeNoFileCouldHoldIsBoundedInTheUpdate) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    std::string bytes = "%PDF-1.5\n";
    std::vector<size_t> offsets = {0};
    for (const std::string& body : {kCatalog, kOnePage, kPage}) {
        offsets.push_back(bytes.size());
        bytes += std::to_string(offsets.size() - 1) + " 0 obj\n" + body + "\nendobj\n";
    }
    offsets.push_back(bytes.size());
    std::string rows;
    for (size_t k = 0; k < offsets.size(); ++k) {
        const uint32_t off = static_cast<uint32_t>(offsets[k]);
        rows += static_cast<char>(k == 0 ? 0 : 1);
        for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>(off >> s);
        rows += k == 0 ? std::string("\xFF\xFF", 2) : std::string(2, '\0');
    }
    bytes += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Index [0 5] /Root 1 0 R /Length " +
             std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    // A hybrid file: a classic table beside the stream, with the huge /Size.
    const size_t table = bytes.size();
    bytes += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t k = 1; k < 4; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[k]);
        bytes += line;
    }
    bytes += "trailer\n<< /Size 8388000 /Root 1 0 R /XRefStm " + std::to_string(offsets.back()) +
             " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    writeFile(dir / "in.pdf", bytes);
    // (qpdf warns of the /Size, exit 3, but finds no error.)
    ASSERT_NE(run({"qpdf", "--check", (dir / "in.pdf").string()}).exitCode, 2) << "the fixture itself";

    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "in.pdf", "");
    doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("New", false));
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    doc.SaveDocument((dir / "out.pdf").string());
    const std::string out = readFile(dir / "out.pdf");
    const std::string update = out.substr(bytes.size());
    const std::vector<int> numbers = objectNumbers(update);
    ASSERT_FALSE(numbers.empty()) << update;
    const int limit = static_cast<int>(doc.GetReader()->GetXRef()->EntryLimit());
    for (int k : numbers) EXPECT_LE(k, limit + 1) << update;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(update, m, std::regex(R"(/Size (\d+))"))) << update;
    EXPECT_LE(std::stoi(m[1]), limit + 2) << update;
    EXPECT_LT(out.size(), bytes.size() + 4096);
    EXPECT_EQ(run({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0);
    EXPECT_EQ(run({"qpdf", "--show-npages", (dir / "out.pdf").string()}).out, "1\n");
}
