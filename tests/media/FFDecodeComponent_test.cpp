// The frame decoder component's file and stream information and its text
// dump, opened from a path, through "memory:" and as a borrowed context,
// compared with what ffprobe says about the same clips; its failures, its
// options and the read time-out.

#include "FFDecode.h"

#include "ClipFixture.h"
#include "FFLoad.h"
#include "FFUtils.h"
#include "LoaderFixture.h"
#include "LogCapture.h"
#include "MemoryFixture.h"
#include "MemoryProtocol.h"
#include "MyUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;
using Row = std::map<std::string, std::string>;

// Every clip kind plus a file with container metadata (a multi-line
// comment among it) and an audio-only file; each made once per program, when
// a test first asks for it.
std::filesystem::path Clip(const std::string& name) {
    // Allocated once and not deleted, so the cached paths do not depend on the order in which
    // static objects are destroyed at program exit.
    static TempDir* dir = new TempDir;
    static std::map<std::string, std::filesystem::path> files;
    if (auto it = files.find(name); it != files.end()) return it->second;
    std::filesystem::path file;
    if (name == "Tagged") {
        file = dir->path() / "tagged.mkv";
        // The values here are literals in MetadataOfFileAndStreamsAgreesWithFfprobe, so change
        // both together. The comment carries a line feed and a carriage return because the dump
        // treats the two differently, and no album is given so that the test can see what a
        // missing tag yields.
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=96x64:rate=30000/1001:duration=1", "-c:v", "libx264",
                                           "-pix_fmt", "yuv420p", "-metadata", "title=A title", "-metadata",
                                           "year=2021", "-metadata", "track=7", "-metadata", "genre=Lecture",
                                           "-metadata", "comment=line one\nline two\rend", "-metadata:s:v",
                                           "language=fra", file.string()});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a path.
        EXPECT_EQ(r.exitCode, 0) << r.err;
    } else if (name == "Audio") {
        file = dir->path() / "audio.mp3";
        // A single audio stream at 22050 Hz. GettersReportWhatIsMissing relies on both: index 0 is
        // audio, index 1 is the first one out of range.
        const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=22050:duration=1", "-c:a", "libmp3lame",
                                           file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
        // A name that matches no kind leaves the path empty, and the open in the calling test then
        // fails. The folder per kind keeps the clips' file names from colliding.
        for (const ClipKind& kind : ClipKinds()) {
            if (name != kind.Name) continue;
            std::filesystem::create_directories(dir->path() / kind.Name);
            file = MakeClip(dir->path() / kind.Name, kind);
        }
    }
    files[name] = file;
    return file;
}

// ffprobe's format and stream sections of a file.
struct Probe {
    Row format;
    // Position equals stream index: streams[i] describes stream i. The comparisons below index it
    // that way.
    std::vector<Row> streams;
    std::vector<Row> programs;
    std::string banner;  // the dump ffprobe writes to standard error
};

// One ffprobe run feeds both views: the sections come from standard output, the banner from
// standard error. No log level is passed, since a quieter one would suppress the dump that the
// text tests compare with.
Probe ProbeFile(const std::filesystem::path& file) {
    const auto r = orivant::test::run(
        {"ffprobe", "-show_format", "-show_streams", "-show_programs", "-of", "compact", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Probe p;
    auto formats = detail::CompactSections(r.out, "format");
    if (!formats.empty()) p.format = formats.front();
    // Streams of a program are listed inside it as well: keep the top-level
    // list, which follows the programs.
    for (auto& row : detail::CompactSections(r.out, "stream")) {
        // A row is kept when its index equals the number of rows kept so far. Rows with indexes 0,
        // 1, 0, 1 thus give two entries, the first 0 and the first 1; the repeats fail the test
        // because the size is already 2.
        const int index = std::stoi(row["index"]);
        if (index == static_cast<int>(p.streams.size())) p.streams.push_back(row);
    }
    p.programs = detail::CompactSections(r.out, "program");
    p.banner = r.err;
    return p;
}

// Rounds instead of truncating, because a decimal fraction often has no exact double and the
// product can land just below the whole number. "1.440000" gives 1440000. Text that is no number,
// such as "N/A", makes stod throw.
std::int64_t Micro(const std::string& seconds) { return std::llround(std::stod(seconds) * 1000000); }

// Expects a slash: "30000/1001" gives {30000, 1001}. The aspect ratios, which ffprobe writes with
// a colon, are compared as text instead.
AVRational Rational(const std::string& text) {
    const auto slash = text.find('/');
    return {std::stoi(text.substr(0, slash)), std::stoi(text.substr(slash + 1))};
}

// Splits at line feeds alone, so a carriage return would stay inside its line and show up in a
// comparison. A final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Strips leading blanks and nothing else; trailing blanks stay significant to the comparisons.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The lines of a "Metadata:" block that starts at lines[at], trimmed.
std::vector<std::string> MetadataBlock(const std::vector<std::string>& lines, std::size_t at) {
    std::vector<std::string> block;
    // The block is delimited by indentation relative to its own heading: with "Metadata:" at
    // column 2, lines at column 4 belong to it and the next line at column 2 or less ends it.
    // Because the depth is relative, blocks of the container and of a stream, or of two dumps with
    // different margins, can be read the same way.
    const std::size_t depth = lines[at].find_first_not_of(' ');
    for (std::size_t i = at + 1; i < lines.size() && lines[i].find_first_not_of(' ') > depth; ++i)
        block.push_back(Trim(lines[i]));
    return block;
}

// What follows the stream's number (and id, language, time base) in a
// stream line, up to the start time our dump appends.
std::string StreamDescription(const std::string& line) {
    // The first colon followed by a blank ends the head. "  Stream #0(fra), 1/1000: Video: h264"
    // gives "Video: h264", and so does "  Stream #0:0(fra): Video: h264", since the colon between
    // the two numbers has no blank after it.
    std::string rest = line.substr(line.find(": ") + 2);
    const auto start = rest.find(", start: ");
    return start == std::string::npos ? rest : rest.substr(0, start);
}

// Gives each test a freshly loaded decoder library set. The loader behind FFLoader() is shared by
// the whole program, so it is reset on both sides of a test; a test may therefore unload or reload
// libraries without disturbing the next one.
class DecoderInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLoader();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against
        // missing libraries. TearDown still runs.
        ASSERT_TRUE(FFLoader().Load(TCustomDecoder::DecoderLibraries)) << FFLoader().LastErrMsg();
    }
    void TearDown() override { ResetLoader(); }
};

// Adds a clip kind as parameter to the same fixture: TEST_P bodies run once per kind, while TEST_F
// bodies on the base class run once.
class DecoderClipTest : public DecoderInfoTest, public ::testing::WithParamInterface<ClipKind> {};

// Everything the information getters say about an open clip, checked
// against ffprobe's view of the file.
void ExpectAgreesWithProbe(TCustomDecoder& d, const std::filesystem::path& file) {
    const Probe p = ProbeFile(file);
    // Returns from this helper alone; the calling test goes on with its next statement.
    ASSERT_FALSE(p.streams.empty());

    // Lookups use at(), so a field that ffprobe did not report throws and fails the test instead
    // of being compared as an empty string.
    EXPECT_EQ(d.StreamCount(), std::stoi(p.format.at("nb_streams")));
    EXPECT_EQ(d.ProgramCount(), std::stoi(p.format.at("nb_programs")));
    EXPECT_EQ(d.FileSize(), static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_EQ(p.format.at("format_name"), d.FormatName());
    EXPECT_EQ(p.format.at("format_long_name"), d.FormatLongName());

    const TFileStreamInfo fi = d.FileStreamInfo();
    // The decoder gives container times in microseconds, ffprobe prints seconds, hence the
    // conversion on the expected side.
    EXPECT_EQ(fi.StartTime, Micro(p.format.at("start_time")));
    EXPECT_EQ(fi.Duration, Micro(p.format.at("duration")));
    EXPECT_EQ(fi.BitRate, std::stoi(p.format.at("bit_rate")));

    // The indexes start at -1 because that is also the decoder's answer when a kind of stream is
    // absent; a clip without audio needs no special case.
    int videos = 0, audios = 0, firstVideo = -1, firstAudio = -1;
    for (std::size_t i = 0; i < p.streams.size(); ++i) {
        const Row& s = p.streams[i];
        const int index = static_cast<int>(i);
        SCOPED_TRACE("stream " + std::to_string(i));
        const AVRational tb = Rational(s.at("time_base"));
        // Read from the open context itself. The start times and durations checked below count in
        // this unit, so a mismatch here explains failures there.
        EXPECT_EQ(d.FileHandle()->streams[i]->time_base.num, tb.num);
        EXPECT_EQ(d.FileHandle()->streams[i]->time_base.den, tb.den);
        // The long form joins the short codec name and the descriptive one in brackets. It is the
        // form expected until SetGetLongCodecName(false) further down.
        const std::string longName = s.at("codec_name") + "(" + s.at("codec_long_name") + ")";
        if (s.at("codec_type") == "video") {
            if (videos++ == 0) firstVideo = index;
            EXPECT_TRUE(d.IsVideoStream(index));
            EXPECT_FALSE(d.IsAudioStream(index));
            const TVideoStreamInfo v = d.GetVideoStreamInfos(index);
            EXPECT_EQ(v.CodecName, longName);
            EXPECT_EQ(v.Width, std::stoi(s.at("width")));
            EXPECT_EQ(v.Height, std::stoi(s.at("height")));
            EXPECT_STREQ(av_get_pix_fmt_name(static_cast<AVPixelFormat>(v.PixFmt)), s.at("pix_fmt").c_str());
            // The average rate is preferred; when ffprobe gives it as 0/0 the expectation falls
            // back to r_frame_rate. The comparison is by value, so 50/2 and 25/1 count as equal.
            AVRational rate = Rational(s.at("avg_frame_rate"));
            if (rate.num == 0 || rate.den == 0) rate = Rational(s.at("r_frame_rate"));
            EXPECT_EQ(av_cmp_q(v.FrameRate, rate), 0) << v.FrameRate.num << "/" << v.FrameRate.den;
            // Compared as text, so numerator and denominator must both match; an equal ratio in
            // unreduced form would fail.
            EXPECT_EQ(FormatText("%d:%d", v.SAR.num, v.SAR.den), s.at("sample_aspect_ratio"));
            EXPECT_EQ(FormatText("%d:%d", v.DAR.num, v.DAR.den), s.at("display_aspect_ratio"));
            EXPECT_FLOAT_EQ(v.DisplayAspectRatio, static_cast<float>(v.DAR.num) / v.DAR.den);
            // StartTime counts in the stream's time base, StartTimeScaled in microseconds. A
            // start_pts of 129600 at 1/90000 is 1.44 seconds, so the second value would be
            // 1440000.
            EXPECT_EQ(v.StartTime, std::stoll(s.at("start_pts")));
            EXPECT_EQ(v.StartTimeScaled, Micro(s.at("start_time")));
            const std::string durationTs = s.at("duration_ts");
            // Some containers store no duration per stream. ffprobe then prints "N/A", and the
            // decoder must answer with AV_NOPTS_VALUE, not with 0 or -1.
            EXPECT_EQ(v.Duration, durationTs == "N/A" ? AV_NOPTS_VALUE : std::stoll(durationTs));
        } else if (s.at("codec_type") == "audio") {
            if (audios++ == 0) firstAudio = index;
            EXPECT_TRUE(d.IsAudioStream(index));
            EXPECT_FALSE(d.IsVideoStream(index));
            const TAudioStreamInfo a = d.GetAudioStreamInfos(index);
            EXPECT_EQ(a.CodecName, longName);
            EXPECT_EQ(a.SampleRate, std::stoi(s.at("sample_rate")));
            EXPECT_EQ(a.Channels, std::stoi(s.at("channels")));
            EXPECT_STREQ(av_get_sample_fmt_name(static_cast<AVSampleFormat>(a.SampleFormat)),
                         s.at("sample_fmt").c_str());
            EXPECT_EQ(a.StartTime, std::stoll(s.at("start_pts")));
            EXPECT_EQ(a.StartTimeScaled, Micro(s.at("start_time")));
        }
    }
    EXPECT_EQ(d.VideoStreamCount(), videos);
    EXPECT_EQ(d.AudioStreamCount(), audios);
    // The zero here and the -1 below are fixed, not counted from ffprobe's rows: a clip kind with
    // a subtitle stream would need them derived like the video and audio figures.
    EXPECT_EQ(d.SubtitleStreamCount(), 0);
    EXPECT_EQ(d.FirstVideoStreamIndex(), firstVideo);
    EXPECT_EQ(d.FirstAudioStreamIndex(), firstAudio);
    EXPECT_EQ(d.FirstSubtitleStreamIndex(), -1);
    if (firstVideo >= 0) {
        EXPECT_EQ(d.FirstVideoStreamInfo().CodecName, d.GetVideoStreamInfos(firstVideo).CodecName);
    }

    // Switched on an open file: the setting must take effect at the next getter call, without a
    // new LoadFile.
    d.SetGetLongCodecName(false);
    for (std::size_t i = 0; i < p.streams.size(); ++i) {
        const int index = static_cast<int>(i);
        // Any stream that is not video is asked for as audio, so this loop too depends on clips
        // that hold nothing else.
        const std::string name = d.IsVideoStream(index) ? d.GetVideoStreamInfos(index).CodecName
                                                        : d.GetAudioStreamInfos(index).CodecName;
        EXPECT_EQ(name, p.streams[i].at("codec_name"));
    }
    // Puts back the setting the first loop expects, so the helper can be called again on the same
    // decoder.
    d.SetGetLongCodecName(true);
}

TEST_P(DecoderClipTest, InformationAgreesWithFfprobe) {
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto file = Clip(GetParam().Name);
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    EXPECT_EQ(d.FileName(), file.string());
    // No format was named in the open, so none may be reported as forced, although probing found
    // one.
    EXPECT_TRUE(d.ForceFormat().empty());
    ExpectAgreesWithProbe(d, file);
}

TEST_P(DecoderClipTest, InformationThroughMemoryUrlEqualsTheFile) {
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto file = Clip(GetParam().Name);
    ASSERT_TRUE(RegisterMemoryProtocol());
    // Declared before the decoder and so destroyed after it. If an assertion ends the test early,
    // the decoder still finds its source alive while it closes.
    ByteSource source(orivant::test::readFile(file));
    source.adapter.SetTriggerEventInMainThread(false);
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(source.url())) << d.LastErrMsg();
    EXPECT_TRUE(source.adapter.Opened());
    // The expected values still come from the file on disk, size included, so the memory route
    // must not change any answer.
    ExpectAgreesWithProbe(d, file);
    d.CloseFile();
    // CloseFile must reach through to the adapter. The check for an empty event list comes before
    // back(), which is undefined on an empty vector.
    EXPECT_FALSE(source.adapter.Opened());
    ASSERT_FALSE(source.events().empty());
    EXPECT_EQ(source.events().back(), "close");
}

// The stream lines of the dump describe each stream as ffprobe's own dump
// does, followed by the start time ffprobe reports.
TEST_P(DecoderClipTest, DumpStreamLinesMatchFfprobe) {
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto file = Clip(GetParam().Name);
    const Probe p = ProbeFile(file);
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();
    const auto ours = Lines(d.FileInfoText());
    std::vector<std::string> theirs;
    // The two dumps number streams differently: ffprobe writes file and stream, "#0:1", ours the
    // stream alone, "#1". That is why the prefixes differ and why the heads are checked separately
    // from the descriptions.
    for (const std::string& l : Lines(p.banner))
        if (l.rfind("  Stream #0:", 0) == 0) theirs.push_back(l);
    std::vector<std::string> mine;
    for (const std::string& l : ours)
        if (l.rfind("  Stream #", 0) == 0) mine.push_back(l);
    // Fatal, because the loop uses one index for both lists and for ffprobe's rows.
    ASSERT_EQ(mine.size(), theirs.size()) << d.FileInfoText() << p.banner;

    for (std::size_t i = 0; i < mine.size(); ++i) {
        SCOPED_TRACE(mine[i]);
        const Row& s = p.streams[i];
        // Builds the expected head piece by piece. For the tagged clip it would be "  Stream
        // #0(fra), 1/1000: "; a container that gives its streams ids adds one in square brackets,
        // as in "#0[0x100]". The count() tests come first because at() throws on a missing key.
        std::string head = "  Stream #" + std::to_string(i);
        if (s.count("id") && s.at("id") != "N/A") head += "[" + s.at("id") + "]";
        if (s.count("tag:language")) head += "(" + s.at("tag:language") + ")";
        head += ", " + s.at("time_base") + ": ";
        // Searching backwards from position 0 can match nowhere else, so this is a "starts with"
        // test.
        EXPECT_EQ(mine[i].rfind(head, 0), 0u);
        EXPECT_EQ(StreamDescription(mine[i]), StreamDescription(theirs[i]));
        EXPECT_NE(mine[i].find(", start: " + s.at("start_time")), std::string::npos);
    }

    // The duration line: start and bit rate as ffprobe prints them.
    std::string theirDuration, myDuration;
    // ffprobe indents its duration line and our dump does not, so only theirs is trimmed.
    for (const std::string& l : Lines(p.banner))
        if (Trim(l).rfind("Duration: ", 0) == 0) theirDuration = Trim(l);
    for (const std::string& l : ours)
        if (l.rfind("Duration: ", 0) == 0) myDuration = l;
    // Needed before the substr calls: without a duration line, find returns npos and substr
    // throws.
    ASSERT_FALSE(myDuration.empty());
    // Compared from the start time on. The duration in front is written by our own formatter and
    // is checked on the next line.
    EXPECT_EQ(myDuration.substr(myDuration.find(", start:")), theirDuration.substr(theirDuration.find(", start:")));
    // "Duration: " takes 10 characters, which leaves 12 for the timestamp.
    EXPECT_EQ(myDuration.substr(0, 22), "Duration: " + FormatTimestamp(d.FileStreamInfo().Duration));

    // The heading is checked by position, so a line inserted above or among these four breaks the
    // test.
    EXPECT_EQ(ours[0], "File Name: " + file.string());
    EXPECT_EQ(ours[1], "Format Name: " + p.format.at("format_name"));
    EXPECT_EQ(ours[2], "Format Long Name: " + p.format.at("format_long_name"));
    EXPECT_EQ(ours[3], "File Size: " + FormatFileSize(std::filesystem::file_size(file)));
}

// The generator makes the kind's name part of the test name. GoogleTest accepts letters, digits
// and underscores there and requires the names to be unique, which binds the Name of any new clip
// kind.
INSTANTIATE_TEST_SUITE_P(Clips, DecoderClipTest, ::testing::ValuesIn(ClipKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DecoderInfoTest, MetadataOfFileAndStreamsAgreesWithFfprobe) {
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto file = Clip("Tagged");
    const Probe p = ProbeFile(file);
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastErrMsg();

    const TFileStreamInfo fi = d.FileStreamInfo();
    EXPECT_EQ(fi.Title, "A title");
    EXPECT_EQ(fi.Genre, "Lecture");
    // The getter hands out the tag as stored, carriage return included; the clean-up into lines
    // and blanks belongs to the text dump below.
    EXPECT_EQ(fi.Comment, "line one\nline two\rend");
    EXPECT_EQ(fi.Year, 2021);
    EXPECT_EQ(fi.Track, 7);
    // A tag the file lacks gives an empty string, not an error.
    EXPECT_EQ(fi.Album, "");
    EXPECT_EQ(d.FirstVideoStreamInfo().Language, "fra");
    // Numerator and denominator are checked exactly: 30000/1001 must not arrive as a rounded
    // 29.97.
    EXPECT_EQ(d.FirstVideoStreamInfo().FrameRate.num, 30000);
    EXPECT_EQ(d.FirstVideoStreamInfo().FrameRate.den, 1001);

    // Every "Metadata:" block, in order, holds ffprobe's lines: the comment's
    // second line on a continuation line, its carriage return a blank.
    const auto ours = Lines(d.FileInfoText());
    const auto theirs = Lines(p.banner);
    std::vector<std::vector<std::string>> myBlocks, theirBlocks;
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (Trim(ours[i]) == "Metadata:") myBlocks.push_back(MetadataBlock(ours, i));
    for (std::size_t i = 0; i < theirs.size(); ++i)
        if (Trim(theirs[i]) == "Metadata:") theirBlocks.push_back(MetadataBlock(theirs, i));
    // One block for the container and one for the video stream. The first is indexed further down,
    // hence the fatal check.
    ASSERT_EQ(myBlocks.size(), 2u) << d.FileInfoText();
    EXPECT_EQ(myBlocks, theirBlocks);
    bool sawContinuation = false;
    // The second half of "line one\nline two\rend": the key column is blank on a continuation
    // line, so trimming leaves the colon first.
    for (const auto& l : myBlocks[0]) sawContinuation |= l == ": line two end";
    EXPECT_TRUE(sawContinuation);
    // The video stream line shows its 29.97 rate and its language.
    bool sawStream = false;
    for (const auto& l : ours)
        if (l.rfind("  Stream #0(fra), 1/1000: Video: h264", 0) == 0) {
            sawStream = true;
            // 30000/1001 is 29.97 to two decimals, and the time base 1/1000 means 1000 ticks a
            // second, written 1k.
            EXPECT_NE(l.find(", 29.97 fps, 29.97 tbr, 1k tbn"), std::string::npos) << l;
        }
    EXPECT_TRUE(sawStream) << d.FileInfoText();
}

TEST_F(DecoderInfoTest, ProgramsOfATransportStreamAgreeWithFfprobe) {
    ORIVANT_REQUIRE_TOOL("ffprobe");
    const auto ts = Clip("Ts");
    const Probe p = ProbeFile(ts);
    ASSERT_EQ(p.programs.size(), 1u);
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(ts.string())) << d.LastErrMsg();
    EXPECT_EQ(d.ProgramCount(), 1);
    const AVProgram program = d.GetProgrames(0);
    EXPECT_EQ(program.id, std::stoi(p.programs[0].at("program_id")));
    EXPECT_EQ(static_cast<int>(program.nb_stream_indexes), std::stoi(p.programs[0].at("nb_streams")));

    // One program exists, so 1 is the first invalid index. The getter returns a structure by value
    // and cannot answer with null; the -1 id and flags and the empty stream list mark the result
    // as no program.
    const AVProgram bad = d.GetProgrames(1);
    EXPECT_EQ(d.LastErrMsg(), "program index #1 is invalid.");
    EXPECT_EQ(bad.id, -1);
    EXPECT_EQ(bad.flags, -1);
    EXPECT_EQ(bad.discard, AVDISCARD_NONE);
    EXPECT_EQ(bad.nb_stream_indexes, 0u);

    // The dump lists the program with its metadata before its streams.
    const auto ours = Lines(d.FileInfoText());
    // The search stops at the end of the dump if no such line exists, and the fatal check after it
    // keeps the indexing in range.
    std::size_t programLine = 0;
    while (programLine < ours.size() && ours[programLine].rfind("Program ", 0) != 0) ++programLine;
    ASSERT_LT(programLine, ours.size());
    // The blank after the number is part of the line.
    EXPECT_EQ(ours[programLine], "Program " + p.programs[0].at("program_id") + " ");
    EXPECT_EQ(ours[programLine + 1], "  Metadata:");
    // Service01 is the name FFmpeg's transport stream muxer writes by default. The key is padded
    // to 16 characters before the colon.
    EXPECT_EQ(ours[programLine + 2], "    service_name    : Service01");
    for (const auto& l : ours) EXPECT_NE(l, "No Program");

    // Opened on the same decoder, so the program count of the transport stream must not linger. A
    // file without programs gives its own message, different from the one for a bad index.
    ASSERT_TRUE(d.LoadFile(Clip("Mp4").string()));
    EXPECT_EQ(d.ProgramCount(), 0);
    d.GetProgrames(0);
    EXPECT_EQ(d.LastErrMsg(), "no program found.");
}

TEST_F(DecoderInfoTest, GettersReportWhatIsMissing) {
    TCustomDecoder d;
    // With nothing open the count is -1, which keeps "no file" apart from a file with zero
    // streams.
    EXPECT_EQ(d.StreamCount(), -1);
    EXPECT_EQ(d.FileSize(), -1);

    const TFileStreamInfo none = d.FileStreamInfo();
    EXPECT_EQ(d.LastErrMsg(), "file not loaded.");
    // The empty record marks the unknown start time with AV_NOPTS_VALUE, since -1 could be a real
    // timestamp, and uses -1 for the duration and the year.
    EXPECT_EQ(none.StartTime, AV_NOPTS_VALUE);
    EXPECT_EQ(none.Duration, -1);
    EXPECT_EQ(none.Year, -1);
    EXPECT_TRUE(none.Title.empty());
    EXPECT_EQ(d.FileInfoText(), "");
    EXPECT_FALSE(d.IsVideoStream(0));
    EXPECT_EQ(d.LastErrMsg(), "file not loaded.");

    ASSERT_TRUE(d.LoadFile(Clip("Audio").string())) << d.LastErrMsg();
    ASSERT_EQ(d.StreamCount(), 1);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // Lives outside the table because two of the cases store their result in it. The checks after
    // the loop see the later of the two, the audio stream asked for as video.
    TVideoStreamInfo v;
    const Case cases[] = {
        {"first video of an audio file", [&] { v = d.FirstVideoStreamInfo(); }, "no video stream."},
        {"first subtitle", [&] { d.FirstSubtitleStreamInfo(); }, "no subtitle stream."},
        {"audio stream as video", [&] { v = d.GetVideoStreamInfos(0); }, "stream #0 is not video stream."},
        {"audio stream as subtitle", [&] { d.GetSubtitleStreamInfos(0); }, "stream #0 is not subtitle stream."},
        {"index past the streams", [&] { d.GetAudioStreamInfos(1); }, "stream index #1 is invalid."},
        {"negative index", [&] { d.GetAudioStreamInfos(-2); }, "stream index #-2 is invalid."},
        {"type test past the streams", [&] { d.IsAudioStream(3); }, "stream index #3 is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(d.LastErrMsg(), c.message);
    }
    // A refused request returns a record with unset values, not those of the audio stream. The
    // sample aspect ratio is 0/1 and not 0/0, so its denominator can be divided by.
    EXPECT_EQ(v.Width, -1);
    EXPECT_EQ(v.PixFmt, -1);
    EXPECT_EQ(v.SAR.num, 0);
    EXPECT_EQ(v.SAR.den, 1);
    EXPECT_EQ(v.FrameRate.num, 0);
    EXPECT_EQ(v.DisplayAspectRatio, -1);
    // The failed calls above must not spoil the open file.
    EXPECT_TRUE(d.IsAudioStream(0));
    EXPECT_EQ(d.FirstAudioStreamInfo().SampleRate, 22050);
}

TEST_F(DecoderInfoTest, FailedOpensLeaveNoFileAndResetTheOptions) {
    TempDir dir;
    const auto garbage = dir / "garbage.mp4";
    // 4096 equal bytes carry no signature a demuxer recognises, and the .mp4 extension must not be
    // enough to get the file accepted.
    orivant::test::writeFile(garbage, std::string(4096, '\x5a'));
    const auto clip = Clip("Mkv").string();
    struct Case {
        const char* name;
        std::string file, format, message;
        // The default lets the other cases leave this field out of their initialisers.
        const char* codecOption = nullptr;  // set before the open, with value 1
    };
    const Case cases[] = {
        {"missing file", (dir / "none.mp4").string(), "",
         AVErrorToStr((dir / "none.mp4").string(), AVERROR(ENOENT))},
        {"unknown input format", clip, "nosuchformat", "Unknown input format: nosuchformat"},
        {"named format that does not fit", clip, "wav", AVErrorToStr(clip, AVERROR_INVALIDDATA)},
        {"data no demuxer reads", garbage.string(), "", AVErrorToStr(garbage.string(), AVERROR_INVALIDDATA)},
        {"unknown id in a memory URL", "memory:987654321", "", AVErrorToStr("memory:987654321", -1)},
        {"codec option for a stream specifier that means nothing", clip, "", "invalid stream specifier",
         "threads:nonsense"},
    };
    ASSERT_TRUE(RegisterMemoryProtocol());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomDecoder d;
        // Starts from a file that is open, so the checks at the end show that the failed open
        // dropped it and not merely that nothing was loaded.
        ASSERT_TRUE(d.LoadFile(clip));
        // Set after the first LoadFile, because an open uses up the stored options. Set earlier,
        // they would be gone before the open under test.
        ASSERT_TRUE(d.opt_default("probesize", "100000"));
        if (c.codecOption) {
            ASSERT_TRUE(d.opt_default(c.codecOption, "1"));
        }
        // Establishes that there is something to reset; without it the null check at the end would
        // prove nothing.
        ASSERT_NE(d.Options().format_opts(), nullptr);
        EXPECT_FALSE(d.LoadFile(c.file, c.format));
        EXPECT_EQ(d.LastErrMsg(), c.message);
        EXPECT_EQ(d.FileHandle(), nullptr);
        EXPECT_EQ(d.StreamCount(), -1);
        EXPECT_EQ(d.FirstVideoStreamIndex(), -1);
        EXPECT_EQ(d.Options().format_opts(), nullptr);
    }
}

TEST_F(DecoderInfoTest, NamedInputFormatIsUsedAndKept) {
    const auto clip = Clip("Ts").string();
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(clip, "mpegts")) << d.LastErrMsg();
    EXPECT_EQ(d.ForceFormat(), "mpegts");
    EXPECT_EQ(d.FormatName(), "mpegts");
    // The named format wins over probing: a raw H.264 reader on the same
    // bytes sees one video stream and no programs.
    ASSERT_TRUE(d.LoadFile(clip, "h264")) << d.LastErrMsg();
    // The second open replaces the name kept from the first.
    EXPECT_EQ(d.ForceFormat(), "h264");
    EXPECT_EQ(d.StreamCount(), 1);
    EXPECT_EQ(d.ProgramCount(), 0);
}

TEST_F(DecoderInfoTest, BorrowedHandleIsNeverClosedHere) {
    const auto file = Clip("Mp4FastStart").string();
    AVFormatContext* ic = nullptr;
    // Opened directly with FFmpeg, so the context belongs to the test, which has to close it at
    // the end.
    ASSERT_EQ(avformat_open_input(&ic, file.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    {
        TCustomDecoder d;
        d.SetFileHandle(ic);
        EXPECT_EQ(d.FileHandle(), ic);
        EXPECT_EQ(d.StreamCount(), 2);
        EXPECT_EQ(d.FileSize(), static_cast<std::int64_t>(std::filesystem::file_size(file)));
        EXPECT_EQ(d.FirstVideoStreamInfo().Width, 96);
        EXPECT_NE(d.FileInfoText().find("Format Name: mov,mp4,m4a,3gp,3g2,mj2"), std::string::npos);

        // The same handle again changes nothing, not even the counts it
        // would refresh.
        ic->nb_programs = 0;
        // The real count is put back after the check: FFmpeg walks nb_streams when it frees a
        // context, and the later SetFileHandle counts the streams again.
        const unsigned streams = ic->nb_streams;
        ic->nb_streams = 1;
        d.SetFileHandle(ic);
        // Still 2 while the context claims 1, so the decoder did not count again.
        EXPECT_EQ(d.StreamCount(), 2);
        ic->nb_streams = streams;

        // Clearing the handle takes the counts and first indexes back to the "no file" state.
        d.SetFileHandle(nullptr);
        EXPECT_EQ(d.FileHandle(), nullptr);
        for (int n : {d.StreamCount(), d.ProgramCount(), d.AudioStreamCount(), d.VideoStreamCount(),
                      d.SubtitleStreamCount(), d.FirstAudioStreamIndex(), d.FirstVideoStreamIndex(),
                      d.FirstSubtitleStreamIndex()})
            EXPECT_EQ(n, -1);
        // After null the same pointer is a change again, so this time the streams are counted.
        d.SetFileHandle(ic);
        EXPECT_EQ(d.StreamCount(), 2);
    }
    // Still open and usable after the decoder is gone.
    AVPacket* pkt = av_packet_alloc();
    // Reading a packet uses the context's input and demuxer, which would fail had the decoder
    // closed them.
    EXPECT_GE(av_read_frame(ic, pkt), 0);
    av_packet_free(&pkt);
    avformat_close_input(&ic);
}

TEST_F(DecoderInfoTest, OwnedFileSurvivesBeingSetAgainAndIsClosedByTheNextOpen) {
    ASSERT_TRUE(RegisterMemoryProtocol());
    ByteSource first(orivant::test::readFile(Clip("Webm")));
    first.adapter.SetTriggerEventInMainThread(false);
    TCustomDecoder d;
    ASSERT_TRUE(d.LoadFile(first.url())) << d.LastErrMsg();
    // Handing the decoder its own handle must not turn an owned file into a borrowed one. If it
    // did, the next LoadFile would leave the memory source open and the checks below would fail.
    d.SetFileHandle(d.FileHandle());
    EXPECT_TRUE(first.adapter.Opened());
    EXPECT_EQ(d.StreamCount(), 2);
    ASSERT_TRUE(d.LoadFile(Clip("Mkv").string()));
    EXPECT_FALSE(first.adapter.Opened());
    EXPECT_EQ(first.events().back(), "close");
}

TEST_F(DecoderInfoTest, LibraryChecksRaise) {
    TCustomDecoder d;
    EXPECT_TRUE(d.AVLibLoaded());
    // Unloads behind the back of a living decoder: AVLibLoaded has to ask the loader each time and
    // not remember its first answer.
    ResetLoader();
    EXPECT_FALSE(d.AVLibLoaded());
    try {
        // The file name does not matter, as the library check comes before any attempt to open it.
        d.LoadFile("x.mp4");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Library avutil not loaded.");
    }
    // Gives a pointer that is not null but is no context either. The call has to raise before it
    // looks at what the pointer refers to.
    int dummy = 0;
    EXPECT_THROW(d.SetFileHandle(reinterpret_cast<AVFormatContext*>(&dummy)), std::runtime_error);
    EXPECT_EQ(d.FileHandle(), nullptr);
    // Setting the handle it already has (none) asks nothing of the libraries.
    EXPECT_NO_THROW(d.SetFileHandle(nullptr));
    // Setting an option reports missing libraries by returning false and leaving a message, unlike
    // the calls above, which raise.
    EXPECT_FALSE(d.opt_default("probesize", "1000"));
    EXPECT_EQ(d.LastErrMsg(), "FFmpeg libraries not loaded.");
}

TEST_F(DecoderInfoTest, LoadAVLibLoadsTheDecoderSetFromAFolder) {
    TempDir dir;
    const auto folder = dir / "LibAV";
    std::filesystem::create_directories(folder);
    ResetLoader();
    // Confines the search to the given folder; a system-wide FFmpeg could otherwise satisfy the
    // load from the empty folder, which is expected to fail.
    TFFLoader::SetSystemSearch(false);
    TCustomDecoder d;
    EXPECT_FALSE(d.LoadAVLib(folder.string()));
    EXPECT_FALSE(d.LastErrMsg().empty());
    EXPECT_FALSE(d.AVLibLoaded());
    // The links are made after the failed attempt, so the same decoder and folder show that a
    // failure does not block a later success.
    LinkLibraries(folder, TCustomDecoder::DecoderLibraries);
    // Linking keeps libavformat mapped for the rest of the program. A later
    // test that loads the device library registers its devices inside
    // libavformat, so that library must stay mapped as long: otherwise an
    // open after it is unloaded walks a list in freed code.
    ASSERT_FALSE(RealLibraryPath(FFLoader().GetLibraryName(avDevice)).empty());
    ASSERT_TRUE(d.LoadAVLib(folder.string())) << d.LastErrMsg();
    EXPECT_TRUE(d.AVLibLoaded());
    // The folder load brings in the decoder's set and nothing beyond it.
    EXPECT_FALSE(FFLoader().Loaded(avDevice));
    EXPECT_FALSE(FFLoader().Loaded(SDL2));
    // The options start afresh: the scaler's default is in place.
    EXPECT_NE(av_dict_get(d.Options().sws_dict(), "flags", nullptr, 0), nullptr);
    ASSERT_TRUE(d.LoadFile(Clip("Ts").string())) << d.LastErrMsg();
    // The file is closed before the libraries go, because closing a context runs code inside them.
    d.CloseFile();
    d.UnloadAVLib();
    EXPECT_FALSE(d.AVLibLoaded());
}

TEST_F(DecoderInfoTest, DefaultOptionsApplyNameValuePairs) {
    // Outside the loop, so that the check after it can see messages from any of the cases.
    LogCapture log;
    struct Case {
        const char* text;
        // False means that some option failed, not that nothing was applied: with "-nosuchoption 1
        // -probesize 7000" the result is false and probesize is still 7000. Stray words and a lone
        // "-" are skipped without making it false.
        bool result;
        const char* probesize;  // in the format options afterwards, nil: absent
    };
    const Case cases[] = {
        {"", true, nullptr},
        {"-probesize 5000000", true, "5000000"},
        {"-probesize 64000 -threads 2", true, "64000"},
        {"stray -probesize 32000", true, "32000"},
        {"- -probesize 32000", true, "32000"},
        {"-nosuchoption 1 -probesize 7000", false, "7000"},
        {"-probesize", false, nullptr},
        {"\"-probesize\" \"123456\"", true, "123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TCustomDecoder d;
        // No file is opened in this test, so the option store is set up by hand.
        d.Options().init_opts();
        EXPECT_EQ(d.DefaultOptions(c.text), c.result);
        const AVDictionaryEntry* e = av_dict_get(d.Options().format_opts(), "probesize", nullptr, 0);
        if (c.probesize) {
            // Fatal, as the next line reads through the pointer.
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->value, c.probesize);
        } else {
            EXPECT_EQ(e, nullptr);
        }
        EXPECT_TRUE(log.contains(std::string("ParseOptions: ") + c.text));
    }
    // The skipped argument is reported by the libraries' own log line.
    EXPECT_TRUE(log.contains("Invalid option found while parsing options, ignore"));
}

TEST_F(DecoderInfoTest, OptionsReachTheOpenAndLeftoversAreLogged) {
    LogCapture log;
    TCustomDecoder d;
    // Options given before the first open reach it.
    ASSERT_TRUE(d.DefaultOptions("-probesize 32"));
    // An entry the reader does not take (put there by hand: the option
    // store only keeps names some layer knows) comes back from the open.
    av_dict_set(d.Options().format_opts_ref(), "unused_key", "1", 0);
    ASSERT_TRUE(d.LoadFile(Clip("Mkv").string())) << d.LastErrMsg();
    // FFmpeg removes the entries it accepts from the dictionary given to the open and leaves the
    // rest. Thus unused_key is logged while probesize, which was taken, is not.
    EXPECT_TRUE(log.contains("Option unused_key not found, ignored."));
    EXPECT_FALSE(log.contains("Option probesize not found"));
    // The store is emptied after a successful open as well, so options hold for one open.
    EXPECT_EQ(d.Options().format_opts(), nullptr);
}

TEST_F(DecoderInfoTest, BeforeFindStreamInfoSeesTheOpenContext) {
    const auto file = Clip("Mkv").string();
    // Whichever thread setting is used, the callback must have run by the time LoadFile returns,
    // and just once.
    for (bool inMain : {true, false}) {
        SCOPED_TRACE(inMain);
        TCustomDecoder d;
        d.SetTriggerEventInMainThread(inMain);
        int calls = 0;
        d.SetOnBeforeFindStreamInfo([&](TCustomDecoder& sender, AVFormatContext* ic) {
            ++calls;
            EXPECT_EQ(&sender, &d);
            ASSERT_NE(ic, nullptr);
            // The container is already identified at this point, so a callback can decide by
            // format before the streams are analysed.
            EXPECT_STREQ(ic->iformat->name, "matroska,webm");
        });
        ASSERT_TRUE(d.LoadFile(file));
        EXPECT_EQ(calls, 1);
    }
}

// A "memory:" source that stops answering: the open gives up after the
// read time-out instead of waiting for ever.
TEST_F(DecoderInfoTest, StalledReadEndsAtTheReadTimeout) {
    LogCapture log;
    ASSERT_TRUE(RegisterMemoryProtocol());
    ByteSource source(orivant::test::readFile(Clip("Mp4")));
    source.adapter.SetTriggerEventInMainThread(false);
    // Set before the open, since the open itself does the reading that has to stall.
    source.stallAt = 0;
    TCustomDecoder d;
    d.SetReadTimeout(200);
    EXPECT_FALSE(d.LoadFile(source.url()));
    EXPECT_TRUE(log.contains("connecting/reading timeout"));
    // Giving up has to clean up as well: no context is left behind and the source has been closed.
    EXPECT_EQ(d.FileHandle(), nullptr);
    EXPECT_FALSE(source.adapter.Opened());
}

TEST_F(DecoderInfoTest, InterruptAnswersByTimeoutAndCancel) {
    LogCapture log;
    TCustomDecoder d;
    // Follows FFmpeg's interrupt callback convention: 0 lets a blocking call go on, any other
    // value makes it abort.
    EXPECT_EQ(d.DecodeInterrupt(), 0);  // nothing pending
    d.CancelPendingIO();
    EXPECT_EQ(d.DecodeInterrupt(), 1);
    EXPECT_TRUE(log.contains("connecting/reading canceled"));
    d.SetReadTimeout(0);
    // The cancel reported above has no effect any more once the time-out has been set anew.
    EXPECT_EQ(d.DecodeInterrupt(), 0);  // no time-out at all
}

TEST_F(DecoderInfoTest, FormatRateAndTimestampToText) {
    struct RateCase {
        double value;
        const char* unit;
        const char* text;
    };
    // Rates are rounded to two decimals, dropped when they are zero: 25 stays "25" and 23.976
    // becomes 23.98. Whole thousands are shortened, so 90000 is 90k, but 12800 is not a multiple
    // of 1000 and is written out. A rate that would round to 0.00 gets four decimals.
    for (const RateCase& c : std::initializer_list<RateCase>{{25, "fps", "25 fps"},
                                                            {30000.0 / 1001, "fps", "29.97 fps"},
                                                            {0.0001, "fps", "0.0001 fps"},
                                                            {90000, "tbn", "90k tbn"},
                                                            {1000, "tbn", "1k tbn"},
                                                            {12800, "tbn", "12800 tbn"},
                                                            {23.976, "tbr", "23.98 tbr"}})
        EXPECT_EQ(FormatRate(c.value, c.unit), c.text) << c.value;

    EXPECT_EQ(TimestampToText(-1500000, {1, 1000000}), "-1.500000");
    EXPECT_EQ(TimestampToText(1500000, {1, 1000000}), "1.500000");
    // 129600 / 90000 = 1.44, padded to six decimals.
    EXPECT_EQ(TimestampToText(129600, {1, 90000}), "1.440000");
    // The whole part is 0 here and cannot carry the minus, so the sign has to be written
    // separately.
    EXPECT_EQ(TimestampToText(-45, {1, 1000}), "-0.045000");
    EXPECT_EQ(TimestampToText(AV_NOPTS_VALUE, {1, 1000}), "");
    // INT64_MIN itself is AV_NOPTS_VALUE and gives empty text, so this is the lowest real
    // timestamp. Its 19 digits exceed a double's precision, so an exact result needs integer
    // arithmetic.
    EXPECT_EQ(TimestampToText(INT64_MIN + 1, {1, 1000000}), "-9223372036854.775807");
}

TEST_F(DecoderInfoTest, DumpMetadataLayout) {
    // Has to start as null: av_dict_set creates the dictionary on the first entry.
    AVDictionary* onlyLanguage = nullptr;
    av_dict_set(&onlyLanguage, "language", "eng", 0);
    // The language appears in the stream line, so a dictionary holding nothing else gives no
    // block, not even the heading.
    EXPECT_TRUE(DumpMetadata(onlyLanguage, "").empty());
    EXPECT_TRUE(DumpMetadata(nullptr, "").empty());
    av_dict_set(&onlyLanguage, "title", "first\nsecond", 0);
    // The language is still left out once there is a title. Keys fill 16 columns, and a
    // continuation line keeps them blank so that the colons align.
    const std::vector<std::string> expected = {"  Metadata:", "    title           : first",
                                               "                    : second"};
    EXPECT_EQ(DumpMetadata(onlyLanguage, "  "), expected);
    av_dict_free(&onlyLanguage);

    AVDictionary* long_value = nullptr;
    // Three rules in one value. The run of 300 letters is cut to 255 and its remaining 45 are
    // dropped, the form feed disappears without a replacement, and the carriage return becomes a
    // blank, which gives "tail x" right after the letters.
    av_dict_set(&long_value, "comment", (std::string(300, 'a') + "\x0c" + "tail\rx").c_str(), 0);
    const auto lines = DumpMetadata(long_value, "");
    // The heading and one value line: neither the form feed nor the carriage return starts a new
    // line, unlike a line feed.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  comment         : " + std::string(255, 'a') + "tail x");
    av_dict_free(&long_value);
}

}  // namespace
}  // namespace orivant::media::test
