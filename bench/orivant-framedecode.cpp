// Decodes one media file through the frame decoder component, for
// comparison with ffmpeg on the same file.
//
//   orivant-framedecode FILE [--framemd5] [--seek SECONDS] [--prev-key]
//                            [--audio OUT.raw --rate R --channels C]
//
// --seek        seeks to the last key frame at or before SECONDS
// --prev-key    then decodes one picture and steps back to the key frame
//               before it
// --framemd5    from the picture reached on, one line per picture in the
//               layout of ffmpeg's framemd5 muxer for BGRA pictures
// --audio       writes the whole sound as signed 16-bit interleaved PCM
// Without --framemd5 the picture reached is printed as
// "picture pts=<microseconds> key=<0|1>".

#include "FFFrameDecoder.h"
#include "FFLoad.h"

#include <QCryptographicHash>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace orivant::media;

namespace {

struct Options {
    std::string file;
    bool framemd5 = false;
    std::optional<double> seek;
    bool prevKey = false;
    std::string audio;
    int rate = 44100;
    int channels = 2;
};

template <class T>
bool Number(const char* text, T& out) {
    const std::string_view v(text);
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--framemd5") o.framemd5 = true;
        else if (a == "--prev-key") o.prevKey = true;
        else if (a == "--seek" && hasValue) {
            double s = 0;
            if (!Number(argv[++i], s)) return false;
            o.seek = s;
        } else if (a == "--audio" && hasValue) o.audio = argv[++i];
        else if (a == "--rate" && hasValue) { if (!Number(argv[++i], o.rate) || o.rate <= 0) return false; }
        else if (a == "--channels" && hasValue) { if (!Number(argv[++i], o.channels) || o.channels <= 0) return false; }
        else if (!a.empty() && a[0] != '-' && o.file.empty()) o.file = a;
        else return false;
    }
    return !o.file.empty();
}

// ffmpeg's variable frame rate output: a picture's time in units of one
// frame, rounded; a picture falling more than 0.6 frames behind the last
// one written is dropped.
class FrameClock {
public:
    explicit FrameClock(AVRational rate) : rate_(rate) {}
    // The output time of a picture at `seconds`, or nothing when dropped.
    std::optional<std::int64_t> Next(double seconds) {
        const double ipts = seconds * rate_.num / rate_.den;
        double delta0 = ipts - next_;
        double delta = delta0 + 1;
        double sync = ipts;
        if (delta0 < 0 && delta > 0) {
            sync = static_cast<double>(next_);
            delta = 1 + delta0;
            delta0 = 0;
        }
        if (delta <= -0.6) return std::nullopt;
        if (delta > 0.6) next_ = std::llrint(sync);
        return next_++;
    }

private:
    AVRational rate_;
    std::int64_t next_ = 0;
};

int WriteFrameMD5(TFFDecoder& d) {
    AVFormatContext* ic = d.FileHandle();
    const int index = d.FirstVideoStreamIndex();
    AVStream* st = ic->streams[index];
    AVRational rate = orivant::media::av_guess_frame_rate(ic, st, nullptr);
    if (!rate.num || !rate.den) rate = {25, 1};
    const TVideoStreamInfo info = d.GetVideoStreamInfos(index);
    AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    if (!sar.num) sar = {1, 1};
    const std::int64_t fileStart = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    const std::int64_t streamStart =
        st->start_time != AV_NOPTS_VALUE ? orivant::media::av_rescale_q(st->start_time, st->time_base, {1, 1000000}) : 0;

    std::printf("#format: frame checksums\n#version: 2\n#hash: MD5\n#tb 0: %d/%d\n#media_type 0: video\n"
                "#codec_id 0: rawvideo\n#dimensions 0: %dx%d\n#sar 0: %d/%d\n"
                "#stream#, dts,        pts, duration,     size, hash\n",
                rate.den, rate.num, info.Width, info.Height, sar.num, sar.den);
    FrameClock clock(rate);
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (bool have = d.FrameInfo().Ready || d.Decode(index); have; have = d.Decode(index)) {
        const TFrameInfo& f = d.FrameInfo();
        const double seconds =
            f.PTS == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(f.PTS + streamStart - fileStart) / 1000000.0;
        const std::optional<std::int64_t> pts = clock.Next(seconds);
        if (!pts) continue;
        const TDIB* dib = d.GetBitmapPtr();
        if (!dib) {
            std::fprintf(stderr, "orivant-framedecode: %s\n", d.LastErrMsg().c_str());
            return 1;
        }
        const int row = dib->bmWidth * 4;
        md5.reset();
        for (int y = 0; y < dib->bmHeight; ++y)
            md5.addData(QByteArrayView(dib->bmBits + static_cast<std::ptrdiff_t>(y) * dib->bmWidthBytes, row));
        std::printf("0, %10lld, %10lld, %8d, %8d, %s\n", static_cast<long long>(*pts), static_cast<long long>(*pts), 1,
                    row * dib->bmHeight, md5.result().toHex().constData());
    }
    return 0;
}

int WriteAudio(TFFDecoder& d, const Options& o) {
    std::ofstream out(o.audio, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "orivant-framedecode: cannot write %s\n", o.audio.c_str());
        return 1;
    }
    d.SetDesireAudioSampleRate(o.rate);
    d.SetDesireAudioChannels(o.channels);
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const int n = d.ReadAudio(buffer.data(), static_cast<int>(buffer.size()));
        if (n < 0) break;
        out.write(reinterpret_cast<const char*>(buffer.data()), n);
    }
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: orivant-framedecode FILE [--framemd5] [--seek SECONDS] [--prev-key] "
                     "[--audio OUT.raw --rate R --channels C]\n");
        return 2;
    }
    TFFDecoder d;
    if (!d.LoadAVLib("")) {
        std::fprintf(stderr, "orivant-framedecode: %s\n", d.LastErrMsg().c_str());
        return 1;
    }
    if (!d.LoadFile(o.file)) {
        std::fprintf(stderr, "orivant-framedecode: %s\n", d.LastErrMsg().c_str());
        return 1;
    }
    if (!o.audio.empty()) return WriteAudio(d, o);
    if (d.FirstVideoStreamIndex() < 0) {
        std::fprintf(stderr, "orivant-framedecode: no video stream.\n");
        return 1;
    }
    if (o.seek && !d.Seek(std::llround(*o.seek * 1000000), {sfBackward})) {
        std::fprintf(stderr, "orivant-framedecode: %s\n", d.LastErrMsg().c_str());
        return 1;
    }
    if (o.prevKey && (!d.Decode() || !d.DecodePreviousKeyFrame())) {
        std::fprintf(stderr, "orivant-framedecode: %s\n", d.LastErrMsg().c_str());
        return 1;
    }
    if (o.framemd5) return WriteFrameMD5(d);
    if (!d.FrameInfo().Ready && !d.Decode()) {
        std::fprintf(stderr, "orivant-framedecode: %s\n", d.LastErrMsg().c_str());
        return 1;
    }
    std::printf("picture pts=%lld key=%d\n", static_cast<long long>(d.FrameInfo().PTS),
                d.FrameInfo().IsKeyFrame ? 1 : 0);
    return 0;
}
