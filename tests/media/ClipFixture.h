#pragma once
// Short audio and video clips made at test time by the ffmpeg command, and
// ffprobe's view of them (packet and frame times) as the reference answer.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orivant::media::test {

struct ClipKind {
    const char* Name;  // test-name friendly
    const char* File;
    std::vector<std::string> Codecs;  // ffmpeg arguments after the inputs
};

// One second of testsrc2 and a sine in every container the player meets.
inline const std::vector<ClipKind>& ClipKinds() {
    static const std::vector<ClipKind> kinds = {
        {"Mp4", "clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"Mp4FastStart", "clip.mp4",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"}},
        {"Mkv", "clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "mp2"}},
        {"Ts", "clip.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
        {"Webm", "clip.webm", {"-c:v", "libvpx", "-deadline", "realtime", "-c:a", "libopus"}},
    };
    return kinds;
}

inline std::ostream& operator<<(std::ostream& os, const ClipKind& k) { return os << k.Name; }

// Makes the clip in `dir`; a failed ffmpeg run fails the calling test.
inline std::filesystem::path MakeClip(const std::filesystem::path& dir, const ClipKind& kind,
                                      const std::string& duration = "1") {
    const std::filesystem::path file = dir / kind.File;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=96x64:rate=25:duration=" + duration, "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=" + duration};
    argv.insert(argv.end(), kind.Codecs.begin(), kind.Codecs.end());
    argv.push_back(file.string());
    const auto r = orivant::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

// A video-only MPEG-2 clip of testsrc2 in Matroska, the smallest the
// decoder tests need; a failed ffmpeg run fails the calling test.
inline std::filesystem::path MakeVideoOnlyClip(const std::filesystem::path& dir, const std::string& duration = "0.2") {
    const std::filesystem::path file = dir / "v.mkv";
    const auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=64x48:rate=25:duration=" + duration, "-c:v", "mpeg2video",
                                       file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

inline constexpr std::int64_t NoTime = INT64_MIN;  // AV_NOPTS_VALUE

// One packet or frame: its stream, times and key flag.
struct TimedEntry {
    int Stream = -1;
    std::int64_t Pts = NoTime;
    std::int64_t Dts = NoTime;  // best-effort time stamp for frames
    bool Key = false;
    bool operator==(const TimedEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TimedEntry& e) {
    return os << "{" << e.Stream << " pts " << e.Pts << " dts " << e.Dts << (e.Key ? " K" : "") << "}";
}

namespace detail {

inline std::int64_t ParseTime(const std::string& v) { return v == "N/A" || v.empty() ? NoTime : std::stoll(v); }

// Lines of `-of compact`: "packet|stream_index=0|pts=0|...".
inline std::vector<std::map<std::string, std::string>> CompactSections(const std::string& out,
                                                                      const std::string& section) {
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(section + "|", 0) != 0) continue;
        std::map<std::string, std::string> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const auto eq = field.find('=');
            if (eq != std::string::npos) row.emplace(field.substr(0, eq), field.substr(eq + 1));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace detail

// ffprobe's packets in reading order.
inline std::vector<TimedEntry> ProbePackets(const std::filesystem::path& file) {
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts,dts,flags",
                                       "-of", "compact", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<TimedEntry> list;
    for (auto& row : detail::CompactSections(r.out, "packet"))
        list.push_back({std::stoi(row["stream_index"]), detail::ParseTime(row["pts"]), detail::ParseTime(row["dts"]),
                        row["flags"].find('K') != std::string::npos});
    return list;
}

// One value ffprobe shows for an entry ("format=duration"), without the
// line end.
inline std::string ProbeEntry(const std::filesystem::path& file, const char* entry) {
    const auto r = orivant::test::run(
        {"ffprobe", "-v", "error", "-show_entries", entry, "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// ffprobe's decoded frames, in decoding order per stream (key: stream index).
inline std::map<int, std::vector<TimedEntry>> ProbeFrames(const std::filesystem::path& file) {
    const auto r = orivant::test::run({"ffprobe", "-v", "error", "-show_entries",
                                       "frame=stream_index,pts,best_effort_timestamp,key_frame", "-of", "compact",
                                       file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<int, std::vector<TimedEntry>> frames;
    for (auto& row : detail::CompactSections(r.out, "frame")) {
        const int stream = std::stoi(row["stream_index"]);
        frames[stream].push_back({stream, detail::ParseTime(row["pts"]),
                                  detail::ParseTime(row["best_effort_timestamp"]), row["key_frame"] == "1"});
    }
    return frames;
}

}  // namespace orivant::media::test
