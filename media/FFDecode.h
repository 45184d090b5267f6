#pragma once
// The frame decoder component's base: opens a media file (or takes a
// demuxer context opened elsewhere, without owning it) and reports its
// container and stream information and a text dump of it. Everything runs
// on the caller's thread.

#include "FFBaseComponent.h"
#include "FFHeaders.h"
#include "FFLoad.h"
#include "FFLogQueue.h"
#include "FFOptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::media {

struct TFileStreamInfo {
    std::int64_t StartTime = AV_NOPTS_VALUE;  // microseconds
    std::int64_t Duration = -1;               // microseconds
    int BitRate = -1;
    int Year = -1;
    int Track = -1;
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TAudioStreamInfo {
    std::string Language, CodecName;
    // Raw values in the stream's time base, and in microseconds.
    std::int64_t StartTime = -1, StartTimeScaled = -1, Duration = -1, DurationScaled = -1;
    int BitRate = -1;
    int Channels = -1;
    int SampleRate = -1;
    int SampleFormat = -1;  // AVSampleFormat
};

struct TVideoStreamInfo {
    std::string Language, CodecName;
    std::int64_t StartTime = -1, StartTimeScaled = -1, Duration = -1, DurationScaled = -1;
    int BitRate = -1;
    int Height = -1;
    int Width = -1;
    float SampleAspectRatio = -1;
    float DisplayAspectRatio = -1;
    AVRational SAR{0, 1};
    AVRational DAR{0, 1};
    int PixFmt = -1;  // AVPixelFormat
    AVRational FrameRate{0, 1};
};

struct TSubtitleStreamInfo {
    std::string Language, CodecName;
    int SubFormat = -1;  // 0 bitmap subtitles, 1 text subtitles
};

// "25 fps", "29.97 fps", "0.0001 fps", "90k tbn": a rate as the stream dump
// shows it.
std::string FormatRate(double value, std::string_view unit);
// "1.500000", "-1.500000": a time in seconds with six decimals; empty for
// AV_NOPTS_VALUE.
std::string TimestampToText(std::int64_t t, AVRational timeBase);
// The "Metadata:" block of the dump, one string per line; nothing for an
// empty dictionary or one that holds only "language".
std::vector<std::string> DumpMetadata(const AVDictionary* metadata, std::string_view indent);

class TCustomDecoder : public TFFBaseComponent {
public:
    using TBeforeFindStreamInfoEvent = std::function<void(TCustomDecoder& Sender, AVFormatContext* AFormatContext)>;

    // The libraries the decoder binds: no devices, no SDL.
    static constexpr TLibraries DecoderLibraries{avUtil, swScale, swResample, avCodec, avFormat, avFilter, myUtil};

    TCustomDecoder();
    ~TCustomDecoder() override;

    std::string_view ClassName() const override { return "TCustomDecoder"; }

    // Loader calls for the decoder's libraries. LoadAVLib loads them from
    // the folder and resets the options; on failure LastErrMsg holds the
    // loader's reason.
    bool AVLibLoaded() const;
    bool LoadAVLib(std::string_view APath);
    void UnloadAVLib();

    // Opens the file (any URL the engine opens, "memory:" included) with the
    // named input format, or the probed one when AFormatName is empty.
    // Raises std::runtime_error when the libraries are not loaded.
    bool LoadFile(const std::string& AFileName, const std::string& AFormatName = {});
    // Closes an owned context, forgets a borrowed one.
    virtual void CloseFile();

    AVFormatContext* FileHandle() const { return FFileHandle; }
    // Takes a context opened elsewhere without owning it (nil: no file).
    // Raises std::runtime_error when the libraries are not loaded.
    virtual void SetFileHandle(AVFormatContext* AHandle);

    // "-name value" pairs applied to the options; true when all were taken.
    bool DefaultOptions(std::string_view AOptions);
    bool opt_default(const std::string& opt, const std::string& arg);
    TFFOptions& Options() { return FOptions; }

    TFileStreamInfo GetFileStreamInfo();
    // Index -1 takes the first stream of the kind.
    TAudioStreamInfo GetAudioStreamInfos(int Index);
    TVideoStreamInfo GetVideoStreamInfos(int Index);
    TSubtitleStreamInfo GetSubtitleStreamInfos(int Index);
    // A copy of the program record (its pointers still point into the
    // file's context).
    AVProgram GetProgrames(int Index);
    bool IsAudioStream(int AStreamIndex);
    bool IsVideoStream(int AStreamIndex);
    bool IsSubtitleStream(int AStreamIndex);

    std::string FileInfoText();
    std::string FileName() const;
    std::string FormatName() const;
    std::string FormatLongName() const;
    std::int64_t FileSize() const { return FFileSize; }
    const std::string& ForceFormat() const { return FForceFormat; }
    int StreamCount() const { return FStreamCount; }
    int ProgramCount() const { return FProgramCount; }
    int AudioStreamCount() const { return FAudioStreamCount; }
    int VideoStreamCount() const { return FVideoStreamCount; }
    int SubtitleStreamCount() const { return FSubtitleStreamCount; }
    int FirstAudioStreamIndex() const { return FFirstAudioStreamIndex; }
    int FirstVideoStreamIndex() const { return FFirstVideoStreamIndex; }
    int FirstSubtitleStreamIndex() const { return FFirstSubtitleStreamIndex; }
    TFileStreamInfo FileStreamInfo() { return GetFileStreamInfo(); }
    TAudioStreamInfo FirstAudioStreamInfo() { return GetAudioStreamInfos(-1); }
    TVideoStreamInfo FirstVideoStreamInfo() { return GetVideoStreamInfos(-1); }
    TSubtitleStreamInfo FirstSubtitleStreamInfo() { return GetSubtitleStreamInfos(-1); }
    const std::string& LastErrMsg() const { return FLastErrMsg; }

    bool TriggerEventInMainThread() const { return FTriggerEventInMainThread; }
    void SetTriggerEventInMainThread(bool value) { FTriggerEventInMainThread = value; }
    bool GetLongCodecName() const { return FGetLongCodecName; }
    void SetGetLongCodecName(bool value) { FGetLongCodecName = value; }
    const TBeforeFindStreamInfoEvent& OnBeforeFindStreamInfo() const { return FOnBeforeFindStreamInfo; }
    void SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoEvent handler) {
        FOnBeforeFindStreamInfo = std::move(handler);
    }

    // The demuxer's interrupt callback: 1 aborts the pending library call
    // once it has run longer than ReadTimeout, or at once after
    // CancelPendingIO.
    int DecodeInterrupt();
    void CancelPendingIO() { FLastRead = 0; }

protected:
    virtual void UpdateFileInfo();
    // Runs at the end of a successful LoadFile, while the options given for
    // the open are still in the store.
    virtual void AfterLoadFile() {}
    // Keeps the text as LastErrMsg and logs it.
    void SetError(TLogLevel level, const std::string& text);
    // Size of the open input in bytes, as the dump and FileSize report it.
    std::int64_t InputSize() const;

    AVFormatContext* FFileHandle = nullptr;
    TFFOptions FOptions;
    bool FOwnHandle = false;
    std::string FLastErrMsg;
    std::string FForceFormat;
    std::int64_t FFileSize = -1;
    int FStreamCount = -1;
    int FProgramCount = -1;
    int FAudioStreamCount = -1;
    int FVideoStreamCount = -1;
    int FSubtitleStreamCount = -1;
    int FFirstAudioStreamIndex = -1;
    int FFirstVideoStreamIndex = -1;
    int FFirstSubtitleStreamIndex = -1;
    bool FTriggerEventInMainThread = true;
    bool FGetLongCodecName = true;
    // Wall time (microseconds) at which the pending library call started;
    // INT64_MAX: none pending, 0: cancel it. Written by the caller's thread,
    // read by the interrupt callback, which may run on a thread the
    // library's I/O uses.
    std::atomic<std::int64_t> FLastRead{INT64_MAX};
    TBeforeFindStreamInfoEvent FOnBeforeFindStreamInfo;
    std::string FDefaultOptions;

    // Looks up a stream of the kind: Index -1 takes `first`; its index, or
    // -1 with LastErrMsg set.
    int StreamForInfo(int Index, AVMediaType type, int first, const char* none, const char* kind);

private:
    void FillCommon(AVStream* st, std::string& Language, std::string& CodecName, std::int64_t& StartTime,
                    std::int64_t& StartTimeScaled, std::int64_t& Duration, std::int64_t& DurationScaled,
                    int& BitRate);
    void DumpStream(std::vector<std::string>& lines, unsigned index);
    bool StreamOfType(int AStreamIndex, AVMediaType type);
};

}  // namespace orivant::media
