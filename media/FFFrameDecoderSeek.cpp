// The frame decoder's seeking and stepping: to a time, to the next and the
// previous key frame, and to the previous frame.

#include "FFFrameDecoder.h"

#include "FFLog.h"
#include "FFUtils.h"

#include <limits>

namespace orivant::media {

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

}  // namespace

bool TFFDecoder::Seek(std::int64_t APTS, TSeekFlags ASeekFlags) {
    static constexpr const char* kMethod = "Seek()";
    if (!CheckSeekable()) return false;
    if (IsImage2()) {
        SetError(llInfo, "\"image2\" format cannot to be seeked.");
        return false;
    }
    AVFormatContext* ic = FFileHandle;
    if (ic->pb)
        GetFFLogger().Log(this, llDebug, "%s.%s: current position %lld bytes", std::string(ClassName()).c_str(),
                          kMethod, static_cast<long long>(avio_seek(ic->pb, 0, SEEK_CUR)));

    const bool byBytes = ASeekFlags.contains(sfByte);
    std::int64_t target = APTS;
    if (!byBytes) {
        // A picture stamped a little after the stream's start still counts
        // as the first one.
        if (target == 0 && FSeekIndex >= 0 && FSeekIndex == FDesireVideoIndex && FFrameRate.num && FFrameRate.den)
            target -= FrameDuration(FFrameRate) / 2;
        if (FSeekIndex < 0) {
            if (ic->start_time != AV_NOPTS_VALUE) target += ic->start_time;
        } else {
            const AVStream* st = ic->streams[FSeekIndex];
            target = av_rescale_q(target, kMicroseconds, st->time_base);
            if (st->start_time != AV_NOPTS_VALUE) target += st->start_time;
        }
    }

    if (FVideoCodec) avcodec_flush_buffers(FVideoCodec);
    if (FAudioCodec) avcodec_flush_buffers(FAudioCodec);
    if (FAudioParam.swr_ctx) swr_init(FAudioParam.swr_ctx);  // no samples of before the seek
    if (FPacketPending) av_packet_unref(FPendingPacket);
    FPacketPending = false;
    FEOF = FEOFpkt = false;
    FVideoDrained = FAudioDrained = FVideoDrainSent = FAudioDrainSent = FResamplerFlushed = false;
    FReadError = 0;
    ResetPicture();
    ResetWaveInfo();
    // The first picture after a backward seek shows whether it landed at or
    // before the target, in the video stream's own time.
    FSeekCheckTarget = AV_NOPTS_VALUE;
    if (ASeekFlags.contains(sfBackward) && !byBytes) {
        if (FSeekIndex >= 0 && FSeekIndex == FDesireVideoIndex) {
            FSeekCheckTarget = APTS;
        } else if (FSeekIndex < 0 && FFirstVideoStreamIndex >= 0) {
            const AVStream* vs = ic->streams[FFirstVideoStreamIndex];
            FSeekCheckTarget = APTS + (ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0) -
                               (vs->start_time != AV_NOPTS_VALUE ? av_rescale_q(vs->start_time, vs->time_base, kMicroseconds) : 0);
        }
    }

    // Backward lands at or before the target, forward at or after it; the
    // other direction is tried when the first finds nothing.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    const int flags = SeekFlagsToAVFlags(ASeekFlags) & ~AVSEEK_FLAG_BACKWARD;
    const bool backward = ASeekFlags.contains(sfBackward);
    FLastRead = av_gettime_relative();
    int err = backward ? avformat_seek_file(ic, FSeekIndex, lowest, target, target, flags)
                       : avformat_seek_file(ic, FSeekIndex, target, target, highest, flags);
    if (err < 0)
        err = backward ? avformat_seek_file(ic, FSeekIndex, target, target, highest, flags)
                       : avformat_seek_file(ic, FSeekIndex, lowest, target, target, flags);
    FLastRead = INT64_MAX;
    if (err < 0) {
        if (byBytes)
            Fail(llError, kMethod, FormatText("could not seek to position %lld bytes", static_cast<long long>(APTS)).c_str());
        else
            Fail(llError, kMethod, FormatText("could not seek to position %0.3f seconds", APTS / 1000000.0).c_str());
        return false;
    }
    if (ic->pb)
        GetFFLogger().Log(this, llDebug, "%s.%s: seek to position %lld bytes", std::string(ClassName()).c_str(),
                          kMethod, static_cast<long long>(avio_seek(ic->pb, 0, SEEK_CUR)));
    return true;
}

bool TFFDecoder::LandOnKeyFrameBefore(std::int64_t target) {
    static constexpr const char* kMethod = "Decode() for video";
    auto decode = [this] {
        FSeekCheckTarget = AV_NOPTS_VALUE;
        return ReadLoop(true, false, kMethod) == drVideo;
    };
    // Further back, twice as far each time, until the first picture there
    // is at or before the target (or the stream's start is passed).
    auto landed = [this, target] {
        return FPicture.Ready && FPicture.PTS != AV_NOPTS_VALUE && FPicture.PTS <= target;
    };
    std::int64_t span = (FPicture.Ready && FPicture.PTS != AV_NOPTS_VALUE ? FPicture.PTS - target : 0) + 1000000;
    for (int attempt = 0; !landed() && attempt < 16; ++attempt, span *= 2) {
        const std::int64_t earlier = target - span;
        if (!Seek(earlier, {sfBackward})) return false;
        decode();
        if (earlier < 0) break;
    }
    if (!landed()) return FPicture.Ready;

    // The last key frame up to the target, and where its packet starts.
    std::int64_t keyPTS = AV_NOPTS_VALUE, keyPos = -1;
    while (FPicture.PTS != AV_NOPTS_VALUE && FPicture.PTS <= target) {
        if (FPicture.IsKeyFrame) {
            keyPTS = FPicture.PTS;
            keyPos = FPicture.Position;
        }
        if (!decode()) break;
    }
    if (keyPTS == AV_NOPTS_VALUE) return FPicture.Ready;
    // Back to that packet: by its byte position where the format allows,
    // else by time, decoding forward to it.
    const bool byBytes = keyPos >= 0 && !(FFileHandle->iformat->flags & AVFMT_NO_BYTE_SEEK);
    if (!(byBytes ? Seek(keyPos, {sfByte}) : Seek(keyPTS, {sfBackward}))) return false;
    do {
        if (!decode()) return false;
    } while (FPicture.PTS == AV_NOPTS_VALUE || FPicture.PTS < keyPTS);
    return true;
}

bool TFFDecoder::DecodeNextKeyFrame(int AStreamIndex) {
    if (!SelectVideoStream(AStreamIndex)) return false;
    const std::int64_t d = FrameDuration(FFrameRate);
    const std::int64_t pts = FPicture.PTS;
    if (!Seek(pts != AV_NOPTS_VALUE && pts > 0 ? pts + d : d)) return false;
    if (!Decode(AStreamIndex)) return false;
    // Past the last key frame the demuxer's seek falls back to the one
    // before: that is no step forward.
    if (pts != AV_NOPTS_VALUE && FPicture.PTS != AV_NOPTS_VALUE && FPicture.PTS <= pts) {
        SetError(llInfo, "no key frame after the current picture.");
        return false;
    }
    return true;
}

bool TFFDecoder::DecodePreviousKeyFrame(int AStreamIndex) {
    if (!SelectVideoStream(AStreamIndex)) return false;
    const std::int64_t d = FrameDuration(FFrameRate);
    std::int64_t r = FPicture.PTS;
    if (r == AV_NOPTS_VALUE) r = FLastPTS;
    if (r == AV_NOPTS_VALUE) r = FFileHandle->duration != AV_NOPTS_VALUE ? FFileHandle->duration : 0;
    AVIOContext* pb = FFileHandle->pb;
    const std::int64_t p0 = pb ? avio_seek(pb, 0, SEEK_CUR) : -1;

    // The byte position of a seek that decoded a picture at or after r:
    // later attempts that land there again would only find that picture.
    constexpr std::int64_t unset = -2;
    constexpr std::int64_t armed = -1;
    std::int64_t recorded = unset;
    for (std::int64_t k = 1;; ++k) {
        // Once the target lies before the stream's start, seeking further
        // back can only find the first key frame again.
        if (r < k * d && k * d - r > PreviousKeyFrameStepsBeforeStart * d) break;
        // A frame rate far above the pictures' real one would make the
        // steps tiny: their number is bounded as well.
        if (k > PreviousKeyFrameMaxSteps) break;
        const std::int64_t pb0 = pb ? avio_seek(pb, 0, SEEK_CUR) : -1;
        if (!Seek(r - k * d, {sfBackward})) {
            if (r < k * d) break;
            continue;
        }
        std::int64_t ps = -1;
        if (pb) {
            ps = avio_seek(pb, 0, SEEK_CUR);
            if (ps >= p0 && p0 > 0 && ps != pb0 && r >= k * d) continue;
            if (recorded == armed)
                recorded = ps;
            else if (recorded > 0 && ps >= recorded && r >= k * d)
                continue;
        }
        if (recorded == unset) recorded = armed;
        if (!Decode(AStreamIndex)) {
            if (r < k * d || FEOF) break;
            continue;
        }
        const std::int64_t p = FPicture.PTS;
        if (p < r || p <= 0 || (p == r && r < k * d)) return true;
        if (p >= r && pb && ps < recorded) recorded = armed;
    }
    FLastErrMsg = "Could not seek to the previous key-frame. " + FLastErrMsg;
    GetFFLogger().Log(this, llError, FLastErrMsg);
    return false;
}

bool TFFDecoder::DecodePreviousFrame(int AStreamIndex) {
    if (!SelectVideoStream(AStreamIndex)) return false;
    const std::int64_t d = FrameDuration(FFrameRate);
    std::int64_t r = FPicture.PTS;
    if (r == AV_NOPTS_VALUE) r = FLastPTS;
    // The picture before r lies about one frame before it; half a frame of
    // slack keeps stamps rounded to milliseconds (Matroska) from making the
    // one two frames back look like it.
    std::int64_t target;
    if (r == AV_NOPTS_VALUE) {
        r = 0;
        target = -2 * d;
    } else {
        target = r - d - d / 2;
    }
    if (!DecodePreviousKeyFrame(AStreamIndex)) return false;

    // Decode forward from that key frame: the first picture after the target
    // and before r is the one before r. With uneven picture times the last
    // one below r is, once r has been passed.
    std::int64_t best = AV_NOPTS_VALUE;
    for (;;) {
        const std::int64_t p = FPicture.PTS;
        if (p != AV_NOPTS_VALUE) {
            if (p >= r) break;
            if (p > target) return true;
            best = p;
        }
        if (!Decode(AStreamIndex)) return false;
    }
    // Nothing before r: r is the stream's first picture, which stays.
    if (best == AV_NOPTS_VALUE) return FPicture.Ready;
    if (!Seek(best, {sfBackward})) return false;
    do {
        if (!Decode(AStreamIndex)) return false;
    } while (FPicture.PTS == AV_NOPTS_VALUE || FPicture.PTS < best);
    return true;
}

}  // namespace orivant::media
