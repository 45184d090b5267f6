// Time texts, media paths, error texts, option routing and parsing, per-stream
// codec options, rotation and codec names, and picture conversion, checked
// against the media libraries and ffmpeg/ffprobe where they have an answer.

#include "FFFormatConverter.h"
#include "FFLoad.h"
#include "FFOptions.h"
#include "FFUtils.h"

#include "Assertions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

// Loads the media libraries before each test that calls into them. If loading fails, the ASSERT in
// SetUp() keeps the test's body from running.
class MediaLibs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().Load(TLibraries{avUtil, swScale, swResample, avCodec, avFormat}))
            << FFLoader().LastErrMsg();
    }
};

// Copies a dictionary into a map, so tests can compare contents without regard to order. A null
// dictionary gives an empty map; if a key occurs twice, the later value stays.
std::map<std::string, std::string> entries(const AVDictionary* d) {
    std::map<std::string, std::string> out;
    // Each found entry is handed back to av_dict_get() as the place to go on from; null starts at
    // the beginning.
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX))) out[e->key] = e->value;
    return out;
}

TEST(TimeTexts, FormatTimestampsAndFrameDurations) {
    // The expected texts show 5 ms being added and the rest cut to milliseconds: 3599995000
    // becomes exactly 3600 s, while one microsecond less stays at 00:59:59.999. Hours do not wrap
    // into days.
    const struct {
        std::int64_t t;
        const char* text;
    } stamps[] = {{AV_NOPTS_VALUE, "N/A"},
                  {0, "00:00:00.005"},
                  {3599995000LL, "01:00:00.000"},
                  {3599994999LL, "00:59:59.999"},
                  {60000000LL, "00:01:00.005"},
                  {360000000000LL, "100:00:00.005"}};
    for (const auto& c : stamps) EXPECT_EQ(FormatTimestamp(c.t), c.text) << c.t;

    // Durations are in microseconds and cut, not rounded: 1001 / 30000 s is 33366.67 and gives
    // 33366. A rate with a zero on either side counts as 25 pictures a second, 40000.
    const struct {
        AVRational rate;
        std::int64_t us;
    } rates[] = {{{0, 0}, 40000}, {{30000, 1001}, 33366}, {{25, 1}, 40000}, {{0, 1}, 40000}, {{1, 0}, 40000},
                 {{60, 1}, 16666}};
    for (const auto& c : rates) EXPECT_EQ(FrameDuration(c.rate), c.us) << c.rate.num << "/" << c.rate.den;
}

TEST_F(MediaLibs, FormatStreamTimestampRescalesUnlessMicroseconds) {
    // 90000 * 3661 ticks at 1/90000 s are 3661 s, so 01:01:01, and the same 5 ms show up at the
    // end.
    EXPECT_EQ(FormatStreamTimestamp({1, 90000}, 90000LL * 3661), "01:01:01.005");
    EXPECT_EQ(FormatStreamTimestamp({1, 1000000}, 3599995000LL), "01:00:00.000");
    EXPECT_EQ(FormatStreamTimestamp({1, 1000}, AV_NOPTS_VALUE), "N/A");
}

TEST(MediaPaths, ImageSequencesAndOtherNamesPassUnchanged) {
    // The type comes from what follows the last dot, in either letter case: "a.b.TIFF" is a TIFF
    // picture. A name with no extension, a bare final dot or a film's extension gives
    // AV_CODEC_ID_NONE.
    const struct {
        const char* name;
        int codec;
    } cases[] = {{"/tmp/frames/img%03d.JPG", AV_CODEC_ID_MJPEG}, {"clip.mp4", AV_CODEC_ID_NONE},
                 {"a.b.TIFF", AV_CODEC_ID_TIFF},                 {"no extension", AV_CODEC_ID_NONE},
                 {"trailing.", AV_CODEC_ID_NONE},                {"x.jp2", AV_CODEC_ID_JPEG2000},
                 {"seq.im32", AV_CODEC_ID_SUNRAST},              {"pic.pic", AV_CODEC_ID_QDRAW},
                 {"/کلاس/درس.png", AV_CODEC_ID_PNG},              {"/کلاس/درس.mp4", AV_CODEC_ID_NONE}};
    for (const auto& c : cases) {
        EXPECT_EQ(GuessImage2Codec(c.name), c.codec) << c.name;
        EXPECT_EQ(EncodeMediaPath(c.name), c.name);
        EXPECT_EQ(DecodeMediaPath(EncodeMediaPath(c.name)), c.name);
    }
    // Names longer than any fixed buffer stay whole.
    const std::string longName = "/" + std::string(5000, 'a') + ".mp4";
    // The name has 5005 characters.
    EXPECT_EQ(EncodeMediaPath(longName), longName);
}

TEST_F(MediaLibs, ErrorTextsMatchTheLibrariesAndTheSystem) {
    // The libraries' own tagged codes: our texts equal av_strerror's.
    for (int code : {AVERROR_BSF_NOT_FOUND, AVERROR_BUG, AVERROR_BUFFER_TOO_SMALL, AVERROR_DECODER_NOT_FOUND,
                     AVERROR_DEMUXER_NOT_FOUND, AVERROR_ENCODER_NOT_FOUND, AVERROR_EOF, AVERROR_EXIT,
                     AVERROR_EXTERNAL, AVERROR_FILTER_NOT_FOUND, AVERROR_INVALIDDATA, AVERROR_MUXER_NOT_FOUND,
                     AVERROR_OPTION_NOT_FOUND, AVERROR_PATCHWELCOME, AVERROR_PROTOCOL_NOT_FOUND,
                     AVERROR_STREAM_NOT_FOUND, AVERROR_BUG2, AVERROR_UNKNOWN, AVERROR(ENOENT), AVERROR(EIO),
                     AVERROR(ETIMEDOUT), AVERROR(ECONNREFUSED), AVERROR(EINVAL)}) {
        char buf[AV_ERROR_MAX_STRING_SIZE];
        // A result of 0 means av_strerror() had a text for the code, so the comparison below is
        // with a real description and not with its generic fallback.
        ASSERT_EQ(av_strerror(code, buf, sizeof buf), 0) << code;
        EXPECT_EQ(AVErrorToStr("", code), buf) << code;
    }
    // A prefix is joined to the text by a colon and a space. Raw Winsock numbers are known too,
    // with -10035 giving only its name. The codes -1 and 5 get the numbered fallback, the sign
    // kept in the text.
    const struct {
        const char* prefix;
        int code;
        const char* text;
    } cases[] = {{"open", -2, "open: No such file or directory"},
                 {"", -10060, "Connection timed out"},
                 {"", -10035, "WSAEWOULDBLOCK"},
                 {"x", -11001, "x: Host not found"},
                 {"", -1, "Error number -1 occurred"},
                 {"", 5, "Error number 5 occurred"},
                 {"f", -541478725, "f: End of file"},
                 // Texts of our own where the libraries word it differently.
                 {"", AVERROR_EXPERIMENTAL,
                  "Requested feature is flagged experimental. Set strict_std_compliance if you really want to use it."},
                 {"", AVERROR_INPUT_CHANGED,
                  "Input changed between calls. Reconfiguration is required. (can be OR-ed with AVERROR_OUTPUT_CHANGED)"},
                 {"", AVERROR_HTTP_NOT_FOUND, "HTTP or RTSP error: not found(404)"},
                 {"", AVERROR_HTTP_SERVER_ERROR, "HTTP or RTSP error: server error(5xx)"}};
    for (const auto& c : cases) EXPECT_EQ(AVErrorToStr(c.prefix, c.code), c.text) << c.code;
}

TEST_F(MediaLibs, OptDefaultRoutesEachOptionToItsLayer) {
    // The key is what the option is stored under, as it was typed: a stream suffix or a prefix
    // letter stays on, and is dealt with only when options are picked for a stream. Cases that
    // fail name no layer, so nothing may be stored for them.
    const struct {
        const char* opt;
        const char* arg;
        int result;
        const char* layer;  // codec, format, sws, swr or ""
        const char* key;    // stored under this key
    } cases[] = {
        {"b", "1M", 0, "codec", "b"},
        {"vb", "1000", 0, "codec", "vb"},  // found through the prefix letter
        {"b:v", "2M", 0, "codec", "b:v"},
        {"threads", "2", 0, "codec", "threads"},
        {"probesize", "5000", 0, "format", "probesize"},
        {"sws_flags", "bilinear", 0, "sws", "sws_flags"},
        {"filter_size", "32", 0, "swr", "filter_size"},
        {"srcw", "100", AVERROR(EINVAL), "", nullptr},
        {"sws_flags", "no_such_flag", AVERROR(EINVAL), "", nullptr},
        {"no_such_option", "1", AVERROR_OPTION_NOT_FOUND, "", nullptr},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, so that an option left by an earlier one cannot pass for a
        // leak.
        TFFOptions o;
        o.init_opts();
        const int r = o.opt_default(c.opt, c.arg);
        // For a bad scaler flag only the sign of the result is checked, not the code in the table,
        // together with the message that names the option.
        if (c.result == AVERROR(EINVAL) && std::strcmp(c.opt, "sws_flags") == 0) {
            EXPECT_LT(r, 0) << c.opt;
            EXPECT_EQ(o.LastErrMsg(), "Error setting option \"sws_flags\"");
        } else {
            EXPECT_EQ(r, c.result) << c.opt;
        }
        // The names match the layer column of the table, which picks the one dictionary that may
        // hold the option.
        const std::map<std::string, const AVDictionary*> layers = {
            {"codec", o.codec_opts()}, {"format", o.format_opts()}, {"sws", o.sws_dict()}, {"swr", o.swr_opts()}};
        for (const auto& [name, dict] : layers) {
            auto e = entries(dict);
            // init_opts() puts this entry there for each case, so it has to go before the
            // dictionaries can be expected to hold just the one option or nothing.
            e.erase("flags");  // the scaler's default
            if (name == c.layer)
                EXPECT_EQ(e, (std::map<std::string, std::string>{{c.key, c.arg}})) << c.opt << " in " << name;
            else
                EXPECT_TRUE(e.empty()) << c.opt << " leaked into " << name;
        }
    }
    TFFOptions o;
    EXPECT_EQ(o.opt_default("srcw", "100"), AVERROR(EINVAL));
    EXPECT_EQ(o.LastErrMsg(),
              "Directly using swscale dimensions/format options is not supported, please use the -s or -pix_fmt "
              "options");
    // An option both the codec and the format layer know goes to both; a
    // flags value with a sign is appended.
    EXPECT_EQ(o.opt_default("strict", "-2"), 0);
    // Both layers must have their own entry; a search that stopped at the first layer knowing the
    // option would leave the other without it.
    EXPECT_EQ(entries(o.codec_opts()).at("strict"), "-2");
    EXPECT_EQ(entries(o.format_opts()).at("strict"), "-2");
    EXPECT_EQ(o.opt_default("flags", "+bitexact"), 0);
    EXPECT_EQ(o.opt_default("flags", "+low_delay"), 0);
    // Both signs are kept in the joined text, so the value still reads as changes to the defaults.
    EXPECT_EQ(entries(o.codec_opts()).at("flags"), "+bitexact+low_delay");
}

TEST_F(MediaLibs, FetchSwsFlagsEvaluatesTheScalerFlags) {
    TFFOptions o;
    o.init_opts();
    // init_opts() alone is enough to give the bicubic default, before any option is parsed.
    EXPECT_EQ(o.sws_flags(), static_cast<unsigned>(SWS_BICUBIC));
    EXPECT_EQ(o.FetchSwsFlags(), 0);  // nothing set: unchanged
    EXPECT_EQ(o.sws_flags(), static_cast<unsigned>(SWS_BICUBIC));
    // Names joined by a plus sign become bits set together. The bicubic default is replaced by
    // them and not kept beside them, as the last check shows.
    ASSERT_EQ(o.opt_default("sws_flags", "bilinear+accurate_rnd"), 0);
    EXPECT_EQ(o.FetchSwsFlags(), 0);
    EXPECT_EQ(o.sws_flags(), static_cast<unsigned>(SWS_BILINEAR | SWS_ACCURATE_RND));
}

TEST_F(MediaLibs, ParseOptionsFillsTheGroups) {
    // What the test shows of the flags: "ss" and "an", which carry an extra bit, end up in the
    // file group, and "stats", which has none, in the global group.
    const std::vector<TOptionDef> defs = {{"ss", OPT_HAS_ARG | 0x2000, nullptr, "start", "time"},
                                          {"an", OPT_BOOL | 0x4000, nullptr, "no audio", ""},
                                          {"stats", OPT_BOOL, nullptr, "print stats", ""}};
    TFFOptions o;
    o.init_parse_context();
    // The list has no program name in front. "-noan" is the boolean "an" with "no" before it and
    // is stored as "0"; "-stats" is stored as "1". "-b:v" and "-probesize" are not in defs and go
    // to the codec and format dictionaries instead.
    const std::vector<std::string> argv = {"-ss", "10", "-b:v", "1M", "-noan", "-stats", "-probesize", "5000"};
    ASSERT_EQ(o.parse_options(argv, defs, true), 0) << o.LastErrMsg();
    const TOptionParseContext& ctx = o.OptionParseContext();
    // Checked with ASSERT, because the lines below index into the list. Options keep the order in
    // which they were given.
    ASSERT_EQ(ctx.file_opts.opts.size(), 2u);
    EXPECT_EQ(ctx.file_opts.opts[0].key, "ss");
    EXPECT_EQ(ctx.file_opts.opts[0].val, "10");
    EXPECT_EQ(ctx.file_opts.opts[1].key, "an");
    EXPECT_EQ(ctx.file_opts.opts[1].val, "0");
    ASSERT_EQ(ctx.global_opts.opts.size(), 1u);
    EXPECT_EQ(ctx.global_opts.opts[0].val, "1");
    EXPECT_EQ(entries(ctx.file_opts.codec_opts), (std::map<std::string, std::string>{{"b:v", "1M"}}));
    EXPECT_EQ(entries(ctx.file_opts.format_opts), (std::map<std::string, std::string>{{"probesize", "5000"}}));
    // The store starts again from its defaults.
    EXPECT_TRUE(entries(o.codec_opts()).empty());
    EXPECT_EQ(entries(o.sws_dict()), (std::map<std::string, std::string>{{"flags", "bicubic"}}));
    o.uninit_parse_context();

    // With strict off, a bare word is passed over and an unknown option no longer fails the call,
    // yet its message is still set. A missing argument and a refused scaler option are shown with
    // strict on.
    const struct {
        std::vector<std::string> argv;
        bool strict;
        int result;
        const char* lastError;
    } failures[] = {
        {{"-ss"}, true, AVERROR(EINVAL), "Missing argument for option \"ss\"."},
        {{"bare"}, true, AVERROR(EINVAL), "Failed to parse options on \"bare\""},
        {{""}, true, AVERROR(EINVAL), "Failed to parse options"},
        {{"bare", "-ss", "1"}, false, 0, ""},
        {{"-zzz", "1"}, true, AVERROR_OPTION_NOT_FOUND, "Unrecognized option \"zzz\"."},
        {{"-zzz"}, false, 0, "Unrecognized option \"zzz\"."},
        {{"-srcw", "10"}, true, AVERROR(EINVAL),
         "Directly using swscale dimensions/format options is not supported, please use the -s or -pix_fmt options"},
    };
    for (const auto& f : failures) {
        // A new parser for each case, so that LastErrMsg() can only come from this one.
        TFFOptions p;
        p.init_parse_context();
        EXPECT_EQ(p.parse_options(f.argv, defs, f.strict), f.result) << f.argv[0];
        EXPECT_EQ(p.LastErrMsg(), f.lastError) << f.argv[0];
    }
}

// Clips made by ffmpeg at test time.
class MediaClips : public MediaLibs {
protected:
    // Runs once for all tests of the class. Without the tools it leaves dir_ null, which SetUp()
    // takes as the sign to skip each test.
    static void SetUpTestSuite() {
        if (!orivant::test::haveTool("ffmpeg") || !orivant::test::haveTool("ffprobe")) return;
        dir_ = new TempDir;
        const std::string av = (*dir_ / "av.mp4").string();
        // The order of the inputs makes the picture stream 0 and the sound stream 1, which the
        // tests below count on.
        auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=64x48:rate=25:duration=0.2", "-f", "lavfi", "-i",
                                     "sine=duration=0.2", "-c:v", "libx264", "-c:a", "aac", av});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int angle : {90, 180, 270}) {
            const std::string out = (*dir_ / ("rot" + std::to_string(angle) + ".mp4")).string();
            // The streams are copied and only the rotation note changes, so the clips differ in
            // what the container says and not in their pictures.
            r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-i", av, "-c", "copy", "-metadata:s:v:0",
                                    "rotate=" + std::to_string(angle), out});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
    }
    static void TearDownTestSuite() {
        // Deleting null does nothing, so this also holds when the clips were never made. The
        // pointer is reset so that it cannot outlive the directory.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        MediaLibs::SetUp();
        if (!dir_) GTEST_SKIP() << "ffmpeg or ffprobe missing";
    }
    static std::string clip(const std::string& name) { return (*dir_ / name).string(); }
    // Returns an opened input that the caller must close, or null on failure.
    static AVFormatContext* open(const std::string& path) {
        AVFormatContext* fc = nullptr;
        if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return nullptr;
        // avformat_close_input() sets fc to null, so the return below reports this failure as
        // well.
        if (avformat_find_stream_info(fc, nullptr) < 0) avformat_close_input(&fc);
        return fc;
    }
    // With csv=p=0 ffprobe prints bare values without the section name, one line per stream. The
    // exit code is not looked at, so a failed run shows up as missing text.
    static std::string probe(const std::string& path, const std::string& entries) {
        auto r = orivant::test::run({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", path});
        return r.out;
    }
    // Shared by all tests of the class and owned by the set-up and tear-down of the suite.
    static TempDir* dir_;
};
TempDir* MediaClips::dir_ = nullptr;

TEST_F(MediaClips, FilterCodecOptsPicksWhatEachStreamTakes) {
    AVFormatContext* fc = open(clip("av.mp4"));
    ASSERT_TRUE(fc);
    ASSERT_EQ(fc->nb_streams, 2u);
    AVDictionary* opts = nullptr;
    // Bit rates are encoding options and "crf" an encoder's: a decoder takes none.
    for (auto [k, v] : {std::pair{"b:v", "1M"}, {"ab", "128k"}, {"threads", "2"}, {"lowres:v", "1"},
                        {"vskip_loop_filter", "all"}, {"lowres:s", "2"}, {"no_such_option", "1"}, {"crf", "20"}})
        av_dict_set(&opts, k, v, 0);
    // Gives one dictionary per stream, at the stream's index.
    auto per = setup_find_stream_info_opts(fc, opts);
    ASSERT_EQ(per.size(), 2u);
    // The keys are stored here without suffix or prefix letter: "lowres:v" becomes "lowres" and
    // "vskip_loop_filter" loses its v. "lowres:s" is meant for subtitles, which the clip does not
    // have, so its value 2 must not replace the 1.
    EXPECT_EQ(entries(per[0]), (std::map<std::string, std::string>{
                                   {"threads", "2"}, {"lowres", "1"}, {"skip_loop_filter", "all"}}));
    // The sound stream gets only the option that names no kind of stream; the v forms are not for
    // it, and "ab" is an encoding option.
    EXPECT_EQ(entries(per[1]), (std::map<std::string, std::string>{{"threads", "2"}}));
    // Frees the dictionaries and empties the list, so no freed pointer stays in it.
    FreeStreamInfoOpts(per);
    EXPECT_TRUE(per.empty());

    av_dict_set(&opts, "b:nonsense:::", "1", 0);
    // A stream suffix that cannot be parsed is reported by an exception and is not just passed
    // over as one that does not match.
    EXPECT_THROW(filter_codec_opts(opts, fc->streams[0]->codecpar->codec_id, fc, fc->streams[0], nullptr),
                 std::runtime_error);
    av_dict_free(&opts);
    avformat_close_input(&fc);
}

TEST_F(MediaClips, RotationAgreesWithFfprobe) {
    for (const char* name : {"av.mp4", "rot90.mp4", "rot180.mp4", "rot270.mp4"}) {
        AVFormatContext* fc = open(clip(name));
        ASSERT_TRUE(fc) << name;
        const std::string side = probe(clip(name), "stream_side_data=rotation");
        // Keeps the first value only, up to a comma or the end of the line. It is empty when
        // ffprobe reports no rotation, and that is taken as 0 below.
        const std::string first = side.substr(0, side.find_first_of(",\n"));
        // ffprobe's angle runs the other way round from the one get_rotation() returns, hence the
        // minus sign.
        const double expected0 = first.empty() ? 0 : -std::stod(first);
        // Brought into the range from 0 up by adding full turns: a reported 90 becomes -90 and
        // then 270.
        double expected = expected0;
        while (expected < 0) expected += 360;
        EXPECT_NEAR(get_rotation(fc->streams[0]), expected, 1e-9) << name;
        avformat_close_input(&fc);
    }
}

TEST_F(MediaClips, CodecNamesAgreeWithFfprobe) {
    AVFormatContext* fc = open(clip("av.mp4"));
    ASSERT_TRUE(fc);
    // ffprobe prints one line per stream in stream order, so the lines can be read in step with
    // the loop.
    std::istringstream lines(probe(clip("av.mp4"), "stream=codec_name,codec_long_name"));
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        // Splits at the first comma only, so whatever follows it belongs to the long name.
        const auto comma = line.find(',');
        const std::string name = line.substr(0, comma), longName = line.substr(comma + 1);
        EXPECT_EQ(GetCodecName(fc->streams[i]->codecpar, true, false), name);
        // The last argument adds the long name in brackets, with no space before it.
        EXPECT_EQ(GetCodecName(fc->streams[i]->codecpar, true, true), name + "(" + longName + ")");
    }
    // Freshly allocated parameters have no codec set, which makes them a ready case for the "none"
    // answer.
    AVCodecParameters* none = avcodec_parameters_alloc();
    EXPECT_EQ(GetCodecName(none, true, true), "none");
    avcodec_parameters_free(&none);
    // A search backwards from position 0 can match only at the very start, so this tests how the
    // value begins and leaves the library's version open.
    EXPECT_EQ(GetDictValue(fc->metadata, "encoder", "?").rfind("Lavf", 0), 0u);
    EXPECT_EQ(GetDictValue(fc->metadata, "no such key", "fallback"), "fallback");
    avformat_close_input(&fc);
}

TEST(PictureTypes, Names) {
    // A picture without a type gets a text as well, so callers always have something to show for
    // it.
    const struct {
        AVPictureType t;
        const char* text;
    } cases[] = {{AV_PICTURE_TYPE_I, "Intra"},           {AV_PICTURE_TYPE_P, "Predicted"},
                 {AV_PICTURE_TYPE_B, "Bi-dir predicted"}, {AV_PICTURE_TYPE_S, "S(GMC)-VOP MPEG4"},
                 {AV_PICTURE_TYPE_SI, "Switching Intra"}, {AV_PICTURE_TYPE_SP, "Switching Predicted"},
                 {AV_PICTURE_TYPE_BI, "BI type"},         {AV_PICTURE_TYPE_NONE, "Unknown"}};
    for (const auto& c : cases) EXPECT_EQ(PictureTypeToStr(c.t), c.text);
}

TEST(FormatConverter, BitsPixelAndPixelFormatSettersFollowTheTable) {
    // 15 bits reads back as 16, because a 5-5-5 pixel takes up two whole bytes; the format itself
    // still tells the two apart.
    const struct {
        int bits;
        TBMPPixelFormat format;
        int readBack;
        AVPixelFormat av;
    } cases[] = {{8, pf8bit, 8, AV_PIX_FMT_BGR8},
                 {15, pf15bit, 16, AV_PIX_FMT_BGR555LE},
                 {16, pf16bit, 16, AV_PIX_FMT_BGR565LE},
                 {24, pf24bit, 24, AV_PIX_FMT_BGR24},
                 {32, pf32bit, 32, AV_PIX_FMT_BGRA}};
    TFormatConverter c;
    // A new converter starts at 32 bits with alpha, which the round trip at the end of the next
    // test uses as it is.
    EXPECT_EQ(c.BMPPixFmt(), pf32bit);
    EXPECT_TRUE(c.Bitmap().AlphaDefined());
    for (const auto& k : cases) {
        c.SetBitsPixel(k.bits);
        EXPECT_EQ(c.BMPPixFmt(), k.format) << k.bits;
        EXPECT_EQ(c.BitsPixel(), k.readBack) << k.bits;
        EXPECT_EQ(c.AVPixFmt(), k.av) << k.bits;
        // Alpha has to go off again for the smaller formats and come back at 32, the last case in
        // the table.
        EXPECT_EQ(c.Bitmap().AlphaDefined(), k.bits == 32);
    }
    for (int bad : {0, 12, 33, -8}) {
        // Written out in place of EXPECT_THROW so that the message can be checked too; it must
        // name the refused value.
        try {
            c.SetBitsPixel(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid BitsPixel " + std::to_string(bad));
        }
    }
    // One step past either end of the range from pf8bit to pf32bit is refused.
    EXPECT_THROW(c.SetBMPPixFmt(pf32bit + 1), std::invalid_argument);
    EXPECT_THROW(c.SetBMPPixFmt(pf8bit - 1), std::invalid_argument);
    // Nothing has been converted yet, so there is no picture to copy into the bitmap.
    EXPECT_THROW(c.RGBToBitmap(), platform::EAssertionFailed);
}

TEST_F(MediaClips, PictureToRGBMatchesFfmpegsConversion) {
    TempDir dir;
    const auto yuv = dir / "frame.yuv";
    const auto bgra = dir / "frame.bgra";
    const auto bgr24 = dir / "frame.bgr24";
    // One raw picture is written first and used as the source for both ffmpeg and the converter,
    // so any difference comes from the conversion alone.
    auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=64x48:rate=1:duration=1", "-frames:v", "1", "-f", "rawvideo",
                                 "-pix_fmt", "yuv420p", yuv.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (auto [out, fmt] : {std::pair{bgra, "bgra"}, {bgr24, "bgr24"}}) {
        // The scaler is named because the results are compared byte for byte, and another one
        // could give other values.
        r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                "64x48", "-i", yuv.string(), "-sws_flags", "bicubic", "-f", "rawvideo", "-pix_fmt",
                                fmt, out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string src = orivant::test::readFile(yuv);
    // 3072 bytes of brightness and two colour planes of 768 each, 4608 in all. The plane pointers
    // below rely on this size.
    ASSERT_EQ(src.size(), 64u * 48 * 3 / 2);
    auto* base = reinterpret_cast<const std::uint8_t*>(src.data());
    // The planes lie one after another without padding. Each colour plane has half the width and
    // half the height, 32 by 24.
    const std::uint8_t* planes[4] = {base, base + 64 * 48, base + 64 * 48 + 32 * 24, nullptr};
    const int linesizes[4] = {64, 32, 32, 0};

    for (auto [bits, file, bpp] : {std::tuple{32, bgra, 4}, {24, bgr24, 3}}) {
        TFormatConverter c;
        c.SetBitsPixel(bits);
        // Height comes before width in this call, and again in RGBToPicture(). The third argument
        // is true here, where the bitmap is read afterwards, and false in the round trip, which
        // does not use it.
        ASSERT_TRUE(c.PictureToRGB(planes, linesizes, true, 48, 64, AV_PIX_FMT_YUV420P)) << c.LastErrMsg();
        const std::string want = orivant::test::readFile(file);
        const TDIB* dib = c.DIB();
        EXPECT_EQ(dib->bmWidth, 64);
        EXPECT_EQ(dib->bmHeight, 48);
        EXPECT_EQ(dib->bmBitsPixel, bits);
        EXPECT_EQ(dib->bmPlanes, 1);
        // Rows of 256 or 192 bytes are both multiples of four, so they need no padding and the
        // whole picture can be compared in one go. If the width were changed, padding could break
        // that.
        ASSERT_EQ(dib->bmWidthBytes, 64 * bpp);
        // The picture behind DIB() has its top row first, as ffmpeg's raw output does.
        EXPECT_EQ(std::memcmp(dib->bmBits, want.data(), want.size()), 0) << bits;
        // The bitmap is bottom-up: its top row is last in memory.
        const TBitmap& bmp = c.Bitmap();
        EXPECT_EQ(bmp.Width(), 64);
        EXPECT_EQ(std::memcmp(bmp.ScanLine(0), want.data(), 64 * bpp), 0);
        EXPECT_EQ(std::memcmp(bmp.ScanLine(47), want.data() + 47 * 64 * bpp, 64 * bpp), 0);
        // A higher address for row 0 than for row 47 is what shows the order in memory; the two
        // comparisons above hold either way.
        EXPECT_GT(bmp.ScanLine(0), bmp.ScanLine(47));
    }

    // And back to YUV: close to the source (a lossy round trip).
    TFormatConverter c;
    ASSERT_TRUE(c.PictureToRGB(planes, linesizes, false, 48, 64, AV_PIX_FMT_YUV420P));
    // Has the same size and plane layout as the source, so the same line sizes serve for both.
    std::vector<std::uint8_t> back(src.size());
    std::uint8_t* dst[4] = {back.data(), back.data() + 64 * 48, back.data() + 64 * 48 + 32 * 24, nullptr};
    ASSERT_TRUE(c.RGBToPicture(dst, linesizes, 48, 64, AV_PIX_FMT_YUV420P)) << c.LastErrMsg();
    double total = 0;
    // Only the brightness plane is compared, the first 3072 bytes. The mean difference must stay
    // below 2 levels, so the sum below 6144.
    for (int i = 0; i < 64 * 48; ++i) total += std::abs(int(back[i]) - int(base[i]));
    EXPECT_LT(total / (64 * 48), 2.0);
    // Changing the format forgets the converted picture.
    c.SetBitsPixel(24);
    // The old picture is in the former pixel format, so it must not be handed out after the
    // change; RGBToBitmap() then refuses as it does on a new converter.
    EXPECT_EQ(c.RGBPictureRef(), nullptr);
    EXPECT_THROW(c.RGBToBitmap(), platform::EAssertionFailed);
}

}  // namespace
}  // namespace orivant::media::test
