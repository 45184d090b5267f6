// The main window's links and the one check with the link service, against
// a loopback HTTP server: what the request carries, when the update offer
// appears and what its answers do, how a reply rewrites "OtherLink.ini"
// (and nothing else in it), that every failure changes nothing, and that
// only web addresses are ever opened.
#include "AppControl.h"
#include "AppTestSupport.h"
#include "LinkServer.h"
#include "SendJsonDetThread.h"
#include "ShellLinks.h"
#include "ShellTexts.h"
#include "U_Main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::readFile;
using orivant::test::TempDir;
using orivant::test::writeFile;
using test::TLinkServer;

// The check appends this to the address in ORIVANT_LINK_SERVICE, so it is also the key under which
// the server's route is stored.
constexpr const char* ServicePath = "/pages/get-temporary-links.php";
constexpr const char* Download = "https://dl.example/orivant-2.zip";

// What the service sends: newer links than any the file holds.
QJsonObject FullReply(const QJsonValue& AVersion) {
    // The version is a JSON value rather than a string because the program accepts both "2" and 2,
    // and the tests send both. The odd spelling "abount_us_link" below is the name the program
    // looks for; a reply with only the usual spelling is rejected as incomplete.
    QJsonObject os{{"app_version", AVersion}, {"app_link", Download}};
    return QJsonObject{{"windows_os", os},
                       {"abount_us_link", "https://new.example/about"},
                       {"contact_us_link", "https://new.example/contact"},
                       {"other_products_link", "https://new.example/products"},
                       {"faq_link", "https://new.example/faq"},
                       {"telegram_link", "https://new.example/channel"}};
}

std::string Json(const QJsonObject& AObject) { return QJsonDocument(AObject).toJson().toStdString(); }

// The reply with one change made to it.
std::string Changed(const std::function<void(QJsonObject&)>& AChange) {
    // Version "1" is not newer than the program, so an unspoilt reply would rewrite the links. If
    // a change is wrongly tolerated, the test therefore sees the file change.
    QJsonObject reply = FullReply("1");
    AChange(reply);
    return Json(reply);
}

// The links the full reply carries, as they end up in memory.
TShellLinks NewLinks() {
    // Filled by position: about, contact, products, FAQ, channel.
    return {"https://new.example/about", "https://new.example/contact", "https://new.example/products",
            "https://new.example/faq", "https://new.example/channel"};
}

// A file as users and editors leave it: a mark, CR LF, a comment, another
// section with a look-alike key, the section in other letter case, a
// quoted value, a key twice and a section after it.
const std::string LinkFile =
    "\xEF\xBB\xBF; the maker's links\r\n"
    "[Other]\r\n"
    "about_us_link=keep me\r\n"
    "\r\n"
    "[LINK]\r\n"
    "About_Us_Link = \"http://old.example/about\"\r\n"
    "faq_link=http://old.example/faq\r\n"
    "about_us_link=http://old.example/second\r\n"
    "; end of links\r\n"
    "[Tail]\r\n"
    "x=1\r\n";

// Each test drives a real main window against the loopback server. The usual order is FreshStart
// (done once by SetUp), Prepare, then Check; a window makes only one check, so a test with a table
// of cases calls FreshStart for each. The server and the folder outlive those windows, so recorded
// requests and files carry over from case to case.
class LinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ORIVANT_LINK_SERVICE");
        FreshStart();
        ASSERT_TRUE(server_.Listening());
    }
    // A new main window over the same folder, with nothing recorded yet.
    void FreshStart() {
        test::ClearRecords();
        // The old window has to go first: assigning straight away would build the new one while
        // the old one still exists.
        window_.reset();
        window_ = std::make_unique<TF_MainPlayer>(std::make_unique<test::TStandInPlayer>());
        // The window reads "OtherLink.ini" from this folder, so it must be set before the window
        // is shown.
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
        // Long enough for a loaded machine; the failure cases shorten it.
        window_->LinkServiceLimits.TransferTimeoutMs = 10'000;
    }
    void TearDown() override {
        // The window goes before the records are cleared, so nothing it does while closing can
        // reach the next test.
        window_.reset();
        ::unsetenv("ORIVANT_LINK_SERVICE");
        test::ClearRecords();
    }

    fs::path IniPath() const { return dir_ / std::string(OtherLinkFileName); }

    // The file is in place, the window shown (which reads it), the service
    // answers its path with ARoute.
    void Prepare(const TLinkServer::TRoute& ARoute, const std::string& AFile = LinkFile) {
        // The file has to be there before the window is shown, since showing is what loads the
        // links. The service address may come last, or be replaced afterwards, because it is read
        // only when the check starts.
        writeFile(IniPath(), AFile);
        window_->show();
        server_.Routes[ServicePath] = ARoute;
        ::setenv("ORIVANT_LINK_SERVICE", server_.Base().c_str(), 1);
    }

    // Runs the check to its end.
    void Check() {
        // Calls the timer's handler directly instead of waiting out its second. The wait below
        // runs the event loop, which the server in this same thread needs as much as the window
        // does. A failed assertion leaves only this helper, not the test that called it.
        window_->Timer_WebServiceTimer();
        ASSERT_NE(window_->LinkCheck(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window_->LinkCheck()->Finished(); }, 60'000));
    }

    // Compares with LinkFile, so it suits only tests that called Prepare without a file of their
    // own. ABefore has to be taken after Prepare, when the window has loaded its links.
    void ExpectNothingChanged(const TShellLinks& ABefore) {
        EXPECT_EQ(readFile(IniPath()), LinkFile);
        EXPECT_EQ(window_->Links, ABefore);
        EXPECT_TRUE(test::Questions().empty());
        EXPECT_TRUE(test::OpenedAddresses().empty());
        EXPECT_FALSE(TerminationRequested());
    }

    TempDir dir_;
    TLinkServer server_;
    // Declared last and so destroyed first, while the server and the folder it works with still
    // exist.
    std::unique_ptr<TF_MainPlayer> window_;
};

TEST_F(LinksTest, OneSecondAfterStartTheServiceGetsTheForm) {
    Prepare({TLinkServer::Kind::Answer, 200, Json(FullReply("1")), {}});
    EXPECT_TRUE(window_->Timer_WebService->isSingleShot());
    EXPECT_EQ(window_->Timer_WebService->interval(), 1000);
    ASSERT_TRUE(window_->Timer_WebService->isActive());
    // The timer itself starts the check.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->LinkCheck() && window_->LinkCheck()->Finished(); }, 60'000));
    ASSERT_EQ(server_.Requests.size(), 1u);
    const TLinkServer::TRequest& r = server_.Requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, ServicePath);
    EXPECT_EQ(r.Headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Headers.at("user-agent"), "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
    EXPECT_EQ(r.Body, "type=windows");
    EXPECT_EQ(window_->Links, NewLinks());

    // Once per start.
    const TSendJsonDetThread* first = window_->LinkCheck();
    // A second call must neither start a new check nor replace the finished one: the pointer stays
    // the same, and the short wait gives a stray connection time to show up in the count.
    window_->Timer_WebServiceTimer();
    EXPECT_EQ(window_->LinkCheck(), first);
    QTest::qWait(50);
    EXPECT_EQ(server_.Connections, 1);
}

TEST_F(LinksTest, TheServiceAddressMayHaveAPathAndATrailingSlash) {
    // The base "/svc/" and the service path both bring a slash where they meet; the request must
    // carry one, "/svc/pages/...". Prepare is not used because it would set an address without a
    // path.
    server_.Routes[std::string("/svc") + ServicePath] = {TLinkServer::Kind::Answer, 200, Json(FullReply("1")), {}};
    writeFile(IniPath(), LinkFile);
    window_->show();
    ::setenv("ORIVANT_LINK_SERVICE", (server_.Base() + "/svc/").c_str(), 1);
    Check();
    ASSERT_EQ(server_.Requests.size(), 1u);
    EXPECT_EQ(server_.Requests[0].Path, std::string("/svc") + ServicePath);
    EXPECT_EQ(window_->Links, NewLinks());
}

TEST_F(LinksTest, WithoutAServiceAddressNoRequestIsMade) {
    writeFile(IniPath(), LinkFile);
    window_->show();
    for (const char* value : {static_cast<const char*>(nullptr), "", "   ", "127.0.0.1:1", "not an address"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        if (value) ::setenv("ORIVANT_LINK_SERVICE", value, 1);
        else ::unsetenv("ORIVANT_LINK_SERVICE");
        window_->Timer_WebServiceTimer();
        EXPECT_EQ(window_->LinkCheck(), nullptr);
    }
    // Another scheme at the right place is no web service either.
    ::setenv("ORIVANT_LINK_SERVICE", ("ftp://127.0.0.1:" + std::to_string(server_.Port())).c_str(), 1);
    window_->Timer_WebServiceTimer();
    EXPECT_EQ(window_->LinkCheck(), nullptr);
    QTest::qWait(50);
    // The "ftp" address named this listening server, so an attempt to use it would have been
    // counted here.
    EXPECT_EQ(server_.Connections, 0);
    EXPECT_EQ(readFile(IniPath()), LinkFile);
}

struct RefreshCase {
    const char* name;
    QJsonValue version;
};

// Anything not newer than the program's own version refreshes the links without a question. Text
// that is no plain number, such as "1,5", reads as 0 and so counts as older; it does not make the
// reply invalid.
TEST_F(LinksTest, SameOrOlderVersionRewritesTheLinksAndKeepsTheRestOfTheFile) {
    const RefreshCase cases[] = {
        {"same", "1"},       {"older", "0.9"},      {"zero", "0"},           {"blank", ""},
        {"not a number", "1.5beta"}, {"comma fraction", "1,5"}, {"a JSON number", 1}, {"negative", "-3"},
    };
    // Only the section named Link is touched, whatever its letter case. The first About_Us_Link
    // gets the new value and keeps its spelling and the blank before the equals sign, but loses
    // its quotes; the second stays as it was. The three missing keys go in after the last key of
    // the section, ahead of its closing comment. The mark, the CR LF line ends and the look-alike
    // key in [Other] survive.
    const std::string expected =
        "\xEF\xBB\xBF; the maker's links\r\n"
        "[Other]\r\n"
        "about_us_link=keep me\r\n"
        "\r\n"
        "[LINK]\r\n"
        "About_Us_Link =https://new.example/about\r\n"
        "faq_link=https://new.example/faq\r\n"
        "about_us_link=http://old.example/second\r\n"
        "contact_us_link=https://new.example/contact\r\n"
        "other_products_link=https://new.example/products\r\n"
        "telegram_link=https://new.example/channel\r\n"
        "; end of links\r\n"
        "[Tail]\r\n"
        "x=1\r\n";
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        Prepare({TLinkServer::Kind::Answer, 200, Json(FullReply(c.version)), {}});
        // Shows that the old link really was loaded, without its quotes, so that the comparison
        // after the check proves a change.
        EXPECT_EQ(window_->Links.AboutUsLink, "http://old.example/about");
        Check();
        EXPECT_EQ(readFile(IniPath()), expected);
        EXPECT_EQ(window_->Links, NewLinks());
        // Reading the file back must give the links held in memory, even though the old duplicate
        // is still in it: the first key wins.
        EXPECT_EQ(ReadOtherLinks(IniPath()), NewLinks());
        EXPECT_TRUE(test::Questions().empty());
        EXPECT_TRUE(test::OpenedAddresses().empty());
        EXPECT_FALSE(TerminationRequested());
    }
}

TEST_F(LinksTest, AFileWithoutTheSectionGetsItAtTheEnd) {
    // The second text lacks a final line end, so one must be added before the new section;
    // otherwise "[Link]" would run on behind "k=v".
    for (const std::string& before : {std::string(), std::string("[Other]\nk=v")}) {
        SCOPED_TRACE(before);
        FreshStart();
        Prepare({TLinkServer::Kind::Answer, 200, Json(FullReply("0.5")), {}}, before);
        // Removed after the window was shown, so here the check has to create the file and not
        // just change it.
        if (before.empty()) fs::remove(IniPath());
        EXPECT_EQ(window_->Links, TShellLinks{});
        Check();
        const std::string head = before.empty() ? "" : before + "\n";
        EXPECT_EQ(readFile(IniPath()), head +
                                           "[Link]\n"
                                           "about_us_link=https://new.example/about\n"
                                           "contact_us_link=https://new.example/contact\n"
                                           "other_products_link=https://new.example/products\n"
                                           "faq_link=https://new.example/faq\n"
                                           "telegram_link=https://new.example/channel\n");
        EXPECT_EQ(window_->Links, NewLinks());
    }
}

TEST_F(LinksTest, CharactersOutsideASCIIBecomeQuestionMarks) {
    Prepare({TLinkServer::Kind::Answer, 200,
             Changed([](QJsonObject& r) { r["faq_link"] = QString::fromUtf8("https://new.example/دوره-é"); }), {}});
    Check();
    // Each character gives one question mark, not each byte: the four letters become four, the
    // dash stays and the accented letter becomes one. The literal is split because two question
    // marks followed by a dash would form a trigraph, which some language modes replace.
    EXPECT_EQ(window_->Links.FaqLink, "https://new.example/????" "-?");
    EXPECT_EQ(ReadOtherLinks(IniPath()).FaqLink, "https://new.example/????" "-?");
    // The four bytes after the 'a' are one character and give one mark, and the stray byte 0xFF
    // gives one of its own. The literals are split so that 'b' and 'c' are not taken as further
    // hex digits.
    EXPECT_EQ(ReduceToASCII("a\xF0\x9D\x84\x9E" "b\xFF" "c"), "a?b?c");
}

struct UpdateCase {
    const char* name;
    QJsonValue version;
    platform::MessageBoxAnswer answer;
};

// An update offer is made for anything above 1, even " 1.01 " with blanks around it. The "no"
// cases follow the "yes" cases, so they would also fail if FreshStart let an opened address or a
// request to end the program carry over.
TEST_F(LinksTest, NewerVersionAsksAndOnlyYesOpensTheDownloadAndEnds) {
    const UpdateCase cases[] = {
        {"yes", "2", platform::MessageBoxAnswer::Yes},
        {"yes to a fraction", " 1.01 ", platform::MessageBoxAnswer::Yes},
        {"yes to a JSON number", 2, platform::MessageBoxAnswer::Yes},
        {"no", "2", platform::MessageBoxAnswer::No},
        {"no to a fraction", "1.5", platform::MessageBoxAnswer::No},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        Prepare({TLinkServer::Kind::Answer, 200, Json(FullReply(c.version)), {}});
        const TShellLinks before = window_->Links;
        test::QuestionAnswer() = c.answer;
        Check();
        // The whole list is compared, so a second question or another text fails as well.
        EXPECT_EQ(test::Questions(), std::vector<std::string>{std::string(texts::UpdatePromptMessage)});
        const bool yes = c.answer == platform::MessageBoxAnswer::Yes;
        EXPECT_EQ(test::OpenedAddresses(), yes ? std::vector<std::string>{Download} : std::vector<std::string>{});
        EXPECT_EQ(TerminationRequested(), yes);
        // The offer takes the place of the link refresh.
        EXPECT_EQ(readFile(IniPath()), LinkFile);
        EXPECT_EQ(window_->Links, before);
    }
}

// German writes a comma for the decimal point, so a reader that follows the locale could stop at
// the point and take "1.5" for 1. That is not newer, and the question expected below would not
// appear.
TEST_F(LinksTest, AFractionalVersionReadsTheSameUnderEveryLocale) {
    const QLocale previous;
    // With a null name setlocale only reports the current setting. The text is copied because a
    // later call may overwrite it.
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE", "fa_IR"}) {
        SCOPED_TRACE(name);
        FreshStart();
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str());
        Prepare({TLinkServer::Kind::Answer, 200, Json(FullReply("1.5")), {}});
        Check();
        // Both values are read while the foreign locale is in force but judged only after it is
        // restored. A failed assertion inside Check returns just from Check, so the restoring
        // lines still run.
        const double half = ReadAppVersion("0.5");
        const double comma = ReadAppVersion("1,5");
        std::setlocale(LC_ALL, cLocale.c_str());
        QLocale::setDefault(previous);
        EXPECT_EQ(test::Questions().size(), 1u);
        EXPECT_EQ(half, 0.5);
        EXPECT_EQ(comma, 0.0);
    }
}

// The text must be a number from end to end, apart from blanks around it: "1.5.1" gives 0, not
// 1.5, and the line end in "2\n" is not a blank. A number too large for a double, "1e999", also
// gives 0 and not infinity. As 0 is below the program's version, unreadable text cannot lead to an
// update offer.
TEST(AppVersion, ReadsOnlyPlainDecimalNumbers) {
    const std::pair<const char*, double> cases[] = {
        {"1", 1},     {"1.5", 1.5}, {" 0.9 ", 0.9}, {"+2", 2},    {"-1", -1},  {".5", 0.5},     {"2.", 2},
        {"1e1", 10},  {"1,5", 0},   {"1.5.1", 0},   {"", 0},      {"v2", 0},   {"inf", 0},      {"nan", 0},
        {"-inf", 0},  {"0x10", 0},  {"+-1", 0},     {"1e999", 0}, {"2 3", 0},  {"\xD9\xA2", 0}, {"2\n", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ReadAppVersion(text), value) << '"' << text << '"';
}

struct FailureCase {
    const char* name;
    TLinkServer::TRoute route;
};

// Each case spoils one thing in the reply or its delivery, and the links, the file, the questions,
// the opened addresses and the program's run must all stay as they were.
TEST_F(LinksTest, EveryFailureChangesNothing) {
    using K = TLinkServer::Kind;
    // On its own this reply would be applied. Where a case sends it whole, only the status, the
    // redirect, the broken transfer or the text around it can be the reason for refusal.
    const std::string good = Json(FullReply("1"));
    const auto drop = [](const char* member) {
        return Changed([member](QJsonObject& r) { r.remove(QLatin1String(member)); });
    };
    const auto inOs = [](const std::function<void(QJsonObject&)>& f) {
        return Changed([&f](QJsonObject& r) {
            // toObject gives a copy, so the changed object has to be put back into the reply.
            QJsonObject os = r["windows_os"].toObject();
            f(os);
            r["windows_os"] = os;
        });
    };
    const auto newerWith = [](const char* link) {
        // The version is newer and the answer is set to Yes, so nothing but the address itself can
        // hold back the download.
        QJsonObject reply = FullReply("2");
        QJsonObject os = reply["windows_os"].toObject();
        os["app_link"] = link;
        reply["windows_os"] = os;
        return Json(reply);
    };
    // A valid reply padded past the reply limit.
    QJsonObject padded = FullReply("1");
    // 4 << 20 is 4,194,304 blanks. The reply stays valid JSON with every expected member, so its
    // size is the only thing wrong with it.
    padded["padding"] = QString(4 << 20, QLatin1Char(' '));
    // What a redirect to a local file would find: a reply that would apply.
    writeFile(dir_ / "reply.json", good);
    const FailureCase cases[] = {
        {"silent", {K::Silent, 200, {}, {}}},
        {"dropped", {K::Drop, 200, {}, {}}},
        {"dropped mid-reply", {K::DropMidReply, 200, good, {}}},
        {"server error with a good body", {K::Answer, 500, good, {}}},
        {"not found", {K::Answer, 404, good, {}}},
        {"redirect loop", {K::Answer, 302, good, ServicePath}},
        {"redirect to a local file", {K::Answer, 302, good, "file://" + (dir_ / "reply.json").string()}},
        {"never ending", {K::Trickle, 200, {}, {}}},
        {"huge", {K::Answer, 200, Json(padded), {}}},
        {"huge declared", {K::HugeDeclared, 200, {}, {}}},
        {"empty", {K::Answer, 200, "", {}}},
        {"not JSON", {K::Answer, 200, "<html>busy</html>", {}}},
        {"cut short", {K::Answer, 200, good.substr(0, good.size() / 2), {}}},
        {"JSON array", {K::Answer, 200, "[" + good + "]", {}}},
        {"JSON string", {K::Answer, 200, "\"windows_os\"", {}}},
        {"trailing text", {K::Answer, 200, good + "x", {}}},
        {"no windows_os", {K::Answer, 200, drop("windows_os"), {}}},
        {"no app_version", {K::Answer, 200, inOs([](QJsonObject& os) { os.remove("app_version"); }), {}}},
        {"no app_link", {K::Answer, 200, inOs([](QJsonObject& os) { os.remove("app_link"); }), {}}},
        {"no about link", {K::Answer, 200, drop("abount_us_link"), {}}},
        {"about link by the usual name only",
         {K::Answer, 200, Changed([](QJsonObject& r) {
              // The value is copied to the usual name before the odd one is removed, so the link
              // is present and only its name is wrong.
              r["about_us_link"] = r["abount_us_link"];
              r.remove("abount_us_link");
          }), {}}},
        {"no telegram link", {K::Answer, 200, drop("telegram_link"), {}}},
        {"windows_os a string", {K::Answer, 200, Changed([](QJsonObject& r) { r["windows_os"] = "1"; }), {}}},
        {"windows_os an array", {K::Answer, 200, Changed([](QJsonObject& r) { r["windows_os"] = QJsonArray{}; }), {}}},
        {"app_version an object", {K::Answer, 200, inOs([](QJsonObject& os) { os["app_version"] = QJsonObject{}; }), {}}},
        {"app_version true", {K::Answer, 200, inOs([](QJsonObject& os) { os["app_version"] = true; }), {}}},
        {"app_version null", {K::Answer, 200, inOs([](QJsonObject& os) { os["app_version"] = QJsonValue(); }), {}}},
        {"app_link a number", {K::Answer, 200, inOs([](QJsonObject& os) { os["app_link"] = 7; }), {}}},
        {"faq link a number", {K::Answer, 200, Changed([](QJsonObject& r) { r["faq_link"] = 3; }), {}}},
        {"contact link an object", {K::Answer, 200, Changed([](QJsonObject& r) { r["contact_us_link"] = QJsonObject{}; }), {}}},
        {"other link null", {K::Answer, 200, Changed([](QJsonObject& r) { r["other_products_link"] = QJsonValue(); }), {}}},
        {"newer, download a local program", {K::Answer, 200, newerWith("file:///bin/sh"), {}}},
        {"newer, download a script", {K::Answer, 200, newerWith("javascript:alert('http://x')"), {}}},
        {"newer, download a relative path", {K::Answer, 200, newerWith("orivant-2.zip"), {}}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStart();
        // Set after FreshStart, which builds a new window with the long limit of 10,000 ms. The
        // silent, never-ending and huge-declared cases end only through a limit, so without these
        // short ones each would hold up the run.
        window_->LinkServiceLimits.TransferTimeoutMs = 300;
        window_->LinkServiceLimits.TotalTimeoutMs = 1000;
        // Yes is the answer that would do harm: if an offer is wrongly made, an opened address and
        // the end of the program show up besides the question.
        test::QuestionAnswer() = platform::MessageBoxAnswer::Yes;
        Prepare(c.route);
        const TShellLinks before = window_->Links;
        const std::size_t requests = server_.Requests.size();
        Check();
        // Makes sure that the service was really asked; without it a case could pass because no
        // check ever went out. The count may rise by more than one, since a redirect brings
        // further requests.
        EXPECT_GT(server_.Requests.size(), requests);
        ExpectNothingChanged(before);
    }
}

TEST_F(LinksTest, ARefusedConnectionChangesNothing) {
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // is refused instead of left waiting.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const std::string base = "http://127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    // This points the address at the running server; the next line replaces it in time because the
    // check has not started yet. The route itself is never asked for.
    Prepare({});
    ::setenv("ORIVANT_LINK_SERVICE", base.c_str(), 1);
    const TShellLinks before = window_->Links;
    Check();
    ExpectNothingChanged(before);
}

TEST_F(LinksTest, RedirectsAreFollowed) {
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        FreshStart();
        // The server outlives FreshStart, so its list is emptied to let the count of two hold for
        // each status alone.
        server_.Requests.clear();
        server_.Routes["/moved"] = {TLinkServer::Kind::Answer, 200, Json(FullReply("1")), {}};
        Prepare({TLinkServer::Kind::Answer, status, "moved", "/moved"});
        Check();
        ASSERT_EQ(server_.Requests.size(), 2u);
        EXPECT_EQ(server_.Requests[0].Body, "type=windows");
        // The second request goes to the path given in Location, which has no host and so is
        // resolved against the server that sent it. Its method is not tested, since HTTP clients
        // may turn a POST into a GET on some of these statuses.
        EXPECT_EQ(server_.Requests[1].Path, "/moved");
        EXPECT_EQ(window_->Links, NewLinks());
    }
}

// The channel link uses "http" and the others "https", so both schemes are shown to open. Each
// address differs, which exposes a control wired to the wrong link.
TEST_F(LinksTest, EachLinkControlOpensItsOwnAddressAndOnlyAWebAddress) {
    const std::string file =
        "[Link]\n"
        "about_us_link=https://a.example/about\n"
        "contact_us_link=https://a.example/contact\n"
        "other_products_link=https://a.example/products\n"
        "faq_link=https://a.example/faq\n"
        "telegram_link=http://a.example/channel\n";
    writeFile(IniPath(), file);
    window_->show();
    auto clickAll = [this] {
        // The volume bar is shown first so that the click has something to hide; a bar that was
        // hidden all along would prove nothing.
        window_->TrackBar_Vol->show();
        window_->IMG_FAQ->click();
        EXPECT_FALSE(window_->TrackBar_Vol->isVisible());
        window_->TrackBar_Vol->show();
        window_->Img_OtherProduct->click();
        EXPECT_FALSE(window_->TrackBar_Vol->isVisible());
        // The information panel holds the labels.
        if (!window_->Panel_i->isVisible()) window_->Image4Click();
        // The labels must be visible before they are clicked. As this stands in a lambda, a
        // failure leaves only the lambda, and the comparison of the addresses still runs.
        ASSERT_TRUE(window_->LB_About->isVisible());
        for (QLabel* label : {window_->LB_About, window_->LB_Contact, window_->LB_Telegram})
            QTest::mouseClick(label, Qt::LeftButton);
    };
    clickAll();
    EXPECT_EQ(test::OpenedAddresses(),
              (std::vector<std::string>{"https://a.example/faq", "https://a.example/products", "https://a.example/about",
                                        "https://a.example/contact", "http://a.example/channel"}));

    // What the old test ("http://" anywhere) would have opened.
    test::ClearRecords();
    writeFile(IniPath(), "[Link]\n"
                         "about_us_link=javascript:alert('http://x')\n"
                         "contact_us_link=file:///bin/sh\n"
                         "other_products_link=file:///tmp/http://x\n"
                         "faq_link=see http://a.example/faq\n"
                         "telegram_link=/usr/bin/http://x\n");
    // The window reads the file when it is shown, so hiding and showing it brings in the new
    // links.
    window_->hide();
    window_->show();
    // Links are loaded just as they stand in the file; the refusal comes later, when a control is
    // clicked. Without this check the empty list below could also mean that the file was never
    // read again.
    EXPECT_EQ(window_->Links.ContactUsLink, "file:///bin/sh");
    clickAll();
    EXPECT_TRUE(test::OpenedAddresses().empty());
}

struct ReadCase {
    const char* name;
    std::string bytes;
    TShellLinks expected;
};

// A link that the file does not give keeps its default, so each expected value starts from an
// empty TShellLinks and sets only what is found. "[Links]" is a different section, not a loose
// match for "[Link]".
TEST(OtherLinkFile, ReadsTheLinkSectionWithDefaults) {
    TShellLinks some;
    some.AboutUsLink = "https://x.example/a";
    some.FaqLink = "https://x.example/f";
    TShellLinks firstWins;
    firstWins.AboutUsLink = "https://x.example/first";
    // The last case passes its length, 16, because the text begins with a zero byte, at which a
    // plain C string would already end.
    const ReadCase cases[] = {
        {"empty", "", TShellLinks{}},
        {"no Link section", "[Links]\nabout_us_link=https://x.example/a\n", TShellLinks{}},
        {"mark and CR LF",
         "\xEF\xBB\xBF[Link]\r\nabout_us_link=https://x.example/a\r\nfaq_link=https://x.example/f\r\n", some},
        {"letter case and quotes", "[link]\nABOUT_US_LINK=\"https://x.example/a\"\nFaq_Link = https://x.example/f \n", some},
        {"duplicate key", "[Link]\nabout_us_link=https://x.example/first\nabout_us_link=https://x.example/second\n",
         firstWins},
        {"duplicate section", "[Link]\nabout_us_link=https://x.example/first\n[Link]\nabout_us_link=https://x.example/2\n",
         firstWins},
        {"binary noise", std::string("\0\xFF[\n=\n[Link\n\x01=\x02\n", 16), TShellLinks{}},
    };
    TempDir dir;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "OtherLink.ini", c.bytes);
        EXPECT_EQ(ReadOtherLinks(dir / "OtherLink.ini"), c.expected);
    }
    EXPECT_EQ(ReadOtherLinks(dir / "missing.ini"), TShellLinks{});
    // A folder in the file's place is neither read nor replaced.
    fs::create_directory(dir / "folder.ini");
    EXPECT_EQ(ReadOtherLinks(dir / "folder.ini"), TShellLinks{});
    // The write has to report failure and leave the folder standing, which the next line confirms.
    EXPECT_FALSE(WriteOtherLinks(dir / "folder.ini", some));
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
}

}  // namespace
}  // namespace orivant::app
