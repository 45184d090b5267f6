// Commands from the application to the running filter graphs: sent at once
// or queued for a time, seen in the pictures and sound that come out, and
// refused without a graph or for a filter or command the graph lacks.

#include "HookFixture.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace orivant::media::test {
namespace {

using FilterCommandTest = HookTest;

// Per picture from the frame hook: its time and how far its chroma strays
// from grey (0 for a picture without colour).
struct Chroma {
    // In microseconds: the queued-command test compares it with 500000 for a command set at 0.5
    // seconds.
    std::int64_t pts;
    // The largest distance from 128 over both chroma planes, so a single coloured sample is enough
    // to raise it.
    int spread;
};

// Runs a clip through a hue filter and records, for each picture the frame hook receives, its time
// and colour spread. The tests send or queue a saturation command while the player is held at its
// first picture, resume it, and read Pictures after the stop.
class ChromaPlayer : public HookPlayer {
public:
    ChromaPlayer() {
        // Without options hue leaves the picture as it is, but it gives the commands a filter to
        // address.
        Fvfilters = "hue";
        // No picture may be dropped for being late, since the tests count on all 25 reaching the
        // hook.
        Fframedrop = 0;
        FFrameHook = true;
        OnFrameHook = [this](TCustomPlayer&, const TPicture& p, AVPixelFormat fmt, int w, int h, std::int64_t pts) {
            // The loops below rely on this layout: 8-bit samples, planes 1 and 2 for chroma at
            // half the width and height, and 128 as neutral. Rows are stepped by linesize because
            // they may be padded.
            EXPECT_EQ(fmt, AV_PIX_FMT_YUV420P);
            int spread = 0;
            for (int plane = 1; plane <= 2; ++plane)
                for (int y = 0; y < h / 2; ++y)
                    for (int x = 0; x < w / 2; ++x)
                        spread = std::max(spread, std::abs(p.data[plane][y * p.linesize[plane] + x] - 128));
            // Taken only after the scan, so the mutex is held just for the append.
            std::lock_guard guard(Lock);
            Pictures.push_back({pts, spread});
        };
    }
    std::mutex Lock;  // guards Pictures
    std::vector<Chroma> Pictures;
};

TEST_F(FilterCommandTest, SentVideoCommandTakesAllColourFromLaterPictures) {
    ChromaPlayer player;
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    // A picture on screen proves that the graph exists; before that the command could be refused
    // as "filter is not available".
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    EXPECT_TRUE(player.SendVideoFilterCommand("hue", "s", "0", 0)) << player.LastErrMsg();
    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));
    player.Stop(true);
    // Locked after Stop, not before: the hook takes the same mutex and would be blocked if it were
    // still running.
    std::lock_guard guard(player.Lock);
    ASSERT_EQ(player.Pictures.size(), 25u);
    EXPECT_GT(player.Pictures.front().spread, 50);  // the test picture is colourful
    // Pictures already through the graph keep their colour; once one comes
    // out grey, every later one does.
    const auto firstGrey =
        std::find_if(player.Pictures.begin(), player.Pictures.end(), [](const Chroma& c) { return c.spread <= 2; });
    ASSERT_NE(firstGrey, player.Pictures.end());
    for (auto it = firstGrey; it != player.Pictures.end(); ++it) EXPECT_LE(it->spread, 2) << it->pts;
}

TEST_F(FilterCommandTest, QueuedVideoCommandRunsAtItsTime) {
    ChromaPlayer player;
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    // Queued while the player is still held at the start, so the clip has not yet reached 0.5
    // seconds.
    EXPECT_TRUE(player.QueueVideoFilterCommand("hue", "s", "0", 0, 0.5)) << player.LastErrMsg();
    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));
    player.Stop(true);
    std::lock_guard guard(player.Lock);
    ASSERT_EQ(player.Pictures.size(), 25u);
    for (const Chroma& c : player.Pictures) {
        SCOPED_TRACE(c.pts);
        // A picture at exactly 500000 already counts as changed and must be grey.
        if (c.pts < 500000) {
            EXPECT_GT(c.spread, 50);
        } else {
            EXPECT_LE(c.spread, 2);
        }
    }
}

TEST_F(FilterCommandTest, SentAudioCommandSilencesTheSoundThatFollows) {
    HookPlayer player;
    player.Fafilters = "volume=1";
    // A gain of 1 changes nothing, but puts a volume filter in the graph for the command to reach.
    player.FAudioHook = true;
    std::mutex lock;  // guards blocks
    std::vector<bool> blocks;  // per block: any sound in it
    player.OnAudioHook = [&](TCustomPlayer&, std::int64_t, const std::uint8_t* data, int size, int, int) {
        // Silence means that each byte is zero, so a block in which the sound stops halfway still
        // counts as sound.
        const bool sound = std::any_of(data, data + size, [](std::uint8_t b) { return b != 0; });
        std::lock_guard guard(lock);
        blocks.push_back(sound);
    };
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), false)) << player.LastErrMsg();
    // Sound must have been heard before the command goes out, or a clip silent from the start
    // would pass.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard guard(lock);
        return std::count(blocks.begin(), blocks.end(), true) > 0;
    }));
    EXPECT_TRUE(player.SendAudioFilterCommand("volume", "volume", "0", 0)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.Ended.load(); }));
    player.Stop(true);
    std::lock_guard guard(lock);
    const auto firstSilent = std::find(blocks.begin(), blocks.end(), false);
    ASSERT_NE(firstSilent, blocks.end());
    // Sound, sound, silent, silent passes with a count of 0; sound, silent, sound fails with 1.
    EXPECT_EQ(std::count(firstSilent, blocks.end(), true), 0);
}

TEST_F(FilterCommandTest, CommandsWithoutAGraphOrATargetAreRefused) {
    HookPlayer closed;
    EXPECT_FALSE(closed.SendVideoFilterCommand("hue", "s", "0", 0));
    EXPECT_EQ(closed.LastErrMsg(), "filter is not available");
    EXPECT_FALSE(closed.QueueAudioFilterCommand("volume", "volume", "0", 0, 1.0));
    EXPECT_EQ(closed.LastErrMsg(), "filter is not available");

    HookPlayer unfiltered;
    unfiltered.FDisableVideoFilter = true;
    ASSERT_TRUE(unfiltered.OpenClip(Clips().av.string(), true)) << unfiltered.LastErrMsg();
    // "all" addresses every filter, so a refusal here comes from the missing graph and not from an
    // unmatched name.
    EXPECT_FALSE(unfiltered.SendVideoFilterCommand("all", "s", "0", 0));
    EXPECT_EQ(unfiltered.LastErrMsg(), "filter is not available");
    unfiltered.Stop(true);

    HookPlayer player;
    player.Fvfilters = "hue";
    ASSERT_TRUE(player.OpenClip(Clips().av.string(), true)) << player.LastErrMsg();
    // Without this wait the cases below could fail for lack of a graph and report the wrong
    // message.
    ASSERT_TRUE(PumpUntil([&] { return player.FramesShown() >= 1; }));
    struct Case {
        const char* name;
        std::function<bool()> send;
        const char* error;  // start of LastErrMsg
    };
    // All three get as far as the graph and fail there: an unmatched filter name, a command hue
    // does not know, and an expression that cannot be parsed.
    const std::vector<Case> cases = {
        {"no such filter", [&] { return player.SendVideoFilterCommand("nosuch", "s", "0", 0); },
         "avfilter_graph_send_command() failed"},
        {"no such command", [&] { return player.SendVideoFilterCommand("hue", "nosuch", "1", 0); },
         "avfilter_graph_send_command() failed"},
        {"bad value", [&] { return player.SendVideoFilterCommand("hue", "s", "(", 0); },
         "avfilter_graph_send_command() failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.send());
        // rfind from position 0 yields 0 only if the message starts with the expected text;
        // whatever follows it is left open.
        EXPECT_EQ(player.LastErrMsg().rfind(c.error, 0), 0u) << player.LastErrMsg();
    }
}

}  // namespace
}  // namespace orivant::media::test
