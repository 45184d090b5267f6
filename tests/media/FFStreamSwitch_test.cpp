// Switching the open audio, video and subtitle streams of a playing file:
// the sound changes to the other stream's tone and playback still reaches
// the end; indexes that cannot be taken are refused with their reason.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFVideoState.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

// Video, then two tones: stream 1 at 440 Hz, stream 2 at 1760 Hz.
struct TwoToneClip {
    // Declared before file, because members are built in this order and file takes its path from
    // dir.
    TempDir dir;
    std::filesystem::path file = dir.path() / "two-tones.mkv";
    TwoToneClip() {
        // The three -map options fix the stream numbers the tests rely on: 0 is the picture, 1 the
        // low tone and 2 the high one.
        const auto r = orivant::test::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f",
             "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-f", "lavfi", "-i",
             "sine=frequency=1760:sample_rate=44100:duration=2", "-map", "0", "-map", "1", "-map", "2", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", "-c:a", "mp2", file.string()});
        // A constructor cannot use the ASSERT_ macros, so a failed run is recorded against the
        // test that asked for the clip first, and that test goes on.
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
};

TwoToneClip& SharedClip() {
    // Built on the first call and shared by the later ones, so ffmpeg runs once per process. The
    // object is never deleted, so its TempDir destructor does not run.
    static auto* clip = new TwoToneClip;
    return *clip;
}

// Notes the tone of every block of sound the device plays (by counting zero
// crossings of the first channel) and which audio stream was open then.
class ToneListener : public TFFPlayer {
public:
    // The handler captures this and only raises a flag, which the test polls from PumpUntil().
    ToneListener() {
        OnState = [this](TCustomPlayer&, TPlayState s) {
            if (s == psEnd) Ended = true;
        };
    }
    // Playback must stop here, while FLock, Tones and the AudioHook() override still exist; by the
    // time the base destructor runs they are gone.
    ~ToneListener() override { Stop(true); }

    // Estimates the pitch of one block from sign changes. Blocks that cannot be judged are
    // dropped, so Tones holds measured blocks and not every block played.
    void AudioHook(const std::uint8_t* data, int size, double) override {
        const TVideoState* is = FVideoState.load();
        // The samples are read below as interleaved 16-bit values, so any other target format is
        // left out, as is a block that comes when there is no playback state.
        if (!is || is->audio_tgt.fmt != AV_SAMPLE_FMT_S16 || is->audio_tgt.channels <= 0) return;
        const auto* samples = reinterpret_cast<const std::int16_t*>(data);
        // Bytes to sample frames: 4096 bytes in stereo are 4096 / 2 / 2 = 1024 frames.
        const int frames = size / 2 / is->audio_tgt.channels;
        int crossings = 0, loud = 0;
        for (int i = 1; i < frames; ++i) {
            const int a = samples[(i - 1) * is->audio_tgt.channels], b = samples[i * is->audio_tgt.channels];
            // Zero counts as positive here, so a wave passing through an exact zero sample is
            // counted as one crossing and not two.
            if ((a < 0) != (b < 0)) ++crossings;
            if (std::abs(b) > 1000) ++loud;
        }
        // Of 1024 frames at least 256 must be loud. A near-silent block would otherwise give a
        // meaningless pitch from its noise.
        if (frames < 256 || loud < frames / 4) return;  // silence or too short to tell
        std::lock_guard guard(FLock);
        // A cycle has two crossings, and the block lasts frames / freq seconds. With 20 crossings
        // in 1024 frames at 44100 Hz this gives 10 * 44100 / 1024, about 431 Hz. One crossing more
        // or less moves that by some 21 Hz, which is why the test compares with a tolerance.
        Tones.push_back({SwitchedAt.load(), crossings / 2.0 * is->audio_tgt.freq / frames});
    }

    struct Tone {
        // The value of SwitchedAt when the block was measured. The flag is raised before the
        // switch is made, so a block marked true can still carry the old tone.
        bool afterSwitch;
        double hz;
    };
    // Returns a copy made under the lock, so the caller can walk it while AudioHook() goes on
    // adding blocks.
    std::vector<Tone> TonesHeard() {
        std::lock_guard guard(FLock);
        return Tones;
    }
    std::atomic<bool> Ended{false};
    std::atomic<bool> SwitchedAt{false};

private:
    std::mutex FLock;  // guards Tones
    std::vector<Tone> Tones;
};

class StreamSwitchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Checked before SharedClip(), whose constructor runs ffmpeg.
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        SharedClip();
    }
};

TEST_F(StreamSwitchTest, SwitchingAudioChangesTheToneAndPlaysOnToTheEnd) {
    ToneListener player;
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(SharedClip().file.string(), nullptr)) << player.LastErrMsg();
    EXPECT_EQ(player.VideoStreamIndex(), 0);
    EXPECT_EQ(player.AudioStreamIndex(), 1);
    EXPECT_EQ(player.SubtitleStreamIndex(), -1);
    // Five measured blocks give the part before the switch something to be judged by.
    ASSERT_TRUE(PumpUntil([&] { return player.TonesHeard().size() >= 5; }));

    // Raised before the call. If it came after, a first block of the new stream could be stored as
    // heard before the switch and break the highBefore check.
    player.SwitchedAt = true;
    ASSERT_TRUE(player.SetAudioStreamIndex(2)) << player.LastErrMsg();
    EXPECT_EQ(player.AudioStreamIndex(), 2);
    EXPECT_EQ(player.VideoStreamIndex(), 0);
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));

    int lowBefore = 0, highBefore = 0, highAfter = 0;
    for (const auto& t : player.TonesHeard()) {
        // The ranges are 380 to 500 Hz and 1610 to 1910 Hz. They do not meet, so a block counts
        // for one tone at most; a block mixing both tones may count for neither.
        const bool low = std::abs(t.hz - 440) < 60, high = std::abs(t.hz - 1760) < 150;
        if (!t.afterSwitch) {
            lowBefore += low;
            highBefore += high;
        } else {
            // Low tones after the switch are not counted as an error, since sound of the old
            // stream may still be heard once the flag is up.
            highAfter += high;
        }
    }
    EXPECT_GT(lowBefore, 0);
    EXPECT_EQ(highBefore, 0);
    EXPECT_GT(highAfter, 0);
    EXPECT_GT(player.FramesShown(), 0);
}

TEST_F(StreamSwitchTest, IndexesThatCannotBeTakenAreRefusedWithTheirReason) {
    {
        TFFPlayer closed;
        EXPECT_EQ(closed.AudioStreamIndex(), -1);
        EXPECT_FALSE(closed.SetAudioStreamIndex(1));
        EXPECT_EQ(closed.LastErrMsg(), "the current stream is invalid.");
        EXPECT_FALSE(closed.SetVideoStreamIndex(0));
        EXPECT_EQ(closed.LastErrMsg(), "the current stream is invalid.");
    }
    struct Case {
        const char* name;
        // A pointer to the setter, so that one loop can drive all three kinds of stream.
        bool (TCustomPlayer::*set)(int);
        int index;
        const char* error;  // nullptr: accepted
    };
    // The clip has streams 0 to 2, so 3 is the first index past the end. An index of -1 means off
    // for subtitles and is accepted there, but is refused for audio and video.
    const std::vector<Case> cases = {
        {"audio below range", &TCustomPlayer::SetAudioStreamIndex, -1, "the stream index is invalid."},
        {"audio past the last stream", &TCustomPlayer::SetAudioStreamIndex, 3, "the stream index is invalid."},
        {"video stream for audio", &TCustomPlayer::SetAudioStreamIndex, 0, "the stream type is not matched."},
        {"audio stream for video", &TCustomPlayer::SetVideoStreamIndex, 2, "the stream type is not matched."},
        {"video off", &TCustomPlayer::SetVideoStreamIndex, -1, "the stream index is invalid."},
        {"audio stream for subtitles", &TCustomPlayer::SetSubtitleStreamIndex, 1, "the stream type is not matched."},
        {"subtitles past the last stream", &TCustomPlayer::SetSubtitleStreamIndex, 7, "the stream index is invalid."},
        {"the open video stream again", &TCustomPlayer::SetVideoStreamIndex, 0, nullptr},
        {"subtitles off while off", &TCustomPlayer::SetSubtitleStreamIndex, -1, nullptr},
    };
    ToneListener player;
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(SharedClip().file.string(), nullptr, true)) << player.LastErrMsg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the text, so that a message left by the previous case cannot pass for this one's.
        player.SetLastErrMsg("");
        EXPECT_EQ((player.*c.set)(c.index), c.error == nullptr);
        EXPECT_EQ(player.LastErrMsg(), c.error ? c.error : "");
        // The open streams must be the same after each case: refused calls change nothing, and the
        // two accepted ones ask for what is already set.
        EXPECT_EQ(player.VideoStreamIndex(), 0);
        EXPECT_EQ(player.AudioStreamIndex(), 1);
        EXPECT_EQ(player.SubtitleStreamIndex(), -1);
    }
}

}  // namespace
}  // namespace orivant::media::test
