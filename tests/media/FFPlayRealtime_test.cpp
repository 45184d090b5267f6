// A real-time input (UDP) reads ahead without the queue limits; the file the
// same player opens next reads only as far ahead as any file does.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

std::filesystem::path Make(const TempDir& dir, const char* name, const char* seconds, const char* format) {
    const auto file = dir.path() / name;
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=size=320x240:rate=25:duration=") + seconds, "-f",
                                       "lavfi", "-i",
                                       std::string("sine=frequency=440:sample_rate=44100:duration=") + seconds,
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-b:v", "800k", "-c:a",
                                       "aac", "-f", format, file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

// A UDP port nobody listens on now.
int FreeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

class Player : public TFFPlayer {
public:
    ~Player() override { Stop(true); }
};

class RealtimeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
    }
};

TEST_F(RealtimeTest, TheFileAfterAUdpInputReadsAheadOnlyAsFarAsAnyFile) {
    TempDir dir;
    const auto stream = Make(dir, "stream.ts", "6", "mpegts");
    const auto file = Make(dir, "file.mp4", "20", "mp4");
    const auto fileSize = static_cast<int>(std::filesystem::file_size(file));
    Watchdog dog(120s, "the real-time input did not open or stop");

    Player player;
    player.opt_default("threads", "1");
    const std::string url = "udp://127.0.0.1:" + std::to_string(FreeUdpPort());
    // The sender starts once the player listens, and sends in real time.
    std::thread sender([&] {
        std::this_thread::sleep_for(300ms);
        orivant::test::run({"ffmpeg", "-v", "error", "-re", "-i", stream.string(), "-c", "copy", "-f", "mpegts",
                            url + "?pkt_size=1316"});
    });
    const bool opened = player.Open(url, nullptr, false);
    if (opened) {
        EXPECT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 500000; }));
        player.Stop(true);
    }
    sender.join();
    ASSERT_TRUE(opened) << player.LastErrMsg();
    // The application's setting is still its own.
    EXPECT_EQ(player.Finfinite_buffer, -1);

    // Opened paused, the file is read ahead a second or two, not whole.
    ASSERT_TRUE(player.Open(file.string(), nullptr, true)) << player.LastErrMsg();
    PumpFor(1500ms);
    const int queued = player.QueueSize();
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, fileSize / 3) << "of " << fileSize;
    player.Stop(true);
}

}  // namespace
}  // namespace orivant::media::test
