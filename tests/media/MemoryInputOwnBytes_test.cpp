// A "memory:" input plays from the bytes its stream serves and nothing else:
// bytes that name other inputs (a playlist's segments and variants, a concat
// list's files) fail the open cleanly, and nothing outside them is reached,
// neither an address on the network nor a file on the disk.

#include "MemoryProtocol.h"

#include "ClipFixture.h"
#include "EventPump.h"
#include "FFClock.h"
#include "FFDecode.h"
#include "FFLoad.h"
#include "FFPlay.h"
#include "LoaderFixture.h"
#include "MemoryAccess.h"
#include "MemoryFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace orivant::media::test {
namespace {

namespace fs = std::filesystem;
using orivant::test::TempDir;

// What lies outside a course's bytes, watched: a TCP listener on the
// loopback address and a folder of media files. The kernel completes a
// connection to a listening socket whether or not it is accepted, and
// inotify reports every open of a file in the folder.
class Outside {
public:
    Outside() {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(FListener, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);

        FClip = MakeClip(FDir.path(), ClipKinds()[3]);  // an MPEG-TS file, as a segment is
        FWatch = ::inotify_init1(IN_NONBLOCK);
        EXPECT_GE(::inotify_add_watch(FWatch, FDir.path().c_str(), IN_OPEN), 0);
    }
    ~Outside() {
        ::close(FListener);
        ::close(FWatch);
    }
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    const fs::path& File() const { return FClip; }

    int Connections() {
        int n = 0;
        for (int c; (c = ::accept(FListener, nullptr, nullptr)) >= 0; ++n) ::close(c);
        return n;
    }
    int FileOpens() {
        alignas(inotify_event) char buffer[4096];
        int n = 0;
        for (ssize_t got; (got = ::read(FWatch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                n += (e->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return n;
    }

private:
    TempDir FDir;
    fs::path FClip;
    int FListener = -1;
    int FPort = 0;
    int FWatch = -1;
};

struct Case {
    const char* Name;
    std::string (*Bytes)(Outside&);
    const char* Format;  // forced input format, nullptr: probed
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

std::string Playlist(const std::string& segment) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
           segment + "\n#EXT-X-ENDLIST\n";
}

const Case kCases[] = {
    {"PlaylistNamingAWebAddress", [](Outside& o) { return Playlist(o.Address() + "/lesson-1.ts"); }, nullptr},
    {"PlaylistNamingAVariantOnTheWeb",
     [](Outside& o) {
         return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" + o.Address() + "/variant.m3u8\n";
     },
     nullptr},
    {"PlaylistNamingALocalFile", [](Outside& o) { return Playlist("file:" + o.File().string()); }, nullptr},
    {"ConcatListNamingALocalFile",
     [](Outside& o) { return "ffconcat version 1.0\nfile 'file:" + o.File().string() + "'\n"; }, "concat"},
    {"ConcatListNamingAWebAddress",
     [](Outside& o) { return "ffconcat version 1.0\nfile '" + o.Address() + "/lesson-1.ts'\n"; }, "concat"},
};

class MemoryCourseTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
        av_log_set_level(AV_LOG_QUIET);
        RegisterMemoryProtocol(false);
    }
};

class MemoryOwnBytesTest : public MemoryCourseTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MemoryOwnBytesTest, TheOpenFailsAndNothingOutsideIsReached) {
    Outside outside;
    ByteSource course(GetParam().Bytes(outside));
    // The concat list is refused as unsafe unless its user says otherwise:
    // the caller's options do not open the fence either.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "safe", "0", 0);
    const AVInputFormat* format = GetParam().Format ? av_find_input_format(GetParam().Format) : nullptr;
    if (GetParam().Format) {
        ASSERT_NE(format, nullptr);
    }
    // An address that answers nothing would hold the open: a deadline ends
    // such a wait, so that a reach outside fails the test instead of
    // hanging it.
    AVFormatContext* ic = avformat_alloc_context();
    const double deadline = clock_now() + 20;
    ic->interrupt_callback.callback = [](void* at) { return clock_now() > *static_cast<const double*>(at) ? 1 : 0; };
    ic->interrupt_callback.opaque = const_cast<double*>(&deadline);
    EXPECT_LT(OpenMediaInput(&ic, course.url(), format, &options), 0);
    EXPECT_EQ(ic, nullptr);
    CloseMediaInput(&ic);
    av_dict_free(&options);
    EXPECT_EQ(outside.Connections(), 0);
    EXPECT_EQ(outside.FileOpens(), 0);
    const auto events = course.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "close");
    EXPECT_FALSE(course.adapter.Opened());
}

INSTANTIATE_TEST_SUITE_P(Courses, MemoryOwnBytesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The same bytes as a course the player plays and the decoder reads: each
// reports a failed open, and the listener hears nothing.
TEST_F(MemoryCourseTest, APlaylistCourseFailsToOpenInThePlayerAndTheDecoder) {
    Outside outside;
    {
        ByteSource course(Playlist(outside.Address() + "/lesson-1.ts"));
        TFFPlayer player;
        int failures = 0;
        player.OnOpenFailed = [&](TCustomPlayer&) { ++failures; };
        player.FOptions.opt_default("threads", "1");
        EXPECT_FALSE(player.Open(course.url(), nullptr, false));
        EXPECT_FALSE(player.LastErrMsg().empty());
        EXPECT_TRUE(PumpUntil([&] { return failures == 1; }));
        EXPECT_FALSE(player.Opened());
        player.Stop(true);
        EXPECT_FALSE(course.adapter.Opened());
    }
    {
        // A format the player is told to use: its input takes no options,
        // and the fences are set on it directly.
        ByteSource course(Playlist(outside.Address() + "/lesson-1.ts"));
        TFFPlayer player;
        player.SetForceFormat("hls");
        player.FOptions.opt_default("threads", "1");
        EXPECT_FALSE(player.Open(course.url(), nullptr, false));
        player.Stop(true);
        EXPECT_FALSE(course.adapter.Opened());
    }
    {
        ByteSource course(Playlist("file:" + outside.File().string()));
        course.adapter.SetTriggerEventInMainThread(false);
        TCustomDecoder decoder;
        EXPECT_FALSE(decoder.LoadFile(course.url()));
        EXPECT_FALSE(course.adapter.Opened());
    }
    EXPECT_EQ(outside.Connections(), 0);
    EXPECT_EQ(outside.FileOpens(), 0);
}

// The fence holds the bytes to themselves, not to a format: a course that is
// an MPEG-TS file, or a transport stream the caller names, still plays.
TEST_F(MemoryCourseTest, ACourseThatIsMediaStillOpens) {
    Outside outside;
    const std::string bytes = orivant::test::readFile(outside.File());
    for (const char* name : {static_cast<const char*>(nullptr), "mpegts"}) {
        SCOPED_TRACE(name ? name : "probed");
        ByteSource course(bytes);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "scan_all_pmts", "1", 0);
        av_dict_set(&options, "no_such_option", "1", 0);
        AVFormatContext* ic = nullptr;
        ASSERT_EQ(OpenMediaInput(&ic, course.url(), name ? av_find_input_format(name) : nullptr, &options), 0);
        EXPECT_STREQ(ic->iformat->name, "mpegts");
        EXPECT_GE(avformat_find_stream_info(ic, nullptr), 0);
        EXPECT_EQ(ic->nb_streams, 2u);
        CloseMediaInput(&ic);
        // What the demuxer did not take goes back to the caller, and only that.
        ASSERT_EQ(av_dict_count(options), 1);
        EXPECT_NE(av_dict_get(options, "no_such_option", nullptr, 0), nullptr);
        av_dict_free(&options);
    }
    // And in a player told the format.
    ByteSource course(bytes);
    TFFPlayer player;
    player.SetForceFormat("mpegts");
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(course.url(), nullptr, false)) << player.LastErrMsg();
    EXPECT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 200000; }));
    player.Stop(true);
    EXPECT_FALSE(course.adapter.Opened());
}

}  // namespace
}  // namespace orivant::media::test
