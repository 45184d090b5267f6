// The frame decoder on short clips made by ffmpeg in every container and
// codec the program meets: pictures against ffmpeg's own BGRA framemd5,
// sound against ffmpeg's s16 output, key-frame steps and seeks against
// ffprobe's key-frame list, stepping back one frame, video filters, and
// what becomes of bad input.

#include "FFFrameDecoder.h"

#include "ClipFixture.h"
#include "FFLoad.h"
#include "FrameHashes.h"
#include "LoaderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

struct FrameClip {
    const char* Name;
    const char* File;
    const char* Size;  // made at 320x240 and scaled to this
    const char* Rate;
    std::vector<std::string> Codecs;
};

std::ostream& operator<<(std::ostream& os, const FrameClip& c) { return os << c.Name; }

// Two seconds of pictures and sound, a key frame every ten pictures.
const std::vector<FrameClip>& FrameClips() {
    static const std::vector<FrameClip> clips = {
        {"Mp4H264", "h264.mp4", "320x240", "25", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac"}},
        {"MkvH264Ntsc", "h264.mkv", "320x240", "30000/1001",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "mp2"}},
        {"TsMpeg2", "mpeg2.ts", "320x240", "25", {"-c:v", "mpeg2video", "-g", "10", "-c:a", "mp2"}},
        {"WebmVp9OddSize", "vp9.webm", "321x241", "30000/1001",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "libopus"}},
        {"MkvMpeg2OddSize", "mpeg2.mkv", "321x241", "25", {"-c:v", "mpeg2video", "-g", "10", "-c:a", "mp2"}},
    };
    return clips;
}

TempDir& ClipDir() {
    static TempDir* dir = new TempDir;
    return *dir;
}

std::filesystem::path RunTool(std::vector<std::string> argv) {
    const auto r = orivant::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return argv.back();
}

std::filesystem::path MakeFrameClip(const FrameClip& c) {
    static std::map<std::string, std::filesystem::path> made;
    if (auto it = made.find(c.Name); it != made.end()) return it->second;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     std::string("testsrc2=size=320x240:rate=") + c.Rate + ":duration=2", "-f",
                                     "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-vf",
                                     std::string("scale=") + c.Size};
    argv.insert(argv.end(), c.Codecs.begin(), c.Codecs.end());
    argv.push_back((ClipDir().path() / c.File).string());
    return made[c.Name] = RunTool(argv);
}

// ffprobe's key frames of the first video stream: best-effort stamps. (Its
// VP9 decoder hands out every frame even when asked for key frames only,
// so the key flag is checked as well.)
std::vector<std::int64_t> PeerKeyFrames(const std::filesystem::path& file) {
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-skip_frame", "nokey",
                                       "-show_frames", "-show_entries", "frame=best_effort_timestamp,key_frame", "-of",
                                       "compact", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::int64_t> keys;
    for (auto& row : detail::CompactSections(r.out, "frame"))
        if (row["key_frame"] == "1") keys.push_back(detail::ParseTime(row["best_effort_timestamp"]));
    return keys;
}

class FrameDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLoader();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        ORIVANT_REQUIRE_TOOL("ffprobe");
        ASSERT_TRUE(FFLoader().Load(TCustomDecoder::DecoderLibraries)) << FFLoader().LastErrMsg();
    }
    void TearDown() override { ResetLoader(); }

    // A stream stamp in the microseconds the decoder reports.
    static std::int64_t Micro(TFFDecoder& d, std::int64_t stamp) {
        const AVStream* st = d.FileHandle()->streams[d.FirstVideoStreamIndex()];
        if (st->start_time != AV_NOPTS_VALUE) stamp -= st->start_time;
        return av_rescale_q(stamp, st->time_base, AVRational{1, 1000000});
    }
};

class FrameClipTest : public FrameDecoderTest, public ::testing::WithParamInterface<FrameClip> {};

TEST_P(FrameClipTest, PicturesAndTimesMatchFfmpegAndFfprobe) {
    const auto file = MakeFrameClip(GetParam());
    const std::vector<std::string> peer = PeerFrameHashes(file);
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    const auto probed = ProbeFrames(file)[d.FirstVideoStreamIndex()];
    std::vector<std::string> ours;
    std::vector<std::int64_t> times;
    while (d.Decode()) {
        ours.push_back(PictureHash(d));
        times.push_back(d.FrameInfo().PTS);
        EXPECT_EQ(d.FrameInfo().StreamIndex, d.FirstVideoStreamIndex());
    }
    EXPECT_TRUE(d.Eof());
    EXPECT_NE(d.LastErrMsg().find("stream eof reached."), std::string::npos) << d.LastErrMsg();
    EXPECT_EQ(ours, peer);
    ASSERT_EQ(times.size(), probed.size());
    for (std::size_t i = 0; i < probed.size(); ++i) EXPECT_EQ(times[i], Micro(d, probed[i].Dts)) << "#" << i;
    // The end stays the end; a seek back to the start begins again.
    EXPECT_FALSE(d.Decode());
    ASSERT_TRUE(d.Seek(0, {sfBackward})) << d.LastErrMsg();
    ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
    EXPECT_EQ(PictureHash(d), peer.front());
    EXPECT_EQ(d.FrameInfo().PTS, 0);
}

TEST_P(FrameClipTest, SoundMatchesFfmpegsS16WithinOneStep) {
    const auto file = MakeFrameClip(GetParam());
    struct Case {
        int rate, channels;
    } cases[] = {{48000, 1}, {44100, 2}, {22050, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "s16le", "-ar",
                                           std::to_string(c.rate), "-ac", std::to_string(c.channels), "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        TFFDecoder d;
        ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
        d.SetDesireAudioSampleRate(c.rate);
        d.SetDesireAudioChannels(c.channels);
        std::string ours;
        std::vector<std::uint8_t> buffer(3000);
        for (int n; (n = d.ReadAudio(buffer.data(), static_cast<int>(buffer.size()))) >= 0;)
            ours.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        EXPECT_EQ(d.WaveInfo().SampleRate, c.rate);
        EXPECT_EQ(d.WaveInfo().Channels, c.channels);
        ASSERT_EQ(ours.size(), r.out.size());
        std::size_t off = 0;
        int worst = 0;
        for (std::size_t i = 0; i + 1 < ours.size(); i += 2) {
            std::int16_t a, b;
            std::memcpy(&a, ours.data() + i, 2);
            std::memcpy(&b, r.out.data() + i, 2);
            if (std::abs(a - b) > worst) {
                worst = std::abs(a - b);
                off = i / 2;
            }
        }
        EXPECT_LE(worst, 1) << "at sample " << off;
    }
}

TEST_P(FrameClipTest, KeyFrameStepsAndSeeksLandOnFfprobesKeyFrames) {
    const auto file = MakeFrameClip(GetParam());
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    std::vector<std::int64_t> keys;
    for (std::int64_t k : PeerKeyFrames(file)) keys.push_back(Micro(d, k));
    ASSERT_GE(keys.size(), 3u);

    // Forwards from the first picture, key frame by key frame.
    ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
    std::vector<std::int64_t> forwards = {d.FrameInfo().PTS};
    while (d.DecodeNextKeyFrame()) {
        EXPECT_TRUE(d.FrameInfo().IsKeyFrame) << d.FrameInfo().PTS;
        forwards.push_back(d.FrameInfo().PTS);
    }
    EXPECT_EQ(forwards, keys);

    // Backwards from the last picture.
    ASSERT_TRUE(d.Seek(keys.back(), {sfBackward}));
    std::int64_t last = -1;
    while (d.Decode()) last = d.FrameInfo().PTS;
    ASSERT_GT(last, keys.back());
    std::vector<std::int64_t> backwards;
    ASSERT_TRUE(d.Seek(keys.back(), {sfBackward}));
    while (d.Decode() && d.FrameInfo().PTS < last) {
    }
    ASSERT_EQ(d.FrameInfo().PTS, last);
    while (d.FrameInfo().PTS > 0 && d.DecodePreviousKeyFrame()) {
        EXPECT_TRUE(d.FrameInfo().IsKeyFrame) << d.FrameInfo().PTS;
        backwards.push_back(d.FrameInfo().PTS);
    }
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, keys);
    // At the first picture there is no earlier key frame: it stays.
    EXPECT_TRUE(d.DecodePreviousKeyFrame()) << d.LastErrMsg();
    EXPECT_EQ(d.FrameInfo().PTS, keys.front());

    // A seek lands on the last key frame at or before its target.
    const std::int64_t step = keys[1] - keys[0];
    for (const std::int64_t target : {keys[1], keys[1] + step / 2, keys[2] - 1000, keys.back() + step / 3}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(d.Seek(target, {sfBackward})) << d.LastErrMsg();
        ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
        const auto expected = *std::prev(std::upper_bound(keys.begin(), keys.end(), target));
        EXPECT_EQ(d.FrameInfo().PTS, expected);
        EXPECT_TRUE(d.FrameInfo().IsKeyFrame);

        // Before any stream is chosen the target counts from the file's
        // start, which may lie before the video's.
        TFFDecoder fresh;
        ASSERT_TRUE(fresh.LoadFile(file.string())) << fresh.LastErrMsg();
        ASSERT_TRUE(fresh.Seek(target, {sfBackward})) << fresh.LastErrMsg();
        ASSERT_TRUE(fresh.Decode()) << fresh.LastErrMsg();
        const AVFormatContext* ic = fresh.FileHandle();
        const AVStream* vs = ic->streams[fresh.FirstVideoStreamIndex()];
        const std::int64_t videoTarget =
            target + ic->start_time - av_rescale_q(vs->start_time, vs->time_base, AVRational{1, 1000000});
        EXPECT_EQ(fresh.FrameInfo().PTS, *std::prev(std::upper_bound(keys.begin(), keys.end(), videoTarget)));
    }
}

TEST_P(FrameClipTest, PreviousFrameIsThePictureBeforeAcrossKeyFrames) {
    const auto file = MakeFrameClip(GetParam());
    const std::vector<std::string> peer = PeerFrameHashes(file);
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    std::vector<std::int64_t> times;
    while (d.Decode()) times.push_back(d.FrameInfo().PTS);
    ASSERT_EQ(times.size(), peer.size());
    // From picture 13 (inside the second group) back to 9 (the end of the
    // first), one picture at a time.
    ASSERT_TRUE(d.Seek(times[10], {sfBackward}));
    while (d.Decode() && d.FrameInfo().PTS < times[13]) {
    }
    ASSERT_EQ(d.FrameInfo().PTS, times[13]);
    for (int i = 12; i >= 9; --i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(d.DecodePreviousFrame()) << d.LastErrMsg();
        EXPECT_EQ(d.FrameInfo().PTS, times[i]);
        EXPECT_EQ(PictureHash(d), peer[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, FrameClipTest, ::testing::ValuesIn(FrameClips()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameDecoderTest, VideoFiltersShapeThePicturesAndABadOneIsDropped) {
    const auto file = MakeFrameClip(FrameClips().front());
    const auto flipped = PeerFrameHashes(file, {"-vf", "hflip"});
    const auto plain = PeerFrameHashes(file);
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    d.SetVideoFilters("hflip");
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
        EXPECT_EQ(PictureHash(d), flipped[i]) << i;
    }
    // A description the filter library refuses is dropped; decoding goes on
    // with the pictures as they are.
    d.SetVideoFilters("no_such_filter_here");
    ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
    EXPECT_EQ(d.VideoFilters(), "");
    EXPECT_EQ(PictureHash(d), plain[3]);
}

TEST_F(FrameDecoderTest, BitmapsComeOnlyFromADecodedPicture) {
    const auto file = MakeFrameClip(FrameClips().front());
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    bitmap.ScanLine(0)[0] = 77;
    EXPECT_FALSE(d.CopyToBitmap(bitmap));
    EXPECT_EQ(d.LastErrMsg(), "picture not ready, please decode first");
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 77);
    EXPECT_EQ(d.GetBitmapPtr(), nullptr);

    ASSERT_TRUE(d.Decode());
    ASSERT_TRUE(d.CopyToBitmap(bitmap)) << d.LastErrMsg();
    const auto ref = orivant::test::run({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-pix_fmt",
                                         "bgra", "-f", "rawvideo", "-"});
    ASSERT_EQ(ref.exitCode, 0);
    ASSERT_EQ(bitmap.Width(), 320);
    ASSERT_EQ(bitmap.Height(), 240);
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), ref.out.data() + y * 320 * 4, 320 * 4), 0) << "row " << y;
}

TEST_F(FrameDecoderTest, ReadAudioWithoutABufferOnlyCounts) {
    const auto file = MakeFrameClip(FrameClips().front());
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    const int available = d.ReadAudio(nullptr, 1 << 20);
    ASSERT_GT(available, 0);
    EXPECT_EQ(available, d.WaveInfo().Size);
    EXPECT_EQ(d.ReadAudio(nullptr, 1 << 20), available);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(available));
    EXPECT_EQ(d.ReadAudio(buffer.data(), 10), 10);
    EXPECT_EQ(d.ReadAudio(nullptr, 1 << 20), available - 10);
    EXPECT_EQ(std::memcmp(buffer.data(), d.WaveInfo().Buffer, 10), 0);

    // The same rate again changes nothing; another one starts the next
    // block afresh in that rate.
    d.SetDesireAudioSampleRate(44100);
    EXPECT_TRUE(d.WaveInfo().Ready);
    EXPECT_EQ(d.ReadAudio(nullptr, 1 << 20), available - 10);
    d.SetDesireAudioSampleRate(22050);
    EXPECT_FALSE(d.WaveInfo().Ready);
    ASSERT_TRUE(d.DecodeAudio()) << d.LastErrMsg();
    EXPECT_EQ(d.WaveInfo().SampleRate, 22050);
    EXPECT_EQ(d.WaveInfo().BytesPerSecond, 22050 * 2 * 2);
    EXPECT_NEAR(static_cast<double>(d.WaveInfo().Size) / d.WaveInfo().BytesPerSecond * 1e6,
                static_cast<double>(d.WaveInfo().Duration), 1.0);
}

TEST_F(FrameDecoderTest, BothKindsComeInFileOrderUntilTheEnd) {
    const auto file = MakeFrameClip(FrameClips().front());
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    int pictures = 0, blocks = 0;
    for (TDecodeResult r; (r = d.Decode(dtBoth)) != drError;) (r == drVideo ? pictures : blocks)++;
    EXPECT_EQ(pictures, static_cast<int>(PeerFrameHashes(file).size()));
    EXPECT_GT(blocks, 50);  // 2 s of sound in blocks of about 1024 samples
    EXPECT_TRUE(d.Eof());
    EXPECT_EQ(d.Decode(dtBoth), drError);
}

TEST_F(FrameDecoderTest, ABorrowedContextServesInformationButNoDecoding) {
    const auto file = MakeFrameClip(FrameClips().front());
    TFFDecoder owner;
    ASSERT_TRUE(owner.LoadFile(file.string()));
    EXPECT_GE(owner.Position(), 0);
    TFFDecoder d;
    d.SetFileHandle(owner.FileHandle());
    EXPECT_FALSE(d.FileInfoText().empty());
    EXPECT_EQ(d.Position(), -1);
    EXPECT_EQ(d.LastErrMsg(), "cannot get position");
    EXPECT_THROW(d.Decode(), std::runtime_error);
    EXPECT_EQ(d.LastErrMsg(), "file cannot be seeked, handle is readonly.");
    EXPECT_THROW(d.Seek(0), std::runtime_error);
    EXPECT_THROW(d.DecodeAudio(), std::runtime_error);
    d.SetFileHandle(nullptr);
    EXPECT_FALSE(d.Decode());
    EXPECT_EQ(d.LastErrMsg(), "file not loaded.");
}

// Damaged and unusual input: each ends with a clear result, never a hang.
TEST_F(FrameDecoderTest, BadInputEndsWithAResult) {
    const auto dir = ClipDir().path();
    const auto good = MakeFrameClip(FrameClips().front());
    // The first half of a clip whose index comes first.
    const auto faststart = RunTool({"ffmpeg", "-v", "error", "-y", "-i", good.string(), "-c", "copy", "-movflags",
                                "+faststart", (dir / "faststart.mp4").string()});
    const std::string bytes = orivant::test::readFile(faststart);
    const auto truncated = dir / "truncated.mp4";
    orivant::test::writeFile(truncated, bytes.substr(0, bytes.size() / 2));
    const auto truncatedTs = dir / "truncated.ts";
    const std::string ts = orivant::test::readFile(MakeFrameClip(FrameClips()[2]));
    orivant::test::writeFile(truncatedTs, ts.substr(0, ts.size() / 3 + 77));
    const auto sound = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac",
                            (dir / "sound.m4a").string()});
    const auto cover = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x64:duration=0.04",
                            "-frames:v", "1", (dir / "cover.png").string()});
    const auto withCover = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-i",
                                cover.string(), "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "png",
                                "-disposition:v", "attached_pic", (dir / "cover.mp3").string()});

    {
        SCOPED_TRACE("truncated mp4");
        TFFDecoder d;
        ASSERT_TRUE(d.LoadFile(truncated.string())) << d.LastErrMsg();
        int pictures = 0;
        while (d.Decode()) ++pictures;
        EXPECT_GT(pictures, 0);
        EXPECT_LT(pictures, 50);
        EXPECT_TRUE(d.Eof());
        int blocks = 0;
        ASSERT_TRUE(d.Seek(0, {sfBackward}));
        while (d.DecodeAudio()) ++blocks;
        EXPECT_GT(blocks, 0);
    }
    {
        SCOPED_TRACE("truncated ts");
        TFFDecoder d;
        ASSERT_TRUE(d.LoadFile(truncatedTs.string())) << d.LastErrMsg();
        int pictures = 0;
        while (d.Decode()) ++pictures;
        EXPECT_GT(pictures, 0);
        EXPECT_LT(pictures, 50);
        // Stepping back from the end still finds a key frame.
        EXPECT_TRUE(d.DecodePreviousKeyFrame()) << d.LastErrMsg();
        EXPECT_TRUE(d.FrameInfo().IsKeyFrame);
    }
    {
        SCOPED_TRACE("no video stream");
        TFFDecoder d;
        ASSERT_TRUE(d.LoadFile(sound.string())) << d.LastErrMsg();
        EXPECT_FALSE(d.Decode());
        EXPECT_EQ(d.LastErrMsg(), "no video stream.");
        EXPECT_FALSE(d.DecodeNextKeyFrame());
        EXPECT_FALSE(d.DecodePreviousFrame());
        EXPECT_EQ(d.Decode(dtVideo), drError);
        EXPECT_EQ(d.Decode(dtBoth), drAudio);
        EXPECT_TRUE(d.DecodeAudio());
    }
    {
        SCOPED_TRACE("attached picture only");
        TFFDecoder d;
        ASSERT_TRUE(d.LoadFile(withCover.string())) << d.LastErrMsg();
        ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
        EXPECT_EQ(d.FrameInfo().Width, 64);
        EXPECT_FALSE(d.Decode());
        EXPECT_TRUE(d.Eof());
        EXPECT_FALSE(d.DecodeNextKeyFrame() && d.DecodeNextKeyFrame() && d.DecodeNextKeyFrame());
        d.DecodePreviousFrame();
        d.DecodePreviousKeyFrame();
    }
}

// A still picture read as an image sequence decodes once and keeps that
// picture; it cannot be seeked.
TEST_F(FrameDecoderTest, AStillImageDecodesOnceAndRefusesSeeks) {
    const auto still = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=48x32",
                                "-frames:v", "1", (ClipDir().path() / "still.png").string()});
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(still.string(), "image2")) << d.LastErrMsg();
    ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
    const std::string first = PictureHash(d);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
        EXPECT_EQ(PictureHash(d), first);
    }
    EXPECT_FALSE(d.Seek(0));
    EXPECT_EQ(d.LastErrMsg(), "\"image2\" format cannot to be seeked.");
    EXPECT_TRUE(d.FrameInfo().Ready);
}

// The previous key frame of a position before every picture: a stream
// whose first packet is gone starts with a picture after its start time,
// and a file without a known duration gives the search nothing but 0 to
// start from. It gives up instead of widening for ever.
TEST_F(FrameDecoderTest, PreviousKeyFrameGivesUpWhenNothingLiesBeforeTheStart) {
    const auto dir = ClipDir().path();
    const auto file = dir / "headless.mkv";
    // Written to a pipe, the container gets no duration; the first packet
    // (the first key frame) is dropped on the way.
    const auto r = orivant::test::run(
        {"sh", "-c",
         "ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -g 10 "
         "-bsf:v 'noise=drop=eq(n\\,0)' -f matroska - > '" + file.string() + "'"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    ASSERT_EQ(d.FileStreamInfo().Duration, -1) << "the clip should carry no duration";
    EXPECT_FALSE(d.DecodePreviousKeyFrame());
    EXPECT_EQ(d.LastErrMsg().rfind("Could not seek to the previous key-frame. ", 0), 0u) << d.LastErrMsg();
    // The file is still usable afterwards.
    ASSERT_TRUE(d.Seek(0, {sfBackward}));
    ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
    EXPECT_GT(d.FrameInfo().PTS, 0);
    EXPECT_TRUE(d.FrameInfo().IsKeyFrame);
}

// A raw MPEG-4 stream carries no average rate (0/0, as ffprobe says): the
// steps go by the stream's real rate, here 50 pictures a second, so the
// next key frame after each picture is the very next picture.
TEST_F(FrameDecoderTest, WithoutAnAverageRateStepsGoByTheRealRate) {
    const auto file = ClipDir().path() / "fifty.m4v";
    RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=50:duration=1", "-c:v",
             "mpeg4", "-g", "1", "-f", "m4v", file.string()});
    const auto rates = orivant::test::run({"ffprobe", "-v", "error", "-show_entries",
                                           "stream=avg_frame_rate,r_frame_rate", "-of", "compact", file.string()});
    ASSERT_NE(rates.out.find("r_frame_rate=50/1"), std::string::npos) << rates.out;
    ASSERT_NE(rates.out.find("avg_frame_rate=0/0"), std::string::npos) << rates.out;
    const auto probed = ProbeFrames(file)[0];
    ASSERT_GE(probed.size(), 10u);
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    ASSERT_TRUE(d.Decode()) << d.LastErrMsg();
    EXPECT_EQ(d.FrameInfo().PTS, Micro(d, probed[0].Dts));
    for (std::size_t i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(d.DecodeNextKeyFrame()) << d.LastErrMsg();
        EXPECT_EQ(d.FrameInfo().PTS, Micro(d, probed[i].Dts));
    }
}

}  // namespace
}  // namespace orivant::media::test
