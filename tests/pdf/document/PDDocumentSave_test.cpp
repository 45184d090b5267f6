// Writing the document out: the blank document saved, failures of a save
// to a file that leave the target, and copying the loaded bytes.

#include "../render/MiniPdf.h"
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
std::unique_ptr<TqzPDDocument> Load(const std::string& bytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes));
    return doc;
}

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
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
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string info = run({"pdfinfo", out.string()}).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +612 x 792 pts"))) << info;
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"blank.pdf"});  // no temporary file left
}

TEST(PDDocumentSave, FileSaveFailuresLeaveTheTarget) {
    TempDir dir;
    auto doc = Load(onePagePdf("[0 0 100 100]", "<< >>", ""));
    TqzPDSaveFlags flags;
    flags.Full = true;
    EXPECT_THROW(doc->SaveDocument(fs::path(), flags), ExInvalidFileName);
    EXPECT_THROW(doc->CopyToFile(fs::path(), false), ExInvalidFileName);
    try {
        doc->SaveDocument(dir / "no-such-folder" / "out.pdf", flags);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const ExFileCreateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error occured when creating the File", 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(PDDocumentSave, CopyToFileGivesTheLoadedBytes) {
    TempDir dir;
    const std::string bytes = onePagePdf("[0 0 100 100]", "<< >>", "0 0 m 10 10 l S");
    auto doc = Load(bytes);
    writeFile(dir / "copy.pdf", "old content");
    doc->CopyToFile(dir / "copy.pdf", false);
    EXPECT_EQ(readFile(dir / "copy.pdf"), bytes);
}

