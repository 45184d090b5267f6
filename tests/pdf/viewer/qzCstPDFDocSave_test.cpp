// The document component's saves: the notices and status texts of each
// save, saving over the loaded file, incremental updates that keep the
// input's bytes, document information round trips against pdfinfo,
// encryption set through the component against qpdf, the settings dialog
// cancelled, and failures that leave the target as it was.

#include "PDBaseExceptions.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDString.h"
#include "PlatformStream.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzCstPDFDoc.h"
#include "qzPDFInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Expected notice lists are compared as whole vectors, so both the order and the number of notices
// count.
constexpr auto kLoaded = TqzLinkedNotice::DocumentLoaded;
constexpr auto kClosed = TqzLinkedNotice::DocumentClosed;

// The value pdfinfo prints for a key ("Title:  value"); "<none>" without.
std::string PeerInfo(const fs::path& pdf, const std::string& key, const std::string& password = {}) {
    std::vector<std::string> argv = {"pdfinfo"};
    // No password argument is added for an empty password, so the same helper reads open files and
    // encrypted ones.
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.push_back(pdf.string());
    std::istringstream out(run(argv).out);
    // The rfind with position 0 matches only at the start of the line, so a key that occurs later
    // in some value is not taken for the entry.
    for (std::string line; std::getline(out, line);)
        if (line.rfind(key + ":", 0) == 0) {
            const size_t start = line.find_first_not_of(' ', key.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return "<none>";
}

// qpdf exits with 0 only when it found neither errors nor warnings, so comparing the result with 0
// also rejects a file that qpdf merely warns about.
int QpdfCheck(const fs::path& pdf, const std::string& password = {}) {
    std::vector<std::string> argv = {"qpdf"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.insert(argv.end(), {"--check", pdf.string()});
    return run(argv).exitCode;
}

// The input PDF is made once and shared by the tests, which only read it. Output goes to a work
// folder that is new for each test, because gtest builds a new fixture object per test. The tests
// that count folder entries depend on that.
class CstPDFDocSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without qpdf no input is made and plain stays empty, which is why SetUp asks for the
        // tools before it asserts on plain.
        if (!haveTool("qpdf")) return;
        dir = std::make_unique<TempDir>();
        // Two pages; the page counts of 2 expected further down come from here.
        plain = MakePdf(*dir, "plain", {{"", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"},
                                        {"", "BT /F1 12 Tf 72 700 Td (Two) Tj ET"}});
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdfinfo");
        // A fatal failure in SetUp keeps the test body from running, so no test starts with an
        // empty path.
        ASSERT_FALSE(plain.empty());
    }
    // A copy of the plain file of its own.
    fs::path Copy(const std::string& name) {
        const fs::path p = work.path() / name;
        // copy_file throws when the target exists, so a name can be used once per test unless the
        // file is removed in between.
        fs::copy_file(plain, p);
        return p;
    }
    // Static, since the folder has to outlive the single fixture objects; TearDownTestSuite
    // deletes it through reset.
    static inline std::unique_ptr<TempDir> dir;
    static inline fs::path plain;
    TempDir work;
};

}  // namespace

TEST_F(CstPDFDocSave, NoticesAndStatusOfEachSave) {
    // One row per way to save. Without reload the document ends up unloaded and sends kClosed,
    // twice for the overload that takes a need-appearance state. With reload it stays loaded and
    // sends kLoaded twice, with no kClosed.
    const struct {
        const char* name;
        std::function<void(TqzCustomPDFDocument&, const fs::path&)> save;
        std::vector<TqzLinkedNotice> notices;
        bool loadedAfter;
    } cases[] = {
        {"full", [](auto& d, auto& p) { d.SaveToFile(p, false, false); }, {kClosed}, false},
        {"incremental", [](auto& d, auto& p) { d.SaveToFile(p, true, false); }, {kClosed}, false},
        {"need-appearance form", [](auto& d, auto& p) { d.SaveToFile(p, TqzNeedAppearanceState::naNoChange); },
         {kClosed, kClosed}, false},
        {"with reload", [](auto& d, auto& p) { d.SaveToFile(p, false, true); }, {kLoaded, kLoaded}, true},
    };
    for (const auto& c : cases) {
        Recorder r;
        TqzCustomPDFDocument doc;
        doc.LoadFromFile(plain);
        // Registered after the load, as the status handler is, so that both records hold only what
        // the save itself causes.
        doc.RegisterLinkedControl(&r);
        std::vector<std::u16string> status;
        doc.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& m) { status.push_back(m); };
        const fs::path out = work / (std::string(c.name) + ".pdf");
        c.save(doc, out);
        EXPECT_EQ(r.seen, c.notices) << c.name;
        EXPECT_EQ(doc.GetIsLoaded(), c.loadedAfter) << c.name;
        // Fatal, because the next lines index the first two entries. The exact count is checked
        // after them, so a surplus message does not hide what the first two said.
        ASSERT_GE(status.size(), 2u) << c.name;
        EXPECT_EQ(status[0], u"Saving File " + out.u16string()) << c.name;
        EXPECT_EQ(status[1], u"Save Complete") << c.name;
        EXPECT_EQ(status.size(), 2u) << c.name;
        EXPECT_EQ(QpdfCheck(out), 0) << c.name;
        EXPECT_EQ(PeerInfo(out, "Pages"), "2") << c.name;
        // The document holds a pointer to the recorder, so it is taken out before the recorder
        // goes out of scope.
        doc.UnRegisterLinkedControl(&r);
    }
}

TEST_F(CstPDFDocSave, SavingOverTheLoadedFile) {
    // The file is both input and target. Each round removes its file at the end, so the next one
    // starts in an empty folder and the count of one entry holds for both.
    for (bool incremental : {false, true}) {
        const fs::path file = Copy(incremental ? "self-inc.pdf" : "self-full.pdf");
        TqzCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        doc.GetDocInfo()->SetTitle(u"Over itself");
        // With reload, the checks on the load state and page count below look at the document as
        // read back from the rewritten file.
        doc.SaveToFile(file, incremental, true);
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.PageCount(), 2);
        EXPECT_EQ(QpdfCheck(file), 0) << incremental;
        EXPECT_EQ(PeerInfo(file, "Title"), "Over itself") << incremental;
        // Only the file itself is in the folder: no temporary file stays.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(work.path())) ++entries;
        EXPECT_EQ(entries, 1u);
        fs::remove(file);
    }
}

TEST_F(CstPDFDocSave, IncrementalUpdateKeepsTheInputBytes) {
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(plain));
    doc.GetDocInfo()->SetTitle(u"Changed title");
    const fs::path out = work / "inc.pdf";
    doc.SaveToFile(out, true, false);
    const std::string in = readFile(plain), saved = readFile(out);
    // Strictly greater: an update has to append something. It also keeps the unsigned subtraction
    // at the end of the test from wrapping round.
    ASSERT_GT(saved.size(), in.size());
    EXPECT_EQ(saved.substr(0, in.size()), in);
    EXPECT_EQ(QpdfCheck(out), 0);
    EXPECT_EQ(PeerInfo(out, "Title"), "Changed title");
    writeFile(work / "cut.pdf", saved.substr(0, in.size()));
    EXPECT_EQ(PeerInfo(work / "cut.pdf", "Title"), PeerInfo(plain, "Title"));
    // The update may add less than 10240 bytes, which bounds how much an altered title is allowed
    // to append.
    EXPECT_LT(saved.size() - in.size(), 10240u);
}

TEST_F(CstPDFDocSave, InformationRoundTripsThroughPdfinfo) {
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(plain));
    TqzPDFInfo& info = *doc.GetDocInfo();
    // The values are chosen to strain the string writing: characters outside ASCII here and in the
    // author, then brackets and a backslash, which delimit and escape literal strings in PDF.
    info.SetTitle(u"Kurs \u00FCber PDF \u2013 Teil 1");
    info.SetAuthor(u"\u5F20\u4E09 (Zh\u0101ng)");
    info.SetSubject(u"Brackets ( ) and \\ backslash");
    info.SetKeywords(u"a, b; c");
    info.SetCreator(u"Orivant tests");
    // A PDF date: 9 December 2026, 14:05:03, one hour ahead of UTC.
    info.SetCreationDate("D:20261209140503+01'00'");
    // Texts go in as UTF-16 with their mark, dates as the hex of their bytes.
    TqzPDDictionary* dict = doc.GetPDDoc()->GetDocInfo()->GetInfoDict();
    // Read before the save, since a save without reload unloads the document. FEFF is the byte
    // order mark, then come four hex digits per UTF-16 unit: 0061 for "a", 002C for the comma,
    // 0020 for the blank.
    EXPECT_EQ(dynamic_cast<TqzPDString*>(dict->LookUp("Keywords"))->GetString(), "FEFF0061002C00200062003B00200063");
    // No mark here and two hex digits per character: 443A is "D:", and the 23 characters of the
    // date give 46 digits.
    EXPECT_EQ(dynamic_cast<TqzPDString*>(dict->LookUp("CreationDate"))->GetString(),
              "443A32303236313230393134303530332B303127303027");
    const fs::path out = work / "info.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(QpdfCheck(out), 0);
    // The expected texts are the UTF-8 bytes that pdfinfo prints. The first literal is split after
    // \xBC because the "b" that follows is a hex digit and would otherwise be read as part of the
    // escape.
    const struct {
        const char* key;
        std::string utf8;
    } cases[] = {
        {"Title", "Kurs \xC3\xBC" "ber PDF \xE2\x80\x93 Teil 1"},
        {"Author", "\xE5\xBC\xA0\xE4\xB8\x89 (Zh\xC4\x81ng)"},
        {"Subject", "Brackets ( ) and \\ backslash"},
        {"Keywords", "a, b; c"},
        {"Creator", "Orivant tests"},
        {"Producer", "Pendrake Varnello 5.0.0.297"},
    };
    // The test never sets Producer, so that row checks what the component puts there by itself.
    for (const auto& c : cases) EXPECT_EQ(PeerInfo(out, c.key), c.utf8) << c.key;
    // Only the year is looked for, as the layout and time zone of the printed date depend on
    // pdfinfo and its surroundings.
    EXPECT_NE(PeerInfo(out, "CreationDate").find("2026"), std::string::npos);

    // And back through the component.
    TqzCustomPDFDocument again;
    // A fresh document, so the values can only come from the saved file and not from what was set
    // above.
    ASSERT_TRUE(again.LoadFromFile(out));
    TqzPDFInfo& read = *again.GetDocInfo();
    EXPECT_EQ(read.GetTitle(), u"Kurs \u00FCber PDF \u2013 Teil 1");
    EXPECT_EQ(read.GetAuthor(), u"\u5F20\u4E09 (Zh\u0101ng)");
    EXPECT_EQ(read.GetKeywords(), u"a, b; c");
    // The getter does not return the PDF form that was set: it gives day, month and year without
    // leading zeros, a slash before the blank, and no time zone, so 05 and 03 become 5 and 3.
    EXPECT_EQ(read.GetCreationDate(), "9/12/2026/ 14:5:3");
}

TEST_F(CstPDFDocSave, SaveToStreamWritesAWholeDocument) {
    Recorder r;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(plain));
    doc.RegisterLinkedControl(&r);
    TqzPlatformMemoryStream memory;
    doc.SaveToStream(memory, false);
    EXPECT_EQ(r.seen, std::vector<TqzLinkedNotice>{kClosed});
    EXPECT_FALSE(doc.GetIsLoaded());
    writeFile(work / "stream.pdf", memory.View());
    EXPECT_EQ(QpdfCheck(work / "stream.pdf"), 0);
    // What went into the stream loads again.
    TqzCustomPDFDocument again;
    // The stream is handed over just as the save left it, with no seek back to the start by the
    // caller.
    EXPECT_TRUE(again.LoadFromStream(memory));
    EXPECT_EQ(again.PageCount(), 2);
    doc.UnRegisterLinkedControl(&r);
}

TEST_F(CstPDFDocSave, DocInfoAfterASaveAndAnotherLoadIsTheNewFiles) {
    // A second file with a title of its own.
    const fs::path second = work / "second.pdf";
    {
        TqzCustomPDFDocument maker;
        ASSERT_TRUE(maker.LoadFromFile(plain));
        maker.GetDocInfo()->SetTitle(u"Second file");
        maker.SaveToFile(second, false, false);
    }
    // Checked with pdfinfo first, so that a wrong title further down points to the loading
    // document and not to the file.
    ASSERT_EQ(PeerInfo(second, "Title"), "Second file");
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(plain));
    doc.GetDocInfo()->SetTitle(u"First file");
    // This stream does two jobs: saving into it unloads the document, and its content, titled
    // "First file", is loaded again at the end.
    TqzPlatformMemoryStream memory;
    doc.SaveToStream(memory, false);
    // The save leaves nothing loaded, so the load needs no reset: the
    // information read before belonged to the document the load replaced.
    ASSERT_TRUE(doc.LoadFromFile(second));
    ASSERT_NE(doc.GetDocInfo(), nullptr);
    EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"Second file");
    // And the same from a stream.
    TqzPlatformMemoryStream again;
    // The content of this stream is not read. The save only brings the document back to the
    // unloaded state before the next load.
    doc.SaveToStream(again, false);
    ASSERT_TRUE(doc.LoadFromStream(memory));
    EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"First file");
}

TEST_F(CstPDFDocSave, SaveChanges) {
    {  // Without a file name nothing at all happens.
        Recorder r;
        TqzCustomPDFDocument doc;
        // Loading from a stream is what leaves the document without a file name.
        TqzPlatformMemoryStream input(readFile(plain));
        ASSERT_TRUE(doc.LoadFromStream(input));
        doc.RegisterLinkedControl(&r);
        int dialogs = 0;
        // The comma expression counts the call and then answers 1. The count must stay 0, because
        // SaveChanges is expected to pass the dialog by even though it is switched on.
        doc.SetupDialog = [&](TqzCustomPDFDocument&) { return ++dialogs, 1; };
        doc.SetShowSetupDialog(true);
        doc.SaveChanges(false);
        EXPECT_TRUE(r.seen.empty());
        EXPECT_TRUE(doc.GetIsLoaded());
        // With reload the document is saved into its own input and loaded again.
        doc.SaveChanges(true);
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_EQ(doc.PageCount(), 2);
        EXPECT_EQ(dialogs, 0);
        EXPECT_TRUE(doc.GetShowSetupDialog());
        doc.UnRegisterLinkedControl(&r);
    }
    // With a file: the file is rewritten in full and loaded again, without
    // the dialog, which stays switched on.
    const fs::path file = Copy("changes.pdf");
    Recorder r;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file));
    doc.RegisterLinkedControl(&r);
    int dialogs = 0;
    // This dialog would answer 2, the value that cancels a save in CancelledDialogCreatesNothing.
    // If it were asked, the subject would not reach the file.
    doc.SetupDialog = [&](TqzCustomPDFDocument&) { return ++dialogs, 2; };
    doc.SetShowSetupDialog(true);
    doc.GetDocInfo()->SetSubject(u"Saved back");
    doc.SaveChanges(true);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(doc.GetShowSetupDialog());
    EXPECT_TRUE(doc.GetIsLoaded());
    // No closing on the way: a linked viewer would let the document go
    // before the reload.
    EXPECT_EQ(r.seen, (std::vector<TqzLinkedNotice>{kLoaded, kLoaded}));
    EXPECT_EQ(QpdfCheck(file), 0);
    EXPECT_EQ(PeerInfo(file, "Subject"), "Saved back");
    doc.UnRegisterLinkedControl(&r);
}

TEST_F(CstPDFDocSave, CancelledDialogCreatesNothing) {
    const fs::path existing = Copy("existing.pdf");
    const std::string before = readFile(existing);
    // One target that does not exist and one that does: cancelling must neither create the first
    // nor touch the second.
    for (const fs::path& target : {work / "absent.pdf", existing}) {
        Recorder r;
        TqzCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(plain));
        doc.RegisterLinkedControl(&r);
        int dialogs = 0;
        doc.SetupDialog = [&](TqzCustomPDFDocument& sender) {
            EXPECT_EQ(&sender, &doc);
            // The answer 2 cancels the save.
            return ++dialogs, 2;
        };
        doc.SetShowSetupDialog(true);
        doc.SaveToFile(target, false, true);
        EXPECT_EQ(dialogs, 1);
        // Reload was requested, yet the cancelled save leaves the document loaded and sends no
        // notice.
        EXPECT_TRUE(doc.GetIsLoaded());
        EXPECT_TRUE(r.seen.empty());
        doc.UnRegisterLinkedControl(&r);
    }
    EXPECT_FALSE(fs::exists(work / "absent.pdf"));
    EXPECT_EQ(readFile(existing), before);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(work.path())) ++entries;
    // Only existing.pdf may be there, which also rules out a leftover under some other name.
    EXPECT_EQ(entries, 1u);
}

TEST_F(CstPDFDocSave, FailedSaveLeavesTheTarget) {
    // A target that is a folder (the rename fails after the document was
    // written), one in a missing folder, and one in a folder we may not
    // write (not for root, who may).
    const fs::path folderTarget = work / "is-a-folder.pdf";
    fs::create_directory(folderTarget);
    writeFile(folderTarget / "inside", "kept");
    const fs::path readOnly = work / "locked";
    fs::create_directory(readOnly);
    // Written before the folder's mode becomes 0555, after which users other than root can no
    // longer create or replace entries in it.
    writeFile(readOnly / "target.pdf", "the old file");
    ::chmod(readOnly.c_str(), 0555);
    std::vector<fs::path> targets = {folderTarget, work / "missing" / "out.pdf"};
    // Permission bits do not stop root, so the save would succeed there and the expected exception
    // would not come.
    if (::geteuid() != 0) targets.push_back(readOnly / "target.pdf");
    for (const fs::path& target : targets) {
        Recorder r;
        TqzCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(plain));
        doc.RegisterLinkedControl(&r);
        try {
            doc.SaveToFile(target, false, true);
            // Reached only if the save did not throw. The failure is not fatal, so the loop goes
            // on and the mode of the locked folder is still put back below.
            ADD_FAILURE() << "saved to " << target;
        } catch (const EFileOpenError& e) {
            // The text has to begin with these words whatever the cause, including the rename that
            // fails only after the document was written.
            EXPECT_EQ(std::string(e.what()).rfind("Could not create file", 0), 0u) << e.what();
        }
        EXPECT_TRUE(r.seen.empty()) << target;
        doc.UnRegisterLinkedControl(&r);
    }
    ::chmod(readOnly.c_str(), 0755);
    // The folder has its write permission back by now, so its content can be deleted again when
    // the test is over.
    EXPECT_EQ(readFile(readOnly / "target.pdf"), "the old file");
    EXPECT_EQ(readFile(folderTarget / "inside"), "kept");
    // Saving must not create the folder that the path lacks.
    EXPECT_FALSE(fs::exists(work / "missing"));
    // No temporary file stays anywhere.
    for (const auto& e : fs::recursive_directory_iterator(work.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

namespace {
// A stream that fails once it holds more than a few bytes, as a full disk does.
class FullStream final : public TqzPlatformStream {
public:
    size_t ReadAt(int64_t, std::span<uint8_t>) override { return 0; }
    size_t Write(std::span<const uint8_t> ABuffer) override {
        // The sum counts, not the single write: with 150 bytes held, 60 more would make 210 and
        // throw, and FSize stays at 150. Exactly 200 still fits.
        if (FSize + ABuffer.size() > 200) throw std::system_error(ENOSPC, std::generic_category(), "write");
        FSize += ABuffer.size();
        // FPosition moves on with FSize, as writes only append here.
        FPosition += static_cast<int64_t>(ABuffer.size());
        return ABuffer.size();
    }
    int64_t GetSize() override { return static_cast<int64_t>(FSize); }
    // Ignored, so setting a size in advance neither uses up the limit nor raises it.
    void SetSize(int64_t) override {}

private:
    size_t FSize = 0;
};
}  // namespace

TEST_F(CstPDFDocSave, FailedWriteTellsTheCallerAndKeepsTheDocument) {
    Recorder r;
    TqzCustomPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(plain));
    doc.RegisterLinkedControl(&r);
    std::vector<std::u16string> status;
    doc.OnStatusMessage = [&](TqzCustomPDFDocument&, const std::u16string& m) { status.push_back(m); };
    FullStream full;
    // The type of the exception is left open; what matters is that the error gets out to the
    // caller.
    EXPECT_ANY_THROW(doc.SaveToStream(full, false));
    // A successful save without reload would have unloaded the document and sent kClosed. After a
    // failed one neither may happen.
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(std::count(status.begin(), status.end(), u"Save Complete"), 0);
    // The document still saves where there is room.
    const fs::path out = work / "after.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(QpdfCheck(out), 0);
    doc.UnRegisterLinkedControl(&r);
}

TEST_F(CstPDFDocSave, EncryptionThroughTheComponent) {
    // Each row pairs the settings with the revision qpdf must report. The method and key bits only
    // go into labels and file names, where they keep the two RC4 rows apart: enc-RC440.pdf and
    // enc-RC4128.pdf.
    const struct {
        qzCrypt::TqzPDFEncryptionLevel level;
        bool aes;
        const char* method;    // as qpdf --show-encryption names it
        const char* revision;  // of the standard security handler
        int keyBits;
    } cases[] = {
        {qzCrypt::TqzPDFEncryptionLevel::el40bit, false, "RC4", "R = 2", 40},
        {qzCrypt::TqzPDFEncryptionLevel::el128bit, false, "RC4", "R = 3", 128},
        {qzCrypt::TqzPDFEncryptionLevel::el128bit, true, "AESv2", "R = 4", 128},
    };
    for (const auto& c : cases) {
        TqzCustomPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(plain));
        // A reference into the document's own settings, so the changes below take effect at the
        // save without being handed back.
        TqzPDFEncryptionSettings& enc = doc.GetEncryption();
        enc.SetEnabled(true);
        enc.SetLevel(c.level);
        enc.SetUserPassword(u"user");
        enc.SetOwnerPassword(u"owner");
        // Printing and copying only. The checks on qpdf's listing below rely on this: printing is
        // allowed, other modification is not.
        enc.SetUserPermissions({TqzUserPermissionsType::AllowPrint, TqzUserPermissionsType::AllowCopy});
        // AES is switched on at the document and not in the encryption settings, so the 128-bit
        // level stands for RC4 or AES depending on this flag.
        doc.SetEncryptWithAES(c.aes);
        const fs::path out = work / ("enc-" + std::string(c.method) + std::to_string(c.keyBits) + ".pdf");
        doc.SaveToFile(out, false, false);
        const std::string label = std::string(c.method) + " " + std::to_string(c.keyBits);
        EXPECT_EQ(QpdfCheck(out, "user"), 0) << label;
        EXPECT_EQ(QpdfCheck(out, "owner"), 0) << label;
        // Both passwords must open the file and a wrong one must not; without this check an
        // unencrypted result could pass the two above.
        EXPECT_NE(QpdfCheck(out, "wrong"), 0) << label;
        const std::string shown = run({"qpdf", "--password=user", "--show-encryption", out.string()}).out;
        // The line break in the search text makes the revision number end there, so a longer
        // number starting with the same digit does not match.
        EXPECT_NE(shown.find(std::string(c.revision) + "\n"), std::string::npos) << label << "\n" << shown;
        if (c.aes) {
            EXPECT_NE(shown.find("stream encryption method: AESv2"), std::string::npos) << label << "\n" << shown;
        }
        EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << label << "\n" << shown;
        EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << label << "\n" << shown;
        EXPECT_EQ(PeerInfo(out, "Pages", "user"), "2") << label;
    }
}

TEST_F(CstPDFDocSave, EncryptedInputKeepsItsEncryption) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    for (const char* aes : {"n", "y"}) {
        const fs::path locked = work / (std::string("locked-aes-") + aes + ".pdf");
        // The arguments up to "--" belong to --encrypt: user password, owner password, key length
        // and the AES choice. Recent qpdf versions refuse to write RC4 without
        // --allow-weak-crypto.
        const int made = run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128",
                              std::string("--use-aes=") + aes, "--", plain.string(), locked.string()})
                             .exitCode;
        // Exit code 3 means qpdf wrote the file but had warnings, which is good enough for an
        // input.
        ASSERT_TRUE(made == 0 || made == 3) << made;
        // The whole listing is kept and later compared word for word with the one of the saved
        // file.
        const std::string method = run({"qpdf", "--password=user", "--show-encryption", locked.string()}).out;
        for (bool incremental : {true, false}) {
            const std::string label = std::string(aes) + (incremental ? " incremental" : " full");
            TqzCustomPDFDocument doc;
            // Only the user password is given, yet the owner password has to open the result as
            // well, so the owner's entry must come through from the input.
            ASSERT_TRUE(doc.LoadFromFile(locked, u"user"));
            doc.GetDocInfo()->SetTitle(u"Still locked");
            const fs::path out = work / ("kept-" + std::string(aes) + (incremental ? "-inc.pdf" : "-full.pdf"));
            doc.SaveToFile(out, incremental, false);
            EXPECT_EQ(QpdfCheck(out, "user"), 0) << label;
            EXPECT_EQ(QpdfCheck(out, "owner"), 0) << label;
            // With --requires-password, exit code 0 says that a password is needed to open the
            // file.
            EXPECT_EQ(run({"qpdf", "--requires-password", out.string()}).exitCode, 0) << label;
            // The same method, permissions and passwords as the input.
            EXPECT_EQ(run({"qpdf", "--password=user", "--show-encryption", out.string()}).out, method) << label;
            EXPECT_EQ(PeerInfo(out, "Title", "user"), "Still locked") << label;
            // Without an output name pdftoppm writes the page images to standard output. Equal
            // bytes mean the page content decrypts to the same picture, and the new title does not
            // show on a page. The low resolution keeps the output small.
            const std::string a = run({"pdftoppm", "-r", "30", "-upw", "user", out.string()}).out;
            const std::string b = run({"pdftoppm", "-r", "30", "-upw", "user", locked.string()}).out;
            EXPECT_EQ(a, b) << label;
        }
    }
}
