// Entry of the shell's tests: a widget application with the program's look,
// private XDG folders (the shell registers file associations and writes its
// options at start-up), captured message boxes, answered questions, recorded
// web addresses and a recorded program end.
#include "TestSupport.h"
#include "AppControl.h"
#include "AppTestSupport.h"
#include "CarbonStyle.h"
#include "UrlOpener.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace orivant::app::test {

namespace {
// Filled by the handlers that main installs and shared by all tests in the process, so entries
// stay until a test clears them.
std::vector<std::string> gMessages;
std::vector<int> gEndRequests;
std::vector<std::string> gQuestions;
platform::MessageBoxAnswer gAnswer = platform::MessageBoxAnswer::No;
std::vector<std::string> gOpenedAddresses;
std::filesystem::path gHome;
}  // namespace

std::vector<std::string>& Messages() { return gMessages; }
std::vector<int>& EndRequests() { return gEndRequests; }
std::vector<std::string>& Questions() { return gQuestions; }
// A reference, so a test sets the next answer by assigning to it.
platform::MessageBoxAnswer& QuestionAnswer() { return gAnswer; }
std::vector<std::string>& OpenedAddresses() { return gOpenedAddresses; }
// Also drops a pending termination request, which would otherwise carry over into the next test.
// The handlers and the home folder stay.
void ClearRecords() {
    gMessages.clear();
    gEndRequests.clear();
    gQuestions.clear();
    gAnswer = platform::MessageBoxAnswer::No;
    gOpenedAddresses.clear();
    ClearTerminationRequest();
}
std::filesystem::path TestHome() { return gHome; }

// The trailer is 255 bytes: a length byte counting kind, dash and identifier, then those, then
// zeros. "BIG" with kind '0' gives 5, "0-BIG" and 249 zeros. An identifier may have at most 252
// bytes, or the resize cuts it.
std::string CourseBytes(std::string_view body, char kind, std::string_view identifier) {
    std::string trailer;
    trailer += char(2 + identifier.size());
    trailer += kind;
    trailer += '-';
    trailer += identifier;
    trailer.resize(255, '\0');
    return std::string(body) + trailer;
}

}  // namespace orivant::app::test

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    orivant::test::pinTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // This style runs the program again for each death test, so the child passes through main
    // itself and gets its own home.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* tmp = std::getenv("ORIVANT_TEST_TMP");
    // The process id keeps test programs running side by side out of each other's folders.
    fs::path home = fs::path(tmp ? tmp : "/tmp") / ("app-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    for (const char* sub : {"data", "config", "run", "cache"}) fs::create_directories(home / sub);
    // The XDG rules want the runtime folder open to its owner alone, whatever the umask left.
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    orivant::app::test::gHome = home;
    // Listing the tests at build time runs this program without the test
    // environment; it must not need a display either.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // Comes after the setenv calls, since Qt picks its platform plugin while this is constructed.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orivant"));
    orivant::app::ApplyCarbonStyle(app);
    orivant::platform::SetMessageBoxHandler(
        [](const orivant::platform::MessageBoxRequest& r) { orivant::app::test::gMessages.push_back(r.text); });
    // gAnswer is read when the question is asked, so a test must set it before the action that
    // asks.
    orivant::platform::SetQuestionHandler([](const orivant::platform::MessageBoxRequest& r) {
        orivant::app::test::gQuestions.push_back(r.text);
        return orivant::app::test::gAnswer;
    });
    // Called only after the address checks, so a refused address leaves no record.
    orivant::platform::SetUrlOpenHandler(
        [](const std::string& address) { orivant::app::test::gOpenedAddresses.push_back(address); });
    orivant::app::SetProcessEndHandler([](int code) { orivant::app::test::gEndRequests.push_back(code); });
    const int result = RUN_ALL_TESTS();
    // The result is kept first so that the home can go after the last test has used it.
    fs::remove_all(home);
    return result;
}
