// Opening files into the player's record and its read thread: durations and
// start times, frame lists through "memory:" and directly, seeking, end of
// file and of playback, the read time-out and failed opens, compared with
// what ffprobe says about the same clips.

#include "FFReadThread.h"

#include "ClipFixture.h"
#include "EngineFixture.h"
#include "FFBasePlay.h"
#include "FFLoad.h"
#include "FFVideoState.h"
#include "LogCapture.h"
#include "MemoryFixture.h"
#include "SDL2Stubs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

// Clips with a key frame every 12 pictures, so that seeks have somewhere
// to land; made once for the whole program.
struct Clips {
    // Holds the clips that the paths in files point to, so it must live as long as they are used.
    TempDir dir;
    std::map<std::string, std::filesystem::path> files;
    // Each clip's whole content, for the tests that serve it from memory through a ByteSource.
    std::map<std::string, std::string> bytes;
};

// The static is initialised by the first caller, which pays for encoding all the clips. The object
// is never deleted, so references into it stay valid in every later test.
Clips& SharedClips() {
    static Clips* clips = [] {
        auto* c = new Clips;
        for (ClipKind kind : ClipKinds()) {
            // The loop variable is a copy, so the extra options do not reach the kinds the tests
            // are parametrised with. With at most 12 pictures per group, a clip of 50 pictures has
            // at least five key frames.
            kind.Codecs.insert(kind.Codecs.end(), {"-g", "12"});
            std::filesystem::create_directories(c->dir.path() / kind.Name);
            const auto file = MakeClip(c->dir.path() / kind.Name, kind, "2");
            c->files[kind.Name] = file;
            c->bytes[kind.Name] = orivant::test::readFile(file);
        }
        return c;
    }();
    return *clips;
}

// ffprobe prints seconds as a decimal, so "2.000000" becomes 2000000. Rounding matters: the
// product in floating point can fall just below the whole number, and cutting it off would lose a
// microsecond.
std::int64_t ProbeMicroseconds(const std::filesystem::path& file, const char* entry) {
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-show_entries", std::string("format=") + entry, "-of",
                                       "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::llround(std::stod(r.out) * 1000000);
}

// ffprobe's key-frame times of the video stream (in its time base).
std::vector<std::int64_t> ProbeKeyFrames(const std::filesystem::path& file) {
    // With -skip_frame nokey the decoder drops everything but key frames, so each line printed is
    // the time of one of them.
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v", "-skip_frame", "nokey",
                                       "-show_entries", "frame=best_effort_timestamp", "-of", "default=nw=1:nk=1",
                                       file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::int64_t> keys;
    std::istringstream lines(r.out);
    // Blank lines are passed over because std::stoll throws on an empty string.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) keys.push_back(std::stoll(line));
    return keys;
}

// Serial is the generation of the packet queue the picture was decoded from; a seek starts a new
// one, which is how pictures from before and after it are told apart.
struct Picture {
    std::int64_t Pts;  // in the stream's time base
    int Serial;
};

// The player with the video output and event delivery left out: pictures
// are written down as they are queued, the end of playback is counted.
class RecordingPlayer : public TFFBasePlayer {
public:
    // One decoding thread per stream: the codec's own worker threads hand
    // buffers over through atomics the thread checker cannot see.
    RecordingPlayer() { FOptions.opt_default("threads", "1"); }
    // Turns the seconds back into stream ticks so they can be compared exactly with ffprobe's:
    // with a time base of 1/90000, 0.04 s gives 3600. Rounding removes the error the trip through
    // double leaves.
    int QueuePicture(TVideoState* is, AVFrame* frame, double pts, double, std::int64_t, int serial) override {
        const AVRational tb = is->video_st.load()->time_base;
        {
            std::lock_guard guard(FLock);
            FPictures.push_back({std::llround(pts * tb.den / tb.num), serial});
        }
        // Only the numbers are kept, so the frame's buffers are released here; no picture queue
        // takes them over.
        av_frame_unref(frame);
        // Stands in for the output showing the first picture after a seek.
        if (serial == is->videoq.serial) FPictEvent.SetEvent();
        FChanged.notify_all();
        return 0;
    }
    // States other than psEnd are ignored. The count changes under FLock, so a waiter cannot miss
    // it between testing its condition and going to sleep.
    void ReportPlayState(TPlayState state) override {
        if (state != psEnd) return;
        {
            std::lock_guard guard(FLock);
            ++FEnds;
        }
        FChanged.notify_all();
    }
    // Counted in an atomic, as tests read it in a polling loop without taking FLock.
    void OpenFailed(TVideoState*, int) override { ++FFailures; }

    // Waits until the end of playback was reported `count` times.
    bool WaitForEnds(int count) {
        // The count runs from the player's construction and is never reset: after one end, a test
        // that seeks waits for 2, then 3. An end reported before the call still satisfies it;
        // after 20 seconds it gives up and returns false.
        std::unique_lock guard(FLock);
        return FChanged.wait_for(guard, 20s, [&] { return FEnds >= count; });
    }
    int Ends() {
        std::lock_guard guard(FLock);
        return FEnds;
    }
    std::vector<Picture> Pictures() {
        // Hands out a copy, so the caller can walk the list while decoding goes on adding to it.
        std::lock_guard guard(FLock);
        return FPictures;
    }
    // Keeps the order of queueing. The lock is taken inside Pictures(); holding it here as well
    // would deadlock, since std::mutex is not recursive.
    std::vector<std::int64_t> PicturesOfSerial(int serial) {
        std::vector<std::int64_t> list;
        for (const Picture& p : Pictures())
            if (p.Serial == serial) list.push_back(p.Pts);
        return list;
    }
    std::atomic<int> FFailures{0};

private:
    std::mutex FLock;  // guards FPictures and FEnds
    std::condition_variable FChanged;
    std::vector<Picture> FPictures;
    int FEnds = 0;
};

class ReadThreadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        av_log_set_level(AV_LOG_QUIET);
        RegisterMemoryProtocol(false);
        // SDL's disk audio driver writes its samples to the file named here, so it has to be set
        // before an audio device is opened. Together with the dummy video driver, the tests need
        // neither sound card nor display.
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        ASSERT_TRUE(GetSDLLoader().Init(this, "disk", "dummy")) << GetSDLLoader().LastErrMsg();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the loader is released for the same owner that Init was given,
        // then the base fixture is torn down.
        GetSDLLoader().Quit(this);
        EngineTest::TearDown();
    }
};

// Best-effort times of ffprobe's video frames.
std::vector<std::int64_t> ProbeVideoTimes(const std::filesystem::path& file) {
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                       "frame=best_effort_timestamp", "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::int64_t> times;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::stoll(line));
    return times;
}

class ReadThreadClipTest : public ReadThreadTest, public ::testing::WithParamInterface<ClipKind> {};

TEST_P(ReadThreadClipTest, DurationStartTimeAndFramesAsFfprobeSaysThroughMemoryAndDirectly) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto& file = SharedClips().files.at(GetParam().Name);
    const auto expected = ProbeVideoTimes(file);
    // Keeps an empty answer from ffprobe from comparing equal to a player that queued nothing.
    ASSERT_EQ(expected.size(), 50u);

    ByteSource source(SharedClips().bytes.at(GetParam().Name));
    // The test's thread blocks in stream_open and WaitForEnds without running an event loop, so
    // the source's events must not depend on it.
    source.adapter.SetTriggerEventInMainThread(false);
    // Only the second round touches the source, which is why the events checked below hold a
    // single open. The source is declared outside the loop and so outlives the player reading from
    // it.
    for (const std::string& url : {file.string(), source.url("lesson")}) {
        SCOPED_TRACE(url);
        RecordingPlayer player;
        player.Faudio_disable = true;
        // The last argument makes the call wait for the outcome of the open, so the fields of the
        // state can be read straight afterwards.
        ASSERT_TRUE(stream_open(&player, url, nullptr, false, true)) << player.LastErrMsg();
        TVideoState* is = player.FVideoState;
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(is->FileDuration, ProbeMicroseconds(file, "duration"));
        EXPECT_EQ(is->StartTime, ProbeMicroseconds(file, "start_time"));
        EXPECT_EQ(is->audio_stream, -1);
        EXPECT_EQ(is->video_stream, 0);
        ASSERT_TRUE(player.WaitForEnds(1));
        EXPECT_EQ(player.PicturesOfSerial(is->videoq.serial), expected);
        // Closes the input before the events are examined, and ends the playback while the player
        // whose overrides it calls still exists.
        player.FreeVideoState();
    }
    // The memory events: one open with the private data, reads and seeks
    // (a size query as three seeks: here, the end, back), one close after
    // the input was closed.
    const auto ev = source.events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), "open lesson 1");
    EXPECT_EQ(ev.back(), "close");
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "close"), 1);
    // Leaves out the first and last event, so that i - 1 and i + 1 always exist.
    for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
        EXPECT_TRUE(ev[i] == "read" || ev[i].starts_with("seek ")) << ev[i];
        // An event reads "seek", offset, origin, the origin being 0 for the start, 1 for the
        // current position and 2 for the end.
        if (ev[i].starts_with("seek ") && ev[i].ends_with(" 2")) {
            EXPECT_EQ(ev[i - 1], "seek 0 1");
            EXPECT_TRUE(ev[i + 1].starts_with("seek ") && ev[i + 1].ends_with(" 0")) << ev[i + 1];
        }
    }
    EXPECT_FALSE(source.adapter.Opened());
}

TEST_P(ReadThreadClipTest, SeekLandsOnTheLastKeyFrameAndEndIsReportedOncePerSeek) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto& file = SharedClips().files.at(GetParam().Name);
    const auto keys = ProbeKeyFrames(file);
    const auto all = ProbeVideoTimes(file);
    ASSERT_GE(keys.size(), 4u);

    RecordingPlayer player;
    player.Faudio_disable = true;
    ASSERT_TRUE(stream_open(&player, file.string(), nullptr, false, true)) << player.LastErrMsg();
    TVideoState* is = player.FVideoState;
    ASSERT_TRUE(player.WaitForEnds(1));
    // Gives a wrongly repeated report time to arrive before the count is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(player.Ends(), 1) << "the end of playback is reported once";

    const AVRational tb = is->video_st.load()->time_base;
    const std::int64_t start = is->StartTime;
    // Between the third and the fourth key frame, two pictures after the third.
    const std::int64_t targetTs = keys[2] + 2 * (all[1] - all[0]);
    // stream_seek takes microseconds while targetTs is in stream ticks.
    const std::int64_t target = av_rescale_q(targetTs, tb, AV_TIME_BASE_Q);
    const int oldSerial = is->videoq.serial;
    stream_seek(&player, is, {}, true, target, 0);
    // The new serial must be in place when stream_seek returns, or the pictures asked for below
    // could be those of the old generation.
    EXPECT_NE(is->videoq.serial, oldSerial);
    ASSERT_TRUE(player.WaitForEnds(2)) << "the end is reported again after a seek";

    const auto after = player.PicturesOfSerial(is->videoq.serial);
    ASSERT_FALSE(after.empty());
    if (std::string_view(GetParam().Name) == "Ts") {
        // No index: the demuxer's search by time stamps lands on a key
        // frame near the target, not necessarily the one before it.
        EXPECT_NE(std::find(keys.begin(), keys.end(), after.front()), keys.end()) << after.front();
        // One key frame interval either way is the furthest the landing point may be off.
        EXPECT_LE(std::abs(after.front() - targetTs), keys[1] - keys[0]);
    } else {
        EXPECT_EQ(after.front(), keys[2]) << "target " << targetTs << " start " << start;
    }
    // From the landing point on, no picture may be missing or doubled: landing on picture 24 of 50
    // leaves 26. If the first one is unknown to ffprobe, the expected list is empty and the
    // comparison fails.
    const auto from = std::find(all.begin(), all.end(), after.front());
    EXPECT_EQ(after, std::vector<std::int64_t>(from, all.end()));
    // Nothing of an older generation is queued once the new one has begun.
    const auto pictures = player.Pictures();
    const auto firstNew = std::find_if(pictures.begin(), pictures.end(),
                                       [&](const Picture& p) { return p.Serial == is->videoq.serial; });
    for (auto p = firstNew; p != pictures.end(); ++p) EXPECT_EQ(p->Serial, is->videoq.serial);

    // A seek past the end: no picture, but the end is reported again.
    stream_seek(&player, is, {}, false, start + is->FileDuration + 5000000, 0);
    ASSERT_TRUE(player.WaitForEnds(3));
    // Leaves room for a demuxer that falls back to the last key frame; from there to the end is at
    // most one group of 12.
    EXPECT_TRUE(player.PicturesOfSerial(is->videoq.serial).size() <= 12u);
    player.FreeVideoState();
}

INSTANTIATE_TEST_SUITE_P(Clips, ReadThreadClipTest, ::testing::ValuesIn(ClipKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReadThreadTest, AudioAndVideoEndOnlyWhenBothDecodersFinished) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    const auto& file = SharedClips().files.at("Mp4");
    RecordingPlayer player;
    ASSERT_TRUE(stream_open(&player, file.string(), nullptr, false, true)) << player.LastErrMsg();
    TVideoState* is = player.FVideoState;
    EXPECT_GE(is->audio_stream, 0);
    EXPECT_GE(is->video_stream, 0);
    // In microseconds, with a tenth of a second to spare because audio is coded in whole frames
    // that need not fill two seconds exactly.
    EXPECT_NEAR(static_cast<double>(is->AudioDuration), 2e6, 1e5);
    EXPECT_GT(is->audio_hw_buf_size, 0);
    ASSERT_TRUE(player.WaitForEnds(1));
    // finished holds a serial, not a flag, so a decoder that ended in an older generation does not
    // count as done.
    EXPECT_EQ(is->auddec.finished, is->audioq.serial);
    EXPECT_EQ(is->viddec.finished, is->videoq.serial);
    EXPECT_EQ(frame_queue_nb_remaining(&is->sampq), 0);
    player.FreeVideoState();
    EXPECT_EQ(player.FAudioDeviceID, 0u);
}

TEST_F(ReadThreadTest, StalledReadHitsTheReadTimeOut) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    const std::string& bytes = SharedClips().bytes.at("Mkv");
    struct Case {
        const char* name;
        // At 0 not even the container's header arrives, so the open must fail; at half the file
        // the open succeeds and playback meets the stall.
        long long stallAt;  // where the application's source stops giving data
        bool openFails;
    } cases[] = {{"during the open", 0, true}, {"while playing", static_cast<long long>(bytes.size() / 2), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ByteSource source(bytes);
        source.adapter.SetTriggerEventInMainThread(false);
        source.stallAt = c.stallAt;
        RecordingPlayer player;
        player.Faudio_disable = true;
        player.SetReadTimeout(300);
        const bool opened = stream_open(&player, source.url(), nullptr, false, true);
        EXPECT_EQ(opened, !c.openFails) << player.LastErrMsg();
        if (opened) {
            TVideoState* is = player.FVideoState;
            // The aborted read counts as the end of the file; the loop goes
            // on asking until the file is closed.
            while (!log.contains("connecting/reading timeout") || !is->eof) std::this_thread::sleep_for(10ms);
            // A time-out does not close the file by itself; the state stays until FreeVideoState.
            EXPECT_NE(player.FVideoStateCB.load(), nullptr);
            EXPECT_LT(player.PicturesOfSerial(is->videoq.serial).size(), 50u);
        } else {
            EXPECT_EQ(player.FFailures, 1);
        }
        EXPECT_TRUE(log.contains("connecting/reading timeout"));
        player.FreeVideoState();
        EXPECT_EQ(source.events().back(), "close");
    }
}

TEST_F(ReadThreadTest, WithoutReadTimeOutAStalledReadEndsOnlyWithTheClose) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    const std::string& bytes = SharedClips().bytes.at("Ts");
    LogCapture log;
    ByteSource source(bytes);
    source.adapter.SetTriggerEventInMainThread(false);
    source.stallAt = static_cast<long long>(bytes.size() / 2);
    RecordingPlayer player;
    player.Faudio_disable = true;
    player.SetReadTimeout(0);
    // Does not wait for the open: with the time-out off, an open that ran into the stall itself
    // would block the test for good.
    ASSERT_TRUE(stream_open(&player, source.url(), nullptr, false, false)) << player.LastErrMsg();
    std::this_thread::sleep_for(400ms);
    EXPECT_NE(player.FVideoStateCB.load(), nullptr) << "still reading";
    EXPECT_FALSE(log.contains("connecting/reading timeout"));
    // Has to break off the read that is still blocked; the message checked next tells this from a
    // time-out.
    player.FreeVideoState();
    EXPECT_TRUE(log.contains("connecting/reading broken"));
}

TEST_F(ReadThreadTest, FailedOpensReportTheirReason) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const auto junk = dir.path() / "junk.mp4";
    orivant::test::writeFile(junk, std::string(4096, 'x'));
    const std::string clip = SharedClips().files.at("Mkv").string();
    ByteSource refusing(SharedClips().bytes.at("Mkv"));
    refusing.acceptOpen = false;
    refusing.adapter.SetTriggerEventInMainThread(false);
    struct Case {
        std::string url;
        bool noVideo, noAudio;
        // An empty text is found in any string, so for those cases only the failure itself is
        // checked.
        const char* message;  // part of LastErrMsg
    } cases[] = {
        {(dir.path() / "missing.mkv").string(), false, false, "No such file or directory"},
        {junk.string(), false, false, "Invalid data found"},
        {"memory:999999", false, false, ""},
        {refusing.url(), false, false, ""},
        {clip, true, true, "There is not any stream to play while audio and video/display disabled at the same time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The open runs once on the read thread and once on the caller's; both must leave the
        // player equally empty, without a call to FreeVideoState.
        for (bool inCaller : {false, true}) {
            RecordingPlayer player;
            player.Fvideo_disable = c.noVideo;
            player.Faudio_disable = c.noAudio;
            player.FOpenInCallerThread = inCaller;
            EXPECT_FALSE(stream_open(&player, c.url, nullptr, false, true));
            EXPECT_EQ(player.FRecord, nullptr);
            EXPECT_EQ(player.FVideoState.load(), nullptr);
            EXPECT_NE(player.LastErrMsg().find(c.message), std::string::npos) << player.LastErrMsg();
        }
    }
    // One refused open for each of the two rounds, and no close, since nothing was opened.
    EXPECT_TRUE(refusing.events().size() == 2 && refusing.events()[0].starts_with("open"));
}

TEST_F(ReadThreadTest, OpenWithoutWaitingReportsTheFailureThroughItsHook) {
    RecordingPlayer player;
    // True only says that the open was started; the failure arrives later through OpenFailed.
    EXPECT_TRUE(stream_open(&player, "/nonexistent/clip.mkv", nullptr, false, false));
    while (player.FFailures == 0) std::this_thread::sleep_for(10ms);
    // Unlike after a waited open, the record remains and keeps the failure until the caller frees
    // it.
    EXPECT_EQ(player.FRecord->FileOpened, -2);
    player.FreeVideoState();
}

TEST_F(ReadThreadTest, DisplayRectFitsAndCentres) {
    struct Case {
        int sw, sh, pw, ph;
        AVRational sar;
        // 0 leaves the shape to the picture and its pixel aspect; another value overrides both.
        // With 2.0 in 640x480 the height is 640 / 2 = 320, centred at y = (480 - 320) / 2 = 80.
        float aspect;
        TDisplayRect want;
    } cases[] = {
        {640, 480, 320, 240, {0, 1}, 0, {0, 0, 640, 480}},
        {800, 480, 320, 240, {1, 1}, 0, {80, 0, 640, 480}},
        {640, 480, 1280, 720, {1, 1}, 0, {0, 60, 640, 360}},
        {640, 480, 720, 576, {16, 15}, 0, {0, 0, 640, 480}},
        {640, 480, 320, 240, {1, 1}, 2.0f, {0, 80, 640, 320}},
        {1, 1, 1920, 1080, {1, 1}, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        // Pixel aspect widens the picture before fitting: 720 * 16 / 15 = 768, and 768x576 is 4:3,
        // which fills 640x480. An aspect of 0/1 counts as square, and a side never shrinks below
        // 1.
        const TDisplayRect r = calculate_display_rect(0, 0, c.sw, c.sh, c.pw, c.ph, c.sar, c.aspect);
        EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::tie(c.want.x, c.want.y, c.want.w, c.want.h))
            << c.pw << "x" << c.ph << " in " << c.sw << "x" << c.sh;
    }
    TFFBasePlayer player;
    player.SetDefaultWindowSize(720, 576, {16, 11});
    // 720 * 16 / 11 is about 1047.3, brought down to the even width 1046.
    EXPECT_EQ(player.Fdefault_width, 1046);
    EXPECT_EQ(player.Fdefault_height, 576);
}

}  // namespace
}  // namespace orivant::media::test
