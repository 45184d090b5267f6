// The frame decoder's audio: decoding the chosen audio stream and
// resampling it to the desired interleaved PCM format, block by block.

#include "FFFrameDecoder.h"

#include "FFLog.h"
#include "FFUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orivant::media {

namespace {

// Log text only. The describe call cuts a long description to fit the 128 bytes and fails only
// with a negative code, so the result may be shortened but is always terminated.
std::string LayoutText(const AVChannelLayout& layout) {
    char text[128] = {};
    if (av_channel_layout_describe(&layout, text, sizeof text) < 0) return "unknown";
    return text;
}

}  // namespace

// Drops the unread PCM by zeroing the count, so the next ReadAudio decodes a fresh block.
// FAudioBuffer keeps its storage for reuse.
void TFFDecoder::ResetWaveInfo() {
    FWaveInfo = TWaveInfo{};
    FRemainsAudioSize = 0;
}

// Setting the value already in force returns early and so keeps the unread PCM. A real change
// discards the current block, which was made in the old format.
void TFFDecoder::SetDesireAudioChannels(int value) {
    if (value == FDesireAudioChannels) return;
    FDesireAudioChannels = value;
    // With the mask at 0, ResampleAudioFrame derives the layout from the new channel count. A mask
    // kept from before could contradict that count.
    FDesireChannelLayout = 0;
    ResetWaveInfo();
    if (AVLibLoaded()) ResetResampler();
}

void TFFDecoder::SetDesireAudioSampleRate(int value) {
    if (value == FDesireAudioSampleRate) return;
    FDesireAudioSampleRate = value;
    ResetWaveInfo();
    if (AVLibLoaded()) ResetResampler();
}

bool TFFDecoder::SelectAudioStream(int AStreamIndex) {
    if (!CheckSeekable()) return false;
    const int index = StreamForInfo(AStreamIndex, AVMEDIA_TYPE_AUDIO,
                                    FDesireAudioIndex >= 0 ? FDesireAudioIndex : FFirstAudioStreamIndex,
                                    "no audio stream.", "audio");
    if (index < 0) return false;
    // Compared before FDesireAudioIndex is overwritten: leftover PCM and resampler state of the
    // old stream must not run into the new one's sound.
    if (index != FDesireAudioIndex) {
        ResetWaveInfo();
        ResetResampler();
    }
    FDesireAudioIndex = index;
    // Seek reads its target in the time base of the stream chosen last, which is now this one.
    FSeekIndex = index;
    return true;
}

bool TFFDecoder::OpenAudioCodec() {
    if (FAudioCodec && FAudioCodecStream == FDesireAudioIndex) return true;
    // Cleared before the open, so that after a failure the early return above cannot take the
    // codec for a usable one.
    FAudioCodecStream = -1;
    FAudioDrained = false;
    if (!OpenCodec(FDesireAudioIndex, FAudioCodec)) return false;
    FAudioCodecStream = FDesireAudioIndex;
    FAudioDrainSent = false;
    return true;
}

bool TFFDecoder::DecodeAudio(int AStreamIndex) {
    if (!SelectAudioStream(AStreamIndex)) return false;
    return ReadLoop(false, true, "DecodeAudio()") == drAudio;
}

// Loops until there is a block to publish, the decoder wants a packet (0), or an error or the end
// comes. A frame that yields 0 bytes, because the resampler kept its samples, just leads to the
// next frame.
int TFFDecoder::ReceiveAudio() {
    for (;;) {
        if (FAudioDrained) {
            // The samples the resampler still holds end the stream's sound.
            if (FResamplerFlushed) return AVERROR_EOF;
            // Set before the flush, so the tail is tried once; the call after it reports the end
            // of the stream.
            FResamplerFlushed = true;
            const int size = FlushResampler();
            if (size > 0 && PublishWave(size, nullptr)) return 1;
            return AVERROR_EOF;
        }
        const int err = avcodec_receive_frame(FAudioCodec, FAudioDecodedFrame);
        if (err == AVERROR(EAGAIN)) return 0;
        if (err == AVERROR_EOF) {
            FAudioDrained = true;
            // Goes round again into the drained branch, which fetches the resampler's tail before
            // the end is reported.
            continue;
        }
        if (err < 0) {
            SetError(llError, AVErrorToStr(FormatText("Error while decoding audio stream #%d", FAudioCodecStream),
                                           err));
            return err;
        }
        const int size = ResampleAudioFrame(FAudioDecodedFrame, 0);
        if (size < 0) return size;
        if (size > 0 && PublishWave(size, FAudioDecodedFrame)) return 1;
    }
}

// Only grows, and keeps the bytes already written, which FlushResampler relies on. Growing may
// move the storage, so pointers into it must be taken again afterwards.
bool TFFDecoder::EnsureAudioBuffer(std::size_t size) {
    try {
        if (FAudioBuffer.size() < size) FAudioBuffer.resize(size);
    } catch (const std::bad_alloc&) {
        SetError(llError, "av_fast_malloc() failed");
        return false;
    }
    return true;
}

int TFFDecoder::ResampleAudioFrame(const AVFrame* frame, int offset) {
    const auto srcFmt = static_cast<AVSampleFormat>(frame->format);
    const int srcChannels = frame->ch_layout.nb_channels;
    AVChannelLayout srcLayout{};
    // A frame that states only a channel count gets the default layout for it, for example stereo
    // for 2 channels.
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && srcChannels > 0)
        av_channel_layout_copy(&srcLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&srcLayout, srcChannels);

    // A resampler fits one source format only, so a change of sample format, rate, channel count
    // or layout calls for a new one. The very first frame has nothing to reset and is merely
    // recorded.
    if (FAudioParam.fmt != srcFmt || FAudioParam.freq != frame->sample_rate || FAudioParam.channels != srcChannels ||
        av_channel_layout_compare(&FAudioParam.channel_layout, &srcLayout) != 0) {
        if (FAudioParam.fmt != AV_SAMPLE_FMT_NONE) {
            GetFFLogger().Log(this, llInfo, "Audio stream #%d frame changed from %d Hz %s %d channels to %d Hz %s %d channels",
                              FAudioCodecStream, FAudioParam.freq, av_get_sample_fmt_name(FAudioParam.fmt),
                              FAudioParam.channels, frame->sample_rate, av_get_sample_fmt_name(srcFmt), srcChannels);
            ResetResampler();
        }
        // Recorded after the reset, so that nothing the reset does to FAudioParam can wipe the new
        // format.
        FAudioParam.fmt = srcFmt;
        FAudioParam.freq = frame->sample_rate;
        FAudioParam.channels = srcChannels;
        av_channel_layout_uninit(&FAudioParam.channel_layout);
        av_channel_layout_copy(&FAudioParam.channel_layout, &srcLayout);
        FAudioParam.st_idx = FAudioCodecStream;
    }

    AVChannelLayout dstLayout{};
    if (FDesireChannelLayout)
        av_channel_layout_from_mask(&dstLayout, FDesireChannelLayout);
    else
        av_channel_layout_default(&dstLayout, FDesireAudioChannels);
    const int bps = av_get_bytes_per_sample(FDesireAudioSampleFormat);
    // Bytes of one sample across the channels: 2 for S16 times 2 channels gives 4.
    const int frameBytes = bps * FDesireAudioChannels;

    int written = -1;
    if (!FAudioParam.swr_ctx && srcFmt == FDesireAudioSampleFormat && frame->sample_rate == FDesireAudioSampleRate &&
        av_channel_layout_compare(&srcLayout, &dstLayout) == 0) {
        // Already in the desired format: the samples pass as they are.
        const int bytes = frame->nb_samples * frameBytes;
        if (!EnsureAudioBuffer(static_cast<std::size_t>(offset) + bytes)) written = AVERROR(ENOMEM);
        else {
            std::memcpy(FAudioBuffer.data() + offset, frame->data[0], static_cast<std::size_t>(bytes));
            written = bytes;
        }
    } else {
        if (!FAudioParam.swr_ctx) {
            // Kept in a local until swr_init succeeds, so FAudioParam never holds a context that
            // failed to initialise.
            SwrContext* swr = nullptr;
            if (swr_alloc_set_opts2(&swr, &dstLayout, FDesireAudioSampleFormat, FDesireAudioSampleRate, &srcLayout,
                                    srcFmt, frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                if (swr) GetFFLogger().Log(this, llFatal, "swr_init() failed");
                swr_free(&swr);
                SetError(llError, FormatText("Can not resample %d Hz %s %d channels to %d Hz %s %d channels",
                                             frame->sample_rate, av_get_sample_fmt_name(srcFmt), srcChannels,
                                             FDesireAudioSampleRate, av_get_sample_fmt_name(FDesireAudioSampleFormat),
                                             FDesireAudioChannels));
                // This early return bypasses the cleanup at the end, so both layouts are released
                // here.
                av_channel_layout_uninit(&srcLayout);
                av_channel_layout_uninit(&dstLayout);
                return -1;
            }
            FAudioParam.swr_ctx = swr;
            GetFFLogger().Log(this, llInfo, "need resample %d Hz %s %d channels (%s) to %d Hz %s %d channels",
                              frame->sample_rate, av_get_sample_fmt_name(srcFmt), srcChannels,
                              LayoutText(srcLayout).c_str(), FDesireAudioSampleRate,
                              av_get_sample_fmt_name(FDesireAudioSampleFormat), FDesireAudioChannels);
        }
        // Output samples per channel, with 256 spare for rounding and samples held from earlier
        // frames. 1024 samples from 48000 to 44100 Hz give 940 + 256 = 1196, or 4784 bytes at 4
        // bytes each. The product is taken in 64 bits because long frames would overflow an int.
        const int room = static_cast<int>(std::int64_t{frame->nb_samples} * FDesireAudioSampleRate /
                                          std::max(frame->sample_rate, 1)) + 256;
        if (!EnsureAudioBuffer(static_cast<std::size_t>(offset) + static_cast<std::size_t>(room) * frameBytes)) {
            written = AVERROR(ENOMEM);
        } else {
            std::uint8_t* out = FAudioBuffer.data() + offset;
            const int got = swr_convert(FAudioParam.swr_ctx, &out, room,
                                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            if (got < 0) {
                SetError(llError, AVErrorToStr("swr_convert() failed", got));
                written = got;
            } else {
                // A completely filled output suggests that more samples wait inside. Initialising
                // again drops them, so they do not pile up from frame to frame.
                if (got == room) {
                    GetFFLogger().Log(this, llError, "warning: audio buffer is probably too small");
                    swr_init(FAudioParam.swr_ctx);
                }
                written = got * frameBytes;
            }
        }
    }
    av_channel_layout_uninit(&srcLayout);
    av_channel_layout_uninit(&dstLayout);
    return written;
}

// Null input makes swr_convert hand out what it holds, up to 4096 samples per channel a round,
// until nothing comes. It writes from the start of FAudioBuffer, over the previous block. If
// memory runs out or a conversion fails, what was gathered so far is still returned.
int TFFDecoder::FlushResampler() {
    if (!FAudioParam.swr_ctx) return 0;
    const int frameBytes = av_get_bytes_per_sample(FDesireAudioSampleFormat) * FDesireAudioChannels;
    constexpr int kRoom = 4096;
    int total = 0;
    for (;;) {
        if (!EnsureAudioBuffer(static_cast<std::size_t>(total) + static_cast<std::size_t>(kRoom) * frameBytes))
            return total;
        // Taken anew each round, since the buffer may have moved while growing.
        std::uint8_t* out = FAudioBuffer.data() + total;
        const int got = swr_convert(FAudioParam.swr_ctx, &out, kRoom, nullptr, 0);
        if (got <= 0) return total;
        total += got * frameBytes;
    }
}

// Describes the first size bytes of FAudioBuffer as the current block. Null stamps mark the
// resampler's tail, which has no frame of its own.
bool TFFDecoder::PublishWave(int size, const AVFrame* stamps) {
    FWaveInfo.Channels = FDesireAudioChannels;
    FWaveInfo.SampleRate = FDesireAudioSampleRate;
    FWaveInfo.SampleFormat = FDesireAudioSampleFormat;
    FWaveInfo.BytesPerSample = av_get_bytes_per_sample(FDesireAudioSampleFormat);
    FWaveInfo.BytesPerSecond = FWaveInfo.BytesPerSample * FDesireAudioChannels * FDesireAudioSampleRate;
    const std::int64_t stamp = stamps ? stamps->best_effort_timestamp : AV_NOPTS_VALUE;
    if (stamp != AV_NOPTS_VALUE) {
        // The stamp is in the codec's packet time base, the stream's.
        FWaveInfo.PTS = StreamTimeToMicroseconds(FAudioCodecStream, stamp);
    } else if (!stamps && FWaveInfo.PTS != AV_NOPTS_VALUE) {
        // Duration still belongs to the previous block here, so this must run before it is
        // recomputed below: a block at 2000000 lasting 23220 puts the tail at 2023220.
        FWaveInfo.PTS += FWaveInfo.Duration;  // the resampler's tail follows the last block
    } else {
        // A frame without a stamp gets no time at all rather than one carried on from the block
        // before.
        FWaveInfo.PTS = AV_NOPTS_VALUE;
    }
    FWaveInfo.OriginalDTS = stamps ? stamps->pkt_dts : AV_NOPTS_VALUE;
    FWaveInfo.OriginalPTS = stamps ? stamps->pts : AV_NOPTS_VALUE;
    FWaveInfo.StreamIndex = FAudioCodecStream;
    FWaveInfo.Buffer = FAudioBuffer.data();
    FWaveInfo.Size = size;
    // 4096 bytes of 16-bit stereo at 44100 Hz are 1024 samples per channel, rounded to 23220
    // microseconds.
    FWaveInfo.Duration = std::llround(static_cast<double>(size) * 1000000.0 / FWaveInfo.BytesPerSample /
                                      FDesireAudioSampleRate / FDesireAudioChannels);
    FWaveInfo.Ready = true;
    FRemainsAudioSize = size;
    return true;
}

// Serves at most one block per call, so fewer than ACount bytes is normal and a caller wanting
// more calls again. AStreamIndex matters only when a new block has to be decoded; until then the
// rest of the current one is served.
int TFFDecoder::ReadAudio(std::uint8_t* ABuffer, int ACount, int AStreamIndex) {
    if (FRemainsAudioSize <= 0) {
        if (!DecodeAudio(AStreamIndex)) return -1;
        FRemainsAudioSize = FWaveInfo.Size;
    }
    // A negative ACount counts as 0.
    const int n = std::max(0, std::min(ACount, FRemainsAudioSize));
    if (ABuffer && n > 0) {
        // The unread bytes are the block's last ones: with Size 4096 and 1096 left, copying starts
        // at offset 3000.
        std::memcpy(ABuffer, FWaveInfo.Buffer + (FWaveInfo.Size - FRemainsAudioSize), static_cast<std::size_t>(n));
        FRemainsAudioSize -= n;
    }
    return n;
}

}  // namespace orivant::media
