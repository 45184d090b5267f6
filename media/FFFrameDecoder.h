#pragma once
// The concrete frame decoder: on demand, in the caller's thread, the next
// picture of a video stream (optionally through a video filter graph), the
// next and previous key frame, the previous frame, seeking, the current
// picture as a bitmap, and audio decoded and resampled to a chosen PCM
// format. No playback, no thread, no clock. Decoding works only on a file
// the component opened itself; a borrowed context serves the information
// getters of the base alone.

#include "FFDecode.h"
#include "FFFormatConverter.h"
#include "MyUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orivant::media {

// Memory from the media library's allocator (aligned as its SIMD code
// wants), freed with it.
struct TAVMemFree {
    void operator()(std::uint8_t* p) const;
};
using TAVBuffer = std::unique_ptr<std::uint8_t, TAVMemFree>;

// The current picture.
struct TFrameInfo {
    AVPixelFormat PixFmt = AV_PIX_FMT_NONE;
    int Width = 0;
    int Height = 0;
    bool IsKeyFrame = false;
    bool IsInterlaced = false;
    bool IsTopFieldFirst = false;
    AVPictureType PictureType = AV_PICTURE_TYPE_NONE;
    std::int64_t PTS = AV_NOPTS_VALUE;  // microseconds from the stream's start
    std::int64_t OriginalDTS = AV_NOPTS_VALUE;  // the packet's raw stamps
    std::int64_t OriginalPTS = AV_NOPTS_VALUE;
    // The decoder's guess at the presentation time, in the stream's time
    // base, that PTS comes from.
    std::int64_t BestEffortPTS = AV_NOPTS_VALUE;
    int StreamIndex = -1;
    std::int64_t Position = -1;  // byte position of the packet
    bool Ready = false;
    TPicture Picture;  // plane pointers and line sizes into Buffer
    TAVBuffer Buffer;  // owned copy of the picture data
    int Size = 0;      // bytes allocated in Buffer
    const AVFrame* Frame = nullptr;  // the library frame it came from, valid until the next decode
};

// The current audio block: interleaved PCM in the desired format.
struct TWaveInfo {
    int Channels = 0;
    int SampleRate = 0;
    AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE;
    int BytesPerSample = 0;
    int BytesPerSecond = 0;
    std::int64_t PTS = AV_NOPTS_VALUE;  // microseconds from the stream's start
    std::int64_t OriginalDTS = AV_NOPTS_VALUE;
    std::int64_t OriginalPTS = AV_NOPTS_VALUE;
    int StreamIndex = -1;
    bool Ready = false;
    const std::uint8_t* Buffer = nullptr;
    int Size = 0;
    std::int64_t Duration = 0;  // microseconds
};

// The source audio format last seen, and the resampler made for it.
struct TAudioParam {
    int freq = -1;
    int channels = -1;
    AVChannelLayout channel_layout{};
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    SwrContext* swr_ctx = nullptr;
    int st_idx = -1;
};

enum TDecodeType { dtBoth, dtVideo, dtAudio };
enum TDecodeResult { drVideo, drAudio, drError };

class TFFDecoder : public TCustomDecoder {
public:
    TFFDecoder();
    ~TFFDecoder() override;

    std::string_view ClassName() const override { return "TFFDecoder"; }

    void CloseFile() override;
    // Byte position of the input; -1 when there is none.
    std::int64_t Position();

    // The next picture of the video stream (-1: the one chosen before, else
    // the first).
    bool Decode(int AStreamIndex = -1);
    // The next picture or audio block of the streams the type names.
    TDecodeResult Decode(TDecodeType AType);
    // The next audio block.
    bool DecodeAudio(int AStreamIndex = -1);
    // Copies up to ACount bytes of PCM from the current block (decoding the
    // next one when it is used up) and consumes them; with a nil buffer
    // only reports how many there are. -1 when no more audio comes.
    int ReadAudio(std::uint8_t* ABuffer, int ACount, int AStreamIndex = -1);

    bool DecodeNextKeyFrame(int AStreamIndex = -1);
    bool DecodePreviousKeyFrame(int AStreamIndex = -1);
    bool DecodePreviousFrame(int AStreamIndex = -1);
    // APTS in microseconds from the start of the chosen stream (bytes with
    // sfByte). With sfBackward the demuxer lands at or before the target,
    // without it at or after.
    virtual bool Seek(std::int64_t APTS, TSeekFlags ASeekFlags = {});

    // The current picture converted into ABitmap (left untouched when there
    // is none; black when the conversion fails).
    bool CopyToBitmap(TBitmap& ABitmap);
    // The converter's description of the current picture in RGB, valid until
    // the next conversion; nil when there is none.
    const TDIB* GetBitmapPtr();

    virtual void ResetResampler();

    int BitmapBitsPixel() const { return FFormatConv.BitsPixel(); }
    void SetBitmapBitsPixel(int value) { FFormatConv.SetBitsPixel(value); }
    // The end of the stream was reported (EOF is the C library's macro).
    bool Eof() const { return FEOF; }
    const TFrameInfo& FrameInfo() const { return FPicture; }
    const std::string& VideoFilters() const { return Fvfilters; }
    void SetVideoFilters(const std::string& value) { Fvfilters = value; }
    const TWaveInfo& WaveInfo() const { return FWaveInfo; }
    int DesireAudioChannels() const { return FDesireAudioChannels; }
    void SetDesireAudioChannels(int value);
    int DesireAudioSampleRate() const { return FDesireAudioSampleRate; }
    void SetDesireAudioSampleRate(int value);

    // Most widening steps DecodePreviousKeyFrame takes once its target lies
    // before the start of the stream: no earlier key frame can come of
    // seeking further back.
    static constexpr int PreviousKeyFrameStepsBeforeStart = 16;
    // Most widening steps in all (a group of pictures a minute long at 60
    // pictures a second takes 3600).
    static constexpr int PreviousKeyFrameMaxSteps = 1 << 16;

protected:
    void AfterLoadFile() override;

private:
    // Stream choice; false (or a raised exception for a borrowed context)
    // with LastErrMsg set.
    bool CheckSeekable();
    bool SelectVideoStream(int AStreamIndex);
    // The rate a newly chosen video stream's pictures come at.
    AVRational StreamFrameRate(int index);
    bool SelectAudioStream(int AStreamIndex);
    bool OpenVideoCodec();
    bool OpenAudioCodec();
    bool OpenCodec(int index, AVCodecContext*& ctx);
    // After a backward seek whose first picture lies after the target (a
    // demuxer that seeks by searching time stamps lands on any packet, and
    // the decoder then waits for the next key frame): finds the last key
    // frame at or before the target and makes it the current picture.
    bool LandOnKeyFrameBefore(std::int64_t target);
    bool IsImage2() const;

    // The read loop shared by the three decoding operations: frames the
    // decoders hold come first, then packets are read and sent, and at the
    // end of the input the decoders are drained.
    TDecodeResult ReadLoop(bool AVideo, bool AAudio, const char* AMethod);
    // 1 with a new picture (or PCM block), 0 when the decoder needs input,
    // AVERROR_EOF when it is drained.
    int ReceivePicture();
    int ReceiveAudio();
    void SendPacket(AVCodecContext* ctx, const AVPacket* pkt);
    // The decoded picture through the video filters, stored as the current
    // picture; false when the graph held it back.
    bool TakePicture();
    int ConfigureVideoFilters(const std::string& filters);
    void FreeFilterGraph();
    void StorePicture(const AVFrame* frame, const AVFrame* stamps);
    void ResetPicture();
    void ResetWaveInfo();
    // Appends the frame's samples, converted to the desired format, to the
    // PCM block; the number of bytes written, or a negative error.
    int ResampleAudioFrame(const AVFrame* frame, int offset);
    // What the resampler still holds at the end of the stream.
    int FlushResampler();
    bool PublishWave(int size, const AVFrame* stamps);
    bool EnsureAudioBuffer(std::size_t size);
    std::int64_t StreamTimeToMicroseconds(int index, std::int64_t stamp) const;
    void Fail(TLogLevel level, const char* method, const char* what);

    AVCodecContext* FVideoCodec = nullptr;
    int FVideoCodecStream = -1;
    TFormatConverter FFormatConv;
    int FDesireVideoIndex = -1;
    AVFrame* FDecodedFrame = nullptr;
    AVFrame* FFilteredFrame = nullptr;
    bool FEOF = false;
    bool FEOFpkt = false;
    TFrameInfo FPicture;
    std::int64_t FLastPTS = AV_NOPTS_VALUE;
    std::string Fvfilters;
    std::string Flast_vfilters;
    AVFilterContext* Fbuffersink_ctx = nullptr;
    AVFilterContext* Fbuffersrc_ctx = nullptr;
    AVFilterGraph* Ffilter_graph = nullptr;
    TWaveInfo FWaveInfo;
    int FDesireAudioChannels = 2;
    int FDesireAudioSampleRate = 44100;
    AVSampleFormat FDesireAudioSampleFormat = AV_SAMPLE_FMT_S16;
    std::uint64_t FDesireChannelLayout = 0;  // 0: the default layout for the channel count
    int FDesireAudioIndex = -1;
    AVCodecContext* FAudioCodec = nullptr;
    int FAudioCodecStream = -1;
    AVFrame* FAudioDecodedFrame = nullptr;
    std::vector<std::uint8_t> FAudioBuffer;
    TAudioParam FAudioParam;
    int FRemainsAudioSize = 0;
    AVRational FFrameRate{0, 0};
    int FSeekIndex = -1;
    // Target (microseconds) of the last backward seek on the video stream,
    // until the first picture after it has shown where the seek landed.
    std::int64_t FSeekCheckTarget = AV_NOPTS_VALUE;

    AVPacket* FPacket = nullptr;
    // A packet a decoder refused for now, sent again before the next read.
    AVPacket* FPendingPacket = nullptr;
    bool FPacketPending = false;
    // The decoders answered end of stream after the end-of-data drain.
    bool FVideoDrained = false;
    bool FAudioDrained = false;
    // The end-of-data drain was sent to the decoder.
    bool FVideoDrainSent = false;
    bool FAudioDrainSent = false;
    // The resampler's tail was taken at the end of the audio.
    bool FResamplerFlushed = false;
    // The first failed read's code, named when the input ends with an error.
    int FReadError = 0;
};

}  // namespace orivant::media
