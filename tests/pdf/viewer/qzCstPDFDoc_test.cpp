// The document component's core: loading with the password loop, the
// notices to linked controls, page geometry in every unit against pdfinfo
// on the whole corpus, and the page checks.

#include "PDBaseExceptions.h"
#include "PlatformStream.h"
#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzCstPDFDoc.h"
#include "qzExProPDFDoc.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The statics are filled once per suite and shared by its tests, so no test may change the files.
// PasswordLoop derives from this class and is a suite of its own, so it builds them again into the
// same members.
class CstPDFDoc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves the paths empty when the tool is absent; SetUp checks for the tool again for each
        // test.
        if (!haveTool("qpdf")) return;
        dir = std::make_unique<TempDir>();
        // The tests rely on these four pages by number: 1 upright, 2 turned by a negative angle, 3
        // with an angle that is no multiple of 90, 4 with more than a full turn (450 = 360 + 90).
        plain = MakePdf(*dir, "plain", {{"", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"},
                                        {"/Rotate -90", "BT /F1 12 Tf 72 700 Td (Two) Tj ET"},
                                        {"/Rotate 45", ""},
                                        {"/Rotate 450", ""}});
        encrypted = dir->path() / "locked.pdf";
        // The password tests depend on these two words: "user" opens the file with its
        // restrictions, "owner" opens it as its owner. qpdf refuses the older ciphers of a 128-bit
        // key unless weak crypto is allowed.
        run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--", plain.string(), encrypted.string()});
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty path when the fixture could not be written.
        ASSERT_FALSE(plain.empty());
    }
    // Held by pointer so that the directory is made in SetUpTestSuite, not during static
    // initialization, and can be dropped when the suite ends.
    static inline std::unique_ptr<TempDir> dir;
    static inline fs::path plain, encrypted;
};

TEST_F(CstPDFDoc, SettingTheFileNameLoadsAndNotifiesOnce) {
    Recorder r;  // outlives the component, which tells it when it goes
    TqzCustomPDFDocument doc;
    doc.RegisterLinkedControl(&r);
    // Setting the name is enough to load; there is no separate call to LoadFromFile.
    doc.SetFileName(plain);
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_FALSE(doc.GetIsEncrypted());
    EXPECT_EQ(doc.GetTries(), 0);
    EXPECT_EQ(doc.PageCount(), 4);
    EXPECT_EQ(doc.GetFileName(), plain);
    EXPECT_EQ(doc.GetWorkFileName(), plain);
    EXPECT_EQ(doc.GetFileSize(), static_cast<int64_t>(fs::file_size(plain)));
    // Comparing the whole list, not just its last entry, shows both that the notice came once and
    // that no other notice came with it.
    EXPECT_EQ(r.seen, std::vector<TqzLinkedNotice>{TqzLinkedNotice::DocumentLoaded});
    doc.UnRegisterLinkedControl(&r);
}

TEST_F(CstPDFDoc, MissingFileRaisesAndChangesNothing) {
    TqzCustomPDFDocument doc;
    doc.LoadFromFile(plain);
    // The absent file has to be noticed before the loaded document is let go, or the two checks
    // below would find an empty component.
    EXPECT_THROW(doc.LoadFromFile(dir->path() / "absent.pdf"), EFileNotFound);
    EXPECT_TRUE(doc.GetIsLoaded());
    EXPECT_EQ(doc.PageCount(), 4);
}

// One run of the password loop: what the handler answers and what must come of it.
struct PasswordCase {
    const char* name;
    std::vector<std::u16string> answers;  // one per request; the last repeats
    // When set, the handler clears Continue on every call, after it has given its answer.
    bool clearContinueAt0;
    bool loads;
    // The Tries values the handler is expected to receive during the first load, in order.
    std::vector<int> tries;
};

class PasswordLoop : public CstPDFDoc, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordLoop, AsksUntilTheFileOpensOrTheHostGivesUp) {
    const PasswordCase& c = GetParam();
    Recorder r;  // outlives the component, which tells it when it goes
    TqzCustomPDFDocument doc;
    doc.RegisterLinkedControl(&r);
    std::vector<int> tries;
    doc.OnPassword = [&](TqzCustomPDFDocument&, std::u16string& Password, bool& Continue, int32_t Tries) {
        // Recorded before the answer is picked, because the index below is taken from the size of
        // this list; with an empty list it would wrap below zero.
        tries.push_back(Tries);
        // Continue must arrive set on each request. A failure here returns from the handler only;
        // the test itself goes on.
        ASSERT_TRUE(Continue);
        // With {wrong, user} the first call takes index min(1, 2) - 1 = 0 and the second min(2, 2)
        // - 1 = 1. With {wrong} alone the second call takes min(2, 1) - 1 = 0, the same answer
        // again.
        Password = c.answers[std::min(tries.size(), c.answers.size()) - 1];
        if (c.clearContinueAt0) Continue = false;
    };
    // With a handler assigned, a load that ends without the right password returns false; without
    // one it raises ExPasswordRequired, as a later test shows.
    EXPECT_EQ(doc.LoadFromFile(encrypted), c.loads);
    EXPECT_EQ(doc.GetIsLoaded(), c.loads);
    EXPECT_EQ(tries, c.tries);
    if (c.loads) {
        EXPECT_TRUE(doc.GetIsEncrypted());
        EXPECT_TRUE(doc.GetEncryption().GetEnabled());
        EXPECT_EQ(doc.PageCount(), 4);
        EXPECT_EQ(r.seen, std::vector<TqzLinkedNotice>{TqzLinkedNotice::DocumentLoaded});
    } else {
        // A failed load tells the linked controls nothing.
        EXPECT_TRUE(r.seen.empty());
        // The next load asks again, from Continue set.
        tries.clear();
        // If the cleared Continue or the count of tries were carried over from the failed load,
        // the handler might not be asked here at all.
        EXPECT_EQ(doc.LoadFromFile(encrypted), c.loads);
        EXPECT_FALSE(tries.empty());
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores. WrongEndsAfterOneRetry leaves Continue set and is still asked just twice.
// HostGivesUp supplies the right password but clears Continue, and the load must fail all the
// same.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordLoop,
    ::testing::Values(PasswordCase{"RightSecond", {u"wrong", u"user"}, false, true, {0, 1}},
                      PasswordCase{"RightFirst", {u"user"}, false, true, {0}},
                      PasswordCase{"OwnerPassword", {u"owner"}, false, true, {0}},
                      PasswordCase{"WrongEndsAfterOneRetry", {u"wrong"}, false, false, {0, 1}},
                      PasswordCase{"HostGivesUp", {u"user"}, true, false, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CstPDFDoc, EncryptedFileWithoutHandlerFailsToLoad) {
    Recorder r;  // outlives the component, which tells it when it goes
    TqzCustomPDFDocument doc;
    doc.RegisterLinkedControl(&r);
    EXPECT_THROW(doc.LoadFromFile(encrypted), ExPasswordRequired);
    EXPECT_FALSE(doc.GetIsLoaded());
    // A failed load leaves a component that counts as empty, yet can be used again, as the second
    // load below does.
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_TRUE(r.seen.empty());
    // The right password given up front needs no handler.
    EXPECT_TRUE(doc.LoadFromFile(encrypted, u"user"));
    EXPECT_EQ(doc.PageCount(), 4);
}

TEST_F(CstPDFDoc, StreamLoadCopiesTheBytesAndHashesThem) {
    const std::string bytes = readFile(plain);
    TqzCustomPDFDocument a, b;
    // Zero stands for "no document", both before the first load and after Reset.
    EXPECT_EQ(a.GetDocumentHash(), 0u);
    {
        TqzPlatformMemoryStream s(bytes);
        ASSERT_TRUE(a.LoadFromStream(s));
    }  // the caller's stream is gone; the component keeps its copy
    EXPECT_EQ(a.PageCount(), 4);
    EXPECT_EQ(a.GetFileSize(), static_cast<int64_t>(bytes.size()));
    // A second stream and a second component, so that equal hashes can come only from equal bytes
    // and not from a shared object.
    TqzPlatformMemoryStream s2(bytes);
    ASSERT_TRUE(b.LoadFromStream(s2));
    // Without this check the comparison below would also pass if both hashes had stayed 0.
    EXPECT_NE(a.GetDocumentHash(), 0u);
    EXPECT_EQ(a.GetDocumentHash(), b.GetDocumentHash());
    TqzCustomPDFDocument c;
    c.LoadFromFile(plain);
    // The way in makes no difference: the same bytes loaded from a file give the same hash as from
    // a stream.
    EXPECT_EQ(c.GetDocumentHash(), a.GetDocumentHash());
    a.Reset();
    EXPECT_EQ(a.GetDocumentHash(), 0u);
    EXPECT_FALSE(a.GetIsLoaded());
}

// Registration order is first, second, third, so a walk from the end calls 3, 2, 1. Each callback
// adds its number to one shared list, which shows the order as well as skipped or repeated calls.
TEST_F(CstPDFDoc, NoticesWalkFromLastToFirstAndSurviveUnlinking) {
    std::vector<int> order;
    Recorder first, second, third;
    first.inside = [&] { order.push_back(1); };
    third.inside = [&] { order.push_back(3); };
    auto doc = std::make_unique<TqzCustomPDFDocument>();
    doc->RegisterLinkedControl(&first);
    doc->RegisterLinkedControl(&second);
    doc->RegisterLinkedControl(&third);
    // The second control unlinks itself while it is told.
    second.inside = [&] {
        // The list gets shorter in the middle of the walk; the first control, still to come, must
        // be told once nevertheless.
        order.push_back(2);
        doc->UnRegisterLinkedControl(&second);
    };
    doc->LoadFromFile(plain);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    doc->MaskRect(1, QRect(10, 10, 50, 20), Qt::white);
    // The list is not cleared in between: the first three entries are from the load, the last two
    // from the mask, with the second control now gone.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 3, 1}));
    EXPECT_EQ(third.seen.back(), TqzLinkedNotice::PageContentChanged);
    // The redraw flags are indexed by page number, so page 1 is at index 1 and the list needs at
    // least two entries.
    ASSERT_GE(doc->NeedsRedraw().size(), 2u);
    EXPECT_TRUE(doc->NeedsRedraw()[1]);
    // Unlinking a control that is not linked raises, so callers have to unlink exactly once.
    EXPECT_THROW(doc->UnRegisterLinkedControl(&second), std::out_of_range);
    // The last control unlinks the first one while it is told: the first is
    // not told, and no one twice.
    third.inside = [&] {
        order.push_back(3);
        doc->UnRegisterLinkedControl(&first);
    };
    order.clear();
    doc->MaskRect(1, QRect(10, 10, 50, 20), Qt::white);
    // The list is {first, third}. Dropping the first moves the third from place 1 to place 0,
    // where a plain walk down by index would meet it a second time; a single 3 rules that out.
    EXPECT_EQ(order, (std::vector<int>{3}));
    // The callback must stop unlinking the first control before the document closes: it is no
    // longer linked, and unlinking it again would raise during the close notice.
    third.inside = [&] { order.push_back(3); };
    doc.reset();
    // The first control was unlinked before the close, so its last notice is still that of a page
    // change.
    EXPECT_EQ(first.seen.back(), TqzLinkedNotice::PageContentChanged);
    EXPECT_EQ(third.seen.back(), TqzLinkedNotice::DocumentClosed);
}

// The controls are told that the document closes while it is still whole,
// before any of its parts is taken down: a viewer's rendering thread that
// ends then renders from a whole document, not from a base part whose
// derived parts are gone. Each control is told once.
TEST_F(CstPDFDoc, ControlsAreToldOfTheCloseWhileTheDocumentIsWhole) {
    // Runs its test from inside the notice, because the state of the document can be judged only
    // while its destructors are under way.
    struct CloseCheck : LinkedControl {
        std::function<bool(TqzCustomPDFDocument&)> Whole;
        int Closed = 0;
        bool WasWhole = false;
        void Perform(TqzLinkedNotice ANotice, TqzCustomPDFDocument& ADoc) override {
            // Other notices are passed over, so Closed counts closings alone.
            if (ANotice != TqzLinkedNotice::DocumentClosed) return;
            ++Closed;
            WasWhole = Whole(ADoc);
        }
    };
    {
        SCOPED_TRACE("the viewer's document");
        CloseCheck check;
        // While a base class destructor runs, the object's dynamic type is that base, and a
        // dynamic_cast to a class derived from it gives null. The cast therefore succeeds only if
        // the notice is sent before destruction has gone down past TqzExProPDFDocument.
        check.Whole = [](TqzCustomPDFDocument& ADoc) { return dynamic_cast<TqzExProPDFDocument*>(&ADoc) != nullptr; };
        auto doc = std::make_unique<TqzPDFDocument>();
        ASSERT_TRUE(doc->LoadFromFile(plain));
        doc->RegisterLinkedControl(&check);
        doc.reset();
        EXPECT_EQ(check.Closed, 1);
        EXPECT_TRUE(check.WasWhole);
    }
    {
        SCOPED_TRACE("the editing document");
        CloseCheck check;
        check.Whole = [](TqzCustomPDFDocument& ADoc) { return dynamic_cast<TqzExPDFDocument*>(&ADoc) != nullptr; };
        auto doc = std::make_unique<TqzExPDFDocument>();
        // No file is loaded here: the close notice is owed to linked controls even by an empty
        // component.
        doc->RegisterLinkedControl(&check);
        doc.reset();
        EXPECT_EQ(check.Closed, 1);
        EXPECT_TRUE(check.WasWhole);
    }
}

TEST_F(CstPDFDoc, PageSizeFollowsRotationAndChecksThePage) {
    TqzCustomPDFDocument doc;
    doc.LoadFromFile(plain);
    const TqzPageSize upright = doc.GetPageSize(1, muPoints);
    EXPECT_DOUBLE_EQ(upright.Width, 612);
    EXPECT_DOUBLE_EQ(upright.Height, 792);
    const TqzPageSize turned = doc.GetPageSize(2, muPoints);
    // The page is 612 by 792 and turned by -90, so width and height change places.
    EXPECT_DOUBLE_EQ(turned.Width, 792);
    EXPECT_DOUBLE_EQ(turned.Height, 612);
    const TqzPageSize odd = doc.GetPageSize(3, muPoints);
    // An angle that is no multiple of 90 gives a size of 0 by 0 and raises nothing, so callers
    // must be ready for an empty size.
    EXPECT_EQ(odd.Width, 0);
    EXPECT_EQ(odd.Height, 0);
    const TqzPageSize round = doc.GetPageSize(4, muPoints);
    // 450 degrees count as 450 - 360 = 90, hence the swapped sides.
    EXPECT_DOUBLE_EQ(round.Width, 792);
    EXPECT_DOUBLE_EQ(round.Height, 612);
    // Pages count from 1 to 4 here, so these are the values just outside both ends and a negative
    // one.
    for (int bad : {0, -1, 5}) {
        // Caught by hand because the message is compared too; an exception of another type escapes
        // and fails the test.
        try {
            doc.GetPageSize(bad, muPoints);
            ADD_FAILURE() << bad;
        } catch (const EInvalidPageError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid page number (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_THROW(doc.GetPageRotate(5), EInvalidPageError);
    EXPECT_THROW(doc.GetPageMediaBox(muPoints, -1), EInvalidPageError);
    // Page 0 is accepted for the crop box, unlike the sizes above. Mind the argument order as
    // well: the crop box takes the page first, the media box the unit first.
    EXPECT_NO_THROW(doc.GetPageCropBox(0, muPoints));
    // The angle comes back as the file has it, not brought into 0 to 359; callers that need 270
    // must normalise it themselves.
    EXPECT_EQ(doc.GetPageRotate(2), -90);
    TqzCustomPDFDocument empty;
    // With no document loaded the answer is -1 rather than EInvalidPageError.
    EXPECT_EQ(empty.GetPageRotate(1), -1);
    EXPECT_EQ(empty.PageCount(), 0);
}

TEST(MeasurementUnits, ConvertBothWays) {
    struct Case {
        TqzMeasurementUnit unit;
        double points, value;
    };
    // The screen resolution is shared by the whole process, so it is set before use and put back
    // at the end; otherwise tests that run later would see 120.
    SetScreenDPI(96);
    // Each pair is checked in both directions. The tolerance is so small that the millimetre
    // factor has to be 2.83464 itself: 72 / 25.4 = 2.834645..., used unrounded, would miss 1 by
    // about 2e-6.
    for (const Case& c : {Case{muPoints, 72, 72}, Case{muInches, 72, 1}, Case{muMM, 2.83464, 1},
                          Case{muTwips, 1, 20}, Case{muPixels, 72, 96}}) {
        EXPECT_NEAR(PointsToMeasurementUnit(c.unit, c.points), c.value, 1e-9) << c.unit;
        EXPECT_NEAR(MeasurementUnitToPoints(c.unit, c.value), c.points, 1e-9) << c.unit;
    }
    // Pixels given to the component count 96 to the inch whatever the
    // screen; pixels it returns follow the screen.
    SetScreenDPI(120);
    EXPECT_DOUBLE_EQ(MeasurementUnitToPoints(muPixels, 96), 72);
    // 72 points are one inch, which is 120 pixels on this screen, while the line above turns 96
    // pixels into the same inch.
    EXPECT_DOUBLE_EQ(PointsToMeasurementUnit(muPixels, 72), 120);
    SetScreenDPI(96);
}

TEST(PageRange, ListsPagesInTheOrderGiven) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto file = MakePdf(dir, "five", std::vector<std::pair<std::string, std::string>>(5, {"", ""}));
    TqzCustomPDFDocument doc;
    doc.LoadFromFile(file);
    struct Case {
        std::u16string range;
        std::vector<int32_t> pages;
    };
    // An empty range means all pages, "3-" runs to the last page, and "4-5, 1" keeps the order
    // written instead of sorting, with the blank after the comma ignored.
    for (const Case& c : {Case{u"", {1, 2, 3, 4, 5}}, Case{u"2", {2}}, Case{u"4-5, 1", {4, 5, 1}},
                          Case{u"3-", {3, 4, 5}}})
        EXPECT_EQ(doc.ParsePageRange(c.range), c.pages) << QString::fromStdU16String(c.range).toStdString();
    // Pages the document does not have, or text that is no range, raise
    // the range parser's errors rather than being left out.
    for (const std::u16string bad : {u"0", u"9", u"x", u"4-9", u"5-4"})
        EXPECT_THROW(doc.ParsePageRange(bad), EInvalidPageError) << QString::fromStdU16String(bad).toStdString();
}

// For every corpus file: page count, each page's size in every unit, its
// media and crop boxes and rotation, against pdfinfo -box.
TEST(CstPDFDocCorpus, GeometryAgreesWithPdfinfo) {
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    // With an empty corpus the loop below would compare nothing and the test would pass.
    ASSERT_FALSE(corpusFiles().empty()) << "missing fixture: no PDF in the corpus";
    const std::map<std::string, std::u16string> passwords = {{"libreoffice-writer-password.pdf", u"openpassword"}};
    int files = 0, pages = 0;
    for (const fs::path& file : corpusFiles()) {
        const std::string name = file.filename().string();
        // Read by the peers only after rebuilding its cross-reference data.
        if (name == "unreadablemetadata.pdf") continue;
        const auto pw = passwords.count(name) ? passwords.at(name) : std::u16string();
        // A page range makes pdfinfo print numbered lines for each page; the upper end is far past
        // the length of usual files, and pdfinfo stops at the last page.
        std::vector<std::string> argv = {"pdfinfo", "-box", "-f", "1", "-l", "100000"};
        if (!pw.empty()) argv.insert(argv.end(), {"-upw", QString::fromStdU16String(pw).toStdString()});
        argv.push_back(file.string());
        const CommandResult info = run(argv);
        if (info.exitCode != 0) continue;  // the peer cannot read it either
        TqzCustomPDFDocument doc;
        try {
            // A file that fails to load is reported and left, so the rest of the corpus is still
            // compared.
            if (!doc.LoadFromFile(file, pw)) {
                ADD_FAILURE() << name << ": not loaded";
                continue;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        ++files;
        std::smatch m;
        // The newline in the pattern ties the match to the start of a line. Unlike the failures
        // above, this one ends the whole test.
        ASSERT_TRUE(std::regex_search(info.out, m, std::regex(R"(\nPages:\s+(\d+))"))) << name;
        EXPECT_EQ(doc.PageCount(), std::stoi(m[1])) << name;
        std::istringstream lines(info.out);
        std::string line;
        const std::regex size(R"(^Page\s+(\d+) size:\s+(\S+) x (\S+) pts)"), rot(R"(^Page\s+(\d+) rot:\s+(-?\d+))"),
            box(R"(^Page\s+(\d+) (MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
        // pdfinfo prints a page's size line before its rotation line, so the size is kept here by
        // page number until the rotation is known.
        std::map<int, std::pair<double, double>> sizes;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, size)) {
                sizes[std::stoi(m[1])] = {PeerNumber(m[2].str()), PeerNumber(m[3].str())};
            } else if (std::regex_search(line, m, rot)) {
                const int n = std::stoi(m[1]);
                // A page beyond our own count has already failed the PageCount check; asking for
                // it would raise and end the test.
                if (n > doc.PageCount()) continue;
                ++pages;
                // The remainder keeps the sign in C++: -90 % 360 is -90, adding 360 gives 270, and
                // the last remainder brings positive angles such as 90 + 360 back to 90.
                const int r = ((doc.GetPageRotate(n) % 360) + 360) % 360;
                EXPECT_EQ(r, std::stoi(m[2])) << name << " page " << n;
                auto [w, h] = sizes[n];
                // pdfinfo gives the size before rotation and GetPageSize the size after it, so a
                // quarter turn swaps the expected sides. The names hold copies; the map is not
                // changed.
                if (r == 90 || r == 270) std::swap(w, h);
                for (TqzMeasurementUnit u : {muPixels, muPoints, muInches, muMM, muTwips}) {
                    const TqzPageSize s = doc.GetPageSize(n, u);
                    // The allowance of 0.0011 point is converted like the sizes, so it is equally
                    // strict in each unit: 0.022 in twips, for example.
                    const double tol = PointsToMeasurementUnit(u, 0.0011);
                    EXPECT_NEAR(s.Width, PointsToMeasurementUnit(u, w), tol) << name << " page " << n << " unit " << u;
                    EXPECT_NEAR(s.Height, PointsToMeasurementUnit(u, h), tol) << name << " page " << n << " unit " << u;
                }
            } else if (std::regex_search(line, m, box)) {
                const int n = std::stoi(m[1]);
                if (n > doc.PageCount()) continue;
                const bool media = m[2] == "MediaBox";
                TqzRect ours = media ? doc.GetPageMediaBox(muPoints, n) : doc.GetPageCropBox(n, muPoints);
                // pdfinfo orders the corners; a crop box it also cuts to the media box.
                const TqzRect mb = doc.GetPageMediaBox(muPoints, n);
                // Four zeros are taken as a page without a crop box, whose default in PDF is the
                // media box.
                if (!media && ours.Left == 0 && ours.Top == 0 && ours.Right == 0 && ours.Bottom == 0) ours = mb;
                auto lo = [](double a, double b) { return std::min(a, b); };
                auto hi = [](double a, double b) { return std::max(a, b); };
                double e[4] = {lo(ours.Left, ours.Right), lo(ours.Top, ours.Bottom), hi(ours.Left, ours.Right),
                               hi(ours.Top, ours.Bottom)};
                if (!media) {
                    const double mlo[2] = {lo(mb.Left, mb.Right), lo(mb.Top, mb.Bottom)};
                    const double mhi[2] = {hi(mb.Left, mb.Right), hi(mb.Top, mb.Bottom)};
                    for (int k = 0; k < 2; ++k) {
                        // Index k is the axis, 0 for x and 1 for y; k is the low corner and k + 2
                        // the high one. A crop box reaching to 700 on a media box of 0 to 612 is
                        // cut to 612. The bounds are put in order first, since std::clamp requires
                        // low not above high.
                        e[k] = std::clamp(e[k], mlo[k], mhi[k]);
                        e[k + 2] = std::clamp(e[k + 2], mlo[k], mhi[k]);
                    }
                }
                // The four numbers start at the third group, after page and box name. pdfinfo
                // rounds boxes to two decimals, an error of up to 0.005, which 0.006 just covers.
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(e[k], PeerNumber(m[3 + k].str()), 0.006) << name << " page " << n << " " << m[2];
            }
        }
    }
    // Skipped files do not fail the test, so the counts show how much was really compared.
    std::cout << "geometry: " << files << " files, " << pages << " pages compared with pdfinfo\n";
}

}  // namespace

namespace {

TEST_F(CstPDFDoc, ReadEventsFrameEachLoad) {
    TqzCustomPDFDocument doc;
    std::vector<std::string> events;
    // The loaded state is recorded with each event: the second load also begins with 0, so the
    // earlier document is already gone when OnBeginRead is called.
    doc.OnBeginRead = [&](TqzCustomPDFDocument& d) { events.push_back("begin " + std::to_string(d.GetIsLoaded())); };
    doc.OnEndRead = [&](TqzCustomPDFDocument& d) { events.push_back("end " + std::to_string(d.GetIsLoaded())); };
    doc.LoadFromFile(plain);
    doc.LoadFromFile(plain);
    EXPECT_EQ(events, (std::vector<std::string>{"begin 0", "end 1", "begin 0", "end 1"}));
    EXPECT_EQ(doc.GetPDFVersion(), TqzPDFVersion::pvPDF14);
    EXPECT_EQ(std::string(doc.GetVersion()), "5.0.0.297");
    doc.SetCMapPath(u"/opt/cmaps/");
    doc.LoadFromFile(plain);  // a reload makes a new engine document
    EXPECT_EQ(doc.GetCMapPath(), u"/opt/cmaps/");
    // An empty name clears the name but neither loads anything nor closes the document that is
    // open.
    doc.SetFileName({});
    EXPECT_TRUE(doc.GetFileName().empty());
    EXPECT_TRUE(doc.GetIsLoaded());
}

// The file's permissions reach the encryption settings' members.
TEST_F(CstPDFDoc, PermissionsOfTheFileBecomeMembers) {
    const fs::path restricted = dir->path() / "restricted.pdf";
    // Exit 3: written, with warnings.
    const int rc = run({"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--print=none",
                        "--modify=none", "--", plain.string(), restricted.string()})
                       .exitCode;
    ASSERT_TRUE(rc == 0 || rc == 3) << rc;
    TqzCustomPDFDocument doc;
    // Opened with the user password on purpose, as the restrictions are meant for those who are
    // not the owner.
    ASSERT_TRUE(doc.LoadFromFile(restricted, u"user"));
    const TqzUserPermissions members = doc.GetEncryption().GetUserPermissions();
    // The command line restricts printing and modifying only, so copying stays allowed. The same
    // rights are then read through GetPermissions, and the two views must agree.
    EXPECT_TRUE(members.Contains(TqzUserPermissionsType::AllowCopy));
    EXPECT_FALSE(members.Contains(TqzUserPermissionsType::AllowPrint));
    EXPECT_FALSE(members.Contains(TqzUserPermissionsType::AllowModify));
    EXPECT_TRUE(doc.GetPermissions().CopyText);
    EXPECT_FALSE(doc.GetPermissions().Print);
    EXPECT_FALSE(doc.GetIsOwner());
}

}  // namespace

namespace {

// Each retry reloads from the component's own copy of the bytes.
TEST_F(CstPDFDoc, StreamLoadRetriesFromItsCopy) {
    TqzCustomPDFDocument doc;
    std::vector<int> tries;
    doc.OnPassword = [&](TqzCustomPDFDocument&, std::u16string& Password, bool&, int32_t Tries) {
        tries.push_back(Tries);
        // Continue is left as it came, so the wrong first answer leads to a second request, which
        // the owner password ends.
        Password = Tries == 0 ? u"nope" : u"owner";
    };
    {
        TqzPlatformMemoryStream bytes(readFile(encrypted));
        ASSERT_TRUE(doc.LoadFromStream(bytes));
    }
    EXPECT_EQ(tries, (std::vector<int>{0, 1}));
    EXPECT_EQ(doc.PageCount(), 4);
    // The document knows which password opened it; the user password in the test above gives false
    // here.
    EXPECT_TRUE(doc.GetIsOwner());
    EXPECT_TRUE(doc.GetFileName().empty());
}

}  // namespace
