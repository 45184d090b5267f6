// Decoder threads and filter graphs: the pictures that come out equal
// ffmpeg's own decode (framemd5), rotation, crop and flip filters, picture
// durations, and the audio graph's output layout.

#include "FFFilters.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "LogCapture.h"
#include "PipelineFixture.h"
#include "TestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

// A player that notes the filters of the graph each picture came through.
class RecordingPlayer : public TFFBasePlayer {
public:
    // Only the first picture that has a graph fills the list; later ones find it non-empty and
    // skip the loop, so a graph rebuilt in mid-stream leaves no trace here. A null graph leaves
    // the list empty. The picture itself goes on to the base class, whose result is passed back
    // unchanged.
    int QueuePicture(TVideoState* is, AVFrame* frame, double pts, double duration, std::int64_t pos,
                     int serial) override {
        if (is->FilterGraph && Filters.empty())
            for (unsigned i = 0; i < is->FilterGraph->nb_filters; ++i)
                Filters.push_back(is->FilterGraph->filters[i]->filter->name);
        return TFFBasePlayer::QueuePicture(is, frame, pts, duration, pos, serial);
    }
    // Counts pause reports only, and does not hand the state on to the base class.
    void ReportPlayState(TPlayState state) override {
        if (state == psPause) PauseReports.fetch_add(1);
    }
    std::vector<std::string> Filters;  // written by the video thread before its first picture
    // Atomic, so that a report from an engine thread and the test's read cannot race.
    std::atomic<int> PauseReports{0};
};

// A copy of what the tests compare, so nothing here refers to a frame after its queue slot is
// given back.
struct Picture {
    int width = 0, height = 0, format = -1;
    double duration = 0;
    std::string md5;
};

// Hashes the planes packed with an alignment of 1, so the padding that linesize may add to a row
// stays out and the bytes match those behind ffmpeg's framemd5. A 96x64 yuv420p picture gives
// 96*64 + 2*(48*32) = 9216 bytes. The frame must have a valid pixel format and size.
std::string pictureMd5(const AVFrame* f) {
    const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(f->format), f->width, f->height, 1);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(size));
    av_image_copy_to_buffer(buf.data(), size, f->data, f->linesize, static_cast<AVPixelFormat>(f->format), f->width,
                            f->height, 1);
    return QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(buf.data()), size),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Every picture of the file's video stream, through the engine's decoder
// thread and filter graph.
std::vector<Picture> decodePictures(TFFBasePlayer& player, const std::string& file, int* dropped = nullptr,
                                    bool openPaused = false,
                                    const std::function<void(TVideoState&)>& prepare = {}) {
    // The checks below are EXPECT and not ASSERT because a fatal gtest assertion can only stand in
    // a function that returns void.
    Pipeline p(player);
    EXPECT_TRUE(p.Open(file));
    // The pause flag and the caller's changes go in between Open and StartStream, so they are in
    // place before the first picture is decoded.
    p.is.open_paused = openPaused ? 1 : 0;
    if (prepare) prepare(p.is);
    EXPECT_TRUE(p.StartStream(AVMEDIA_TYPE_VIDEO));
    p.StartReading();
    std::vector<Picture> out;
    // A null frame ends the loop. Size, duration and hash are taken before frame_queue_next,
    // because after it the slot may be filled again.
    while (TFFFrame* vp = frame_queue_peek_readable(&p.is.pictq)) {
        out.push_back({vp->frame->width, vp->frame->height, vp->frame->format, vp->duration, pictureMd5(vp->frame)});
        frame_queue_next(&p.is.pictq);
    }
    // Read only after the queue has run out, so the count covers the whole stream.
    if (dropped) *dropped = p.is.frame_drops_early;
    return out;
}

// ffmpeg's MD5 of every decoded picture, in yuv420p.
std::vector<std::string> ffmpegFrameMd5(const std::string& file) {
    // Passthrough keeps ffmpeg from repeating or leaving out pictures to hold a constant rate, so
    // there is one line per decoded picture. Without -an, an audio stream would add lines of its
    // own.
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-i", file, "-an", "-fps_mode", "passthrough",
                                       "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> md5s;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The framemd5 header lines start with '#'.
        if (line.empty() || line[0] == '#') continue;
        // The hash is the last comma-separated field, padded with a space in front: of "0, 3, 3,
        // 1, 9216, abc" the part " abc" is cut out and trimmed to "abc". A line without a comma
        // would be kept whole, since npos + 1 is 0.
        const auto comma = line.rfind(',');
        std::string m = line.substr(comma + 1);
        m.erase(0, m.find_first_not_of(' '));
        md5s.push_back(m);
    }
    return md5s;
}

// The test's clips, made once per test program.
class Clips {
public:
    // Built on first use and shared by the tests of this program, so each clip costs one ffmpeg
    // run.
    static Clips& Get() {
        static Clips clips;
        return clips;
    }
    // The name is both the key and the file name, and its extension picks ffmpeg's container. It
    // is marked as made before the making starts, so a clip is tried once even if ffmpeg fails;
    // the failure then shows in the test that asked first, and the path is returned all the same.
    std::string Path(const std::string& name) {
        std::lock_guard guard(FLock);
        const auto file = FDir / name;
        if (!FMade.count(name)) {
            FMade[name] = true;
            make(name, file.string());
        }
        return file.string();
    }

private:
    // Builds one ffmpeg command line per known name, with the output file last. A name without a
    // branch adds no input, so ffmpeg fails and the exit code check reports it. A new clip needs a
    // branch here and nothing else.
    void make(const std::string& name, const std::string& file) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        auto add = [&](std::initializer_list<std::string> more) { argv.insert(argv.end(), more); };
        if (name == "h264.mp4") {
            // One second at 25 pictures a second gives the 25 pictures of 0.04 s that the tests
            // count on. The B-frames make decoding order differ from display order, so the
            // comparison also covers reordering.
            add({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", "-g", "10", "-bf", "2"});
        } else if (name == "rot90.mp4") {
            // Path is entered again on the same thread while the lock is held, hence the recursive
            // mutex. The stream is copied, so the coded pictures stay 96x64 and only the metadata
            // asks for a turn.
            add({"-i", Path("h264.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
        } else if (name == "mpeg2.mkv") {
            add({"-f", "lavfi", "-i", "testsrc2=size=80x48:rate=25:duration=1", "-c:v", "mpeg2video"});
        } else if (name == "stereo.wav") {
            // One expression per channel, separated by '|', each with its own tone.
            add({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=1", "-c:a",
                 "pcm_s16le"});
        } else if (name == "surround.wav") {
            // Six expressions, as many as the 5.1 layout has channels.
            add({"-f", "lavfi", "-i",
                 "aevalsrc=0.1*sin(2*PI*300*t)|0.1*sin(2*PI*400*t)|0.1*sin(2*PI*500*t)|0.1*sin(2*PI*600*t)|"
                 "0.1*sin(2*PI*700*t)|0.1*sin(2*PI*800*t):s=48000:d=1:c=5.1",
                 "-c:a", "pcm_s16le"});
        } else if (name == "mono.mka") {
            // Opus has no 22050 Hz mode, so ffmpeg resamples the tone before encoding it.
            add({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", "-c:a", "libopus"});
        }
        argv.push_back(file);
        const auto r = orivant::test::run(argv);
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    }
    std::recursive_mutex FLock;  // guards FMade; one clip may be made from another
    TempDir FDir;
    std::map<std::string, bool> FMade;
};

class DecodeTest : public EngineTest {};

// Runs each clip through the engine and through ffmpeg and compares picture by picture. ffmpeg
// applies rotation metadata by default, so the reference for rot90.mp4 is already the turned 64x96
// picture.
TEST_F(DecodeTest, DecodedPicturesEqualFfmpegsDecode) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* clip;
        int width, height;
        const char* rotationFilter;  // nullptr: none
    } cases[] = {
        {"h264.mp4", 96, 64, nullptr},
        {"rot90.mp4", 64, 96, "transpose"},
        {"mpeg2.mkv", 80, 48, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::string file = Clips::Get().Path(c.clip);
        RecordingPlayer player;
        // Starts at -1, so a count that was never written cannot pass for zero.
        int dropped = -1;
        const auto pictures = decodePictures(player, file, &dropped, true);
        const auto reference = ffmpegFrameMd5(file);
        EXPECT_EQ(dropped, 0) << "the video clock is master: nothing is dropped early";
        EXPECT_EQ(player.PauseReports, 1) << "opened paused: reported once, after the first picture";
        // Must stop the test on a mismatch, as the loop below uses one index for both lists.
        ASSERT_EQ(pictures.size(), reference.size());
        ASSERT_EQ(pictures.size(), 25u);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].md5, reference[i]) << "picture " << i;
            EXPECT_EQ(pictures[i].width, c.width);
            EXPECT_EQ(pictures[i].height, c.height);
            EXPECT_EQ(pictures[i].format, AV_PIX_FMT_YUV420P);
            EXPECT_NEAR(pictures[i].duration, 0.04, 1e-9);
        }
        // Whether a transpose is expected follows from rotationFilter being set or null.
        const bool rotated =
            std::find(player.Filters.begin(), player.Filters.end(), "transpose") != player.Filters.end();
        EXPECT_EQ(rotated, c.rotationFilter != nullptr);
        // Without rotation metadata the picture still passes "rotate" (by 0).
        EXPECT_EQ(std::count(player.Filters.begin(), player.Filters.end(), "rotate"), c.rotationFilter ? 0 : 1);
    }
}

// The same pictures must come out when no filter graph is built, and the duration, which then
// cannot come from a graph, must still be 1/25 s.
TEST_F(DecodeTest, WithoutFilterEachPictureLastsOneFrame) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    const std::string file = Clips::Get().Path("h264.mp4");
    RecordingPlayer player;
    player.FDisableVideoFilter = true;
    const auto pictures = decodePictures(player, file);
    const auto reference = ffmpegFrameMd5(file);
    ASSERT_EQ(pictures.size(), reference.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].md5, reference[i]) << i;
        EXPECT_NEAR(pictures[i].duration, 0.04, 1e-9);
    }
    // The list is filled from the graph alone, so an empty one shows that no picture came with a
    // graph.
    EXPECT_TRUE(player.Filters.empty());
}

// Pictures already late against a non-video master are dropped before the
// filter while more packets wait; the last ones, with the queue empty, are
// kept.
TEST_F(DecodeTest, LatePicturesAreDroppedEarlyAgainstAnotherMaster) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    const std::string file = Clips::Get().Path("h264.mp4");
    RecordingPlayer player;
    // Switches dropping on, which together with a master other than the video clock is the
    // condition this test is after.
    player.Fframedrop = 1;
    int dropped = -1;
    const auto pictures = decodePictures(player, file, &dropped, false, [](TVideoState& is) {
        // With the external clock as master, pictures are measured against 0.9 s. Counted from
        // zero, pictures 0 to 22 (up to 0.88 s) lie before it, while 23 (0.92 s) and 24 (0.96 s)
        // do not.
        is.av_sync_type = stExternal;
        // The master stands at 0.9 s; the video clock belongs to the
        // packets' generation.
        is.extclk.paused = 1;
        set_clock(&is.extclk, 0.9, is.extclk.serial);
        // Both clocks are paused so that they hold the values set here and the result does not
        // hang on how fast the machine decodes.
        is.vidclk.paused = 1;
        set_clock(&is.vidclk, 0, 1);
    });
    // How many are dropped depends on how many packets are waiting at each moment, so no exact
    // number is asked for. What must hold is the sum: each of the 25 pictures is either delivered
    // or counted as dropped.
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(static_cast<int>(pictures.size()) + dropped, 25);
    EXPECT_FALSE(pictures.empty());
}

// The filters a picture of the given width and rotation passes through.
std::vector<std::string> videoGraph(TFFBasePlayer& player, TVideoState& is, int width, double rotation,
                                    int* outWidth = nullptr) {
    // Builds a graph for a made-up frame without decoding anything. The display matrix is nine
    // 32-bit integers owned by the stream; adding side data of a type that is already there
    // replaces it, so the stream can be used for one angle after another.
    auto* matrix = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(is.video_st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    av_display_rotation_set(matrix, rotation);  // clockwise
    // Carries only size and format, which is what a graph is configured from; no picture data is
    // allocated.
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = 64;
    frame->format = AV_PIX_FMT_YUV420P;
    AVFilterGraph* graph = avfilter_graph_alloc();
    std::vector<std::string> names;
    const int ret = configure_video_filters(&player, graph, &is, player.Fvfilters, frame);
    EXPECT_GE(ret, 0) << AVErrorToStr("", ret);
    if (ret >= 0) {
        for (unsigned i = 0; i < graph->nb_filters; ++i) {
            const AVFilterContext* f = graph->filters[i];
            // Keeps the filters named by the engine or by the graph parser ("Parsed_" is
            // libavfilter's own prefix). Filters that libavfilter inserts by itself, such as a
            // format converter, carry other names and are left out, so they cannot upset the
            // counts.
            if (std::string(f->name).rfind("ffplay_", 0) == 0 || std::string(f->name).rfind("Parsed_", 0) == 0)
                names.push_back(f->filter->name);
        }
        // Must be read before the graph is freed, because the sink belongs to the graph.
        if (outWidth) *outWidth = av_buffersink_get_w(is.out_video_filter);
        if (std::string rot; true) {
            // For each "rotate" filter the angle goes in as an extra entry behind the filter
            // names, so callers can compare both in one list.
            for (unsigned i = 0; i < graph->nb_filters; ++i)
                if (std::string(graph->filters[i]->filter->name) == "rotate") {
                    char* angle = nullptr;
                    // The option belongs to the filter's private data and is only found by
                    // searching the children. The string is allocated by the call and has to be
                    // freed here.
                    av_opt_get(graph->filters[i], "angle", AV_OPT_SEARCH_CHILDREN,
                               reinterpret_cast<std::uint8_t**>(&angle));
                    // The display matrix holds the angle in 16.16 fixed
                    // point: compared to a hundredth of a degree.
                    std::string text = angle ? angle : "";
                    double degrees = 0;
                    // Stops at the first character that is not part of a number, so
                    // "45.000000*PI/180" gives 45. Text that does not start with a number leaves
                    // 0.
                    std::from_chars(text.data(), text.data() + text.size(), degrees);
                    names.push_back("angle=" + RotateArgument(std::round(degrees * 100) / 100));
                    av_free(angle);
                }
        }
    }
    // Reached on success and failure alike, so a graph that could not be configured is released
    // too.
    avfilter_graph_free(&graph);
    av_frame_free(&frame);
    return names;
}

TEST_F(DecodeTest, RotationCropAndFlipFilters) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TFFBasePlayer player;
    Pipeline p(player);
    ASSERT_TRUE(p.Open(Clips::Get().Path("h264.mp4")));
    // StartStream is not called in this test, so the stream the graph is built for is set by hand.
    p.is.video_stream = 0;
    p.is.video_st = p.is.ic->streams[0];

    using Names = std::vector<std::string>;
    // The matrix holds a direction and not a number of turns, so 359.5 comes back as -0.5. At 90.5
    // the angle is near enough to a quarter turn to use "transpose", while 0.5 still goes through
    // "rotate".
    struct Case {
        double rotation;
        Names filters;  // besides source and sink
    } cases[] = {
        // Any other angle turns through "rotate", even one near nothing.
        {0, {"rotate", "angle=" + RotateArgument(0)}},
        {0.5, {"rotate", "angle=" + RotateArgument(0.5)}},
        {359.5, {"rotate", "angle=" + RotateArgument(-0.5)}},
        {90, {"transpose"}},
        {90.5, {"transpose"}},
        {180, {"vflip", "hflip"}},
        {270, {"transpose"}},
        {45, {"rotate", "angle=" + RotateArgument(45)}},
    };
    for (const Case& c : cases) {
        // The graph lists filters in the order they were created, and source and sink come first.
        Names expected = {"buffer", "buffersink"};
        Names got = videoGraph(player, p.is, 96, c.rotation);
        // Taking at most two entries keeps the split within the list when the set-up failed and
        // the list is empty.
        Names rest(got.begin() + std::min<std::size_t>(2, got.size()), got.end());
        EXPECT_EQ(Names(got.begin(), got.begin() + std::min<std::size_t>(2, got.size())), expected) << c.rotation;
        // Both sides are sorted, so the test fixes which filters are used and not their order; for
        // 180 degrees either flip may come first.
        std::sort(rest.begin(), rest.end());
        Names want = c.filters;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rest, want) << c.rotation;
    }
    // Pins the text form itself, which the rows above only compare with the function's own output.
    EXPECT_EQ(RotateArgument(45), "45.000000*PI/180");

    // The crop against the software renderer's edge, only for widths that
    // are a multiple of 16.
    struct CropCase {
        // Of the software rows, 96 is 6*16 and loses two columns, giving 94, while 90 is no
        // multiple of 16 and stays whole. The other rows show that the width alone does not bring
        // the crop.
        const char* hint;
        int width;
        int outWidth;
    } crops[] = {{"software", 96, 94}, {"software", 90, 90}, {"opengl", 96, 96}, {nullptr, 96, 96}};
    for (const CropCase& c : crops) {
        // The renderer is chosen through an SDL hint, which has to be set before the graph is
        // built. A null entry stands for no hint at all.
        if (c.hint)
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, c.hint);
        else
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        // Stays 0 if the graph cannot be configured, which fails the width check.
        int w = 0;
        const Names got = videoGraph(player, p.is, c.width, 0, &w);
        EXPECT_EQ(w, c.outWidth) << (c.hint ? c.hint : "unset") << " " << c.width;
        EXPECT_EQ(std::count(got.begin(), got.end(), "crop"), c.outWidth != c.width ? 1 : 0);
    }
    // Hints hold for the whole process, so this one is cleared whatever the last row of the table
    // was.
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);

    // The matrix still asks for 90 degrees, but with autorotation off the only turn left is the
    // flip set by the option.
    player.FVerticalFlip = true;
    player.Fautorotate = false;
    Names got = videoGraph(player, p.is, 96, 90);
    EXPECT_EQ(std::count(got.begin(), got.end(), "vflip"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "transpose"), 0) << "autorotation off";

    // A user's filter chain is added to the graph. The flip and autorotation settings from above
    // still hold, so only "negate", which nothing else adds, is counted.
    player.Fvfilters = "hflip,negate";
    got = videoGraph(player, p.is, 96, 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "negate"), 1);
    player.Fvfilters = "nosuchfilter";
    // Configured directly and not through videoGraph, because that helper expects success.
    AVFrame* frame = av_frame_alloc();
    frame->width = 96;
    frame->height = 64;
    frame->format = AV_PIX_FMT_YUV420P;
    AVFilterGraph* graph = avfilter_graph_alloc();
    EXPECT_LT(configure_video_filters(&player, graph, &p.is, player.Fvfilters, frame), 0);
    avfilter_graph_free(&graph);
    av_frame_free(&frame);
}

// Audio time stamps continue across packets without one, and every flush
// packet (a seek) starts them again from the stream's start.
TEST_F(DecodeTest, FlushRestartsAudioTimeStampsFromTheStart) {
    // Feeds the decoder by hand, without a file or a reader thread, so each time stamp is known.
    TFFBasePlayer player;
    TPacketQueue q;
    ASSERT_EQ(packet_queue_init(&q, &player), 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
    // Mono 16-bit samples at 8000 Hz with a time base of 1/8000 make one tick equal to one sample,
    // so a 200-byte packet moves the time on by exactly 100.
    AVCodecContext* avctx = avcodec_alloc_context3(codec);
    avctx->sample_rate = 8000;
    av_channel_layout_default(&avctx->ch_layout, 1);
    avctx->sample_fmt = AV_SAMPLE_FMT_S16;
    avctx->pkt_timebase = AVRational{1, 8000};
    ASSERT_EQ(avcodec_open2(avctx, codec, nullptr), 0);
    TDecoder d;
    ASSERT_EQ(decoder_init(&d, avctx, &q, nullptr), 0);
    // The time given to the first frame when its packet has none.
    d.start_pts = 500;
    d.start_pts_tb = AVRational{1, 8000};
    packet_queue_start(&q);  // the first flush packet

    // The queue must have taken over the data when the put returns, since the packet is freed
    // right after.
    auto put = [&](std::int64_t pts) {
        AVPacket* pkt = av_packet_alloc();
        ASSERT_EQ(av_new_packet(pkt, 200), 0);  // 100 samples
        std::memset(pkt->data, 0, 200);
        pkt->pts = pts;
        ASSERT_EQ(packet_queue_put(&q, pkt), 0);
        av_packet_free(&pkt);
    };
    AVFrame* frame = av_frame_alloc();
    // Each call follows a put, and one PCM packet yields one frame. The time stamp is read before
    // the unref, which resets the frame's fields.
    auto next = [&] {
        EXPECT_EQ(decoder_decode_frame(&d, frame, nullptr, nullptr, &player), 1);
        const std::int64_t pts = frame->pts;
        av_frame_unref(frame);
        return pts;
    };
    put(AV_NOPTS_VALUE);
    EXPECT_EQ(next(), 500);
    put(AV_NOPTS_VALUE);
    // 500 plus the 100 samples of the frame before.
    EXPECT_EQ(next(), 600);
    put(2000);  // a stamped packet sets the count afresh
    EXPECT_EQ(next(), 2000);
    put(AV_NOPTS_VALUE);
    EXPECT_EQ(next(), 2100);
    // Without the restart the next frame would continue at 2200; after the flush it is back at
    // 500.
    ASSERT_EQ(packet_queue_put(&q, flush_pkt()), 0);
    put(AV_NOPTS_VALUE);
    EXPECT_EQ(next(), 500);
    // The decoder has taken on the generation the flush began, and has not yet reached an end in
    // it.
    EXPECT_EQ(d.pkt_serial, q.serial);
    EXPECT_EQ(d.finished, 0);

    // The end-of-stream marker drains the codec: end of stream at this serial.
    ASSERT_EQ(packet_queue_put_nullpacket(&q, 0), 0);
    EXPECT_EQ(decoder_decode_frame(&d, frame, nullptr, nullptr, &player), 0);
    // Holds the serial at which the stream ended and not a plain flag, so it can be compared with
    // the queue's current one.
    EXPECT_EQ(d.finished, q.serial);
    // Aborted: -1.
    packet_queue_abort(&q);
    EXPECT_EQ(decoder_decode_frame(&d, frame, nullptr, nullptr, &player), -1);
    av_frame_free(&frame);
    decoder_destroy(&d);
}

// Subtitle packets decode into subtitle records, one per event, and the
// end-of-stream marker ends the stream.
TEST_F(DecodeTest, SubtitlePacketsDecodeIntoSubtitles) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const auto srt = dir / "subs.srt";
    // Two events with a gap between them, so they become two packets.
    orivant::test::writeFile(srt, "1\n00:00:00,500 --> 00:00:01,000\nOne\n\n2\n00:00:02,000 --> 00:00:03,000\nTwo\n\n");
    const auto mkv = (dir / "subs.mkv").string();
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-i", srt.string(), "-c:s", "subrip", mkv});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    TFFBasePlayer player;
    Pipeline p(player);
    ASSERT_TRUE(p.Open(mkv));
    AVStream* st = p.is.ic->streams[0];
    // The decoder is set up by hand here, with the codec parameters and time base of the file's
    // only stream.
    AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
    ASSERT_GE(avcodec_parameters_to_context(avctx, st->codecpar), 0);
    avctx->pkt_timebase = st->time_base;
    ASSERT_EQ(avcodec_open2(avctx, avcodec_find_decoder(avctx->codec_id), nullptr), 0);
    TDecoder d;
    ASSERT_EQ(decoder_init(&d, avctx, &p.is.subtitleq, nullptr), 0);
    // Started before any packet goes in. The whole file is then queued ahead of decoding, so the
    // test needs no reader thread.
    packet_queue_start(&p.is.subtitleq);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(p.is.ic, pkt) >= 0) packet_queue_put(&p.is.subtitleq, pkt);
    av_packet_free(&pkt);
    packet_queue_put_nullpacket(&p.is.subtitleq, 0);

    std::vector<std::string> texts;
    AVSubtitle sub{};
    int ret;
    // A result of 1 means one subtitle was filled in. Its rectangles are allocated by the codec
    // and must be freed before the next round reuses the record.
    while ((ret = decoder_decode_frame(&d, nullptr, &sub, &p.is, &player)) == 1) {
        for (unsigned i = 0; i < sub.num_rects; ++i)
            if (sub.rects[i]->ass) texts.push_back(sub.rects[i]->ass);
        avsubtitle_free(&sub);
    }
    // 0 is the end of the stream, as opposed to -1 for an aborted queue.
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(d.finished, p.is.subtitleq.serial);
    ASSERT_EQ(texts.size(), 2u);
    // Searched and not compared whole, because an ASS event line has further fields in front of
    // the text.
    EXPECT_NE(texts[0].find("One"), std::string::npos);
    EXPECT_NE(texts[1].find("Two"), std::string::npos);
    decoder_destroy(&d);
}

TEST_F(DecodeTest, AudioGraphDeliversStereoWithoutDroppingTheLayout) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    struct Case {
        const char* clip;
        int rate;
        int samples;  // at the target rate
    } cases[] = {{"stereo.wav", 44100, 44100}, {"surround.wav", 48000, 44100}, {"mono.mka", 22050, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        // Declared ahead of the player and the pipeline, so it captures from before their set-up
        // until after they are torn down.
        LogCapture log;
        TFFBasePlayer player;
        Pipeline p(player);
        ASSERT_TRUE(p.Open(Clips::Get().Path(c.clip)));
        const TAudioParams target = StereoS16(44100);
        ASSERT_TRUE(p.StartStream(AVMEDIA_TYPE_AUDIO, false, &target));
        p.StartReading();
        int total = 0, frames = 0;
        while (TFFFrame* af = frame_queue_peek_readable(&p.is.sampq)) {
            const AVFrame* f = af->frame;
            ++frames;
            EXPECT_EQ(f->format, AV_SAMPLE_FMT_S16);
            EXPECT_EQ(f->sample_rate, 44100);
            // The order and mask are checked besides the count, because two channels of
            // unspecified order would pass the count alone.
            EXPECT_EQ(f->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
            EXPECT_EQ(f->ch_layout.nb_channels, 2);
            EXPECT_EQ(f->ch_layout.u.mask, AV_CH_LAYOUT_STEREO);
            // Samples per channel, so the total measures time: one second is 44100 whatever the
            // clip's own rate or channel count.
            total += f->nb_samples;
            frame_queue_next(&p.is.sampq);
        }
        EXPECT_GT(frames, 0);
        // Resampling may end a few samples short of the exact length; a
        // second of sound stays a second.
        EXPECT_NEAR(total, c.samples, 1200);
        // The first frame is compared with parameters still at rate 0, so it counts as a change.
        EXPECT_TRUE(log.contains("Audio frame changed from rate:0"));
        EXPECT_FALSE(log.contains("Removing channel layout"));
    }
}

}  // namespace
}  // namespace orivant::media::test
