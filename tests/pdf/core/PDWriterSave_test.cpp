// Saving whole documents: full saves of the corpus and of qpdf-made
// variants checked by qpdf and by pdftoppm's pixels, incremental updates,
// encryption kept or made anew, and saves that must fail without leaving
// anything behind.

#include "EncryptedFixture.h"
#include "ObjectGraph.h"
#include "PDBaseExceptions.h"
#include "PDFBuilder.h"
#include "PDXRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

#include <sys/mount.h>

#include <fstream>
#include <regex>

using namespace orivant::test;
using namespace orivant::test::pdf;
using namespace orivant::test::security;
namespace fs = std::filesystem;

namespace {

// pdftoppm's pixels of every page at 50 dpi (empty when it fails).
std::string pixels(const fs::path& AFile, const std::string& APassword = {}) {
    std::vector<std::string> argv = {"pdftoppm", "-r", "50"};
    if (!APassword.empty()) argv.insert(argv.end(), {"-upw", APassword});
    argv.push_back(AFile.string());
    auto r = run(argv);
    return r.exitCode == 0 ? r.out : std::string();
}

int qpdfCheck(const fs::path& AFile, const std::string& APassword = {}) {
    std::vector<std::string> argv = {"qpdf", "--check"};
    if (!APassword.empty()) argv.push_back("--password=" + APassword);
    argv.push_back(AFile.string());
    return run(argv).exitCode;
}

void save(const fs::path& AIn, const fs::path& AOut, const std::string& APassword = {}, bool AIncremental = false) {
    TqzPDBaseDoc doc;
    doc.LoadDocument(AIn, APassword);
    doc.SetSaveOptions("", AIncremental, !AIncremental, false, false, false, false, false, false);
    doc.SaveDocument(AOut.string());
}

// Files in a folder besides the ones named (temporary files left behind).
std::vector<std::string> strayFiles(const fs::path& AFolder, std::initializer_list<std::string> AKnown) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(AFolder)) {
        const std::string name = e.path().filename().string();
        if (std::find(AKnown.begin(), AKnown.end(), name) == AKnown.end()) out.push_back(name);
    }
    return out;
}

// A file appended with an update that redefines its information dictionary.
std::string withAppendedUpdate(const std::string& AFile) {
    const size_t at = AFile.rfind("startxref");
    const std::string prev = AFile.substr(at + 10, AFile.find_first_of("\r\n", at + 10) - at - 10);
    std::string out = AFile;
    const size_t obj = out.size();
    out += "5 0 obj\n<< /Title (Updated) /Producer (hand) >>\nendobj\n";
    const size_t xref = out.size();
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", obj);
    out += "xref\n5 1\n" + std::string(row) + "trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R /Prev " + prev +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A platform stream that fails once it holds ALimit bytes (a full disk).
class FullStream final : public TqzPlatformStream {
public:
    explicit FullStream(size_t ALimit) : FLimit(ALimit) {}
    size_t ReadAt(int64_t AOffset, std::span<uint8_t> ABuffer) override { return FData.ReadAt(AOffset, ABuffer); }
    size_t Write(std::span<const uint8_t> ABuffer) override {
        if (static_cast<size_t>(FPosition) + ABuffer.size() > FLimit)
            throw std::system_error(ENOSPC, std::generic_category(), "write");
        FData.Seek(FPosition, TSeekOrigin::soBeginning);
        const size_t n = FData.Write(ABuffer);
        FPosition += static_cast<int64_t>(n);
        return n;
    }
    int64_t GetSize() override { return FData.GetSize(); }
    void SetSize(int64_t ASize) override { FData.SetSize(ASize); }

private:
    size_t FLimit;
    TqzPlatformMemoryStream FData;
};

// A three-page corpus file and its pixels.
std::pair<fs::path, std::string> smallCorpusFile() {
    const fs::path file = corpusDir() / "feature-files" / "vertical.pdf";
    return {file, pixels(file)};
}

}  // namespace

// Each corpus file is a test of its own, so that the peers' renders of the
// whole corpus spread over ctest's jobs and no one test nears its time limit.
class PDWriterSaveCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(PDWriterSaveCorpus, SavesWhole) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const fs::path& in = GetParam();
    TempDir dir;
    const fs::path out = dir / "out.pdf";
    try {
        TqzPDBaseDoc probe;
        probe.LoadDocument(in, "");
    } catch (const EVarnello&) {
        return;  // needs a password, or the reader cannot read it at all
    }
    try {
        save(in, out);
    } catch (const ExNoPageTreeObj&) {
        // A damaged file whose page tree the reader cannot reach is
        // refused rather than written without pages.
        EXPECT_FALSE(fs::exists(out)) << "a refused save left a file";
        return;
    }
    // The source is checked only when the copy fails: a copy may keep
    // the source's own faults, never add one.
    if (const int qout = qpdfCheck(out); qout != 0) EXPECT_EQ(qout, qpdfCheck(in)) << "qpdf --check of the copy";
    EXPECT_TRUE(pixels(in) == pixels(out)) << "pages render differently";
}

INSTANTIATE_TEST_SUITE_P(Corpus, PDWriterSaveCorpus, ::testing::ValuesIn(corpusFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = fs::relative(info.param, corpusDir()).replace_extension().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + "_" + std::to_string(info.index);
                         });

// Nearly every corpus file is one the reader reads without a password.
TEST(PDWriterSave, CorpusFilesLoad) {
    ORIVANT_REQUIRE_FIXTURE(corpusDir());
    int loaded = 0;
    for (const fs::path& in : corpusFiles()) {
        try {
            TqzPDBaseDoc probe;
            probe.LoadDocument(in, "");
            ++loaded;
        } catch (const EVarnello&) {
        }
    }
    EXPECT_GT(loaded, 100);
}

TEST(PDWriterSave, QpdfVariantsSaveWhole) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const auto [base, reference] = smallCorpusFile();
    ASSERT_FALSE(reference.empty());
    struct Variant {
        const char* name;
        std::vector<std::string> qpdfArgs;
        std::string password;
    };
    const Variant variants[] = {
        {"objstm", {"--object-streams=generate"}, ""},
        {"linearized", {"--linearize"}, ""},
        {"rc4-40", {"--allow-weak-crypto", "--encrypt", "u", "o", "40", "--"}, "u"},
        {"rc4-128", {"--allow-weak-crypto", "--encrypt", "u", "o", "128", "--use-aes=n", "--"}, "u"},
        {"aes-128", {"--encrypt", "u", "o", "128", "--use-aes=y", "--"}, "u"},
        {"aes-clear-metadata", {"--encrypt", "u", "o", "128", "--use-aes=y", "--cleartext-metadata", "--"}, "u"},
    };
    for (const auto& v : variants) {
        const fs::path in = dir / (std::string(v.name) + ".pdf");
        std::vector<std::string> argv = {"qpdf"};
        argv.insert(argv.end(), v.qpdfArgs.begin(), v.qpdfArgs.end());
        argv.insert(argv.end(), {base.string(), in.string()});
        ASSERT_EQ(run(argv).exitCode, 0) << v.name;
        for (bool incremental : {false, true}) {
            const fs::path out = dir / (std::string(v.name) + (incremental ? "-inc" : "-full") + ".pdf");
            ASSERT_NO_THROW(save(in, out, v.password, incremental)) << v.name;
            EXPECT_EQ(qpdfCheck(out, v.password), 0) << out;
            EXPECT_EQ(pixels(out, v.password), reference) << out;
        }
    }
    // A file with an update appended by hand, and a course file: the PDF
    // followed by its 255-byte trailer.
    const std::string plain = readFile(base);
    const std::string course = plain + std::string(1, '\x20') + "1|course-0001" + std::string(241, 'x');
    ASSERT_EQ(course.size() - plain.size(), 255u);
    writeFile(dir / "course.ovt", course);
    TqzPDBaseDoc probe;
    probe.LoadDocument(dir / "course.ovt", "");
    ASSERT_NO_THROW(save(dir / "course.ovt", dir / "course.pdf"));
    EXPECT_EQ(qpdfCheck(dir / "course.pdf"), 0);
    EXPECT_EQ(pixels(dir / "course.pdf"), reference);

    writeFile(dir / "plain.pdf", plainPdf());
    writeFile(dir / "updated.pdf", withAppendedUpdate(plainPdf()));
    ASSERT_NO_THROW(save(dir / "updated.pdf", dir / "updated-full.pdf"));
    EXPECT_EQ(qpdfCheck(dir / "updated-full.pdf"), 0);
    EXPECT_NE(run({"pdfinfo", (dir / "updated-full.pdf").string()}).out.find("Updated"), std::string::npos);
}

TEST(PDWriterSave, IncrementalUpdateAppendsOnlyTheChange) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path base = corpusDir() / "feature-files" / "tracemonkey.pdf";
    // Both kinds of cross-reference section: the file as it is, and with streams.
    const fs::path streams = dir / "xrefstream.pdf";
    ASSERT_EQ(run({"qpdf", "--object-streams=generate", base.string(), streams.string()}).exitCode, 0);
    for (const fs::path& in : {base, streams}) {
        const std::string before = readFile(in);
        const fs::path out = dir / ("inc-" + in.filename().string());
        TqzPDBaseDoc doc;
        doc.LoadDocument(in, "");
        doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("Changed title"));
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        doc.SaveDocument(out.string());
        const std::string after = readFile(out);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.substr(0, before.size()), before) << in;
        EXPECT_LT(after.size() - before.size(), 10u * 1024) << in;
        EXPECT_EQ(qpdfCheck(out), 0) << in;
        EXPECT_NE(run({"pdfinfo", out.string()}).out.find("Changed title"), std::string::npos) << in;
        // The update's section is of the kind the file already used.
        const bool tableAfter = after.find("\r\ntrailer\r\n", before.size()) != std::string::npos;
        EXPECT_EQ(tableAfter, in == base) << in;
        // The document reads back to the same objects.
        TqzPDBaseDoc again;
        again.LoadDocument(out, "");
        EXPECT_EQ(ObjectGraphCompare(doc, again).Difference(), "") << in;
    }
}

// An update holds what its trailer reaches: new objects that /Info reaches
// (directly or through another new object) are written, a new object
// nothing refers to is not.
TEST(PDWriterSave, IncrementalUpdateWritesOnlyWhatTheTrailerReaches) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    writeFile(dir / "plain.pdf", plainPdf());
    const std::string before = readFile(dir / "plain.pdf");
    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "plain.pdf", "");
    TqzPDXRef* xref = doc.GetReader()->GetXRef();
    auto fresh = [&](const std::string& ANote) {
        const uint32_t n = xref->GetLastObjectNumber() + 1;
        xref->SetLastObjectNumber(n);
        auto dict = std::make_unique<TqzPDDictionary>(n, 0, &doc);
        dict->Add("Note", std::make_unique<TqzPDString>(ANote, false));
        return static_cast<TqzPDDictionary*>(doc.AddToCollection(std::move(dict)));
    };
    fresh("orphan");
    TqzPDDictionary* leaf = fresh("leaf");
    TqzPDDictionary* mid = fresh("mid");
    mid->Add("Next", std::make_unique<TqzPDIndirectRef>(leaf->GetObjNumber(), 0));
    doc.GetDocInfo()->SetKeyValue("Extra", std::make_unique<TqzPDIndirectRef>(mid->GetObjNumber(), 0));
    fresh("another orphan");
    const fs::path out = dir / "out.pdf";
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    doc.SaveDocument(out.string());
    const std::string after = readFile(out);
    ASSERT_EQ(after.substr(0, before.size()), before);
    const std::string update = after.substr(before.size());
    EXPECT_NE(update.find("(leaf)"), std::string::npos) << update;
    EXPECT_NE(update.find("(mid)"), std::string::npos) << update;
    EXPECT_EQ(update.find("orphan"), std::string::npos) << update;
    const auto check = run({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err << update;
    const auto shown = run({"qpdf", "--show-object=" + std::to_string(mid->GetObjNumber()), out.string()});
    EXPECT_NE(shown.out.find("/Next " + std::to_string(leaf->GetObjNumber()) + " 0 R"), std::string::npos) << shown.out;
}

TEST(PDWriterSave, IncrementalSaveOfEncryptedFileKeepsItsKeys) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    for (const std::string bits : {"40", "128"}) {
        for (bool aes : {false, true}) {
            if (bits == "40" && aes) continue;
            std::vector<std::string> extra;
            if (bits == "128") extra.push_back(aes ? "--use-aes=y" : "--use-aes=n");
            const EncryptedPdf e = makeEncrypted(dir, "enc" + bits + (aes ? "aes" : "") + ".pdf", "u", "o", bits, extra);
            const fs::path out = dir / ("inc-" + e.file.filename().string());
            TqzPDBaseDoc doc;
            doc.LoadDocument(e.file, "u");
            doc.GetDocInfo()->SetKeyValue("Subject", std::make_unique<TqzPDString>("Kept (keys)"));
            doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
            doc.SaveDocument(out.string());
            const std::string after = readFile(out);
            EXPECT_EQ(after.substr(0, e.bytes.size()), e.bytes);
            EXPECT_EQ(qpdfCheck(out, "u"), 0) << out;
            EXPECT_EQ(qpdfCheck(out, "o"), 0) << out;
            // The same identifier and keys: every copied object stays readable.
            EncryptedPdf saved;
            saved.file = out;
            EXPECT_EQ(qpdfKey(e, "u"), qpdfKey(saved, "u"));
            auto info = run({"pdfinfo", "-upw", "u", out.string()}).out;
            EXPECT_NE(info.find("Kept (keys)"), std::string::npos) << info;
            const fs::path clear = dir / ("clear-" + e.file.filename().string());
            ASSERT_EQ(run({"qpdf", "--password=u", "--decrypt", out.string(), clear.string()}).exitCode, 0);
            EXPECT_EQ(qpdfCheck(clear), 0) << clear;
            EXPECT_NE(run({"pdfinfo", clear.string()}).out.find("Kept (keys)"), std::string::npos) << clear;
            EXPECT_NE(info.find(kTitle), std::string::npos) << info;
        }
    }
}

// What qpdf says a password is for a file: "owner", "user", or "" when it
// does not open the file.
std::string qpdfPasswordKind(const fs::path& AFile, const std::string& APassword) {
    const auto r = run({"qpdf", "--show-encryption", "--password=" + APassword, AFile.string()});
    if (r.exitCode != 0) return {};
    if (r.out.find("Supplied password is owner password") != std::string::npos) return "owner";
    if (r.out.find("Supplied password is user password") != std::string::npos) return "user";
    return {};
}

// A file opened with its user password cannot know its owner password: the
// settings the opening leaves get a fresh one, and a save keeps the file's
// /O, so the real owner password stays the owner password, whether the save
// keeps the loaded encryption (full or incremental) or is given the opening's
// settings again. Only a new user password needs a new /O: that one is then
// made from the owner password the settings show.
TEST(PDWriterSave, UserPasswordOpeningKeepsTheOwnerPassword) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const struct {
        std::string bits;
        std::vector<std::string> extra;
    } levels[] = {{"40", {}}, {"128", {"--use-aes=n"}}, {"128", {"--use-aes=y"}}};
    int n = 0;
    for (const auto& l : levels) {
        const EncryptedPdf e = makeEncrypted(dir, "o" + std::to_string(n++) + ".pdf", "USER", "OWNER", l.bits, l.extra);
        ASSERT_EQ(qpdfPasswordKind(e.file, "OWNER"), "owner");
        enum class How { Keep, KeepIncremental, OpeningSettings, NewUserPassword };
        for (const How how : {How::Keep, How::KeepIncremental, How::OpeningSettings, How::NewUserPassword}) {
            const fs::path out = dir / ("out-" + e.file.stem().string() + "-" + std::to_string(static_cast<int>(how)) + ".pdf");
            SCOPED_TRACE(out.filename().string());
            TqzPDBaseDoc doc;
            doc.LoadDocument(e.file, "USER");
            ASSERT_FALSE(doc.GetIsOwner());
            const std::string fresh = doc.GetUserEncryptionSettings()->GetOwnerPassword();
            EXPECT_TRUE(std::regex_match(fresh, std::regex("Pendrake[0-9]{14}[0-9]{1,10}"))) << fresh;
            std::string userPassword = "USER";
            if (how == How::OpeningSettings || how == How::NewUserPassword) {
                auto again = std::make_unique<TqzEncryptionSettings>(*doc.GetUserEncryptionSettings());
                if (how == How::NewUserPassword) {
                    userPassword = "NEWUSER";
                    again->SetUserPassword(userPassword);
                }
                doc.SetUserEncryptionSettings(std::move(again));
            }
            const bool incremental = how == How::KeepIncremental;
            doc.SetSaveOptions("", incremental, !incremental, false, false, false, false, false, false);
            doc.SaveDocument(out.string());
            EXPECT_EQ(qpdfCheck(out, userPassword), 0);
            EXPECT_EQ(qpdfPasswordKind(out, userPassword), "user");
            if (how == How::NewUserPassword) {
                EXPECT_EQ(qpdfPasswordKind(out, fresh), "owner");
                continue;
            }
            EXPECT_EQ(qpdfCheck(out, "OWNER"), 0);
            EXPECT_EQ(qpdfPasswordKind(out, "OWNER"), "owner");
            TqzPDBaseDoc back;
            ASSERT_NO_THROW(back.LoadDocument(out, "OWNER"));
            EXPECT_TRUE(back.GetIsOwner());
            EXPECT_EQ(back.GetUserEncryptionSettings()->GetUserPassword(), "USER");
        }
    }
}

TEST(PDWriterSave, NewEncryptionAtEachLevel) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    const auto [base, reference] = smallCorpusFile();
    using T = TqzUserPermissionsType;
    struct Level {
        TqzPDFEncryptionLevel level;
        bool aes;
        int R;
    };
    const Level levels[] = {{TqzPDFEncryptionLevel::elRC4_40Bit, false, 2},
                            {TqzPDFEncryptionLevel::elRC4_128Bit, false, 3},
                            {TqzPDFEncryptionLevel::elAES_128Bit, true, 4}};
    for (const auto& l : levels) {
        const fs::path out = dir / ("new-R" + std::to_string(l.R) + ".pdf");
        TqzPDBaseDoc doc;
        doc.LoadDocument(base, "");
        auto settings = std::make_unique<TqzEncryptionSettings>();
        settings->SetEnabled(true);
        settings->SetLevel(l.level);
        settings->SetUserPassword("user pw");
        settings->SetOwnerPassword("owner pw");
        settings->SetUserPermissions({T::AllowPrint, T::AllowCopy, T::AllowFormFill, T::AllowHighResPrint});
        doc.SetUserEncryptionSettings(std::move(settings));
        // Asking for an incremental save does not matter: new keys need a full one.
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        doc.SaveDocument(out.string());
        EXPECT_EQ(readFile(out).substr(0, 5), "%PDF-");
        EXPECT_EQ(qpdfCheck(out, "user pw"), 0) << out;
        EXPECT_EQ(qpdfCheck(out, "owner pw"), 0) << out;
        EXPECT_NE(qpdfCheck(out), 0) << "opens without a password: " << out;
        auto shown = run({"qpdf", "--show-encryption", "--password=user pw", out.string()}).out;
        EXPECT_NE(shown.find("R = " + std::to_string(l.R)), std::string::npos) << shown;
        EXPECT_EQ(shown.find("stream encryption method: AESv2") != std::string::npos, l.aes) << shown;
        auto perms = qpdfShowEncryption(out, "user pw");
        EXPECT_TRUE(perms["printlow"]);
        EXPECT_FALSE(perms["modifyother"]);
        EXPECT_TRUE(perms["extract"]);
        EXPECT_FALSE(perms["modifyannotations"]);
        // Revision 2 knows only the first four permissions.
        if (l.R >= 3) {
            EXPECT_TRUE(perms["printhigh"]);
            EXPECT_TRUE(perms["modifyforms"]);
            EXPECT_FALSE(perms["modifyassembly"]);
        }
        EXPECT_EQ(pixels(out, "user pw"), reference) << out;
        // qpdf takes every string and stream out of the encryption: the
        // clear copy is whole and shows the same page.
        const fs::path clear = dir / ("clear-R" + std::to_string(l.R) + ".pdf");
        ASSERT_EQ(run({"qpdf", "--password=user pw", "--decrypt", out.string(), clear.string()}).exitCode, 0);
        EXPECT_EQ(qpdfCheck(clear), 0) << clear;
        EXPECT_EQ(pixels(clear, ""), reference) << clear;
        // And our own reader takes it back with either password.
        TqzPDBaseDoc back;
        ASSERT_NO_THROW(back.LoadDocument(out, "owner pw"));
        EXPECT_TRUE(back.GetIsOwner());
        EXPECT_EQ(ObjectGraphCompare(doc, back).Difference({"Root"}), "");
    }
}

TEST(PDWriterSave, SavingOverTheLoadedFile) {
    TempDir dir;
    const fs::path file = dir / "doc.pdf";
    writeFile(file, plainPdf());
    TqzPDBaseDoc doc;
    doc.LoadDocument(file, "");
    doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("Second"));
    doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
    doc.SaveDocument(file.string());
    // The document still reads the file it was loaded from.
    ASSERT_NE(doc.GetObject(4), nullptr);
    EXPECT_EQ(streamData(doc.GetObject(4)), kContent);
    const std::string saved = readFile(file);
    EXPECT_EQ(saved.substr(0, plainPdf().size()), plainPdf());
    // And saves over it again, in full this time.
    doc.SetSaveOptions("", false, true, false, false, false, false, false, false);
    doc.SaveDocument(file.string());
    TqzPDBaseDoc back;
    back.LoadDocument(file, "");
    EXPECT_EQ(ObjectGraphCompare(doc, back).Difference(), "");
    EXPECT_EQ(strayFiles(dir.path(), {"doc.pdf"}), std::vector<std::string>{});
}

// A content stream whose /Length cannot be used (missing, a real, a
// reference that loops) still holds its data up to "endstream": a full save
// keeps it, as qpdf does, instead of dropping the page's content.
TEST(PDWriterSave, FullSaveKeepsStreamsWithUnusableLengths) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    const std::string content = "0 0 m 100 100 l S 1 0 0 RG";
    const struct {
        const char* name;
        std::string length;
    } cases[] = {{"none", ""}, {"real", "/Length 27.0"}, {"loop", "/Length 5 0 R"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
        b.objects[4] = "<< " + c.length + " >>\nstream\n" + content + "\nendstream";
        b.objects[5] = "6 0 R";
        b.objects[6] = "5 0 R";
        const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
        writeFile(in, b.build());
        const auto peer = run({"qpdf", "--show-object=4", "--filtered-stream-data", in.string()});
        // qpdf keeps the end-of-line before "endstream" as data; we do not.
        ASSERT_EQ(peer.out.substr(0, content.size()), content);
        {
            TqzPDBaseDoc doc;
            doc.LoadDocument(in, "");
            doc.SetSaveOptions("", false, true, false, false, false, false, false, false);
            doc.SaveDocument(out.string());
        }
        TqzPDBaseDoc back;
        back.LoadDocument(out, "");
        auto* page = dynamic_cast<TqzPDDictionary*>(back.GetObject(3));
        ASSERT_NE(page, nullptr);
        TqzPDObjectPtr contents = page->LookUpClone("Contents");
        if (!dynamic_cast<TqzPDStream*>(contents.get())) {
            ADD_FAILURE() << "the saved page lost its content stream";
            continue;
        }
        EXPECT_EQ(streamData(contents.get()), content);
        const auto saved = run({"qpdf", "--show-pages", "--with-images", out.string()});
        EXPECT_NE(saved.out.find("content:"), std::string::npos) << saved.out;
    }
}

// Leading zeros do not change a number, in qpdf's reading or in ours: a
// full save writes the value, not the largest double.
TEST(PDWriterSave, NumbersWithLeadingZerosKeepTheirValue) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const std::string zeros(1200, '0');
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kPages;
    b.objects[3] = "<< /Z " + zeros + "5 /N -" + zeros + "27 >>";
    b.trailerExtra = "/Info 3 0 R";
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
    writeFile(in, b.build());
    const std::string expected = "<< /N -27 /Z 5 >>";
    auto shown = [](const fs::path& AFile) {
        auto text = run({"qpdf", "--show-object=trailer", AFile.string()}).out;
        std::smatch m;
        if (!std::regex_search(text, m, std::regex(R"(/Info (\d+) 0 R)"))) return std::string("<no info>");
        text = run({"qpdf", "--show-object=" + std::string(m[1]), AFile.string()}).out;
        return text.substr(0, text.find_last_not_of("\n") + 1);
    };
    ASSERT_EQ(shown(in), expected);
    {
        TqzPDBaseDoc doc;
        doc.LoadDocument(in, "");
        doc.SetSaveOptions("", false, true, false, false, false, false, false, false);
        doc.SaveDocument(out.string());
    }
    EXPECT_EQ(shown(out), expected);
}

TEST(PDWriterSave, FailedSavesLeaveNothingBehind) {
    TempDir dir;
    const fs::path target = dir / "target.pdf";
    writeFile(target, "old contents");
    writeFile(dir / "plain.pdf", plainPdf());

    // A damaged file: the cross-reference points beside the objects, so the
    // reader reaches no catalog.
    std::string damaged = plainPdf();
    damaged.replace(damaged.find("xref\n0 6\n") + 9 + 20, 10, "0000009999");
    writeFile(dir / "damaged.pdf", damaged);
    {
        TqzPDBaseDoc doc;
        bool refused = false;
        try {
            doc.LoadDocument(dir / "damaged.pdf", "");
            doc.SaveDocument(target.string());
        } catch (const EVarnello&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
    }
    // A truncated file, a wrong password.
    writeFile(dir / "truncated.pdf", plainPdf().substr(0, plainPdf().size() / 2));
    EXPECT_THROW(TqzPDBaseDoc().LoadDocument(dir / "truncated.pdf", ""), EVarnello);
    {
        const EncryptedPdf e = makeEncrypted(dir, "enc.pdf", "u", "o", "128", {"--use-aes=y"});
        EXPECT_THROW(TqzPDBaseDoc().LoadDocument(e.file, "wrong"), ExInvalidPassword);
    }
    // A folder that cannot be written to (a file stands where the folder should).
    {
        TqzPDBaseDoc doc;
        doc.LoadDocument(dir / "plain.pdf", "");
        EXPECT_THROW(doc.SaveDocument((dir / "plain.pdf" / "out.pdf").string()), ExFileCreateError);
        EXPECT_THROW(doc.SaveDocument(std::string_view()), ExInvalidFileName);
        EXPECT_THROW(doc.SaveDocument(static_cast<TqzPlatformStream*>(nullptr)), ExInvalidStream);
    }
    // A full disk, seen through a stream.
    {
        TqzPDBaseDoc doc;
        doc.LoadDocument(dir / "plain.pdf", "");
        FullStream full(300);
        EXPECT_THROW(doc.SaveDocument(&full), ExFileWriteError);
    }
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(strayFiles(dir.path(), {"target.pdf", "plain.pdf", "damaged.pdf", "truncated.pdf", "enc.pdf"}),
              std::vector<std::string>{});
}

TEST(PDWriterSave, FullDiskLeavesTheTargetAsItWas) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    TempDir dir;
    const fs::path mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const fs::path target = mountPoint / "target.pdf";
    writeFile(target, "old contents");
    TqzPDBaseDoc doc;
    doc.LoadDocument(corpusDir() / "feature-files" / "tracemonkey.pdf", "");
    EXPECT_THROW(doc.SaveDocument(target.string()), ExFileWriteError);
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(strayFiles(mountPoint, {"target.pdf"}), std::vector<std::string>{});
}

TEST(PDWriterSave, OnlyTheEncryptionDictionaryStaysInClear) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    // An ordinary dictionary that happens to have /U and /O strings.
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Extra 3 0 R >>";
    b.objects[2] = kPages;
    b.objects[3] = "<< /U (plain-u-value) /O (plain-o-value) /T <6869> >>";
    writeFile(dir / "plain.pdf", b.build());
    ASSERT_EQ(run({"qpdf", "--allow-weak-crypto", "--encrypt", "u", "o", "128", "--use-aes=n", "--",
                   (dir / "plain.pdf").string(), (dir / "enc.pdf").string()})
                  .exitCode,
              0);
    save(dir / "enc.pdf", dir / "out.pdf", "u");
    const std::string out = readFile(dir / "out.pdf");
    EXPECT_EQ(out.find("plain-u-value"), std::string::npos);
    EXPECT_EQ(out.find("plain-o-value"), std::string::npos);
    ASSERT_EQ(run({"qpdf", "--password=u", "--decrypt", (dir / "out.pdf").string(), (dir / "clear.pdf").string()})
                  .exitCode,
              0);
    const std::string clear = readFile(dir / "clear.pdf");
    EXPECT_NE(clear.find("(plain-u-value)"), std::string::npos);
    EXPECT_NE(clear.find("(plain-o-value)"), std::string::npos);
    EXPECT_NE(clear.find("(hi)"), std::string::npos);
    // The file's own /O and /U are still the ones qpdf made.
    EXPECT_EQ(qpdfCheck(dir / "out.pdf", "o"), 0);
}

// An /Encrypt that names no dictionary (a number, an array, a name, a
// string, a null object, an object the file lacks, or a direct number) is
// no encryption: the file reads as unencrypted, as pdfinfo reads it (qpdf
// refuses it outright). A save, full or an update, writes its objects in
// the clear and must not name that /Encrypt again: qpdf would refuse the
// saved file as it refuses the input, and another reader could take it for
// an encrypted file.
TEST(PDWriterSave, EncryptThatNamesNoDictionaryIsNotSaved) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    struct Case {
        const char* name;
        std::string object4;  // "" for no object 4
        std::string trailerEncrypt;
    } cases[] = {
        {"number", "42", "/Encrypt 4 0 R"},
        {"array", "[/Standard 1 2]", "/Encrypt 4 0 R"},
        {"name", "/Standard", "/Encrypt 4 0 R"},
        {"string", "(Standard)", "/Encrypt 4 0 R"},
        {"null object", "null", "/Encrypt 4 0 R"},
        {"missing object", "", "/Encrypt 4 0 R"},
        {"direct number", "", "/Encrypt 42"},
    };
    for (const Case& c : cases) {
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (incremental ? ", update" : ", full save"));
            PdfBuilder b;
            b.objects[1] = kCatalog;
            b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
            b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
            if (!c.object4.empty()) b.objects[4] = c.object4;
            b.size = 5;
            b.trailerExtra = c.trailerEncrypt + " /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
            const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
            writeFile(in, b.build());
            {
                TqzPDBaseDoc doc;
                doc.LoadDocument(in, "");
                ASSERT_FALSE(doc.GetIsEncrypted());
                doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("New", false));
                doc.SetSaveOptions("%PDF-1.4", incremental, !incremental, false, false, false, false, false, false);
                doc.SaveDocument(out.string());
            }
            TqzPDBaseDoc again;
            ASSERT_NO_THROW(again.LoadDocument(out, ""));
            EXPECT_FALSE(again.GetIsEncrypted());
            EXPECT_EQ(again.GetTrailer()->LookUp("Encrypt"), nullptr);
            EXPECT_EQ(qpdfCheck(out), 0);
            EXPECT_EQ(run({"qpdf", "--show-npages", out.string()}).out, "1\n");
            const auto trailer = run({"qpdf", "--show-object=trailer", out.string()});
            EXPECT_EQ(trailer.out.find("/Encrypt"), std::string::npos) << trailer.out;
        }
    }
}

TEST(PDWriterSave, FileReadWithShiftedRowsIsSavedInFull) {
    // The only subsection says it starts at 1 but lists the free head first:
    // the reader shifts its rows, which it could not do once an update follows.
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 10 10 ] >>";
    std::string bytes = b.build();
    bytes.replace(bytes.find("xref\n0 "), 7, "xref\n1 ");
    auto doc = loadBytes(bytes);
    ASSERT_NO_THROW(doc->GetDocRoot());
    doc->SetSaveOptions("", true, false, false, false, false, false, false, false);
    TqzPlatformMemoryStream out;
    doc->SaveDocument(&out);
    auto back = loadBytes(std::string(out.View()));
    EXPECT_EQ(ObjectGraphCompare(*doc, *back).Difference(), "");
}

TEST(PDWriterSave, IncrementalSaveAfterLeadingBytesCountsFromTheHeader) {
    ORIVANT_REQUIRE_FIXTURE(corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // The reader counts such a file's offsets from "%PDF-", as qpdf and
    // poppler do; the update must too, or its /Prev and its own offsets
    // disagree and the catalog is lost on the next load.
    const fs::path corpus = corpusDir() / "feature-files" / "alphatrans.pdf";
    writeFile(dir / "plain.pdf", plainPdf());
    ASSERT_EQ(run({"qpdf", "--object-streams=generate", corpus.string(), (dir / "streams.pdf").string()}).exitCode, 0);
    struct Case {
        const char* name;
        fs::path source;
        std::string lead;
    };
    const Case cases[] = {
        {"corpus", corpus, "garbage!\n"},
        {"xref-stream", dir / "streams.pdf", std::string(300, '#') + "\r\n"},
        {"small", dir / "plain.pdf", "\x1b%-12345X"},
    };
    for (const auto& c : cases) {
        const std::string loaded = c.lead + readFile(c.source);
        const fs::path in = dir / (std::string(c.name) + "-lead.pdf");
        const fs::path out = dir / (std::string(c.name) + "-inc.pdf");
        writeFile(in, loaded);
        const std::string reference = pixels(c.source);
        ASSERT_FALSE(reference.empty()) << c.name;
        TqzPDBaseDoc doc;
        doc.LoadDocument(in, "");
        doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("After the lead"));
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        doc.SaveDocument(out.string());
        // The old revision is the loaded file, byte for byte.
        const std::string after = readFile(out);
        ASSERT_GT(after.size(), loaded.size()) << c.name;
        EXPECT_EQ(after.substr(0, loaded.size()), loaded) << c.name;
        const CommandResult check = run({"qpdf", "--check", out.string()});
        EXPECT_EQ(check.exitCode, 0) << c.name << "\n" << check.out << check.err;
        EXPECT_EQ(check.err.find("WARNING"), std::string::npos) << c.name << "\n" << check.err;
        EXPECT_EQ(pixels(out), reference) << c.name;
        EXPECT_NE(run({"pdfinfo", out.string()}).out.find("After the lead"), std::string::npos) << c.name;
        // Reopened here, it holds the same objects; and it takes a second update.
        TqzPDBaseDoc again;
        ASSERT_NO_THROW(again.LoadDocument(out, "")) << c.name;
        ASSERT_NO_THROW(again.GetDocRoot()) << c.name;
        EXPECT_EQ(ObjectGraphCompare(doc, again).Difference(), "") << c.name;
        again.GetDocInfo()->SetKeyValue("Subject", std::make_unique<TqzPDString>("Second update"));
        again.SetSaveOptions("", true, false, false, false, false, false, false, false);
        const fs::path twice = dir / (std::string(c.name) + "-inc2.pdf");
        again.SaveDocument(twice.string());
        EXPECT_EQ(run({"qpdf", "--check", twice.string()}).exitCode, 0) << c.name;
        const std::string info = run({"pdfinfo", twice.string()}).out;
        EXPECT_NE(info.find("After the lead"), std::string::npos) << c.name << info;
        EXPECT_NE(info.find("Second update"), std::string::npos) << c.name << info;
    }
}

TEST(PDWriterSave, FullSaveKeepsANewerFileVersion) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    writeFile(dir / "plain.pdf", plainPdf());
    struct Case {
        const char* fileVersion;
        const char* asked;  // the header the save is given ("" for none)
        bool aes;
        const char* expected;
    };
    const Case cases[] = {
        {"2.0", "%PDF-1.7\r\n", false, "%PDF-2.0\r\n"},
        {"2.0", "", false, "%PDF-2.0\r\n"},
        {"2.0", "", true, "%PDF-2.0\r\n"},
        {"1.7", "%PDF-1.4\r\n", false, "%PDF-1.7\r\n"},
        {"1.3", "%PDF-1.5\r\n", false, "%PDF-1.5\r\n"},
        {"1.4", "", false, "%PDF-1.4\r\n"},
        {"1.4", "", true, "%PDF-1.6\r\n"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.fileVersion) + (*c.asked ? "-asked" : "") + (c.aes ? "-aes" : "");
        const fs::path in = dir / ("v" + name + ".pdf");
        const fs::path out = dir / ("out-" + name + ".pdf");
        ASSERT_EQ(run({"qpdf", std::string("--force-version=") + c.fileVersion, (dir / "plain.pdf").string(),
                       in.string()})
                      .exitCode,
                  0);
        // With bytes in front, the header is still found.
        writeFile(in, "lead\n" + readFile(in));
        TqzPDBaseDoc doc;
        doc.LoadDocument(in, "");
        if (c.aes) {
            auto settings = std::make_unique<TqzEncryptionSettings>();
            settings->SetEnabled(true);
            settings->SetLevel(TqzPDFEncryptionLevel::elAES_128Bit);
            settings->SetUserPassword("u");
            doc.SetUserEncryptionSettings(std::move(settings));
        }
        doc.SetSaveOptions(c.asked, false, true, false, false, false, false, false, false);
        doc.SaveDocument(out.string());
        EXPECT_EQ(readFile(out).substr(0, 10), c.expected) << name;
        EXPECT_EQ(qpdfCheck(out, c.aes ? "u" : ""), 0) << name;
    }
}

TEST(PDWriterSave, NewEncryptionGetsItsOwnIdentifier) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    // The same file, with no /CreationDate, encrypted twice with the same
    // passwords: the identifier and so the file key differ each time. An
    // incremental save of the result keeps its identifier and key.
    writeFile(dir / "plain.pdf", plainPdf());
    for (const auto level : {TqzPDFEncryptionLevel::elRC4_40Bit, TqzPDFEncryptionLevel::elRC4_128Bit,
                             TqzPDFEncryptionLevel::elAES_128Bit}) {
        std::vector<EncryptedPdf> saved;
        for (int i = 0; i < 2; ++i) {
            TqzPDBaseDoc doc;
            doc.LoadDocument(dir / "plain.pdf", "");
            auto settings = std::make_unique<TqzEncryptionSettings>();
            settings->SetEnabled(true);
            settings->SetLevel(level);
            settings->SetUserPassword("same user");
            settings->SetOwnerPassword("same owner");
            doc.SetUserEncryptionSettings(std::move(settings));
            doc.SetSaveOptions("", false, true, false, false, false, false, false, false);
            EncryptedPdf e;
            e.file = dir / ("enc-" + std::to_string(static_cast<int>(level)) + "-" + std::to_string(i) + ".pdf");
            doc.SaveDocument(e.file.string());
            e.bytes = readFile(e.file);
            saved.push_back(e);
        }
        const auto id = [](const std::string& ABytes) { return match1(ABytes, R"(/ID \[<([0-9A-F]+)><)"); };
        ASSERT_EQ(id(saved[0].bytes).size(), 32u) << saved[0].file;
        EXPECT_NE(id(saved[0].bytes), id(saved[1].bytes));
        EXPECT_NE(stringValue(saved[0].bytes, "U"), stringValue(saved[1].bytes, "U"));
        const std::string key = qpdfKey(saved[0], "same user");
        ASSERT_FALSE(key.empty());
        EXPECT_NE(key, qpdfKey(saved[1], "same user"));

        TqzPDBaseDoc doc;
        doc.LoadDocument(saved[0].file, "same user");
        doc.GetDocInfo()->SetKeyValue("Subject", std::make_unique<TqzPDString>("Kept"));
        doc.SetSaveOptions("", true, false, false, false, false, false, false, false);
        EncryptedPdf updated;
        updated.file = dir / "updated.pdf";
        doc.SaveDocument(updated.file.string());
        updated.bytes = readFile(updated.file);
        EXPECT_EQ(match1(updated.bytes.substr(saved[0].bytes.size()), R"(/ID \[<([0-9A-F]+)><)"), id(saved[0].bytes));
        EXPECT_EQ(qpdfKey(updated, "same user"), key);
        EXPECT_EQ(qpdfCheck(updated.file, "same user"), 0);
    }
}
