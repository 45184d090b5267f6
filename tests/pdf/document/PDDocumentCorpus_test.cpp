// Every corpus file and qpdf's rewrites of some of them, opened by the
// document model, against what the peer tools read from the same files:
// page count (qpdf --show-npages), header version and encryption
// (pdfinfo), permission bits (qpdf --show-encryption), and every page's
// boxes and rotation (pdfinfo -box).

#include "PDBaseExceptions.h"
#include "PDDocument.h"
#include "PeerPages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Keyed by bare file name, the form both corpus tests look up. The first test hands the password
// to CompareFile; the rewrite test skips these files, because its qpdf command line gives no
// password for the input.
const std::map<std::string, std::string> kPasswords = {{"libreoffice-writer-password.pdf", "openpassword"}};
// Read by the peers only after rebuilding the cross-reference data.
const std::vector<std::string> kNeedsRepair = {"unreadablemetadata.pdf"};

// The counters feed only the printed summary; failures come from the strings CompareFile returns.
// files counts successful loads, so each file-level counter reaches files when everything agrees,
// and pagesAgree likewise reaches pages.
struct Tally {
    int files = 0, pages = 0, pagesAgree = 0;
    int countAgree = 0, versionAgree = 0, encryptionAgree = 0, permissionsAgree = 0;
};

// Returns the rest of the line that starts with the label, or an empty string when no line does.
// The label goes into the pattern unescaped, so it must hold no regex metacharacters. With "P = ",
// the line "P = -44" gives "-44".
std::string Field(const std::string& text, const std::string& label) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex("(^|\n)" + label + "\\s*(.*)"))) return m[2];
    return {};
}

// Our permissions as the bits of /P they come from; the 40-bit level has
// only the first four.
int PermissionBits(const TqzPDPermissions& p, bool AExtended) {
    // Printing and copying alone give 4 | 16 = 20.
    int bits = (p.Print ? 4 : 0) | (p.ModifyContents ? 8 : 0) | (p.CopyText ? 16 : 0) | (p.ModifyTextAnnots ? 32 : 0);
    if (AExtended)
        bits |= (p.FillForms ? 256 : 0) | (p.PrintToDigitalCopy ? 512 : 0) | (p.AssmbleDoc ? 1024 : 0) |
                (p.PrintHighQuality ? 2048 : 0);
    return bits;
}

// Compares one file; returns what disagreed (empty when all agreed).
std::vector<std::string> CompareFile(const fs::path& file, const std::string& password, Tally& tally) {
    // Disagreements are collected rather than ending the comparison, so one run shows everything
    // that differs in a file.
    std::vector<std::string> bad;
    TqzPDDocument doc;
    // The password has to be in place before the load, since it is the load that needs it.
    if (!password.empty()) doc.Authorize(TqzPDPermissions{}, password);
    try {
        doc.LoadDocument(file);
    } catch (const std::exception& e) {
        // Without a document there is nothing to compare, so the file stays out of the tally and
        // the peers are not run.
        return {std::string("load: ") + e.what()};
    }
    ++tally.files;
    // One run of each peer: qpdf gives the page count then the encryption,
    // pdfinfo the version, the encryption and every page's boxes.
    std::vector<std::string> q = {"qpdf", "--show-npages", "--show-encryption", file.string()};
    // Goes right after the program name, ahead of the other options.
    if (!password.empty()) q.insert(q.begin() + 1, "--password=" + password);
    const std::string qpdf = run(q).out;
    const int count = doc.PageCount();
    const std::string qpdfCount = qpdf.substr(0, qpdf.find('\n'));
    if (std::to_string(count) == qpdfCount) ++tally.countAgree;
    else bad.push_back("pages " + std::to_string(count) + " vs " + qpdfCount);

    std::string pdfinfo;
    // At least one page is requested even when the model counts none, so the version and
    // encryption checks below still have pdfinfo's text to read.
    const auto peer = PdfinfoPages(file, std::max(count, 1), password, &pdfinfo);
    // The enum's numeric value serves as the minor version: 7 becomes "1.7".
    const std::string version = "1." + std::to_string(static_cast<int>(doc.GetVersion()));
    if (Field(pdfinfo, "PDF version:") == version) ++tally.versionAgree;
    else bad.push_back("version " + version + " vs " + Field(pdfinfo, "PDF version:"));
    // A prefix test, because pdfinfo follows "yes" with details in brackets.
    const bool peerEncrypted = Field(pdfinfo, "Encrypted:").rfind("yes", 0) == 0;
    if (peerEncrypted == doc.IsEncrypted()) ++tally.encryptionAgree;
    else bad.push_back("encryption");

    if (doc.IsEncrypted()) {
        const int p = std::stoi(Field(qpdf, "P = "));
        const bool extended = std::stoi(Field(qpdf, "R = ")) >= 3;
        // /P is a signed number whose reserved bits may be set, so only bits that PermissionBits
        // can produce are compared. P = -44 at revision 3 lacks 8 and 32 and masks to 3860, which
        // is every permission except changing contents and annotations.
        const int mask = extended ? 4 | 8 | 16 | 32 | 256 | 512 | 1024 | 2048 : 4 | 8 | 16 | 32;
        if (PermissionBits(doc.GetPermissions(), extended) == (p & mask)) ++tally.permissionsAgree;
        else bad.push_back("permissions vs P = " + std::to_string(p));
    } else if (qpdf.find("File is not encrypted") != std::string::npos) {
        // With no encryption on either side there are no bits to compare, and the file counts as
        // agreeing.
        ++tally.permissionsAgree;
    } else {
        bad.push_back("qpdf says encrypted");
    }

    for (int n = 1; n <= count; ++n) {
        // Counted before the page is fetched, so a bad page shows up as a gap between pages and
        // pagesAgree.
        ++tally.pages;
        try {
            // Page numbers start at 1, the peer's list at 0.
            const auto same = SamePage(ModelPage(*doc.GetPage(n)), peer[size_t(n - 1)]);
            if (same) ++tally.pagesAgree;
            else bad.push_back("page " + std::to_string(n) + ": " + same.message());
        } catch (const ExBadPage&) {
            bad.push_back("page " + std::to_string(n) + ": bad page");
        }
    }
    return bad;
}

void Report(const char* what, const Tally& t) {
    std::cout << what << ": " << t.files << " files; page count " << t.countAgree << ", version " << t.versionAgree
              << ", encryption " << t.encryptionAgree << ", permissions " << t.permissionsAgree << " agree; "
              << t.pagesAgree << " of " << t.pages << " pages' boxes and rotation agree\n";
}

class PDDocumentCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("pdfinfo");
        // The corpus loops would pass without checking anything on an empty list, and the password
        // test takes its front element. A fatal failure here keeps the test body from running.
        ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    }
};

}  // namespace

TEST_F(PDDocumentCorpus, EveryFileAgreesWithThePeers) {
    Tally tally;
    for (const auto& f : corpusFiles()) {
        const std::string name = f.filename().string();
        if (std::find(kNeedsRepair.begin(), kNeedsRepair.end(), name) != kNeedsRepair.end()) {
            // A named failure or a document; never a crash.
            TqzPDDocument doc;
            try {
                doc.LoadDocument(f);
                doc.PageCount();
            } catch (const EVarnello&) {
            }
            // Keeps the file out of the peer comparison and the tally.
            continue;
        }
        auto it = kPasswords.find(name);
        const auto bad = CompareFile(f, it == kPasswords.end() ? "" : it->second, tally);
        for (const auto& b : bad) ADD_FAILURE() << name << ": " << b;
    }
    Report("corpus", tally);
}

TEST_F(PDDocumentCorpus, QpdfRewritesAgreeWithThePeers) {
    // The args go between the qpdf program name and the input and output paths; "--" closes the
    // --encrypt group. The password is the user password, so "aes-empty" is encrypted yet must
    // open without Authorize.
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string password;
    } variants[] = {
        {"objstm", {"--object-streams=generate"}, ""},
        {"linear", {"--linearize"}, ""},
        {"rc40", {"--encrypt", "uu", "oo", "40", "--print=n", "--modify=n", "--"}, "uu"},
        {"rc128", {"--encrypt", "uu", "oo", "128", "--use-aes=n", "--extract=n", "--assemble=n", "--"}, "uu"},
        {"aes-empty", {"--encrypt", "", "oo", "128", "--use-aes=y", "--print=low", "--annotate=n", "--"}, ""},
        {"aes256", {"--encrypt", "uu", "oo", "256", "--form=n", "--"}, "uu"},
    };
    TempDir dir;
    Tally tally;
    const auto all = corpusFiles();
    int n = 0;
    // Every ninth file keeps the number of qpdf runs down: a corpus of 20 gives indexes 0, 9 and
    // 18.
    for (size_t i = 0; i < all.size(); i += 9) {
        if (kPasswords.count(all[i].filename().string()) ||
            std::find(kNeedsRepair.begin(), kNeedsRepair.end(), all[i].filename().string()) != kNeedsRepair.end())
            continue;
        for (const auto& v : variants) {
            // n runs on across files and variants, so no rewrite overwrites an earlier one.
            const fs::path out = dir / ("v" + std::to_string(n++) + ".pdf");
            // qpdf may refuse to write the RC4 variants without this flag.
            std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
            argv.insert(argv.end(), v.args.begin(), v.args.end());
            argv.insert(argv.end(), {all[i].string(), out.string()});
            const auto r = run(argv);
            // Exit code 3 means qpdf finished with warnings, and the output is still usable.
            ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
            if (v.name == "aes256") {
                // A security handler the engine does not have: a named failure.
                TqzPDDocument doc;
                // The right password is given first, so the exception expected below can't be put
                // down to a missing one.
                doc.Authorize(TqzPDPermissions{}, v.password);
                EXPECT_THROW(doc.LoadDocument(out), EVarnello) << v.name;
                continue;
            }
            for (const auto& b : CompareFile(out, v.password, tally))
                ADD_FAILURE() << v.name << " " << all[i].filename() << ": " << b;
        }
    }
    Report("qpdf rewrites", tally);
}

// The password contract: without the user password the load asks for one;
// with it the same load succeeds; an empty user password needs none.
TEST_F(PDDocumentCorpus, PasswordRequiredThenAuthorized) {
    TempDir dir;
    const fs::path src = corpusFiles().front();
    for (const std::string user : {"uu", ""}) {
        const fs::path out = dir / ("e" + user + ".pdf");
        ASSERT_EQ(run({"qpdf", "--encrypt", user, "oo", "128", "--use-aes=y", "--", src.string(), out.string()}).exitCode, 0);
        TqzPDDocument doc;
        if (!user.empty()) {
            // Caught by hand instead of with EXPECT_THROW, so that the message can be checked too.
            try {
                doc.LoadDocument(out);
                ADD_FAILURE() << "no password asked for";
            } catch (const ExPasswordRequired& e) {
                EXPECT_STREQ(e.what(), "Encrypted PDF: Password required for loading");
            }
            // A refused load leaves an empty document, and the same object can then be authorized
            // and loaded again.
            EXPECT_EQ(doc.GetCatalog(), nullptr);
            EXPECT_EQ(doc.PageCount(), 0);
            doc.Authorize(TqzPDPermissions{}, "wrong");
            EXPECT_THROW(doc.LoadDocument(out), ExPasswordRequired);
            doc.Authorize(TqzPDPermissions{}, user);
        }
        doc.LoadDocument(out);
        EXPECT_TRUE(doc.IsEncrypted());
        EXPECT_GT(doc.PageCount(), 0);
        EXPECT_FALSE(doc.IsOwner());
        // Ownership follows the password used at the latest load. In the round with the empty user
        // password, the file would open without "oo", so this also checks that the owner password
        // is still recognised.
        doc.Authorize(TqzPDPermissions{}, "oo");
        doc.LoadDocument(out);
        EXPECT_TRUE(doc.IsOwner());
    }
}
