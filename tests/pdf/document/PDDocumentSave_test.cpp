// Writing the document out: the blank document saved, failures of a save
// to a file that leave the target, and copying the loaded bytes.

#include "../render/MiniPdf.h"
#include "DocumentFixtures.h"
#include "PDBaseExceptions.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The first /ID string of a file's last trailer, as qpdf reads it.
std::string firstId(const fs::path& AFile, const std::string& APassword) {
    // The file is encrypted, so qpdf needs the password even to show the trailer.
    const CommandResult r = run({"qpdf", "--password=" + APassword, "--show-object=trailer", AFile.string()});
    std::smatch m;
    // Only the first of the two /ID strings is captured, the one that is meant to stay the same
    // through later updates. Without a match the function returns an empty string, which the
    // caller rules out by checking the length.
    const std::regex id(R"(/ID \[ <([0-9a-fA-F]+)>)");
    return std::regex_search(r.out, m, id) ? m[1].str() : std::string();
}

// The file key qpdf derives from a password.
std::string fileKey(const fs::path& AFile, const std::string& APassword) {
    // The key is printed only when --show-encryption-key accompanies --show-encryption.
    const CommandResult r =
        run({"qpdf", "--show-encryption-key", "--show-encryption", "--password=" + APassword, AFile.string()});
    std::smatch m;
    return std::regex_search(r.out, m, std::regex("Encryption key = ([0-9a-f]+)")) ? m[1].str() : std::string();
}

// The bytes of the /U string an encryption dictionary is written with.
std::string userEntry(const std::string& ABytes) {
    // Searched in the raw bytes of the file, so it relies on the writer's own form: one blank
    // after /U and upper-case hex digits. Any other spelling gives an empty string.
    std::smatch m;
    return std::regex_search(ABytes, m, std::regex("/U <([0-9A-F]+)>")) ? m[1].str() : std::string();
}

}  // namespace

TEST(PDDocumentSave, BlankDocumentSavesAsOnePageFile) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    TqzPDDocument doc;
    doc.NewDocument(TqzPDRect(0, 0, 612, 792));
    const fs::path out = dir / "blank.pdf";
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(out, flags);
    // qpdf exits with 0 only when it has neither errors nor warnings, so this also rules out a
    // file that it had to repair.
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string info = run({"pdfinfo", out.string()}).out;
    // The leading line break ties the match to the start of a line, and the closing one keeps "1"
    // from matching the beginning of a larger page count.
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +612 x 792 pts"))) << info;
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"blank.pdf"});  // no temporary file left
}

TEST(PDDocumentSave, FileSaveFailuresLeaveTheTarget) {
    TempDir dir;
    auto doc = LoadBytes(onePagePdf("[0 0 100 100]", "<< >>", ""));
    TqzPDSaveFlags flags;
    flags.Full = true;
    // An empty path is refused with the same exception by both ways of writing a file.
    EXPECT_THROW(doc->SaveDocument(fs::path(), flags), ExInvalidFileName);
    EXPECT_THROW(doc->CopyToFile(fs::path(), false), ExInvalidFileName);
    // Caught by hand, not with EXPECT_THROW, because the message is checked too. Searching
    // backwards from position 0 makes it a prefix test, so whatever follows the fixed words is
    // left open.
    try {
        doc->SaveDocument(dir / "no-such-folder" / "out.pdf", flags);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const ExFileCreateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error occured when creating the File", 0), 0u) << e.what();
    }
    // The failed save must not have created the missing parent folder on its way.
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(PDDocumentSave, CopyToFileGivesTheLoadedBytes) {
    TempDir dir;
    const std::string bytes = onePagePdf("[0 0 100 100]", "<< >>", "0 0 m 10 10 l S");
    auto doc = LoadBytes(bytes);
    // The target exists beforehand with other content, so the copy has to replace it and not
    // merely create a file.
    writeFile(dir / "copy.pdf", "old content");
    doc->CopyToFile(dir / "copy.pdf", false);
    EXPECT_EQ(readFile(dir / "copy.pdf"), bytes);
}


TEST(PDDocumentSave, NewDocumentsEncryptedAlikeGetTheirOwnKeys) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    // Two blank documents saved with the same passwords: without a creation
    // date nothing else told them apart, and two RC4 files then shared a key
    // stream. An incremental save of one keeps its identifier and key.
    for (const auto level : {TqzPDFEncryptionLevel::elRC4_128Bit, TqzPDFEncryptionLevel::elAES_128Bit}) {
        // The tag goes into the file names, which keeps the files of the second level from
        // overwriting those of the first in the shared folder.
        const std::string tag = level == TqzPDFEncryptionLevel::elAES_128Bit ? "aes" : "rc4";
        std::vector<fs::path> files;
        for (int i = 0; i < 2; ++i) {
            // A new document object for each file, so an identifier held by the first cannot carry
            // over to the second.
            TqzPDDocument doc;
            doc.NewDocument(TqzPDRect(0, 0, 612, 792));
            TqzPDPermissions wanted;
            wanted.Enable = true;
            wanted.Print = true;
            wanted.UserPassword = "user";
            wanted.OwnerPassword = "owner";
            wanted.Level = level;
            doc.Authorize(wanted, "");
            TqzPDSaveFlags flags;
            flags.Full = true;
            files.push_back(dir / (tag + std::to_string(i) + ".pdf"));
            doc.SaveDocument(files.back(), flags);
            ASSERT_EQ(run({"qpdf", "--check", "--password=user", files.back().string()}).exitCode, 0) << files.back();
        }
        const std::string id = firstId(files[0], "user");
        // Sixteen bytes written as hex make 32 digits; an identifier that was not found would have
        // length 0 and stop the test here.
        ASSERT_EQ(id.size(), 32u) << tag;
        EXPECT_NE(id, firstId(files[1], "user")) << tag;
        // At both levels the file key is derived from the password and the first identifier, among
        // other things, and /U is made with that key. With equal passwords, differing identifiers
        // must therefore show in /U and in the key as well.
        const std::string u0 = userEntry(readFile(files[0])), u1 = userEntry(readFile(files[1]));
        ASSERT_FALSE(u0.empty()) << tag;
        EXPECT_NE(u0, u1) << tag;
        const std::string key = fileKey(files[0], "user");
        // Without this, two failed lookups would both be empty and the comparison after the
        // incremental save would pass on nothing.
        ASSERT_FALSE(key.empty()) << tag;
        EXPECT_NE(key, fileKey(files[1], "user")) << tag;

        TqzPDDocument loaded;
        // The password is handed over before the load, since the file to be opened is already
        // encrypted.
        loaded.Authorize(TqzPDPermissions{}, "user");
        loaded.LoadDocument(files[0]);
        // A changed page box gives the incremental save something to write.
        loaded.GetPage(1)->SetMediaBox(0, 0, 300, 300);
        TqzPDSaveFlags incremental;
        incremental.Incremental = true;
        const fs::path updated = dir / (tag + "-updated.pdf");
        loaded.SaveDocument(updated, incremental);
        // An incremental save appends: the first part of the new file, as long as the old one,
        // must equal it byte for byte. The old part stays encrypted under the old key, so the
        // identifier and key checked next have to stay too.
        EXPECT_EQ(readFile(updated).substr(0, fs::file_size(files[0])), readFile(files[0])) << tag;
        EXPECT_EQ(firstId(updated, "user"), id) << tag;
        EXPECT_EQ(fileKey(updated, "user"), key) << tag;
        EXPECT_EQ(run({"qpdf", "--check", "--password=user", updated.string()}).exitCode, 0) << tag;
    }
}

TEST(PDDocumentSave, FullSaveKeepsAPdf20Version) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    writeFile(dir / "in.pdf", onePagePdf("[0 0 100 100]", "<< >>", "0 0 m 10 10 l S"));
    // qpdf rewrites the small fixture with a 2.0 header, which supplies the input version this
    // test needs.
    ASSERT_EQ(run({"qpdf", "--force-version=2.0", (dir / "in.pdf").string(), (dir / "v20.pdf").string()}).exitCode, 0);
    TqzPDDocument doc;
    doc.LoadDocument(dir / "v20.pdf");
    TqzPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(dir / "out.pdf", flags);
    // Ten characters are the eight of "%PDF-2.0" and the carriage return and line feed after them.
    EXPECT_EQ(readFile(dir / "out.pdf").substr(0, 10), "%PDF-2.0\r\n");
    const std::string info = run({"pdfinfo", (dir / "out.pdf").string()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPDF version: +2\\.0\n"))) << info;
}
