// Bitmap subtitles drawn over the picture: a DVD subtitle made here byte by
// byte (a plain box) shows in the same place ffmpeg's own overlay puts it,
// only while its time runs; text subtitles are reported and not drawn.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using namespace std::chrono_literals;

struct Box {
    // Both corners belong to the box, so its width is x2 - x1 + 1 and its height y2 - y1 + 1.
    int x1, y1, x2, y2;  // inclusive
};

// Appends the low 16 bits of v, high byte first, as the subpicture and the program stream store
// their numbers: 300 becomes 01 2C. Higher bits are lost.
void Put16(std::string& s, int v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}

// One DVD subpicture: a box of colour 1 (opaque) shown at once and hidden
// after `seconds`.
std::string BoxSubpicture(const Box& b, double seconds) {
    std::string rle;
    // A subpicture holds two interlaced fields, so one field needs half the rows, rounded up: rows
    // 150 to 189 give (39 + 2) / 2 = 20 lines. The length is passed because the literal contains a
    // zero byte, at which the string would otherwise end.
    for (int line = 0; line < (b.y2 - b.y1 + 2) / 2; ++line) rle += std::string("\x00\x01", 2);  // colour 1 to line end
    // The control part follows the two 16-bit header fields and the pixel data. For kBox that is 4
    // + 40 = 44.
    const int control = 4 + static_cast<int>(rle.size());
    // 24 is the exact size of the first control sequence built below: 4 bytes of delay and link, 7
    // of commands, 6 of area, 5 for the field offsets and 2 to show and end. Adding or removing a
    // command there means changing this number.
    const int second = control + 24;
    std::string seq;
    Put16(seq, 0);
    Put16(seq, second);
    seq += std::string("\x03\x00\x10\x04\x00\xF0\x05", 7);  // colours, alpha, then the area
    // Each pair of coordinates is packed as two 12-bit numbers in three bytes. With x1 = 40 and x2
    // = 279 (hex 028 and 117) the bytes are 02 81 17; the rows 150 and 189 give 09 60 BD.
    seq += static_cast<char>(b.x1 >> 4);
    seq += static_cast<char>(((b.x1 & 15) << 4) | (b.x2 >> 8));
    seq += static_cast<char>(b.x2 & 0xFF);
    seq += static_cast<char>(b.y1 >> 4);
    seq += static_cast<char>(((b.y1 & 15) << 4) | (b.y2 >> 8));
    seq += static_cast<char>(b.y2 & 0xFF);
    seq += '\x06';
    // Offset 4 is the first byte after the header, where the pixel data begins.
    Put16(seq, 4);  // both fields use the same lines
    Put16(seq, 4);
    seq += std::string("\x01\xFF", 2);  // show; end
    // The delay counts in steps of 1024 ticks of the 90 kHz clock and is cut to a whole number.
    // One second gives 87 steps, so the box goes about 10 ms early, well inside the margin the
    // test leaves.
    Put16(seq, static_cast<int>(seconds * 90000 / 1024));
    // A sequence whose link points to itself is the last one.
    Put16(seq, second);
    seq += std::string("\x02\xFF", 2);  // hide; end
    std::string spu;
    // The size covers the whole subpicture with this field included: 4 + 40 + 30 = 74 bytes for
    // kBox.
    Put16(spu, 4 + static_cast<int>(rle.size() + seq.size()));
    Put16(spu, control);
    return spu + rle + seq;
}

// The subpicture in an MPEG program stream, at `start` seconds.
std::string ProgramStream(const std::string& spu, double start) {
    // The time stamp counts on a 90 kHz clock, so 0.5 s is 45000.
    const auto p = static_cast<std::int64_t>(start * 90000);
    std::string pes("\x81\x80\x05", 3);
    // The 33-bit time stamp is spread over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit
    // of 1 closing the first, third and fifth. 45000 becomes 21 00 03 5F 91.
    pes += static_cast<char>(0x21 | ((p >> 29) & 0x0E));
    pes += static_cast<char>((p >> 22) & 0xFF);
    pes += static_cast<char>(((p >> 14) & 0xFE) | 1);
    pes += static_cast<char>((p >> 7) & 0xFF);
    pes += static_cast<char>(((p << 1) & 0xFE) | 1);
    pes += '\x20';  // first subpicture stream
    pes += spu;
    std::string out("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14);
    out += std::string("\x00\x00\x01\xBD", 4);
    // Counts the bytes after this field, so pes must be complete before it is written. The field
    // has 16 bits, which limits pes to 65535 bytes; the box here needs 83.
    Put16(out, static_cast<int>(pes.size()));
    out += pes;
    out += std::string("\x00\x00\x01\xB9", 4);
    return out;
}

// 240 by 40 pixels inside the 320x240 picture. The even number of rows gives both fields 20 lines
// each.
constexpr Box kBox{40, 150, 279, 189};
// In seconds. The text clip's times are written out by hand in its .srt and match these: 0.5 to
// 1.5.
constexpr double kStart = 0.5, kLength = 1.0;

struct SubtitleClips {
    TempDir dir;
    std::filesystem::path bitmap = dir.path() / "bitmap.mkv";
    std::filesystem::path text = dir.path() / "text.mkv";
    SubtitleClips() {
        const auto mpg = dir.path() / "sub.mpg";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ffmpeg reads it. Binary mode keeps the bytes as they are.
        std::ofstream(mpg, std::ios::binary) << ProgramStream(BoxSubpicture(kBox, kLength), kStart);
        // The subtitle is copied, not encoded again, so the player gets the bytes made above. With
        // -copyts it keeps its time of 0.5 s; ffmpeg otherwise shifts an input's time stamps so
        // that it starts at zero.
        auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=black:size=320x240:rate=25:duration=2", "-f", "mpeg", "-i", mpg.string(),
                                     "-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:s",
                                     "copy", "-copyts", bitmap.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto srt = dir.path() / "sub.srt";
        std::ofstream(srt) << "1\n00:00:00,500 --> 00:00:01,500\nHello there\n\n";
        r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=black:size=320x240:rate=25:duration=2", "-i", srt.string(), "-map", "0:v", "-map",
                                "1:s", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:s", "srt", text.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
};

SubtitleClips& Clips() {
    static auto* clips = new SubtitleClips;
    return *clips;
}

// The bright pixels' bounding box in a grey picture (none: x1 > x2).
Box BrightBox(const std::function<int(int, int)>& grey, int w, int h) {
    // Starts inside out, so the first bright pixel sets all four sides, and a picture without one
    // returns x1 = w and x2 = -1. The tests for "nothing drawn" rely on that x1 > x2.
    Box b{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (grey(x, y) > 64) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    return b;
}

class SubtitleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        Clips();
    }
};

class WatchedPlayer : public TFFPlayer {
public:
    WatchedPlayer() {
        // Asks for a screen of the clip's own size, so pixels of the screen picture can be
        // compared one to one with the reference.
        OnFileOpen = [](TCustomPlayer&, std::int64_t, int, int, int& sw, int& sh) {
            sw = 320;
            sh = 240;
        };
        OnState = [this](TCustomPlayer&, TPlayState s) {
            if (s == psEnd) Ended = true;
        };
    }
    // Stops before Ended is destroyed, since the state handler writes to it.
    ~WatchedPlayer() override { Stop(true); }

    // Pictures as they were shown, each with its time in seconds; a picture
    // whose time changed while it was taken is left out.
    void Watch(const std::function<void(double, const QImage&)>& seen) {
        // Looks as often as PumpUntil() asks, so seen may get the same picture many times, and
        // counts kept by callers are looks and not frames. If the end is not reached, the ASSERT
        // leaves only this function and the calling test goes on.
        ASSERT_TRUE(PumpUntil([&] {
            const std::int64_t before = LastShownPTS();
            const QImage picture = ScreenPicture();
            // LastShownPTS() is in microseconds, hence the division. An unequal second reading
            // means the picture may belong to either time.
            if (before != AV_NOPTS_VALUE && before == LastShownPTS() && !picture.isNull()) seen(before / 1e6, picture);
            return Ended.load();
        }));
    }
    std::atomic<bool> Ended{false};
};

TEST_F(SubtitleTest, BitmapSubtitleShowsWhereFfmpegPutsItAndOnlyWhileItsTimeRuns) {
    // Standing after the input, -ss 1 drops decoded pictures up to 1 s, the middle of the
    // subtitle's time. The raw grey output has one byte per pixel, row by row.
    const auto ref = orivant::test::run({"ffmpeg", "-v", "error", "-i", Clips().bitmap.string(), "-filter_complex",
                                         "[0:v][0:s]overlay", "-ss", "1", "-frames:v", "1", "-pix_fmt", "gray", "-f",
                                         "rawvideo", "-"});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    // Must hold before the bytes are indexed by y * 320 + x.
    ASSERT_EQ(ref.out.size(), 320u * 240u);
    const Box expected =
        BrightBox([&](int x, int y) { return static_cast<std::uint8_t>(ref.out[y * 320 + x]); }, 320, 240);
    ASSERT_EQ(expected.x1, kBox.x1);  // the fixture itself is what it claims
    ASSERT_EQ(expected.y2, kBox.y2);
    // Pixel (160, 170) lies in the middle of the box, away from its edges.
    const int expectedGrey = static_cast<std::uint8_t>(ref.out[170 * 320 + 160]);

    WatchedPlayer player;
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(Clips().bitmap.string(), nullptr)) << player.LastErrMsg();
    EXPECT_EQ(player.SubtitleStreamIndex(), 1);
    int during = 0, outside = 0;
    player.Watch([&](double t, const QImage& picture) {
        // Inside this lambda a failed ASSERT returns from the lambda only; it keeps the pixel
        // reads below from running past a narrower picture.
        ASSERT_EQ(picture.width(), 320);
        const Box seen = BrightBox([&](int x, int y) { return qGray(picture.pixel(x, y)); }, 320, 240);
        // Judged as shown from 0.65 to 1.35 s and as hidden before 0.35 or after 1.65 s. Pictures
        // near the two changes are not judged, as frames come only every 40 ms and the hide time
        // is rounded.
        if (t > kStart + 0.15 && t < kStart + kLength - 0.15) {
            ++during;
            EXPECT_EQ(seen.x1, expected.x1) << t;
            EXPECT_EQ(seen.y1, expected.y1) << t;
            EXPECT_EQ(seen.x2, expected.x2) << t;
            EXPECT_EQ(seen.y2, expected.y2) << t;
            EXPECT_NEAR(qGray(picture.pixel(160, 170)), expectedGrey, 16) << t;
        } else if (t < kStart - 0.15 || t > kStart + kLength + 0.15) {
            ++outside;
            EXPECT_GT(seen.x1, seen.x2) << "subtitle pixels at " << t;
        }
    });
    // Without these counts the test would pass if no picture had fallen into one of the two
    // periods.
    EXPECT_GT(during, 0);
    EXPECT_GT(outside, 0);
}

TEST_F(SubtitleTest, SubtitlesSwitchedOffAreNotDrawn) {
    WatchedPlayer player;
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(Clips().bitmap.string(), nullptr, true)) << player.LastErrMsg();
    ASSERT_EQ(player.SubtitleStreamIndex(), 1);
    ASSERT_TRUE(player.SetSubtitleStreamIndex(-1)) << player.LastErrMsg();
    EXPECT_EQ(player.SubtitleStreamIndex(), -1);
    // Playback goes on only after the switch, so the subtitle's time is passed with subtitles off.
    player.Resume();
    int pictures = 0;
    player.Watch([&](double t, const QImage& picture) {
        ++pictures;
        const Box seen = BrightBox([&](int x, int y) { return qGray(picture.pixel(x, y)); }, 320, 240);
        EXPECT_GT(seen.x1, seen.x2) << "subtitle pixels at " << t;
    });
    EXPECT_GT(pictures, 0);
}

TEST_F(SubtitleTest, TextSubtitlesAreReportedAndNotDrawn) {
    // Must exist before Open(), because the message is looked for as soon as Open() returns.
    LogCapture log;
    WatchedPlayer player;
    player.FOptions.opt_default("threads", "1");
    ASSERT_TRUE(player.Open(Clips().text.string(), nullptr)) << player.LastErrMsg();
    EXPECT_TRUE(log.contains("Only bitmap based subtitles supported."));
    int pictures = 0;
    player.Watch([&](double t, const QImage& picture) {
        ++pictures;
        // The clip is plain black, so any bright pixel could only come from the text.
        const Box seen = BrightBox([&](int x, int y) { return qGray(picture.pixel(x, y)); }, 320, 240);
        EXPECT_GT(seen.x1, seen.x2) << "pixels drawn at " << t;
    });
    EXPECT_GT(pictures, 0);
}

}  // namespace
}  // namespace orivant::media::test
