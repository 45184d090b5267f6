// A stream switch asked for on the main thread just as a "memory:" input's
// playback ends: the end closes the input, whose close handler is handed to
// the main thread. The switch is done or refused; it does not wait for ever.

#include "HookFixture.h"
#include "MemoryFixture.h"
#include "Watchdog.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace orivant::media::test {
namespace {

using namespace std::chrono_literals;

struct SwitchCase {
    const char* Name;
    // A switch that takes the playback's lock and is then refused (the
    // index names a stream of another kind).
    std::function<void(TCustomPlayer&)> Switch;
};

class StreamSwitchAtEndTest : public HookTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(StreamSwitchAtEndTest, ASwitchAsAMemoryPlaybackEndsReturns) {
    Watchdog dog(60s, std::string(GetParam().Name) + " as the playback ended hung");
    std::string bytes;
    {
        std::ifstream in(Clips().av, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_TRUE(RegisterMemoryProtocol());
    ByteSource source(bytes);
    HookPlayer p;
    ASSERT_TRUE(p.OpenClip(source.url(), false)) << p.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return p.FramesShown() > 0; }, 20s));
    p.Stop(false);
    // Asked for again and again while the playback ends, and a little after.
    int after = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (after < 50 && std::chrono::steady_clock::now() < end) {
        GetParam().Switch(p);
        if (!p.Opened()) ++after;
        std::this_thread::sleep_for(1ms);
    }
    p.Stop(true);
    EXPECT_FALSE(p.Opened());
}

INSTANTIATE_TEST_SUITE_P(StreamSwitch, StreamSwitchAtEndTest,
                         ::testing::Values(SwitchCase{"Video", [](TCustomPlayer& p) { p.SetVideoStreamIndex(1); }},
                                           SwitchCase{"Audio", [](TCustomPlayer& p) { p.SetAudioStreamIndex(0); }}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orivant::media::test
