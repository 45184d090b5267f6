// The main window's course intake, with a stand-in player: which URL the
// player is given, how the course is served through the memory-access
// handlers, what a second instance, the command line and drops can and
// cannot change, and the PDF reader hand-off.
#include "AppControl.h"
#include "AppPaths.h"
#include "AppTestSupport.h"
#include "CourseArchive.h"
#include "FFLoad.h"
#include "FileAssociation.h"
#include "IniFile.h"
#include "MemoryAccess.h"
#include "MemoryProtocol.h"
#include "RegOption.h"
#include "SingleInstance.h"
#include "ShellTexts.h"
#include "U_Main.h"
#include "U_PDF.h"
#include "U_Settings.h"
#include "qzCstPDFDoc.h"
#include "qzPDFPrinter.h"
#include "qzPDFViewer.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::readFile;
using orivant::test::TempDir;
using orivant::test::writeFile;

// A name with blanks and Persian letters, as users name their courses.
const std::string PersianName = "دوره آموزشی شماره ۱";

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The records are shared by the whole process. They are emptied before the window is built
        // because its constructor can already show messages and ask for the program's end.
        test::ClearRecords();
        auto player = std::make_unique<test::TStandInPlayer>();
        // Taken before the move below, which leaves the unique_ptr empty.
        player_ = player.get();
        window_ = std::make_unique<TF_MainPlayer>(std::move(player));
        // The folders are set after construction, so whatever the constructor does comes before
        // they point into the temporary directory. Code that rebuilds the window has to set them
        // again.
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
        video_ = dir_ / (PersianName + " video.ovt");
        pdf_ = dir_ / (PersianName + " pdf.ovt");
        // 5000 bytes of media are more than the 4096-byte buffer of the read test, so no single
        // read there can serve the whole file.
        writeFile(video_, test::CourseBytes(std::string(5000, 'v'), '0', "VID-1"));
        // A one-page PDF that loads (the reader shows only documents that
        // do), made well-formed by qpdf.
        writeFile(dir_ / "raw.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
                                    "trailer << /Root 1 0 R >>\n%%EOF\n");
        // The text above has no cross-reference table. qpdf rebuilds it while rewriting, and the
        // course wraps that output, not raw.pdf.
        orivant::test::run({"qpdf", (dir_ / "raw.pdf").string(), (dir_ / "one.pdf").string()});
        writeFile(pdf_, test::CourseBytes(readFile(dir_ / "one.pdf"), '1', "PDF-1"));
    }
    void TearDown() override {
        // The window goes first, so that anything recorded while it is destroyed is cleared too
        // and does not show up in the next test.
        window_.reset();
        test::ClearRecords();
    }

    // Opens the video course and lets the stand-in report success.
    void PlayVideo(const fs::path& course) {
        // Opening has two steps: this call hands the player a URL, and the player's report makes
        // the course the current one. Without the report the course is merely being opened and the
        // play state does not change to "Play".
        window_->OpenCourseFile(course.string());
        player_->OnFileOpen();
    }

    // Declared first and so destroyed last, after everything that has paths inside it.
    TempDir dir_;
    test::TStandInPlayer* player_ = nullptr;
    std::unique_ptr<TF_MainPlayer> window_;
    fs::path video_, pdf_;
};

TEST_F(MainWindowTest, TitleIsExactlyTheProgramsOwn) {
    // A widget has no window handle until its native window is created, and the check on
    // windowHandle() below would go through a null pointer.
    window_->show();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orivant ver 1"));
    EXPECT_EQ(window_->windowHandle()->title(), QStringLiteral("Orivant ver 1"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Orivant"));
}

// Loaded = false makes the constructor load the libraries itself. In the first round both the
// libraries and SDL fail, yet only the library message is expected, so start-up stops at the first
// failure. In the second round the libraries load and the SDL message is the one that comes.
TEST_F(MainWindowTest, StartUpReportsMissingLibrariesAndSDL) {
    for (bool libs : {false, true}) {
        test::ClearRecords();
        auto player = std::make_unique<test::TStandInPlayer>();
        player->Loaded = false;
        player->LoadResult = libs;
        player->SDLResult = false;
        TF_MainPlayer window(std::move(player));
        EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(libs ? texts::CanNotLoadSDL
                                                                             : texts::CanNotLoadLibAV)});
        EXPECT_TRUE(TerminationRequested());
    }
    // The good start. The loop above left a termination request behind, which has to be cleared or
    // the check for none below would fail. The device name is written through the fixture's window
    // and read by a second one, so both work on the same stored options.
    test::ClearRecords();
    auto player = std::make_unique<test::TStandInPlayer>();
    player->Loaded = false;
    test::TStandInPlayer* seen = player.get();
    window_->AppOptions->WriteString("AudioDev", "Headphones");
    TF_MainPlayer window(std::move(player));
    EXPECT_TRUE(test::Messages().empty());
    EXPECT_FALSE(TerminationRequested());
    EXPECT_EQ(seen->Device, "Headphones");
    // The stored options outlive the window, so the device is emptied again for the windows of
    // later tests.
    window_->AppOptions->WriteString("AudioDev", "");
}

// A registration whose desktop caches are missing (never built, or lost) is
// completed at the next start.
TEST_F(MainWindowTest, StartUpBuildsMissingDesktopCaches) {
    ORIVANT_REQUIRE_TOOL("update-mime-database");
    ORIVANT_REQUIRE_TOOL("update-desktop-database");
    const auto places = AssociationPlaces::fromEnvironment();
    ASSERT_EQ(GetAssociatedCommand(".ovt", places), expectedOpenCommand(executablePath()));
    const fs::path caches[] = {places.dataHome / "mime" / "mime.cache",
                               places.dataHome / "applications" / "mimeinfo.cache"};
    // The association was just checked to be in order, so the caches are the one thing missing
    // when the next window starts.
    for (const fs::path& cache : caches) fs::remove(cache);
    // Destroyed before the new one is made. A plain assignment would construct the new window
    // while the old one still lived.
    window_.reset();
    window_ = std::make_unique<TF_MainPlayer>(std::make_unique<test::TStandInPlayer>());
    for (const fs::path& cache : caches) EXPECT_TRUE(fs::exists(cache)) << cache;
}

TEST_F(MainWindowTest, StartUpTakesOverAnotherProgramsAssociation) {
    const auto places = AssociationPlaces::fromEnvironment();
    orivant::test::writeFile(places.dataHome / "applications" / "other.desktop",
                             "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                             "MimeType=application/x-orivant-course;\n");
    // Loads the list that is there and changes one key, keeping the other entries; a list that
    // can't be loaded starts out empty.
    IniFile list = IniFile::load(places.configHome / "mimeapps.list").value_or(IniFile());
    list.writeString("Default Applications", "application/x-orivant-course", "other.desktop;");
    ASSERT_TRUE(list.save(places.configHome / "mimeapps.list"));
    // Makes sure the other program really holds the association, as otherwise the check after the
    // restart would pass without any takeover.
    ASSERT_EQ(GetAssociatedCommand(".ovt", places), "other %f");

    window_.reset();
    window_ = std::make_unique<TF_MainPlayer>(std::make_unique<test::TStandInPlayer>());
    EXPECT_EQ(GetAssociatedCommand(".ovt", places), expectedOpenCommand(executablePath()));
    // The archive entry passes the file behind the same /addfile: prefix that the command line and
    // handed-over texts use to archive a course instead of opening it.
    const std::string verb = readFile(places.dataHome / "applications" / "orivant-archive.desktop");
    EXPECT_NE(verb.find(" /addfile:%f"), std::string::npos) << verb;
}

// The player gets "memory:" and a number, not a path. The number is the key under which the
// window's stream is registered, and looking it up must give that very stream object, so that the
// engine's reads arrive at this window's handlers.
TEST_F(MainWindowTest, VideoCourseIsNamedByTheStreamsRegistryId) {
    window_->OpenCourseFile(video_.string());
    ASSERT_EQ(player_->OpenedURLs.size(), 1u);
    const std::string& url = player_->OpenedURLs[0];
    ASSERT_EQ(url.rfind("memory:", 0), 0u) << url;
    // Skips the seven characters of "memory:"; "memory:12" would give 12.
    const int id = std::stoi(url.substr(7));
    EXPECT_EQ(id, window_->MAA().Stream().MemoryId());
    EXPECT_EQ(media::FindMemoryStream(id).get(), &window_->MAA().Stream());
    EXPECT_EQ(url.find(video_.filename().string()), std::string::npos) << "the path is not the URL";
    EXPECT_EQ(player_->Screen, window_->Panel_Player);

    // Playing only once the open succeeded.
    EXPECT_TRUE(window_->PlayStateText.isEmpty());
    // The player has accepted the URL but has not reported yet, so there is still no current
    // course. The name, the label and the play state change together with the report below.
    EXPECT_TRUE(window_->CurrentCourseFile.empty());
    player_->OnFileOpen();
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    EXPECT_EQ(window_->CurrentCourseFile, video_.string());
    EXPECT_EQ(window_->LB_FileName->text().toStdString(), video_.stem().string());
}

// An open can fail in two ways: the player refuses it at once, or accepts it and reports the
// failure later. The video is played first so that there is a current course to keep. After both
// failures CurrentCourseFile still names it although nothing plays, since that field changes with
// a successful open.
TEST_F(MainWindowTest, AFailedOpenLeavesTheWindowStoppedAndTheCourseUnchanged) {
    PlayVideo(video_);
    const fs::path other = dir_ / "other.ovt";
    writeFile(other, test::CourseBytes("x", '0', "B"));

    player_->TryOpenResult = false;  // refused at once
    window_->OpenCourseFile(other.string());
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_EQ(window_->CurrentCourseFile, video_.string());
    // The label doesn't go back to the earlier course's name; it shows the caption of the archive
    // list.
    EXPECT_EQ(window_->LB_FileName->text().toStdString(), texts::ArchiveListCaption);

    player_->TryOpenResult = true;  // refused later, by the engine
    window_->OpenCourseFile(other.string());
    player_->OnOpenFailed();
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_EQ(window_->CurrentCourseFile, video_.string());
    EXPECT_TRUE(window_->OpeningCourseFile().empty());
}

TEST_F(MainWindowTest, HandedOverTextsDuringPlaybackDoNotDisturbTheCourse) {
    PlayVideo(video_);
    // Taken while the video plays and compared at the end: none of the texts below may stop
    // playback, not even for a moment. A handed-over text therefore has to be checked before the
    // playing course is given up.
    const int stops = player_->StopCount;

    window_->WMCopyData(QByteArray::fromStdString("  " + (dir_ / "missing.ovt").string() + "\r\n"));
    EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::NoSuchFileMessage)});
    window_->WMCopyData(QByteArray::fromStdString((dir_ / "x.OVT").string()));  // wrong case: no course
    EXPECT_EQ(test::Messages().size(), 2u);
    // A NUL inside would cut the path short at the system call, here to the
    // course that plays.
    window_->WMCopyData(QByteArray::fromStdString(video_.string() + std::string(1, '\0') + "/a.ovt"));
    // Still the one open from PlayVideo. Had the text been cut at the NUL, it would have named the
    // existing video and opened it a second time.
    EXPECT_EQ(player_->OpenedURLs.size(), 1u);
    EXPECT_EQ(test::Messages().size(), 3u);
    EXPECT_EQ(test::Messages().back(), texts::NoSuchFileMessage);

    fs::create_directories(dir_ / "in");
    const fs::path source = dir_ / "in" / (PersianName + ".ovt");
    writeFile(source, test::CourseBytes("archived", '1', "A"));
    // With the prefix the course is copied into the archive folder and listed by its name without
    // the extension. It is not opened, so playback goes on.
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + source.string()));
    EXPECT_EQ(test::Messages().back(), texts::ArchivedMessage);
    EXPECT_EQ(readFile(dir_ / "Archive" / source.filename()), readFile(source));
    ASSERT_EQ(window_->ListBox_List->count(), 1);
    EXPECT_EQ(window_->ListBox_List->item(0)->text().toStdString(), PersianName);

    // A course without a known kind is not taken in either.
    const fs::path unknown = dir_ / "unknown.ovt";
    // '7' is neither the video kind '0' nor the PDF kind '1', so the file has the right extension
    // and exists but can't be assigned to the player or the reader.
    writeFile(unknown, test::CourseBytes("u", '7', "U"));
    window_->WMCopyData(QByteArray::fromStdString(unknown.string()));

    EXPECT_EQ(player_->StopCount, stops);
    EXPECT_EQ(window_->CurrentCourseFile, video_.string());
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
}

TEST_F(MainWindowTest, SecondInstanceCourseReplacesThePlayingOne) {
    PlayVideo(video_);
    const fs::path next = dir_ / "next.ovt";
    writeFile(next, test::CourseBytes("n", '0', "N"));
    // The blanks around the path have to be stripped, or no such file would be found. The playing
    // course is stopped before the new one opens, and the new one becomes current once the player
    // reports it.
    window_->WMCopyData(QByteArray::fromStdString(" " + next.string() + " "));
    EXPECT_GE(player_->StopCount, 1);
    ASSERT_EQ(player_->OpenedURLs.size(), 2u);
    EXPECT_EQ(window_->OpeningCourseFile(), next.string());
    player_->OnFileOpen();
    EXPECT_EQ(window_->CurrentCourseFile, next.string());
}

// Each round builds a new window with another argument and calls the timer's handler directly
// instead of waiting for it. A path opens the course, a missing path shows a message, /addfile:
// archives without opening, and an empty argument does nothing at all.
TEST_F(MainWindowTest, CommandLineArgumentIsTakenOnce) {
    test::TStandInPlayer* player = nullptr;
    auto make = [&](const std::string& argument) {
        window_.reset();
        auto p = std::make_unique<test::TStandInPlayer>();
        player = p.get();
        window_ = std::make_unique<TF_MainPlayer>(std::move(p), argument);
        // Set before the handler runs, because the /addfile: round copies into ArchiveFolder.
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
        window_->Timer_ParamTimer();
    };
    make(video_.string());
    ASSERT_EQ(player->OpenedURLs.size(), 1u);
    // The handler has switched its timer off, so the same argument can't be taken again.
    EXPECT_FALSE(window_->Timer_Param->isActive());

    make((dir_ / "nothing here.ovt").string());
    EXPECT_TRUE(player->OpenedURLs.empty());
    EXPECT_EQ(test::Messages().back(), texts::NoSuchFileMessage);

    make("/addfile:" + video_.string());
    EXPECT_TRUE(player->OpenedURLs.empty());
    EXPECT_TRUE(fs::exists(dir_ / "Archive" / video_.filename()));
    EXPECT_EQ(test::Messages().back(), texts::ArchivedMessage);

    // The lambda doesn't clear the messages, and those of the earlier rounds would hide whether
    // the empty argument adds one.
    test::Messages().clear();
    make("");
    EXPECT_TRUE(test::Messages().empty());
}

// The program's own course is the first one asked for: a course a later
// start hands over before it was taken comes after it and stays open, and it
// never opens inside an open of the shell's own.
TEST_F(MainWindowTest, CommandLineCourseComesBeforeCoursesHandedOverMeanwhile) {
    const fs::path next = dir_ / "next.ovt";
    writeFile(next, test::CourseBytes("n", '0', "N"));
    // Unlike the lambda of the test before, this one doesn't call the timer's handler, so the
    // command line's course is still waiting when it returns.
    auto make = [&] {
        window_.reset();
        auto p = std::make_unique<test::TStandInPlayer>();
        player_ = p.get();
        window_ = std::make_unique<TF_MainPlayer>(std::move(p), video_.string());
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
    };

    make();
    // Handed over before the argument is taken, yet it must come second. With the order turned
    // round, the video would be the last one opened and the check on OpeningCourseFile would fail.
    window_->WMCopyData(QByteArray::fromStdString(next.string()));
    window_->Timer_ParamTimer();
    EXPECT_EQ(player_->OpenedURLs.size(), 2u);
    EXPECT_EQ(window_->OpeningCourseFile(), next.string());
    EXPECT_EQ(window_->HandOversWaiting(), 0u);

    // The timer comes due inside an open the user asked for.
    make();
    // Zero means the action has not run yet. The action is called again when the waiting course
    // opens later, and the early return then keeps the count taken inside the first open.
    std::size_t opensInside = 0;
    player_->OpenAction = [&](const std::string&) {
        if (opensInside != 0) return;
        window_->Timer_ParamTimer();
        opensInside = player_->OpenedURLs.size();
    };
    window_->OpenCourseFile(next.string());
    // One URL, that of the user's own course. A two would mean that the timer's handler had opened
    // the command line's course on top of it.
    EXPECT_EQ(opensInside, 1u) << "no open inside the open";
    EXPECT_EQ(window_->OpeningCourseFile(), next.string());
    // The postponed course is not lost: the event loop opens it after the user's open has
    // returned, and it then replaces that course.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->OpeningCourseFile() == video_.string(); }));
    EXPECT_EQ(window_->HandOversWaiting(), 0u);
}

// The text file holds valid course bytes, so it is turned down for its name alone, while the
// second path has the right name but no file behind it. Unlike a handed-over text, a drop that
// can't be used shows no message.
TEST_F(MainWindowTest, DropsTakeCourseFilesOnly) {
    const fs::path text = dir_ / "notes.txt";
    writeFile(text, test::CourseBytes("t", '0', "T"));
    window_->HandleDropFiles({QString::fromStdString(text.string()),
                              QString::fromStdString((dir_ / "gone.ovt").string())});
    EXPECT_TRUE(player_->OpenedURLs.empty());
    EXPECT_TRUE(test::Messages().empty());

    const fs::path second = dir_ / "second.ovt";
    writeFile(second, test::CourseBytes("s", '0', "S"));
    window_->HandleDropFiles({QString::fromStdString(video_.string()), QString::fromStdString(second.string())});
    // Both dropped courses are opened in turn, each one replacing the one before it.
    EXPECT_EQ(player_->OpenedURLs.size(), 2u);
    EXPECT_EQ(window_->OpeningCourseFile(), second.string()) << "the last one dropped stays open";
}

// The engine's side of a read, as its read thread does it through the URL.
TEST_F(MainWindowTest, ReadHandlerServesTheWholeFileAndOnlyDeliveredBytes) {
    // The complete file, trailer included, because the handlers serve the course as it lies on
    // disk. The reads run inside the player's open, where an ASSERT leaves only the lambda; the
    // results therefore go into variables whose start values, such as -1 and -2, fail the checks
    // afterwards if they were never set.
    const std::string expected = readFile(video_);
    std::string served;
    std::int64_t size = -1;
    int atEnd = -2;
    std::vector<unsigned char> tail;
    player_->OpenAction = [&](const std::string& url) {
        media::TMemoryConnection connection;
        ASSERT_EQ(media::MemoryOpen(connection, url, 1), 0);
        EXPECT_TRUE(window_->CourseStreamOpen());
        // This whence value asks for the size and must leave the position alone. The reads that
        // follow start at the first byte, so a moved position would show as missing text in
        // served.
        size = media::MemorySeek(connection, 0, 0x10000 /* AVSEEK_SIZE */);
        std::vector<std::byte> chunk(4096);
        for (;;) {
            // Returns the number of bytes delivered, which may be less than the buffer, then 0 at
            // the end. A negative value is a failure, and atEnd tells the two apart.
            const int n = media::MemoryRead(connection, chunk);
            if (n <= 0) {
                atEnd = n;
                break;
            }
            served.append(reinterpret_cast<const char*>(chunk.data()), std::size_t(n));
        }
        // A read past what is left: the bytes after the delivered ones stay
        // as they were.
        ASSERT_EQ(media::MemorySeek(connection, std::int64_t(expected.size()) - 3, 0),
                  std::int64_t(expected.size()) - 3);
        // Filled with 0xAB to make stray writes visible. Three bytes are left in the file, so the
        // read returns 3 and bytes 3 to 63 must still be 0xAB.
        std::vector<std::byte> big(64, std::byte{0xAB});
        EXPECT_EQ(media::MemoryRead(connection, big), 3);
        for (auto b : big) tail.push_back(std::to_integer<unsigned char>(b));
        // A course is read-only through this protocol, so a write is answered with -1.
        EXPECT_EQ(media::MemoryWrite(connection, big), -1);
        media::MemoryClose(connection);
        EXPECT_FALSE(window_->CourseStreamOpen());
    };
    window_->OpenCourseFile(video_.string());
    EXPECT_EQ(size, std::int64_t(expected.size()));
    EXPECT_EQ(served, expected) << "the trailer is served too";
    EXPECT_EQ(atEnd, 0);
    ASSERT_EQ(tail.size(), 64u);
    EXPECT_EQ(std::string(tail.begin(), tail.begin() + 3), expected.substr(expected.size() - 3));
    for (std::size_t i = 3; i < tail.size(); ++i) EXPECT_EQ(tail[i], 0xAB) << i;
}

// Both handlers are called directly before anything was opened and must answer -1 instead of
// touching a file that isn't there.
TEST_F(MainWindowTest, HandlersWithoutAnOpenCourseAnswerFailure) {
    std::vector<std::byte> buffer(16);
    auto& s = window_->MAA().Stream();
    EXPECT_EQ(window_->MAARead(s, buffer), -1);
    EXPECT_EQ(window_->MAASeek(s, 0, 2), -1);
    // A course that vanished before the engine opened it.
    player_->OpenAction = [&](const std::string& url) {
        // The window has already accepted the course at this point. The open still fails, which
        // shows that the file is opened when the engine opens the URL and not earlier.
        fs::remove(video_);
        media::TMemoryConnection connection;
        EXPECT_EQ(media::MemoryOpen(connection, url, 1), -1);
    };
    window_->OpenCourseFile(video_.string());
    EXPECT_FALSE(window_->CourseStreamOpen());
}

// A PDF course doesn't go through the player. The reader shows it at once, so it becomes the
// current course without any report, and the main window waits hidden behind it.
TEST_F(MainWindowTest, PdfCourseHidesTheWindowAndShowsTheReader) {
    window_->show();
    window_->OpenCourseFile(pdf_.string());
    EXPECT_FALSE(window_->isVisible());
    ASSERT_NE(window_->Reader(), nullptr);
    EXPECT_TRUE(window_->Reader()->isVisible());
    EXPECT_EQ(window_->Reader()->aFileName, pdf_.string());
    EXPECT_EQ(window_->Reader()->DocumentText().toStdString(), pdf_.filename().string());
    // The application owns the reader, not the main window that opened it.
    EXPECT_EQ(window_->Reader()->Owner(), QCoreApplication::instance());
    EXPECT_EQ(window_->CurrentCourseFile, pdf_.string());
    EXPECT_TRUE(player_->OpenedURLs.empty());

    // The main window is hidden, so closing the reader ends the program. The test's handler
    // records the exit code instead of letting the process end.
    window_->Reader()->close();
    EXPECT_EQ(test::EndRequests(), std::vector<int>{0});
}

TEST_F(MainWindowTest, VideoHandedOverWhileReadingShowsTheWindowAgain) {
    window_->show();
    window_->OpenCourseFile(pdf_.string());
    ASSERT_FALSE(window_->isVisible());
    // Becomes null by itself when the reader is deleted, so it tells a closed reader from a
    // deleted one.
    QPointer<TF_PDf> reader = window_->Reader();
    ASSERT_TRUE(reader);
    window_->WMCopyData(QByteArray::fromStdString(video_.string()));
    player_->OnFileOpen();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->CurrentCourseFile, video_.string());
    // One course at a time: the reader goes with the video's arrival.
    EXPECT_EQ(window_->Reader(), nullptr);
    EXPECT_TRUE(!reader || !reader->isVisible());
    // The window lets go of the reader at once, but the object is deleted through a posted event.
    // Sending these events here carries out the deletion without a return to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(reader);
    // The reader was closed by the arriving video, not by the user, so this must not count as the
    // end of the program.
    EXPECT_TRUE(test::EndRequests().empty());
}

// While a modal loop runs, shows real boxes instead of capturing them.
class TRealBoxes {
public:
    // Setting a handler returns the one it replaces, which is kept here. The capturing handler
    // returns without running a loop, so a test of what happens inside a message box needs the
    // real one.
    TRealBoxes() : FPrevious(platform::SetMessageBoxHandler({})) {}
    ~TRealBoxes() { platform::SetMessageBoxHandler(std::move(FPrevious)); }

private:
    platform::MessageBoxHandler FPrevious;
};

// Once a modal window of the program shows, runs AInside in its loop and
// closes the window; true when it came.
class TInsideModal {
public:
    // Looks for a modal window every 5 ms. The modal loop runs timers too, so the callback is
    // called from inside it. Create the object before the call that opens the window, as that call
    // doesn't return until the window is closed. If none appears, the timer runs on until the
    // object is destroyed and Came() stays false.
    explicit TInsideModal(std::function<void()> AInside) : FInside(std::move(AInside)) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            // Stopped before the callback, which may run an event loop of its own, as the settings
            // test does. The timer would otherwise fire in there and call the callback a second
            // time.
            FTimer.stop();
            FInside();
            modal->close();
            FCame = true;
        });
        FTimer.start();
    }
    bool Came() const { return FCame; }

private:
    std::function<void()> FInside;
    QTimer FTimer;
    bool FCame = false;
};

// Courses handed over while the shell runs a modal loop of its own are
// taken once it has returned, in the order they came.
TEST_F(MainWindowTest, HandOversWaitForTheEndOfEachModalLoop) {
    const fs::path other = dir_ / "other.ovt";
    writeFile(other, test::CourseBytes("o", '0', "O"));
    const fs::path bad = dir_ / "bad.ovt";
    writeFile(bad, test::CourseBytes("b", '0', "B"));
    // prepare runs with no modal window open; run is the call that shows one and returns after it
    // has closed.
    struct Case {
        const char* name;
        std::function<void()> prepare, run;
    };
    const Case cases[] = {
        {"the failure box", [&] { window_->OpenCourseFile(bad.string()); }, [&] { player_->OnOpenFailed(); }},
        {"a message box", [] {},
         [&] { window_->WMCopyData(QByteArray::fromStdString((dir_ / "missing.ovt").string())); }},
        {"the settings window", [] {}, [&] { window_->Img_SettingsClick(); }},
        {"the open dialog", [] {}, [&] { window_->OpenDialog(); }},
    };
    window_->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Notes each course as it is opened, which shows the order as well as the last one. The
        // action is set after prepare, so the bad course of the first case doesn't get into the
        // list.
        std::vector<std::string> opened;
        player_->OpenAction = [&](const std::string&) { opened.push_back(window_->OpeningCourseFile()); };
        // A value the count can't reach, so that 0 below also proves the callback ran.
        std::size_t openedInside = 99;
        {
            const TRealBoxes boxes;
            TInsideModal inside([&] {
                window_->WMCopyData(QByteArray::fromStdString(other.string()));
                window_->WMCopyData(QByteArray::fromStdString(video_.string()));
                openedInside = opened.size();
            });
            c.run();
            ASSERT_TRUE(inside.Came());
        }
        EXPECT_EQ(openedInside, 0u) << "nothing taken inside the loop";
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }));
        EXPECT_EQ(opened, (std::vector<std::string>{other.string(), video_.string()}));
        // The player's report of success must not stop anything: events left over from the modal
        // loop could otherwise end the course that has just begun.
        const int stops = player_->StopCount;
        player_->OnFileOpen();
        QCoreApplication::processEvents();
        EXPECT_EQ(window_->CurrentCourseFile, video_.string());
        EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
        EXPECT_EQ(player_->StopCount, stops);
        // The action refers to variables of this round, so it is removed before they go out of
        // scope.
        player_->OpenAction = nullptr;
        window_->StopPlayback();
    }
}

// A later start hands a course over while the settings window is open. It
// is told the course was taken only once it was; when the program ends
// first (the settings saved, the window closed), it is told it was not,
// and opens the course itself (the later start's side is the single
// instance's own test).
TEST_F(MainWindowTest, CourseHandedOverWhileTheSettingsShowIsNeverDropped) {
    using R = SingleInstance::TSendResult;
    // A name used by this test alone keeps it apart from an instance running under any other name.
    const QString name = QStringLiteral("orivant-handover-test");
    const fs::path other = dir_ / "other.ovt";
    writeFile(other, test::CourseBytes("o", '0', "O"));
    struct Case {
        // inside runs while the course waits behind the settings window, and told is the answer
        // the later start must get.
        const char* name;
        std::function<void()> inside;  // what the user does with the settings open
        R told;
    };
    const Case cases[] = {
        {"the settings closed unsaved", [] {}, R::Taken},
        {"the settings saved", [&] { window_->F_Settings().BitBtn1Click(); }, R::NotTaken},
        {"the window closed", [&] { window_->close(); }, R::NotTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearRecords();
        auto player = std::make_unique<test::TStandInPlayer>();
        player->Devices = {"Speakers"};
        window_.reset();
        player_ = player.get();
        window_ = std::make_unique<TF_MainPlayer>(std::move(player));
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
        window_->show();
        PlayVideo(video_);
        // The opens so far, so that the checks below count only what the handed-over course adds.
        const int opens = int(player_->OpenedURLs.size());

        SingleInstance instance(name);
        ASSERT_FALSE(instance.IsAnotherInstanceRunning());
        // The hand-over is moved into the window, and the answer to the sender depends on what the
        // window does with it: Taken once the course was opened, NotTaken when it goes unused.
        instance.SetReceiver([&](THandOver handOver) { window_->WMCopyData(std::move(handOver)); });
        instance.SetReady(true);
        // Written by the sending thread and read by this one; -1 means that no answer has come
        // yet.
        std::atomic<int> told{-1};
        std::thread later;
        {
            TInsideModal inside([&] {
                // The sender waits for its answer, which this thread can give only while its event
                // loop runs. Sending from this thread would block both sides.
                later = std::thread([&] {
                    told = int(SingleInstance::SendToRunningInstance(QByteArray::fromStdString(other.string()), name));
                });
                // Wait until the course has arrived before the user acts; otherwise a case could
                // close the window with nothing waiting.
                EXPECT_TRUE(QTest::qWaitFor([&] { return window_->HandOversWaiting() == 1; }));
                c.inside();
            });
            window_->Img_SettingsClick();
            ASSERT_TRUE(inside.Came());
        }
        if (c.told == R::Taken) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return told != -1; }));
            EXPECT_EQ(window_->OpeningCourseFile(), other.string());
            EXPECT_EQ(int(player_->OpenedURLs.size()), opens + 1);
        } else {
            EXPECT_EQ(int(player_->OpenedURLs.size()), opens);
            EXPECT_EQ(window_->CurrentCourseFile, video_.string());
            // No end recorded means the exit has been asked for but not yet carried out, so the
            // sender must still be waiting. Destroying the window stands for the end of the
            // program, and the waiting course is answered NotTaken by it.
            if (test::EndRequests().empty()) {
                EXPECT_EQ(told, -1) << "told before the program ended";
                window_.reset();  // the program ends
            }
            // No test may run the exit the save asked for: it would end
            // every event loop after it.
            test::ClearRecords();
            EXPECT_TRUE(QTest::qWaitFor([&] { return told != -1; }));
        }
        // Joined in every round, because destroying a std::thread that was not joined ends the
        // process.
        later.join();
        EXPECT_EQ(told, int(c.told));
    }

    // The window closed inside the box that taking a course showed (it
    // names no file): that course goes back too.
    {
        test::ClearRecords();
        window_ = std::make_unique<TF_MainPlayer>(std::make_unique<test::TStandInPlayer>());
        SingleInstance instance(name);
        ASSERT_FALSE(instance.IsAnotherInstanceRunning());
        instance.SetReceiver([&](THandOver handOver) { window_->WMCopyData(std::move(handOver)); });
        instance.SetReady(true);
        // Stands for a user who closes the window while the box is up. The course is no longer
        // waiting in a queue here but is just being taken, and it must still be answered NotTaken.
        auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
            test::Messages().push_back(r.text);
            window_->close();
        });
        std::atomic<int> told{-1};
        std::thread later([&] {
            told = int(SingleInstance::SendToRunningInstance(
                QByteArray::fromStdString((dir_ / "missing.ovt").string()), name));
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return told != -1; }));
        later.join();
        platform::SetMessageBoxHandler(std::move(previous));
        EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::NoSuchFileMessage)});
        EXPECT_EQ(test::EndRequests(), std::vector<int>{0});
        EXPECT_EQ(told, int(R::NotTaken));
    }

    // Once asked to end, the program takes no more courses: they go back.
    window_ = std::make_unique<TF_MainPlayer>(std::make_unique<test::TStandInPlayer>());
    // The course stays in the queue, counted as one waiting, and no open begins. The records are
    // cleared afterwards so that the request doesn't reach the next test.
    RequestTermination();
    window_->WMCopyData(QByteArray::fromStdString(other.string()));
    EXPECT_EQ(window_->HandOversWaiting(), 1u);
    EXPECT_TRUE(window_->OpeningCourseFile().empty());
    test::ClearRecords();
}

// The reader's print dialog: the reader under it stays until it has
// returned, and the course handed over meanwhile shows afterwards.
TEST_F(MainWindowTest, CourseHandedOverWhileThePrintDialogShowsComesAfterIt) {
    const fs::path next = dir_ / "next pdf.ovt";
    writeFile(next, test::CourseBytes(readFile(dir_ / "one.pdf"), '1', "PDF-2"));
    struct Case {
        const char* name;
        fs::path course;
        // Handed over before the dialog; the engine tells of the open
        // inside it.
        bool openedBefore;
    };
    for (const Case& c : {Case{"a video course", video_, false}, Case{"a PDF course", next, false},
                          Case{"a video whose open ends inside the dialog", video_, true}}) {
        SCOPED_TRACE(c.name);
        window_->show();
        window_->OpenCourseFile(pdf_.string());
        QPointer<TF_PDf> reader = window_->Reader();
        ASSERT_TRUE(reader);
        // Earlier rounds opened videos too, so the count starts again from zero.
        player_->OpenedURLs.clear();
        if (c.openedBefore) {
            // The player gets the video at once, but the reader stays up until the open is
            // reported. That report then comes inside the print dialog, where the reader can't be
            // deleted yet.
            window_->WMCopyData(QByteArray::fromStdString(c.course.string()));
            ASSERT_EQ(player_->OpenedURLs.size(), 1u);
        } else {
            // The engine tells of the open from the event loop.
            player_->OpenAction = [&](const std::string&) {
                QTimer::singleShot(0, window_.get(), [&] { player_->OnFileOpen(); });
            };
        }
        bool readerKept = false;
        std::size_t openedInside = 99;
        {
            const TRealBoxes boxes;
            TInsideModal inside([&] {
                if (c.openedBefore)
                    player_->OnFileOpen();
                else
                    window_->WMCopyData(QByteArray::fromStdString(c.course.string()));
                // Gives a wrongly early close every chance to happen: pending events run and
                // posted deletions are carried out while the dialog is still open. A reader
                // already marked for deletion would be gone at the null check below.
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                openedInside = player_->OpenedURLs.size();
                readerKept = !reader.isNull();
            });
            // Ctrl+Print opens the reader's print dialog, and the call returns after the dialog
            // has closed.
            QTest::keyClick(&reader->Viewer(), Qt::Key_Print, Qt::ControlModifier);
            ASSERT_TRUE(inside.Came());
        }
        EXPECT_TRUE(readerKept) << "the reader lives while its dialog runs";
        // The video handed over beforehand was opened once already. A PDF doesn't open anything in
        // the player in any case, so for that course readerKept is the check that counts.
        EXPECT_EQ(openedInside, c.openedBefore ? 1u : 0u);
        // reader still refers to the first reader, so this waits for the new course and for the
        // old reader's deletion, even where a new reader has taken its place.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window_->CurrentCourseFile == c.course.string() && !reader; }));
        const bool video = c.course == video_;
        EXPECT_EQ(window_->isVisible(), video);
        if (video) {
            EXPECT_EQ(window_->Reader(), nullptr);
        } else {
            ASSERT_NE(window_->Reader(), nullptr);
            EXPECT_TRUE(window_->Reader()->isVisible());
            EXPECT_EQ(window_->Reader()->aFileName, next.string());
        }
        EXPECT_TRUE(test::EndRequests().empty());
        player_->OpenAction = nullptr;
        // Closing the reader this way doesn't end the program; the check for no end requests in
        // the next round would notice it.
        window_->CloseReader();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The reader's print job handles pending events between its sheets: a
// course handed over then comes after the job, and the reader printing is
// not deleted under its own print call.
TEST_F(MainWindowTest, CourseHandedOverWhileTheReaderPrintsComesAfterTheJob) {
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    const std::string one = (dir_ / "one.pdf").string();
    const fs::path three = dir_ / "three.pdf";
    // Takes the same one-page file three times. The job needs several sheets, since it is between
    // them that it handles events.
    orivant::test::run({"qpdf", "--empty", "--pages", one, one, one, "--", three.string()});
    const fs::path printed = dir_ / "three pages.ovt";
    writeFile(printed, test::CourseBytes(readFile(three), '1', "PDF-3"));
    const fs::path next = dir_ / "next pdf.ovt";
    writeFile(next, test::CourseBytes(readFile(dir_ / "one.pdf"), '1', "PDF-2"));
    const fs::path out = dir_ / "printed.pdf";
    // The engine tells of a video's open from the event loop.
    player_->OpenAction = [&](const std::string&) {
        QTimer::singleShot(0, window_.get(), [&] { player_->OnFileOpen(); });
    };
    for (const fs::path& course : {video_, next}) {
        SCOPED_TRACE(course.filename().string());
        // Removed so that the page count below can't come from the round before.
        fs::remove(out);
        window_->show();
        window_->OpenCourseFile(printed.string());
        QPointer<TF_PDf> reader = window_->Reader();
        ASSERT_TRUE(reader);
        bool handedOver = false;
        // Replaces the print dialog: the job is sent to a PDF file, and returning true lets it go
        // ahead.
        reader->Viewer().OnPrintDialog = [&](TqzPDFPrinter& p) {
            p.Printer().setOutputFormat(QPrinter::PdfFormat);
            p.Printer().setOutputFileName(QString::fromStdString(out.string()));
            // The later start's course arrives once the job runs.
            QTimer::singleShot(0, window_.get(), [&] {
                // Posted from the dialog's callback, so it can't run until the job handles events.
                // handedOver is checked straight after the key click, which proves that the course
                // arrived during the job and not after it.
                window_->WMCopyData(QByteArray::fromStdString(course.string()));
                handedOver = true;
            });
            return true;
        };
        QTest::keyClick(&reader->Viewer(), Qt::Key_Print, Qt::ControlModifier);
        EXPECT_TRUE(handedOver) << "the course came while the job ran";
        EXPECT_TRUE(reader) << "the reader lives until its print call has returned";
        // All three pages must be in the output, so the arriving course neither stopped the job
        // nor shortened it.
        const auto info = orivant::test::run({"pdfinfo", out.string()});
        EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out << info.err;
        EXPECT_TRUE(QTest::qWaitFor([&] { return window_->CurrentCourseFile == course.string() && !reader; }));
        EXPECT_TRUE(test::EndRequests().empty());
        window_->CloseReader();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    player_->OpenAction = nullptr;
}

// What follows the failure box is for the course that failed: a course
// opened while the box showed plays on.
TEST_F(MainWindowTest, ClosingTheFailureBoxLeavesACourseOpenedMeanwhile) {
    // The handler below runs in the middle of OnOpenFailed and plays another course there. When it
    // returns, the failure's remaining steps, such as stopping playback and resetting the state
    // text, must see that the failed course is no longer the one being opened.
    const fs::path bad = dir_ / "bad.ovt";
    writeFile(bad, test::CourseBytes("b", '0', "B"));
    window_->OpenCourseFile(bad.string());
    int stops = -1;
    auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        test::Messages().push_back(r.text);
        PlayVideo(video_);
        // Taken after the new course has started, so that any further stop can only come from the
        // steps after the box.
        stops = player_->StopCount;
    });
    player_->OnOpenFailed();
    platform::SetMessageBoxHandler(std::move(previous));
    ASSERT_EQ(test::Messages().size(), 1u);
    EXPECT_NE(test::Messages()[0].find(bad.filename().string()), std::string::npos);
    EXPECT_EQ(player_->StopCount, stops);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    EXPECT_EQ(window_->CurrentCourseFile, video_.string());
    // Stays set after a successful open, while a failed open empties it.
    EXPECT_EQ(window_->OpeningCourseFile(), video_.string());
}

// The reader ends the program only while the main window waits hidden
// behind it; with the main window on the screen, it just goes.
TEST_F(MainWindowTest, ClosingTheReaderWhileTheMainWindowShowsLeavesTheProgramRunning) {
    window_->show();
    window_->OpenCourseFile(pdf_.string());
    ASSERT_NE(window_->Reader(), nullptr);
    // Opening the PDF has hidden the main window; it is shown again to set up the case under test.
    window_->show();
    window_->Reader()->close();
    EXPECT_TRUE(test::EndRequests().empty());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, ClosingTheReaderEndsTheProgramWithExitCodeZero) {
    // The block runs in a child process, so the real exit ends that child and not the test run.
    // Without a handler the program ends itself; if close() returned instead, the exit code would
    // be 3 and the test would fail.
    EXPECT_EXIT(
        {
            SetProcessEndHandler(nullptr);
            window_->show();
            window_->OpenCourseFile(pdf_.string());
            window_->Reader()->close();
            std::exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheProgramWithExitCodeZero) {
    // As for the reader, but with a video playing, so the exit also has to work while a course is
    // open.
    EXPECT_EXIT(
        {
            SetProcessEndHandler(nullptr);
            window_->show();
            PlayVideo(video_);
            window_->close();
            std::exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
}

// The engine's demuxer reading real media through the window's handlers,
// trailer attached: the duration it finds matches ffprobe's for the media
// alone.
class MemoryDemuxTest : public MainWindowTest {
protected:
    // Encodes one two-second clip per container, once for the whole suite. Without the tools
    // media_ stays null, and the test skips itself on that.
    static void SetUpTestSuite() {
        if (!orivant::test::haveTool("ffmpeg") || !orivant::test::haveTool("ffprobe")) return;
        media_ = new TempDir;
        const std::vector<std::vector<std::string>> encoders = {
            {"mp4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
            {"mkv", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
            {"ts", "-c:v", "mpeg2video", "-c:a", "mp2"},
            {"webm", "-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libopus"},
        };
        for (const auto& e : encoders) {
            std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                             "sine=frequency=440:sample_rate=48000:duration=2"};
            // The first entry is the file's extension and the rest are encoder options, so the
            // copy starts at the second.
            argv.insert(argv.end(), e.begin() + 1, e.end());
            argv.push_back("-shortest");
            argv.push_back((*media_ / ("clip." + e[0])).string());
            auto r = orivant::test::run(argv);
            ASSERT_EQ(r.exitCode, 0) << e[0] << ": " << r.err;
        }
        ASSERT_TRUE(media::FFLoader().Load(media::RequiredLibraries)) << media::FFLoader().LastErrMsg();
        media::RegisterMemoryProtocol(false);
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    // A plain pointer because its life is that of the suite: created in SetUpTestSuite, deleted in
    // TearDownTestSuite, where deleting null does no harm.
    static TempDir* media_;
};
TempDir* MemoryDemuxTest::media_ = nullptr;

TEST_F(MemoryDemuxTest, DurationThroughMemoryMatchesFfprobe) {
    if (!media_) GTEST_SKIP() << "ffmpeg missing";
    for (const char* ext : {"mp4", "mkv", "ts", "webm"}) {
        SCOPED_TRACE(ext);
        const fs::path clip = *media_ / (std::string("clip.") + ext);
        auto probe = orivant::test::run(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", clip.string()});
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        // The options above make ffprobe print the bare number of seconds, which std::stod can
        // read.
        const double reference = std::stod(probe.out);

        const fs::path course = dir_ / (PersianName + "." + ext + ".ovt");
        writeFile(course, test::CourseBytes(readFile(clip), '0', "ID"));
        // Stays negative if the lambda leaves early at a failed ASSERT, and the comparison below
        // then fails as well.
        double duration = -1;
        player_->OpenAction = [&](const std::string& url) {
            AVFormatContext* ic = media::avformat_alloc_context();
            ASSERT_GE(media::OpenMediaInput(&ic, url, nullptr, nullptr), 0);
            EXPECT_TRUE(window_->CourseStreamOpen());
            EXPECT_GE(media::avformat_find_stream_info(ic, nullptr), 0);
            // The duration is counted in units of 1/AV_TIME_BASE seconds; 2,000,000 gives 2.0.
            duration = double(ic->duration) / AV_TIME_BASE;
            media::CloseMediaInput(&ic);
        };
        window_->OpenCourseFile(course.string());
        // Allows 50 ms either way. The trailer lies behind the media, so a demuxer that looks at
        // the end of the file for its last timestamps meets bytes that are not media and must
        // still arrive at the same length.
        EXPECT_NEAR(duration, reference, 0.050);
        EXPECT_FALSE(window_->CourseStreamOpen()) << "closing the input closes the course";
    }
}

}  // namespace
}  // namespace orivant::app
