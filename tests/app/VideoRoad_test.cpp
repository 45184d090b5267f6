// The whole video road with the engine's own player: a course file with its
// trailer, served through the memory URL, played in the main window to its
// end, and the speed menu handing its speeds to the player. Every check is
// made in media time: a loaded machine slows the wall clock's view of it.
#include "AppTestSupport.h"
#include "PlayControl.h"
#include "U_Main.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orivant::test::readFile;
using orivant::test::TempDir;
using orivant::test::writeFile;

// Runs the main thread's events until APredicate holds or ASeconds pass.
bool RunUntil(const std::function<bool()>& APredicate, double ASeconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(ASeconds);
    while (!APredicate()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunFor(double ASeconds) {
    RunUntil([] { return false; }, ASeconds);
}

double ProbeDuration(const fs::path& AFile) {
    auto probe = orivant::test::run(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", AFile.string()});
    return probe.exitCode == 0 ? std::stod(probe.out) : -1;
}

// The clips, each made when a test first needs it (ctest runs every test
// in a process of its own): 3 s in each container, half a second, 6 s of
// key frames only for the seek bar, and a long one for the speed menu.
class VideoRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (orivant::test::haveTool("ffmpeg") && orivant::test::haveTool("ffprobe")) media_ = new TempDir;
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    static fs::path Clip(const std::string& AName) {
        static const std::map<std::string, std::vector<std::string>> kEncoders = {
            {"mp4", {"3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"mkv", {"3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"ts", {"3", "-c:v", "mpeg2video", "-c:a", "mp2"}},
            {"webm", {"3", "-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libopus"}},
            {"short.mp4", {"0.5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"keys.mp4", {"6", "-c:v", "libx264", "-preset", "ultrafast", "-g", "1", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"long.mp4", {"75", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        };
        const fs::path clip = *media_ / ("clip." + AName);
        if (fs::exists(clip)) return clip;
        const auto& e = kEncoders.at(AName);
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=160x120:rate=25:duration=" + e[0], "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=48000:duration=" + e[0]};
        argv.insert(argv.end(), e.begin() + 1, e.end());
        argv.push_back("-shortest");
        argv.push_back(clip.string());
        auto r = orivant::test::run(argv);
        EXPECT_EQ(r.exitCode, 0) << AName << ": " << r.err;
        return clip;
    }

    void SetUp() override {
        if (!media_) GTEST_SKIP() << "ffmpeg missing";
        test::ClearRecords();
        MakeWindow(CreateCoursePlayer());
    }
    // The main window over APlayer, in place of the one there is.
    void MakeWindow(std::unique_ptr<TCoursePlayer> APlayer) {
        if (window_) window_->StopPlayback();
        window_.reset();
        window_ = std::make_unique<TF_MainPlayer>(std::move(APlayer));
        ASSERT_TRUE(window_->FFPlayer1().AVLibLoaded()) << window_->FFPlayer1().LastErrMsg();
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
        fs::create_directories(dir_ / "Archive");
        window_->resize(480, 360);
        window_->show();
    }
    void TearDown() override {
        if (window_) window_->StopPlayback();
        window_.reset();
        test::ClearRecords();
    }

    // Wraps a clip in a course file and opens it; true once playback runs.
    bool OpenCourse(const std::string& AClip) {
        const fs::path course = dir_ / ("lesson " + AClip + ".ovt");
        writeFile(course, test::CourseBytes(readFile(Clip(AClip)), '0', "ID-" + AClip));
        window_->OpenCourseFile(course.string());
        return RunUntil([&] { return window_->CurrentCourseFile == course.string(); }, 10);
    }
    bool Playing() const { return window_->FFPlayer1().CurrentPTS() != NoPlayTime && window_->CourseStreamOpen(); }

    static TempDir* media_;
    TempDir dir_;
    std::unique_ptr<TF_MainPlayer> window_;
};
TempDir* VideoRoadTest::media_ = nullptr;

TEST_F(VideoRoadTest, EachContainerPlaysThroughMemoryToItsEnd) {
    std::int64_t first = NoPlayTime, last = NoPlayTime;
    window_->FFPlayer1().OnPosition = [&, shell = window_->FFPlayer1().OnPosition](std::int64_t pts) {
        if (first == NoPlayTime) first = pts;
        last = pts;
        shell(pts);
    };
    for (const char* ext : {"mp4", "mkv", "ts", "webm"}) {
        SCOPED_TRACE(ext);
        const double reference = ProbeDuration(Clip(ext));
        ASSERT_GT(reference, 0);
        first = last = NoPlayTime;
        ASSERT_TRUE(OpenCourse(ext)) << test::Messages().size();
        const std::int64_t duration = window_->DurationMicroseconds;
        EXPECT_NEAR(double(duration) / 1e6, reference, 0.050);
        EXPECT_EQ(window_->LB_TotalTime->text(), QString::fromStdString(FormatPlayTime(duration)));
        // The shell stops the playback itself once the end is reached. The
        // stop is judged by media time, the only clock a loaded machine keeps.
        ASSERT_TRUE(RunUntil([&] { return !window_->CourseStreamOpen(); }, reference + 10)) << "no stop at the end";
        EXPECT_GE(last, duration - 200000) << "the stop came before the end";
        EXPECT_LT(first, duration / 2) << "the media was not played from its start";
        EXPECT_FALSE(window_->Prog_Player->isEnabled()) << "the bar stands for no course after the end";
        EXPECT_EQ(window_->LB_CurentTime->text(), QStringLiteral("00:00:00"));
        EXPECT_TRUE(test::Messages().empty());
    }
}

// The program's windows go while a video plays: the player stops before the
// course stream it reads goes (the sanitizer build sees any read of a freed
// stream).
TEST_F(VideoRoadTest, WindowEndedWhilePlayingStopsThePlayerFirst) {
    ASSERT_TRUE(OpenCourse("mp4"));
    ASSERT_TRUE(RunUntil([&] { return Playing(); }, 5));
    RunFor(0.3);
    window_.reset();
    EXPECT_TRUE(test::Messages().empty());
}

// Both time texts read "00:00:00" all through a clip under a second; the
// end still comes from the position, not from the texts meeting.
TEST_F(VideoRoadTest, HalfASecondClipPlaysToItsEnd) {
    std::int64_t first = NoPlayTime, last = NoPlayTime;
    window_->FFPlayer1().OnPosition = [&, shell = window_->FFPlayer1().OnPosition](std::int64_t pts) {
        if (first == NoPlayTime) first = pts;
        last = pts;
        shell(pts);
    };
    ASSERT_TRUE(OpenCourse("short.mp4"));
    const std::int64_t duration = window_->DurationMicroseconds;
    ASSERT_TRUE(RunUntil([&] { return !window_->CourseStreamOpen(); }, 10));
    EXPECT_GE(last, duration - 200000) << "stopped before the end";
    EXPECT_LT(first, duration / 2) << "the media was not played from its start";
    EXPECT_TRUE(test::Messages().empty());
}

// A clip written through a pipe carries no length (ffprobe says "N/A"), so
// the time texts never meet: the end of playback alone ends the course.
TEST_F(VideoRoadTest, CourseOfUnknownLengthStopsAtItsEnd) {
    const fs::path clip = *media_ / "clip.piped.mkv";
    auto made = orivant::test::run(
        {"sh", "-c",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi -i "
         "sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
         "-c:a aac -shortest -f matroska pipe:1 > '" + clip.string() + "'"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto probe = orivant::test::run(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", clip.string()});
    ASSERT_EQ(probe.exitCode, 0);
    ASSERT_EQ(probe.out.substr(0, 3), "N/A") << "the piped clip still has a length";
    std::int64_t last = NoPlayTime;
    ASSERT_TRUE(OpenCourse("piped.mkv"));
    window_->FFPlayer1().OnPosition = [&, shell = window_->FFPlayer1().OnPosition](std::int64_t pts) {
        last = pts;
        shell(pts);
    };
    EXPECT_EQ(window_->LB_TotalTime->text(), QStringLiteral("N/A"));
    ASSERT_TRUE(RunUntil([&] { return !window_->CourseStreamOpen(); }, 15)) << "no stop at the end";
    EXPECT_GE(last, 2'800'000) << "the stop came before the end";
    EXPECT_EQ(window_->LB_CurentTime->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(test::Messages().empty());
}

// Runs a call once, when the watched widget is shown.
class TOnFirstShow : public QObject {
public:
    TOnFirstShow(QWidget* AWidget, std::function<void()> ACall) : FCall(std::move(ACall)) {
        AWidget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Show && FCall) std::exchange(FCall, nullptr)();
        return false;
    }

private:
    std::function<void()> FCall;
};

// Two courses handed over back to back (two later starts from a file
// manager): the second arrives while the shell is still inside the first
// one's open, which lets messages run, or inside the course open handler,
// which the player's read thread waits for. The program keeps answering
// and plays the last course handed over, with nothing to tell the user.
TEST_F(VideoRoadTest, TwoCoursesHandedOverBackToBackPlayTheLast) {
    auto course = [&](const std::string& AName, const std::string& AClip) {
        const fs::path file = dir_ / (AName + ".ovt");
        writeFile(file, test::CourseBytes(readFile(Clip(AClip)), '0', "ID-" + AName));
        return file;
    };
    const fs::path first = course("first", "mp4"), second = course("second", "mkv"), playing = course("playing", "ts");
    auto handOver = [&](const fs::path& AFile) { window_->WMCopyData(QByteArray::fromStdString(AFile.string())); };
    auto handOverQueued = [&](const fs::path& AFile) {
        QTimer::singleShot(0, window_.get(), [&, AFile] { handOver(AFile); });
    };
    enum class Where { InsideTheOpen, InsideTheOpenHandler, WhileACoursePlays };
    for (const Where where : {Where::InsideTheOpen, Where::InsideTheOpenHandler, Where::WhileACoursePlays}) {
        SCOPED_TRACE(where == Where::InsideTheOpen          ? "inside the first course's open"
                     : where == Where::InsideTheOpenHandler ? "inside the course open handler"
                                                            : "while a course plays");
        test::ClearRecords();
        std::unique_ptr<TOnFirstShow> watch;
        if (where == Where::WhileACoursePlays) {
            handOver(playing);
            ASSERT_TRUE(RunUntil([&] { return window_->CurrentCourseFile == playing.string() && Playing(); }, 10));
        }
        if (where == Where::InsideTheOpenHandler)
            watch = std::make_unique<TOnFirstShow>(window_->Panel_PW, [&] { handOverQueued(second); });
        else
            handOverQueued(second);
        handOver(first);
        ASSERT_TRUE(RunUntil([&] { return window_->CurrentCourseFile == second.string() && Playing(); }, 20))
            << "playing: " << window_->CurrentCourseFile;
        const std::int64_t at = window_->FFPlayer1().CurrentPTS();
        ASSERT_TRUE(RunUntil([&] { return window_->FFPlayer1().CurrentPTS() > at + 300000; }, 10))
            << "the last course stands still";
        EXPECT_EQ(window_->CurrentCourseFile, second.string());
        EXPECT_EQ(window_->LB_FileName->text().toStdString(), second.stem().string());
        EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
        EXPECT_TRUE(test::Messages().empty()) << test::Messages().front();
        window_->StopPlayback();
        EXPECT_FALSE(window_->CourseStreamOpen());
    }
}

// The engine's own player under the window, every call passed on; the
// speeds and clocks the window asks for are written down.
class TSpeedRecordingPlayer : public TCoursePlayer {
public:
    explicit TSpeedRecordingPlayer(std::unique_ptr<TCoursePlayer> AInner) : FInner(std::move(AInner)) {
        FInner->OnFileOpen = [this] {
            if (OnFileOpen) OnFileOpen();
        };
        FInner->OnOpenFailed = [this] {
            if (OnOpenFailed) OnOpenFailed();
        };
        FInner->OnPosition = [this](std::int64_t APTS) {
            if (OnPosition) OnPosition(APTS);
        };
        FInner->OnEnd = [this] {
            if (OnEnd) OnEnd();
        };
    }
    bool AVLibLoaded() const override { return FInner->AVLibLoaded(); }
    bool LoadAVLib(const std::string& APath) override { return FInner->LoadAVLib(APath); }
    bool InitSDL() override { return FInner->InitSDL(); }
    std::vector<std::string> AudioDevices() const override { return FInner->AudioDevices(); }
    std::string AudioDevice() const override { return FInner->AudioDevice(); }
    void SetAudioDevice(const std::string& ADevice) override { FInner->SetAudioDevice(ADevice); }
    bool TryOpen(const std::string& AURL, QWidget* AScreen) override { return FInner->TryOpen(AURL, AScreen); }
    void Stop() override { FInner->Stop(); }
    std::string LastErrMsg() const override { return FInner->LastErrMsg(); }
    void Pause() override { FInner->Pause(); }
    void Resume() override { FInner->Resume(); }
    bool Paused() override { return FInner->Paused(); }
    void Seek(std::int64_t APTS) override { FInner->Seek(APTS); }
    std::int64_t CurrentPTS() const override { return FInner->CurrentPTS(); }
    std::int64_t Duration() const override { return FInner->Duration(); }
    void SetAudioVolume(std::uint8_t AVolume) override { FInner->SetAudioVolume(AVolume); }
    void SetMute(bool AMute) override { FInner->SetMute(AMute); }
    void SetPlaybackSpeed(double ASpeed) override {
        Speed = ASpeed;
        FInner->SetPlaybackSpeed(ASpeed);
    }
    void SetMasterClock(TMasterClock AClock) override {
        MasterClock = AClock;
        FInner->SetMasterClock(AClock);
    }

    double Speed = 1.0;
    TMasterClock MasterClock = TMasterClock::Audio;

private:
    std::unique_ptr<TCoursePlayer> FInner;
};

// Each item of the menu hands its speed to the player, on the clock that
// follows it (the external one away from the normal speed, the sound's at
// it), and the playback goes on at it: the position moves on in media time.
// How fast media time runs against the sound played at each speed is the
// engine's to show (its own tests count the samples the time-stretcher
// gives out); the wall clock has no say here, as a loaded machine runs
// every clock behind it.
TEST_F(VideoRoadTest, EachSpeedItemPlaysAtItsSpeed) {
    auto recording = std::make_unique<TSpeedRecordingPlayer>(CreateCoursePlayer());
    TSpeedRecordingPlayer& player = *recording;
    MakeWindow(std::move(recording));
    ASSERT_TRUE(OpenCourse("long.mp4"));
    ASSERT_TRUE(RunUntil([&] { return Playing(); }, 5));
    const auto actions = window_->SpeedGroup->actions();
    ASSERT_EQ(actions.size(), qsizetype(SpeedItems.size()));
    // Fastest first and Normal last, so the way back to 1.0 is checked too.
    for (int index = 0; index < int(actions.size()); ++index) {
        SCOPED_TRACE(std::string(SpeedItems[std::size_t(index)].Caption));
        const int step = SpeedItems[std::size_t(index)].Step;
        actions[index]->trigger();
        EXPECT_EQ(player.Speed, SpeedOfStep(step));
        EXPECT_EQ(player.MasterClock, step == 0 ? TMasterClock::Audio : TMasterClock::External);
        const std::int64_t at = window_->FFPlayer1().CurrentPTS();
        ASSERT_NE(at, NoPlayTime);
        EXPECT_TRUE(RunUntil([&] { return window_->FFPlayer1().CurrentPTS() > at + 500000; }, 20))
            << "the playback stands still at this speed";
    }
    EXPECT_EQ(player.Speed, 1.0);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    EXPECT_TRUE(test::Messages().empty());
}


// A click on the bar while paused (or paused before the click's resume
// comes): the playback stays paused at the clicked place, the bar and the
// time show it, and play goes on from there, not from where it was paused.
// Every picture of this clip is a key frame, so a seek lands on the very
// picture asked for (with fewer, on the key frame before it: where the
// picture, the bar and the playback then all are).
TEST_F(VideoRoadTest, PausedBarClickShowsThePlaceAndPlaysOnFromIt) {
    std::vector<std::int64_t> positions;
    window_->FFPlayer1().OnPosition = [&, shell = window_->FFPlayer1().OnPosition](std::int64_t pts) {
        positions.push_back(pts);
        shell(pts);
    };
    constexpr std::int64_t Frame = 40000;
    for (const bool pauseFirst : {true, false}) {
        SCOPED_TRACE(pauseFirst ? "paused, then a click" : "a click, then paused");
        ASSERT_TRUE(OpenCourse("keys.mp4"));
        ASSERT_TRUE(RunUntil([&] { return Playing() && window_->FFPlayer1().CurrentPTS() > 400000; }, 10));
        const int width = window_->Prog_Player->width();
        ASSERT_GT(width, 0);
        const std::int64_t target = TimeAtPixel(width / 2, width, window_->DurationMicroseconds);
        if (pauseFirst) window_->Img_PlayClick();
        window_->Prog_PlayerMouseDown(width / 2);
        if (!pauseFirst) window_->Img_PlayClick();
        ASSERT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
        // The picture of the place is shown and reported.
        ASSERT_TRUE(RunUntil([&] { return std::llabs(window_->FFPlayer1().CurrentPTS() - target) <= Frame; }, 10))
            << "paused at " << window_->FFPlayer1().CurrentPTS() << ", target " << target;
        RunFor(0.3);
        EXPECT_LE(std::llabs(window_->FFPlayer1().CurrentPTS() - target), Frame) << "moved on while paused";
        EXPECT_NEAR(double(window_->Prog_Player->value()), double(ProgressPosition(target, window_->DurationMicroseconds)),
                    double(ProgressMax) * Frame / double(window_->DurationMicroseconds));
        EXPECT_EQ(window_->LB_CurentTime->text(), QString::fromStdString(FormatPlayTime(target)));
        EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
        positions.clear();
        window_->Img_PlayClick();
        ASSERT_TRUE(RunUntil([&] { return !positions.empty(); }, 10)) << "no position after play";
        EXPECT_GE(positions.front(), target - Frame) << "played from before the place";
        EXPECT_LE(positions.front(), target + 500000) << "played from after the place";
        EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
        window_->StopPlayback();
        EXPECT_TRUE(test::Messages().empty());
    }
}

}  // namespace
}  // namespace orivant::app
