/*
 * Decodes video and audio of an opened file one result at a time and holds the latest picture for
 * conversion to a bitmap. A Decode call selects streams; ReadLoop then opens the codecs, takes
 * what the decoders already hold, and reads a packet when they need one. TakePicture passes a
 * video frame through the filter graph, if there is one, and StorePicture copies it into FPicture.
 * CopyToBitmap and GetBitmapPtr work from that copy. At the end of the input FEOFpkt starts the
 * draining of the decoders, and FEOF marks that nothing is left.
 */
#include "FFFrameDecoder.h"

#include "FFLog.h"
#include "FFUtils.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orivant::media {

namespace {

constexpr AVRational kMicroseconds{1, 1000000};
constexpr const char* kVideoMethod = "Decode() for video";

}  // namespace

// Deleter for buffers from av_malloc, which must go back through av_free. The function itself is
// tested because the libraries may not be loaded.
void TAVMemFree::operator()(std::uint8_t* p) const {
    if (p && av_free) av_free(p);
}

TFFDecoder::TFFDecoder() = default;

TFFDecoder::~TFFDecoder() {
    // Everything below is the libraries' memory; without them it can only
    // be forgotten (the base then forgets the file as well).
    if (AVLibLoaded()) {
        TFFDecoder::CloseFile();
        FreeFilterGraph();
        av_frame_free(&FDecodedFrame);
        av_frame_free(&FFilteredFrame);
        av_frame_free(&FAudioDecodedFrame);
        av_packet_free(&FPacket);
        av_packet_free(&FPendingPacket);
        FPicture.Buffer.reset();
    } else {
        // Gives up the pointer, so that the deleter finds nothing to free.
        FPicture.Buffer.release();
    }
}

void TFFDecoder::AfterLoadFile() {
    // A negative FetchSwsFlags leaves the converter's present flags in place, which are bicubic
    // unless they were set.
    if (FOptions.FetchSwsFlags() >= 0) FFormatConv.set_sws_flags(static_cast<int>(FOptions.sws_flags()));
}

// Builds "class.method: what". With kVideoMethod the part after the class name reads ".Decode()
// for video: stream eof reached."
void TFFDecoder::Fail(TLogLevel level, const char* method, const char* what) {
    SetError(level, FormatText("%s.%s: %s", std::string(ClassName()).c_str(), method, what));
}

bool TFFDecoder::IsImage2() const { return FormatName() == "image2"; }

void TFFDecoder::CloseFile() {
    if (AVLibLoaded()) {
        FDesireVideoIndex = FDesireAudioIndex = FSeekIndex = -1;
        FFrameRate = {0, 0};
        FEOF = FEOFpkt = false;
        FVideoDrained = FAudioDrained = FVideoDrainSent = FAudioDrainSent = FResamplerFlushed = false;
        FReadError = 0;
        ResetPicture();
        // ResetPicture does not touch this stamp. Left over from the old file, it would enter the
        // extrapolation in StorePicture once the new file had its first stamped picture.
        FLastPTS = AV_NOPTS_VALUE;
        ResetWaveInfo();
        FRemainsAudioSize = 0;
        FAudioParam.channels = FAudioParam.freq = -1;
        FAudioParam.fmt = AV_SAMPLE_FMT_NONE;
        av_channel_layout_uninit(&FAudioParam.channel_layout);
        FAudioParam.st_idx = -1;
        ResetResampler();
        avcodec_free_context(&FVideoCodec);
        avcodec_free_context(&FAudioCodec);
        FVideoCodecStream = FAudioCodecStream = -1;
        // A packet still waiting for its decoder belongs to the file being closed and must not
        // reach the next file's codec.
        if (FPacketPending) av_packet_unref(FPendingPacket);
        FPacketPending = false;
    }
    TCustomDecoder::CloseFile();
}

void TFFDecoder::ResetResampler() {
    if (FAudioParam.swr_ctx) swr_free(&FAudioParam.swr_ctx);
}

// The byte offset in the input, not a time; seeking by 0 from the current place asks for it
// without moving. Returns -1 when there is no file, no input or just a borrowed handle.
std::int64_t TFFDecoder::Position() {
    if (!FFileHandle) {
        SetError(llWarning, "file not loaded.");
        return -1;
    }
    // A borrowed context's input belongs to the thread that reads it.
    if (!FFileHandle->pb || !FOwnHandle) {
        SetError(llError, "cannot get position");
        return -1;
    }
    return avio_seek(FFileHandle->pb, 0, SEEK_CUR);
}

// A missing file gives false, but a borrowed handle throws. Both Decode methods pass through here,
// so their callers can meet the exception too.
bool TFFDecoder::CheckSeekable() {
    if (!FFileHandle) {
        SetError(llWarning, "file not loaded.");
        return false;
    }
    if (!FOwnHandle) {
        static constexpr const char* kReadOnly = "file cannot be seeked, handle is readonly.";
        SetError(llError, kReadOnly);
        throw std::runtime_error(kReadOnly);
    }
    return true;
}

bool TFFDecoder::SelectVideoStream(int AStreamIndex) {
    if (!CheckSeekable()) return false;
    const int index = StreamForInfo(AStreamIndex, AVMEDIA_TYPE_VIDEO,
                                    FDesireVideoIndex >= 0 ? FDesireVideoIndex : FFirstVideoStreamIndex,
                                    "no video stream.", "video");
    if (index < 0) return false;
    // A change of stream invalidates the stored picture and, through ResetPicture, the filter
    // graph built for the old stream. The codec is not touched here: OpenVideoCodec sees later
    // that the stream differs.
    if (index != FDesireVideoIndex) {
        ResetPicture();
        FFrameRate = StreamFrameRate(index);
    }
    FDesireVideoIndex = index;
    FSeekIndex = index;
    return true;
}

namespace {

// Ticks of the codec's time base per picture (2 for codecs that count
// fields), as its decoder sets them when opened.
int CodecTicksPerFrame(const AVStream* st) {
    // A throwaway context is opened for this and freed again. A missing decoder or a failed open
    // leaves the answer at 1.
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return 1;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    int ticks = 1;
    if (ctx && avcodec_parameters_to_context(ctx, st->codecpar) >= 0) {
        ctx->thread_count = 1;
        if (avcodec_open2(ctx, codec, nullptr) >= 0 && ctx->ticks_per_frame > 0) ticks = ctx->ticks_per_frame;
    }
    avcodec_free_context(&ctx);
    return ticks;
}

}  // namespace

// The average rate wins when both its parts are set. The codec's rate is merely compared for the
// log and does not change the result.
AVRational TFFDecoder::StreamFrameRate(int index) {
    const AVStream* st = FFileHandle->streams[index];
    if (st->avg_frame_rate.num && st->avg_frame_rate.den) return st->avg_frame_rate;
    // Else the container's real rate. The codec's own rate (the inverse of
    // its time base) agrees when it is that rate counted in the codec's
    // ticks; then it is the same picture rate, otherwise the difference is
    // worth a line in the log.
    const AVRational tb = av_stream_get_codec_timebase(st);
    const AVRational codecRate{tb.den, tb.num};
    const AVRational real = st->r_frame_rate;
    // For example, a time base of 1/50 gives a codec rate of 50/1; with a real rate of 25/1 and 2
    // ticks per picture, 25 * 2 = 50 agrees and nothing is logged. The product is taken in 64 bits
    // so that it cannot overflow.
    const bool agrees = codecRate.den == real.den && static_cast<std::int64_t>(codecRate.num) ==
                                                         static_cast<std::int64_t>(real.num) * CodecTicksPerFrame(st);
    if (codecRate.den && !agrees)
        GetFFLogger().Log(this, llInfo,
                          "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> "
                          "%2.2f (%d/%d)",
                          index, av_q2d(codecRate), codecRate.num, codecRate.den, real.den ? av_q2d(real) : 0.0,
                          real.num, real.den);
    return real;
}

// Replaces whatever context ctx held. On each failure ctx ends up null and the error is set, so
// the caller can test the pointer later.
bool TFFDecoder::OpenCodec(int index, AVCodecContext*& ctx) {
    AVStream* st = FFileHandle->streams[index];
    avcodec_free_context(&ctx);
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        SetError(llError, FormatText("Unsupported codec (id=%d) for input file stream #%d",
                                     static_cast<int>(st->codecpar->codec_id), index));
        return false;
    }
    ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        SetError(llError, FormatText("Error while opening codec for input file stream #%d", index));
        return false;
    }
    ctx->pkt_timebase = st->time_base;
    // One picture at a time, decoded where it is asked for.
    ctx->thread_count = 1;
    AVDictionary* opts = nullptr;
    try {
        // Building the options can throw; the context is then freed here, because nothing else
        // would free it before the caller goes on.
        opts = filter_codec_opts(FOptions.codec_opts(), st->codecpar->codec_id, FFileHandle, st, codec);
    } catch (const std::exception& e) {
        avcodec_free_context(&ctx);
        SetError(llError, e.what());
        return false;
    }
    const int err = avcodec_open2(ctx, codec, &opts);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not the open succeeded.
    av_dict_free(&opts);
    if (err < 0) {
        avcodec_free_context(&ctx);
        SetError(llError, FormatText("Error while opening codec for input file stream #%d", index));
        return false;
    }
    return true;
}

bool TFFDecoder::OpenVideoCodec() {
    if (FVideoCodec && FVideoCodecStream == FDesireVideoIndex) return true;
    const AVCodecParameters* par = FFileHandle->streams[FDesireVideoIndex]->codecpar;
    if (par->width <= 0 || par->height <= 0) {
        SetError(llError, "frame size of codec is invalid.");
        return false;
    }
    // Cleared before OpenCodec frees the old context, so that a failed open does not leave the
    // index naming a stream without a codec.
    FVideoCodecStream = -1;
    FVideoDrained = false;
    if (!OpenCodec(FDesireVideoIndex, FVideoCodec)) return false;
    FVideoCodecStream = FDesireVideoIndex;
    FVideoDrainSent = false;
    return true;
}

bool TFFDecoder::Decode(int AStreamIndex) {
    if (!SelectVideoStream(AStreamIndex)) return false;
    // A still image is decoded once; later calls return the stored picture instead of running into
    // the end of the file.
    if (IsImage2() && FPicture.Ready) return true;
    // Taking the target also clears it, so the landing is checked just once after a seek.
    const std::int64_t target = std::exchange(FSeekCheckTarget, AV_NOPTS_VALUE);
    const bool picture = ReadLoop(true, false, kVideoMethod) == drVideo;
    // A landing after the target shows as a later first picture, or as none
    // at all before the end.
    if (target != AV_NOPTS_VALUE &&
        (picture ? FPicture.PTS != AV_NOPTS_VALUE && FPicture.PTS > target : FEOF))
        return LandOnKeyFrameBefore(target);
    return picture;
}

TDecodeResult TFFDecoder::Decode(TDecodeType AType) {
    if (!CheckSeekable()) return drError;
    // The stream count is tested before the selection, so a file without video does not raise an
    // error when audio can still be decoded.
    const bool video = AType != dtAudio && FVideoStreamCount > 0 && SelectVideoStream(-1);
    const bool audio = AType != dtVideo && FAudioStreamCount > 0 && SelectAudioStream(-1);
    if (!video && !audio) {
        // An error already set by a failed selection is more precise and is kept.
        if (FLastErrMsg.empty()) SetError(llError, "no stream to decode.");
        return drError;
    }
    return ReadLoop(video, audio, "Decode() for video and/or audio");
}

// Just a refusal with EAGAIN is handled; after other send errors decoding goes on with the next
// packet. The reference put into FPendingPacket lets the caller unref its own packet as usual.
void TFFDecoder::SendPacket(AVCodecContext* ctx, const AVPacket* pkt) {
    if (avcodec_send_packet(ctx, pkt) != AVERROR(EAGAIN)) return;
    // Every frame the decoder held was taken before this packet was read: a
    // decoder that still refuses it breaks the library's contract. The
    // packet goes again after the next receive.
    av_log(nullptr, AV_LOG_ERROR, "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
    if (pkt && av_packet_ref(FPendingPacket, pkt) >= 0) FPacketPending = true;
}

// Runs until one picture or one block of audio is ready, the input ends or an error occurs.
// Receiving comes before reading, because one packet can yield several frames and those left from
// the last call must be taken first. Video is asked before audio, so audio that is ready at the
// same time waits in its decoder for a later call.
TDecodeResult TFFDecoder::ReadLoop(bool AVideo, bool AAudio, const char* AMethod) {
    if (FEOF && FEOFpkt) {
        Fail(llInfo, AMethod, "stream eof reached.");
        return drError;
    }
    if (AVideo && !OpenVideoCodec()) return drError;
    if (AAudio && !OpenAudioCodec()) return drError;
    if (!FPacket) FPacket = av_packet_alloc();
    if (!FPendingPacket) FPendingPacket = av_packet_alloc();
    if (!FDecodedFrame) FDecodedFrame = av_frame_alloc();
    if (!FAudioDecodedFrame) FAudioDecodedFrame = av_frame_alloc();
    if (!FPacket || !FPendingPacket || !FDecodedFrame || !FAudioDecodedFrame) {
        SetError(llFatal, "Could not allocate a frame or packet.");
        return drError;
    }

    for (;;) {
        if (AVideo) {
            const int r = ReceivePicture();
            if (r > 0) return drVideo;
            // AVERROR_EOF means just that this decoder is drained. The loop goes on, since the
            // other one may still hold frames.
            if (r < 0 && r != AVERROR_EOF) return drError;
        }
        if (AAudio) {
            const int r = ReceiveAudio();
            if (r > 0) return drAudio;
            if (r < 0 && r != AVERROR_EOF) return drError;
        }
        if (FPacketPending) {
            // The flag is cleared and the packet moved out first, because SendPacket may be
            // refused again and then needs FPendingPacket empty to refill it.
            FPacketPending = false;
            AVCodecContext* ctx = FPendingPacket->stream_index == FVideoCodecStream ? FVideoCodec : FAudioCodec;
            av_packet_move_ref(FPacket, FPendingPacket);
            if (ctx) SendPacket(ctx, FPacket);
            av_packet_unref(FPacket);
            continue;
        }
        if (FEOFpkt) {
            // The end of the input: each decoder taking part is drained once;
            // when all of them have given what they held, the stream ends.
            bool sent = false;
            // A null packet tells the decoder to hand out what it holds. The flag stops a second
            // one from being sent, and the continue below returns to the receiving steps to
            // collect those frames.
            if (AVideo && !FVideoDrainSent) {
                SendPacket(FVideoCodec, nullptr);
                FVideoDrainSent = sent = true;
            }
            if (AAudio && !FAudioDrainSent) {
                SendPacket(FAudioCodec, nullptr);
                FAudioDrainSent = sent = true;
            }
            if (sent) continue;
            FEOF = true;
            const int code = FReadError;
            // Both messages end the stream alike. A read that failed before the input reached its
            // end is reported with its code, and the rest count as a normal end.
            if (code != AVERROR_EOF && code != AVERROR(EPIPE) && FFileHandle->pb && !avio_feof(FFileHandle->pb))
                Fail(llInfo, AMethod, FormatText("unknown error #%d.", code).c_str());
            else
                Fail(llInfo, AMethod, "stream eof reached.");
            return drError;
        }

        // Holds the start time just while av_read_frame runs; INT64_MAX stands for no read in
        // progress.
        FLastRead = av_gettime_relative();
        const int err = av_read_frame(FFileHandle, FPacket);
        FLastRead = INT64_MAX;
        if (err < 0) {
            // No end flag is set here, so the caller can call again once more data has arrived.
            if (err == AVERROR(EAGAIN)) {
                Fail(llInfo, AMethod, "no data, please try again.");
                return drError;
            }
            // Other read errors are treated as the end of the input, so that the pictures and
            // sound already inside the decoders still come out.
            FEOFpkt = true;
            FReadError = err;
            continue;
        }
        // Packets of streams that do not take part are dropped. Decoding just video therefore uses
        // up the audio packets that lie in between.
        if (AVideo && FPacket->stream_index == FVideoCodecStream)
            SendPacket(FVideoCodec, FPacket);
        else if (AAudio && FPacket->stream_index == FAudioCodecStream)
            SendPacket(FAudioCodec, FPacket);
        av_packet_unref(FPacket);
    }
}

// Returns 1 when a picture was taken, 0 when the decoder needs another packet, AVERROR_EOF once it
// is drained and another negative code on failure. A frame that the filters hold back does not end
// the loop; the next one is tried.
int TFFDecoder::ReceivePicture() {
    for (;;) {
        if (FVideoDrained) return AVERROR_EOF;
        const int err = avcodec_receive_frame(FVideoCodec, FDecodedFrame);
        if (err == AVERROR(EAGAIN)) return 0;
        if (err == AVERROR_EOF) {
            FVideoDrained = true;
            return AVERROR_EOF;
        }
        if (err < 0) {
            SetError(llError, AVErrorToStr("Error while decoding video", err));
            return err;
        }
        GetFFLogger().Log(this, llDebug, "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d(%s)",
                          FVideoCodecStream, static_cast<long long>(FDecodedFrame->pkt_dts),
                          static_cast<long long>(FDecodedFrame->pts), FDecodedFrame->key_frame,
                          static_cast<int>(FDecodedFrame->pict_type),
                          PictureTypeToStr(FDecodedFrame->pict_type).c_str());
        if (TakePicture()) return 1;
    }
}

// Returns false just when the filter graph took the frame but has no output for it yet. Trouble
// with the filters is logged and the unfiltered frame is used instead.
bool TFFDecoder::TakePicture() {
    const AVFrame* picture = FDecodedFrame;
    if (ConfigureVideoFilters(Fvfilters) < 0) {
        GetFFLogger().Log(this, llError, "Error while configuring the filtergraph: %s", Fvfilters.c_str());
        // Clearing the description keeps the failing graph from being built again, and logged
        // again, for each following frame.
        Fvfilters.clear();
        FreeFilterGraph();
    }
    if (Ffilter_graph) {
        if (!FFilteredFrame) FFilteredFrame = av_frame_alloc();
        av_frame_unref(FFilteredFrame);
        // KEEP_REF leaves FDecodedFrame intact. Without it the graph would take the frame over,
        // and StorePicture could no longer read its stamps and flags.
        if (!FFilteredFrame || av_buffersrc_add_frame_flags(Fbuffersrc_ctx, FDecodedFrame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
            GetFFLogger().Log(this, llError, "Error while feeding the filtergraph");
        } else {
            const int err = av_buffersink_get_frame_flags(Fbuffersink_ctx, FFilteredFrame, 0);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) {
                av_frame_unref(FDecodedFrame);
                return false;
            }
            if (err >= 0) picture = FFilteredFrame;
        }
    }
    StorePicture(picture, FDecodedFrame);
    return true;
}

// Source and sink belong to the graph and go with it, so their pointers are just cleared.
// Forgetting the description makes ConfigureVideoFilters build anew.
void TFFDecoder::FreeFilterGraph() {
    if (Ffilter_graph) avfilter_graph_free(&Ffilter_graph);
    Fbuffersrc_ctx = Fbuffersink_ctx = nullptr;
    Flast_vfilters.clear();
}

// Builds source, user filters and sink as one graph, or keeps the present one while the
// description is unchanged. It needs a decoded frame, because size and pixel format are taken from
// FDecodedFrame. An empty description means no graph and counts as success.
int TFFDecoder::ConfigureVideoFilters(const std::string& filters) {
    if (filters == Flast_vfilters && (Ffilter_graph || filters.empty())) return 0;
    FreeFilterGraph();
    if (filters.empty()) return 0;

    AVCodecContext* ctx = FVideoCodec;
    const AVStream* st = FFileHandle->streams[FVideoCodecStream];
    Ffilter_graph = avfilter_graph_alloc();
    if (!Ffilter_graph) return AVERROR(ENOMEM);
    // The denominator of the pixel aspect is raised to at least 1, so an unset 0/0 is passed as
    // 0/1.
    std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                                  FDecodedFrame->width, FDecodedFrame->height, FDecodedFrame->format,
                                  st->time_base.num, st->time_base.den, ctx->sample_aspect_ratio.num,
                                  std::max(ctx->sample_aspect_ratio.den, 1));
    const AVRational fr = av_guess_frame_rate(FFileHandle, const_cast<AVStream*>(st), nullptr);
    if (fr.num && fr.den) args += FormatText(":frame_rate=%d/%d", fr.num, fr.den);

    int err = avfilter_graph_create_filter(&Fbuffersrc_ctx, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                           nullptr, Ffilter_graph);
    if (err < 0) {
        GetFFLogger().Log(this, llError, "Cannot create buffer source");
        FreeFilterGraph();
        return err;
    }
    err = avfilter_graph_create_filter(&Fbuffersink_ctx, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       Ffilter_graph);
    if (err < 0) {
        GetFFLogger().Log(this, llError, "Cannot create buffer sink");
        FreeFilterGraph();
        return err;
    }
    // The pictures keep the decoder's own pixel format.
    const int formats[] = {FDecodedFrame->format, AV_PIX_FMT_NONE};
    // The size covers one entry, since a binary option takes its length in bytes and the closing
    // AV_PIX_FMT_NONE is not part of it.
    err = av_opt_set_bin(Fbuffersink_ctx, "pix_fmts", reinterpret_cast<const std::uint8_t*>(formats),
                         static_cast<int>(sizeof formats[0]), AV_OPT_SEARCH_CHILDREN);
    if (err < 0) {
        GetFFLogger().Log(this, llError, "Cannot set output pixel format");
        FreeFilterGraph();
        return err;
    }

    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        FreeFilterGraph();
        return AVERROR(ENOMEM);
    }
    // The names are seen from the user's chain: its open input "in" is fed by the source's output,
    // and its open output "out" leads to the sink. They are duplicated because avfilter_inout_free
    // frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = Fbuffersrc_ctx;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = Fbuffersink_ctx;
    err = avfilter_graph_parse_ptr(Ffilter_graph, filters.c_str(), &inputs, &outputs, nullptr);
    // Parsing updates both lists and may leave entries in them, so they are freed on success and
    // on failure alike.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (err >= 0) err = avfilter_graph_config(Ffilter_graph, nullptr);
    if (err < 0) {
        FreeFilterGraph();
        return err;
    }
    // Stored just after success, so that the test at the top does not take a failed build for a
    // finished graph.
    Flast_vfilters = filters;
    return 0;
}

// Counts from the start of the stream. With a time base of 1/90000 and a start of 1000, the stamp
// 181000 becomes 180000 ticks, or 2000000 microseconds.
std::int64_t TFFDecoder::StreamTimeToMicroseconds(int index, std::int64_t stamp) const {
    const AVStream* st = FFileHandle->streams[index];
    if (st->start_time != AV_NOPTS_VALUE) stamp -= st->start_time;
    return av_rescale_q(stamp, st->time_base, kMicroseconds);
}

// Pixels, size and format come from frame, which may be the filtered one; times, flags and picture
// type come from stamps, the decoder's own frame, whose times are in the stream's time base.
void TFFDecoder::StorePicture(const AVFrame* frame, const AVFrame* stamps) {
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    // Rows aligned as the scaler's vector code reads them.
    constexpr int kAlign = 32;
    const int size = av_image_get_buffer_size(fmt, frame->width, frame->height, kAlign);
    // The buffer is reused while it is large enough. If the allocation fails its size is recorded
    // as 0, so the next picture tries again.
    if (size > FPicture.Size) {
        FPicture.Buffer.reset(static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(size))));
        FPicture.Size = FPicture.Buffer ? size : 0;
    }
    // Stays false until all fields are written, so a failure below cannot leave the old picture
    // marked as ready.
    FPicture.Ready = false;
    if (size < 0 || !FPicture.Buffer) {
        SetError(llError, "picture buffer could not be allocated.");
        return;
    }
    FPicture.Picture = TPicture{};
    av_image_fill_arrays(FPicture.Picture.data, FPicture.Picture.linesize, FPicture.Buffer.get(), fmt, frame->width,
                         frame->height, kAlign);
    av_image_copy(FPicture.Picture.data, FPicture.Picture.linesize, const_cast<const std::uint8_t**>(frame->data),
                  frame->linesize, fmt, frame->width, frame->height);
    FPicture.PixFmt = fmt;
    FPicture.Width = frame->width;
    FPicture.Height = frame->height;
    FPicture.IsKeyFrame = stamps->key_frame != 0;
    FPicture.IsInterlaced = stamps->interlaced_frame != 0;
    FPicture.IsTopFieldFirst = stamps->top_field_first != 0;
    FPicture.PictureType = stamps->pict_type;
    // Borrowed, not copied: it points at a frame that the next decoding call overwrites. The
    // pixels in Buffer are a copy of their own.
    FPicture.Frame = frame;

    // The decoder's best guess at the presentation time; without one, at
    // the end of the stream, one picture on from the last.
    std::int64_t pts = AV_NOPTS_VALUE;
    if (stamps->best_effort_timestamp != AV_NOPTS_VALUE) {
        pts = StreamTimeToMicroseconds(FVideoCodecStream, stamps->best_effort_timestamp);
    } else if (FEOFpkt && FPicture.PTS != AV_NOPTS_VALUE && FLastPTS != AV_NOPTS_VALUE) {
        // Repeats the last step: after pictures at 40000 and 80000 the next one gets 2 * 80000 -
        // 40000 = 120000.
        pts = 2 * FPicture.PTS - FLastPTS;
    }
    // Must follow the extrapolation, which needs the two previous stamps, and precede the new
    // value of FPicture.PTS. A picture without a stamp does not replace FLastPTS.
    if (FPicture.PTS != AV_NOPTS_VALUE) FLastPTS = FPicture.PTS;
    FPicture.PTS = pts;
    if (pts != AV_NOPTS_VALUE) GetFFLogger().Log(this, llDebug, "decode PTS: %0.3f", pts / 1000000.0);
    FPicture.OriginalDTS = stamps->pkt_dts;
    FPicture.OriginalPTS = stamps->pts;
    FPicture.BestEffortPTS = stamps->best_effort_timestamp;
    FPicture.StreamIndex = FVideoCodecStream;
    FPicture.Position = stamps->pkt_pos;
    FPicture.Ready = true;
}

// Marks the picture as gone but keeps its buffer for reuse. The filter graph goes too, since it
// was built for the size and format of the old frames.
void TFFDecoder::ResetPicture() {
    FPicture.Ready = false;
    FPicture.PTS = FPicture.OriginalDTS = FPicture.OriginalPTS = FPicture.BestEffortPTS = AV_NOPTS_VALUE;
    FPicture.Position = -1;
    FPicture.StreamIndex = -1;
    FPicture.Frame = nullptr;
    if (AVLibLoaded()) FreeFilterGraph();
}

// Converts on each call and hands out a copy, so ABitmap stays valid when the next picture is
// decoded. It takes the pixel format of the converter's bitmap.
bool TFFDecoder::CopyToBitmap(TBitmap& ABitmap) {
    if (!FPicture.Ready) {
        SetError(llError, "picture not ready, please decode first");
        return false;
    }
    if (!FFormatConv.PictureToRGB(FPicture.Picture.data, FPicture.Picture.linesize, true, FPicture.Height,
                                  FPicture.Width, FPicture.PixFmt)) {
        // The bitmap shows black rather than a stale picture.
        ABitmap.SetSize(FPicture.Width, FPicture.Height);
        for (int y = 0; y < ABitmap.Height(); ++y)
            std::fill_n(ABitmap.ScanLine(y), ABitmap.BytesPerRow(), std::uint8_t{0});
        SetError(llError, FFormatConv.LastErrMsg());
        return false;
    }
    ABitmap = FFormatConv.Bitmap();
    return true;
}

// Unlike CopyToBitmap this copies nothing: the result points into the converter and holds until
// its next conversion or change of format. The rows are therefore top-down and unpadded, not in
// the order of TBitmap.
const TDIB* TFFDecoder::GetBitmapPtr() {
    if (!FPicture.Ready) {
        SetError(llError, "picture not ready, please decode first");
        return nullptr;
    }
    if (!FFormatConv.PictureToRGB(FPicture.Picture.data, FPicture.Picture.linesize, false, FPicture.Height,
                                  FPicture.Width, FPicture.PixFmt)) {
        SetError(llError, FFormatConv.LastErrMsg());
        return nullptr;
    }
    return FFormatConv.DIB();
}

}  // namespace orivant::media
