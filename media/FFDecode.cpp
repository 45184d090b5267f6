/*
 * Opens a media file, probes its streams and answers questions about them, all through one format
 * context that is either owned or borrowed. The libraries must be loaded first; options are then
 * collected in a store that serves a single LoadFile. Opening, closing and borrowing each refresh
 * the cached counts and first stream indexes through UpdateFileInfo, and the stream queries use
 * those indexes as defaults. While a blocking library call runs, FLastRead holds its start time,
 * which lets the interrupt callback end it. SetError logs a failure and keeps its text for the
 * caller.
 */
#include "FFDecode.h"

#include "FFLog.h"
#include "FFUtils.h"
#include "LibraryUsers.h"
#include "MainThread.h"
#include "MemoryProtocol.h"
#include "MyUtils.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orivant::media {

namespace {

constexpr const char* kNotLoaded = "file not loaded.";

// The library takes a plain function and an opaque pointer, which LoadFile sets to the decoder.
// The decoder must therefore outlive the context it opened. A non-zero result makes the blocking
// call give up.
int decode_interrupt_cb(void* ctx) { return static_cast<TCustomDecoder*>(ctx)->DecodeInterrupt(); }

// Both parts are checked because callers divide by the value or invert it; a rate of 0/1 counts as
// not set.
bool rationalSet(AVRational r) { return r.num != 0 && r.den != 0; }

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

}  // namespace

// The value is judged in rounded hundredths. 29.97 gives 2997 and prints as "29.97", 25 gives 2500
// and prints as "25", 90000 gives 9000000, a multiple of 100000, and prints as "90k". A value such
// as 0.001 rounds to 0 and gets four decimals instead, so that it does not show as zero.
std::string FormatRate(double value, std::string_view unit) {
    const std::string u(unit);
    const auto v = static_cast<std::uint64_t>(std::llrint(value * 100));
    if (v == 0) return FormatText("%1.4f %s", value, u.c_str());
    if (v % 100) return FormatText("%3.2f %s", value, u.c_str());
    if (v % (100 * 1000)) return FormatText("%1.0f %s", value, u.c_str());
    return FormatText("%1.0fk %s", value / 1000, u.c_str());
}

// Prints seconds with six decimals, or nothing for an unset time. The sign is written separately
// because the whole part may be zero: -500000 microseconds splits into 0 and 500000 and must still
// read "-0.500000".
std::string TimestampToText(std::int64_t t, AVRational timeBase) {
    if (t == AV_NOPTS_VALUE) return {};
    if (!(timeBase.num == 1 && timeBase.den == 1000000)) t = av_rescale_q(t, timeBase, AVRational{1, 1000000});
    // The magnitude as unsigned: the most negative value has no positive twin.
    const std::uint64_t a = t < 0 ? 0 - static_cast<std::uint64_t>(t) : static_cast<std::uint64_t>(t);
    return FormatText("%s%llu.%.6llu", t < 0 ? "-" : "", static_cast<unsigned long long>(a / 1000000),
                      static_cast<unsigned long long>(a % 1000000));
}

std::vector<std::string> DumpMetadata(const AVDictionary* metadata, std::string_view indent) {
    std::vector<std::string> lines;
    if (!metadata) return lines;
    const int count = av_dict_count(metadata);
    // The loop skips the language tag, so a dictionary holding nothing else would leave a heading
    // with no entries under it.
    if (count == 0 || (count == 1 && av_dict_get(metadata, "language", nullptr, 0))) return lines;
    const std::string in(indent);
    lines.push_back(in + "Metadata:");
    // An empty key with the ignore-suffix flag matches every entry, and passing the previous entry
    // back moves on to the next one.
    for (const AVDictionaryEntry* tag = nullptr; (tag = av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX));) {
        if (std::strcmp(tag->key, "language") == 0) continue;
        std::string line = FormatText("%s  %-16s: ", in.c_str(), tag->key);
        // A line feed starts a new output line with a blank key column, so "a\nb" becomes two
        // aligned lines. A carriage return becomes a space, and the other control characters in
        // the set are dropped.
        for (const char* p = tag->value; *p;) {
            // A piece runs to the next control character; like the media
            // tools' own dump, at most 255 characters of it are shown.
            const std::size_t len = std::strcspn(p, "\x08\x0a\x0b\x0c\x0d");
            line.append(p, std::min<std::size_t>(len, 255));
            p += len;
            if (*p == '\r') line += ' ';
            if (*p == '\n') {
                lines.push_back(std::move(line));
                line = FormatText("%s  %-16s: ", in.c_str(), "");
            }
            // The test keeps the pointer on the terminator when the value has ended, which is what
            // stops the loop.
            if (*p) ++p;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

TCustomDecoder::TCustomDecoder() { UpdateFileInfo(); }

TCustomDecoder::~TCustomDecoder() {
    // Without the libraries an owned context can no longer be closed; it
    // is only forgotten then.
    if (!FFLoader().Loaded(DecoderLibraries)) {
        FFileHandle = nullptr;
        FOwnHandle = false;
    }
    // The qualified name calls this class's own CloseFile: the derived part of the object is
    // already gone here.
    TCustomDecoder::CloseFile();
}

// The methods here do not clear the text on success, so it says something about a call only after
// that call has failed.
void TCustomDecoder::SetError(TLogLevel level, const std::string& text) {
    FLastErrMsg = text;
    GetFFLogger().Log(this, level, text);
}

bool TCustomDecoder::AVLibLoaded() const { return FFLoader().Loaded(DecoderLibraries); }

bool TCustomDecoder::LoadAVLib(std::string_view APath) {
    TFFLoader& loader = FFLoader();
    loader.SetLibraryPath(APath);
    if (!loader.Load(DecoderLibraries)) {
        FLastErrMsg = loader.LastErrMsg();
        return false;
    }
    // The options need the loaded libraries. This call also starts the store afresh, so options
    // belong after the load.
    FOptions.init_opts();
    return true;
}

void TCustomDecoder::UnloadAVLib() {
    // The libraries are the process's: a player may still play in them.
    if (TLibraryUsers::Get().OthersRun(this)) {
        SetError(llError, "UnloadAVLib cannot be called while a player still plays: the libraries are in use.");
        return;
    }
    // The options' dictionaries are the libraries' memory: free them first.
    FOptions.uninit_opts();
    FFLoader().Unload(DecoderLibraries);
}

// FLastRead has three kinds of value: INT64_MAX when no timed call is running, 0 for a cancel, and
// otherwise the start of the call in microseconds. The timeout is in milliseconds, so 5000 allows
// 5000000 microseconds, and the call is stopped only once that is exceeded. Widening to 64 bits
// before the multiplication keeps long timeouts from overflowing.
int TCustomDecoder::DecodeInterrupt() {
    const std::int64_t last = FLastRead.load();
    const int timeout = ReadTimeout();
    if (last == INT64_MAX || timeout <= 0) return 0;
    if (av_gettime_relative() - last <= std::int64_t{timeout} * 1000) return 0;
    GetFFLogger().Log(this, llInfo, last == 0 ? "connecting/reading canceled" : "connecting/reading timeout");
    return 1;
}

// The previous file is closed before the new one is tried, so a failed load leaves no file open.
// Each return resets the option store, whatever the outcome: options serve one open and must be
// set again for the next.
bool TCustomDecoder::LoadFile(const std::string& AFileName, const std::string& AFormatName) {
    FFLoader().CheckLibAV(DecoderLibraries);
    CloseFile();
    if (!FOptions.sws_dict()) FOptions.init_opts();

    const AVInputFormat* fmt = nullptr;
    if (!AFormatName.empty()) {
        fmt = av_find_input_format(AFormatName.c_str());
        if (!fmt) {
            SetError(llError, FormatText("Unknown input format: %s", AFormatName.c_str()));
            FOptions.init_opts();
            CloseFile();
            return false;
        }
    }

    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) {
        SetError(llFatal, "Could not allocate context.");
        FOptions.init_opts();
        return false;
    }
    // The callback has to be in place before the open, which can already block on a slow input.
    ic->interrupt_callback.callback = decode_interrupt_cb;
    ic->interrupt_callback.opaque = this;
    // FFileHandle stays null until the open succeeds, so CloseFile in the failure branch below
    // closes nothing and only clears this flag.
    FOwnHandle = true;
    FLastRead = av_gettime_relative();

    int err = OpenMediaInput(&ic, EncodeMediaPath(AFileName), fmt, FOptions.format_opts_ref());
    // The timer is switched off as soon as the call returns. Left running, it would make later
    // input on this context look timed out.
    FLastRead = INT64_MAX;
    if (err < 0) {
        SetError(llError, AVErrorToStr(AFileName, err));
        FOptions.init_opts();
        CloseFile();
        return false;
    }
    FFileHandle = ic;
    // The open removes the entries it recognises from the dictionary, so whatever remains was not
    // understood. That is logged but does not fail the load.
    for (const AVDictionaryEntry* t = nullptr;
         (t = av_dict_get(FOptions.format_opts(), "", t, AV_DICT_IGNORE_SUFFIX));)
        GetFFLogger().Log(this, llError, "Option %s not found, ignored.", t->key);
    ic->flags |= AVFMT_FLAG_NONBLOCK;

    // The handler sees the opened context before its streams are probed, so changes it makes can
    // still affect the probing. The read timer is off meanwhile, so a slow handler does not cause
    // a timeout.
    if (FOnBeforeFindStreamInfo) {
        auto event = [this, ic] { FOnBeforeFindStreamInfo(*this, ic); };
        if (FTriggerEventInMainThread)
            platform::RunInMainThread(event);
        else
            event();
    }

    std::vector<AVDictionary*> opts;
    try {
        // The probe expects one dictionary per stream, so this array has to be built after the
        // handler above has run, from the streams present then. A failure to build it is turned
        // into a false result here rather than thrown at the caller.
        opts = setup_find_stream_info_opts(ic, FOptions.codec_opts());
    } catch (const std::exception& e) {
        SetError(llError, e.what());
        FOptions.init_opts();
        CloseFile();
        return false;
    }
    FLastRead = av_gettime_relative();
    err = avformat_find_stream_info(ic, opts.empty() ? nullptr : opts.data());
    FLastRead = INT64_MAX;
    // Freed before the result is examined, so that the failure branch does not leak the
    // dictionaries.
    FreeStreamInfoOpts(opts);
    if (err < 0) {
        SetError(llError, FormatText("%s: could not find codec parameters", AFileName.c_str()));
        FOptions.init_opts();
        CloseFile();
        return false;
    }

    // Probing a short file can reach its end. The end and error marks are cleared so that later
    // reads are not refused because of it.
    if (ic->pb) {
        ic->pb->eof_reached = 0;
        ic->pb->error = 0;
    }
    // The counts are refreshed before AfterLoadFile, so that code run from there already sees the
    // new file's values.
    UpdateFileInfo();
    AfterLoadFile();
    FOptions.init_opts();
    FForceFormat = AFormatName;
    return true;
}

// An owned context is closed, a borrowed one only forgotten. Calling this with nothing open is
// harmless, and the cached values go back to -1 in every case.
void TCustomDecoder::CloseFile() {
    if (FFileHandle && FOwnHandle) CloseMediaInput(&FFileHandle);
    FFileHandle = nullptr;
    FOwnHandle = false;
    UpdateFileInfo();
}

void TCustomDecoder::SetFileHandle(AVFormatContext* AHandle) {
    // Without this return, passing in the context already held would close it when it is owned and
    // then store the dangling pointer.
    if (AHandle == FFileHandle) return;
    FFLoader().CheckLibAV(DecoderLibraries);
    CloseFile();
    FFileHandle = AHandle;
    // The context stays the caller's: CloseFile will not close it, so the caller must keep it
    // alive while it is set here.
    FOwnHandle = false;
    UpdateFileInfo();
}

// Returns -1 with no file open and 0 when the size is unknown or the format does not read from a
// file; otherwise the size in bytes.
std::int64_t TCustomDecoder::InputSize() const {
    const AVFormatContext* ic = FFileHandle;
    if (!ic) return -1;
    if (ic->iformat && (ic->iformat->flags & AVFMT_NOFILE)) return 0;
    // A borrowed context's input belongs to the thread that reads it: asking
    // its I/O for the size would seek under that thread's feet (a "memory:"
    // stream answers the size query by seeking), so only the disk is asked.
    std::int64_t size = ic->pb && FOwnHandle ? avio_size(ic->pb) : 0;
    if (size < 0) size = 0;
    // The fallback for a borrowed context, or for an owned input that cannot tell its size: look
    // the url up as a file name.
    if (size == 0 && ic->url) {
        const std::int64_t onDisk = FileSizeByName(ic->url);
        if (onDisk > 0) size = onDisk;
    }
    return size;
}

// A count of -1 means no file, while 0 means a file without such streams; a first index stays -1
// in both cases. For video, audio, audio, the audio count is 2 with first index 1, and the
// subtitle count is 0 with first index -1. This is a snapshot: streams the context gains later are
// not counted until the next call.
void TCustomDecoder::UpdateFileInfo() {
    FFileSize = -1;
    FStreamCount = FProgramCount = -1;
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
    FFirstAudioStreamIndex = FFirstVideoStreamIndex = FFirstSubtitleStreamIndex = -1;
    AVFormatContext* ic = FFileHandle;
    if (!ic) return;
    FFileSize = InputSize();
    FStreamCount = static_cast<int>(ic->nb_streams);
    FProgramCount = static_cast<int>(ic->nb_programs);
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        switch (ic->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                if (FVideoStreamCount++ == 0) FFirstVideoStreamIndex = index;
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (FAudioStreamCount++ == 0) FFirstAudioStreamIndex = index;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (FSubtitleStreamCount++ == 0) FFirstSubtitleStreamIndex = index;
                break;
            default: break;
        }
    }
}

bool TCustomDecoder::opt_default(const std::string& opt, const std::string& arg) {
    if (!FFLoader().Loaded(DecoderLibraries)) {
        SetError(llError, "FFmpeg libraries not loaded.");
        return false;
    }
    // A store never set up yet would be set up (emptied) by the next open:
    // set it up now, so that this option reaches that open.
    if (!FOptions.sws_dict()) FOptions.init_opts();
    return FOptions.opt_default(opt, arg) >= 0;
}

// Reads the text as "-name value" pairs. The word after a name is always its value, even with a
// leading dash, so "-a -b" sets a to "-b". For "-a 1 junk -b 2" the stray word is skipped with a
// log line and both options are applied. A refused option makes the result false but does not stop
// the rest.
bool TCustomDecoder::DefaultOptions(std::string_view AOptions) {
    FDefaultOptions = std::string(AOptions);
    GetFFLogger().Log(this, llInfo, "ParseOptions: " + FDefaultOptions);
    const std::vector<std::string> args = ParseCmdLine(AOptions);
    bool result = true;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& a = args[i];
        if (a.size() < 2 || a[0] != '-') {
            // Library functions are pointers that are null until loaded, and this method can be
            // called before that.
            if (av_log) av_log(nullptr, AV_LOG_ERROR, "Invalid option found while parsing options, ignore\n");
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            // A name at the end with no value after it cannot be applied.
            SetError(llError, FormatText("Missing argument for option %s.", a.c_str() + 1));
            result = false;
            break;
        }
        if (!opt_default(a.substr(1), args[i + 1])) result = false;
        i += 2;
    }
    return result;
}

TFileStreamInfo TCustomDecoder::GetFileStreamInfo() {
    TFileStreamInfo info;
    AVFormatContext* ic = FFileHandle;
    if (!ic) {
        SetError(llWarning, kNotLoaded);
        return info;
    }
    info.StartTime = ic->start_time;
    // An unset duration is turned into -1, but the start time above is passed on as it is and may
    // be AV_NOPTS_VALUE.
    info.Duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
    info.BitRate = static_cast<int>(ic->bit_rate);
    // The whole text must be a number: "2004" gives 2004, but "3/12" gives 0 because only its
    // first character is used. An absent tag is empty text, which makes stoi throw and also gives
    // 0.
    auto number = [&](const char* key) {
        const std::string v = GetDictValue(ic->metadata, key, "");
        try {
            std::size_t used = 0;
            const int n = std::stoi(v, &used);
            return used == v.size() ? n : 0;
        } catch (const std::exception&) {
            return 0;
        }
    };
    info.Year = number("year");
    info.Track = number("track");
    info.Title = GetDictValue(ic->metadata, "title", "");
    info.Author = GetDictValue(ic->metadata, "author", "");
    info.Copyright = GetDictValue(ic->metadata, "copyright", "");
    info.Comment = GetDictValue(ic->metadata, "comment", "");
    info.Album = GetDictValue(ic->metadata, "album", "");
    info.Genre = GetDictValue(ic->metadata, "genre", "");
    return info;
}

// Turns a caller's index into a checked one. -1 asks for the first stream of the kind, taken from
// the cached index; any other value must be in range and of the right type. A result of -1 means
// failure with the error already set, so callers just return their default record.
int TCustomDecoder::StreamForInfo(int Index, AVMediaType type, int first, const char* none, const char* kind) {
    if (!FFileHandle) {
        SetError(llWarning, kNotLoaded);
        return -1;
    }
    if (Index == -1) {
        if (first < 0) SetError(llError, none);
        return first;
    }
    if (Index < 0 || Index >= static_cast<int>(FFileHandle->nb_streams)) {
        SetError(llError, FormatText("stream index #%d is invalid.", Index));
        return -1;
    }
    if (FFileHandle->streams[Index]->codecpar->codec_type != type) {
        SetError(llError, FormatText("stream #%d is not %s stream.", Index, kind));
        return -1;
    }
    return Index;
}

void TCustomDecoder::FillCommon(AVStream* st, std::string& Language, std::string& CodecName,
                                std::int64_t& StartTime, std::int64_t& StartTimeScaled, std::int64_t& Duration,
                                std::int64_t& DurationScaled, int& BitRate) {
    Language = GetDictValue(st->metadata, "language", "");
    CodecName = GetCodecName(st->codecpar, true, FGetLongCodecName);
    // A zero denominator would break the rescaling below. The repair is written into the stream
    // itself: 0/0 becomes 0/1, and 5/0 becomes 5/5.
    if (st->time_base.den == 0) st->time_base.den = st->time_base.num != 0 ? st->time_base.num : 1;
    constexpr AVRational us{1, 1000000};
    StartTime = st->start_time;
    // For an unset time the scaled field keeps the value the caller's record started with.
    // Otherwise 180000 in units of 1/90000 becomes 2000000 microseconds.
    if (st->start_time != AV_NOPTS_VALUE) StartTimeScaled = av_rescale_q(st->start_time, st->time_base, us);
    Duration = st->duration;
    if (st->duration != AV_NOPTS_VALUE) DurationScaled = av_rescale_q(st->duration, st->time_base, us);
    BitRate = static_cast<int>(st->codecpar->bit_rate);
}

TAudioStreamInfo TCustomDecoder::GetAudioStreamInfos(int Index) {
    TAudioStreamInfo info;
    const int i = StreamForInfo(Index, AVMEDIA_TYPE_AUDIO, FFirstAudioStreamIndex, "no audio stream.", "audio");
    if (i < 0) return info;
    AVStream* st = FFileHandle->streams[i];
    FillCommon(st, info.Language, info.CodecName, info.StartTime, info.StartTimeScaled, info.Duration,
               info.DurationScaled, info.BitRate);
    info.Channels = st->codecpar->ch_layout.nb_channels;
    info.SampleRate = st->codecpar->sample_rate;
    info.SampleFormat = st->codecpar->format;
    return info;
}

TVideoStreamInfo TCustomDecoder::GetVideoStreamInfos(int Index) {
    TVideoStreamInfo info;
    const int i = StreamForInfo(Index, AVMEDIA_TYPE_VIDEO, FFirstVideoStreamIndex, "no video stream.", "video");
    if (i < 0) return info;
    AVStream* st = FFileHandle->streams[i];
    const AVCodecParameters* par = st->codecpar;
    FillCommon(st, info.Language, info.CodecName, info.StartTime, info.StartTimeScaled, info.Duration,
               info.DurationScaled, info.BitRate);
    info.Height = par->height;
    info.Width = par->width;
    // The container's aspect ratio takes precedence; the codec's is used only when the container
    // gives none.
    info.SAR = st->sample_aspect_ratio.num != 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    info.SampleAspectRatio = info.SAR.den != 0 ? static_cast<float>(av_q2d(info.SAR)) : 0.0f;
    if (info.SAR.num != 0) {
        // Display ratio is pixel ratio times picture size: 16:15 at 720 x 576 gives 11520:8640,
        // reduced to 4:3. The products are 64-bit because large pictures could overflow an int.
        av_reduce(&info.DAR.num, &info.DAR.den, std::int64_t{info.SAR.num} * par->width,
                  std::int64_t{par->height} * info.SAR.den, 1024 * 1024);
        if (info.DAR.den != 0) info.DisplayAspectRatio = static_cast<float>(av_q2d(info.DAR));
    }
    info.PixFmt = par->format;
    info.FrameRate = rationalSet(st->avg_frame_rate) ? st->avg_frame_rate : st->r_frame_rate;
    return info;
}

TSubtitleStreamInfo TCustomDecoder::GetSubtitleStreamInfos(int Index) {
    TSubtitleStreamInfo info;
    const int i = StreamForInfo(Index, AVMEDIA_TYPE_SUBTITLE, FFirstSubtitleStreamIndex, "no subtitle stream.",
                                "subtitle");
    if (i < 0) return info;
    AVStream* st = FFileHandle->streams[i];
    info.Language = GetDictValue(st->metadata, "language", "");
    info.CodecName = GetCodecName(st->codecpar, true, FGetLongCodecName);
    // An unknown codec has no descriptor. SubFormat then keeps its initial value, as it does for a
    // codec that is neither bitmap nor text.
    if (const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id)) {
        if (d->props & AV_CODEC_PROP_BITMAP_SUB)
            info.SubFormat = 0;
        else if (d->props & AV_CODEC_PROP_TEXT_SUB)
            info.SubFormat = 1;
    }
    return info;
}

// On failure the id and flags are -1. On success this is a shallow copy: its pointers, such as the
// stream index list and metadata, still belong to the context, so they must not be freed or used
// after the file is closed.
AVProgram TCustomDecoder::GetProgrames(int Index) {
    AVProgram program{};
    program.id = -1;
    program.flags = -1;
    program.discard = AVDISCARD_NONE;
    if (!FFileHandle) {
        SetError(llWarning, kNotLoaded);
    } else if (FFileHandle->nb_programs == 0) {
        SetError(llError, "no program found.");
    } else if (Index < 0 || Index >= static_cast<int>(FFileHandle->nb_programs)) {
        SetError(llError, FormatText("program index #%d is invalid.", Index));
    } else {
        program = *FFileHandle->programs[Index];
    }
    return program;
}

// False has two meanings: a bad index or no file sets an error, while a stream of another type
// leaves the last error untouched.
bool TCustomDecoder::StreamOfType(int AStreamIndex, AVMediaType type) {
    if (!FFileHandle) {
        SetError(llWarning, kNotLoaded);
        return false;
    }
    if (AStreamIndex < 0 || AStreamIndex >= static_cast<int>(FFileHandle->nb_streams)) {
        SetError(llError, FormatText("stream index #%d is invalid.", AStreamIndex));
        return false;
    }
    return FFileHandle->streams[AStreamIndex]->codecpar->codec_type == type;
}

bool TCustomDecoder::IsAudioStream(int AStreamIndex) { return StreamOfType(AStreamIndex, AVMEDIA_TYPE_AUDIO); }
bool TCustomDecoder::IsVideoStream(int AStreamIndex) { return StreamOfType(AStreamIndex, AVMEDIA_TYPE_VIDEO); }
bool TCustomDecoder::IsSubtitleStream(int AStreamIndex) {
    return StreamOfType(AStreamIndex, AVMEDIA_TYPE_SUBTITLE);
}

std::string TCustomDecoder::FileName() const {
    return FFileHandle && FFileHandle->url ? DecodeMediaPath(FFileHandle->url) : std::string();
}

std::string TCustomDecoder::FormatName() const {
    return FFileHandle && FFileHandle->iformat ? FFileHandle->iformat->name : "";
}

std::string TCustomDecoder::FormatLongName() const {
    return FFileHandle && FFileHandle->iformat && FFileHandle->iformat->long_name ? FFileHandle->iformat->long_name
                                                                                   : "";
}

// The caller must have checked that a file is open and that the index is in range; neither is
// tested here.
void TCustomDecoder::DumpStream(std::vector<std::string>& lines, unsigned index) {
    AVFormatContext* ic = FFileHandle;
    AVStream* st = ic->streams[index];
    const char* separator = ic->dump_separator ? reinterpret_cast<const char*>(ic->dump_separator) : ", ";

    std::string line = FormatText("  Stream #%u", index);
    if (ic->iformat && (ic->iformat->flags & AVFMT_SHOW_IDS)) line += FormatText("[0x%x]", static_cast<unsigned>(st->id));
    if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0))
        line += FormatText("(%s)", lang->value);
    line += FormatText(", %d/%d", st->time_base.num, st->time_base.den);

    // The codec's own description, from a scratch context filled with the
    // stream's parameters.
    char buf[256] = {};
    // If the context cannot be made or filled, buf stays empty and the line simply goes on without
    // a codec description.
    if (AVCodecContext* avctx = avcodec_alloc_context3(nullptr)) {
        if (avcodec_parameters_to_context(avctx, st->codecpar) >= 0) {
            av_opt_set(avctx, "dump_separator", separator, 0);
            avcodec_string(buf, sizeof buf, avctx, 0);
        }
        avcodec_free_context(&avctx);
    }
    line += ": ";
    line += buf;

    // The codec description already includes the codec's own aspect ratio, so the container's is
    // added only where it differs.
    if (st->sample_aspect_ratio.num && av_cmp_q(st->sample_aspect_ratio, st->codecpar->sample_aspect_ratio)) {
        AVRational dar;
        av_reduce(&dar.num, &dar.den, std::int64_t{st->codecpar->width} * st->sample_aspect_ratio.num,
                  std::int64_t{st->codecpar->height} * st->sample_aspect_ratio.den, 1024 * 1024);
        line += FormatText(", SAR %d:%d DAR %d:%d", st->sample_aspect_ratio.num, st->sample_aspect_ratio.den,
                           dar.num, dar.den);
    }

    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        std::vector<std::string> rates;
        if (rationalSet(st->avg_frame_rate)) rates.push_back(FormatRate(av_q2d(st->avg_frame_rate), "fps"));
        if (rationalSet(st->r_frame_rate)) rates.push_back(FormatRate(av_q2d(st->r_frame_rate), "tbr"));
        // The time base is inverted to ticks per second: 1/90000 shows as "90k tbn".
        if (rationalSet(st->time_base)) rates.push_back(FormatRate(1 / av_q2d(st->time_base), "tbn"));
        if (!rates.empty()) line += separator;
        for (std::size_t i = 0; i < rates.size(); ++i) line += (i ? ", " : "") + rates[i];
    }

    static constexpr const char* kDispositions[] = {
        " (default)", " (dub)",    " (original)", " (comment)",           " (lyrics)",
        " (karaoke)", " (forced)", " (hearing impaired)", " (visual impaired)", " (clean effects)",
    };
    // The table position is the disposition's bit number, so its order is fixed by the library's
    // flags and the limit must match its length. A disposition of 65 has bits 0 and 6 set and adds
    // " (default) (forced)".
    for (int bit = 0; bit < 10; ++bit)
        if (st->disposition & (1 << bit)) line += kDispositions[bit];

    if (st->start_time != AV_NOPTS_VALUE) line += ", start: " + TimestampToText(st->start_time, st->time_base);
    if (st->duration != AV_NOPTS_VALUE) line += ", duration: " + FormatStreamTimestamp(st->time_base, st->duration);
    lines.push_back(std::move(line));

    for (std::string& l : DumpMetadata(st->metadata, "  ")) lines.push_back(std::move(l));
}

std::string TCustomDecoder::FileInfoText() {
    AVFormatContext* ic = FFileHandle;
    if (!ic) {
        SetError(llWarning, kNotLoaded);
        return {};
    }
    std::vector<std::string> lines;
    lines.push_back(FormatText("File Name: %s", FileName().c_str()));
    lines.push_back(FormatText("Format Name: %s", FormatName().c_str()));
    if (!FormatLongName().empty()) lines.push_back(FormatText("Format Long Name: %s", FormatLongName().c_str()));
    lines.push_back(FormatText("File Size: %s", FormatFileSize(InputSize()).c_str()));

    for (std::string& l : DumpMetadata(ic->metadata, "")) lines.push_back(std::move(l));

    std::string duration = "Duration: " + FormatTimestamp(ic->duration);
    if (ic->start_time != AV_NOPTS_VALUE) duration += ", start: " + TimestampToText(ic->start_time, {1, 1000000});
    duration += ", bitrate: ";
    duration += ic->bit_rate ? FormatText("%lld kb/s", static_cast<long long>(ic->bit_rate / 1000)) : "N/A";
    lines.push_back(std::move(duration));

    for (unsigned i = 0; i < ic->nb_chapters; ++i) {
        const AVChapter* ch = ic->chapters[i];
        // Chapter times are in the chapter's own time base: a start of 90000 in units of 1/1000
        // prints as 90.000000 seconds.
        lines.push_back(FormatText("Chapter #%u: start %.6f, end %.6f", i, ch->start * av_q2d(ch->time_base),
                                   ch->end * av_q2d(ch->time_base)));
        for (std::string& l : DumpMetadata(ch->metadata, "  ")) lines.push_back(std::move(l));
    }

    // Remembers which streams were shown under a program, so the last loop lists only the rest. A
    // stream that belongs to two programs is shown under both.
    std::vector<bool> printed(ic->nb_streams, false);
    if (ic->nb_programs) {
        unsigned listed = 0;
        for (unsigned j = 0; j < ic->nb_programs; ++j) {
            const AVProgram* program = ic->programs[j];
            lines.push_back(
                FormatText("Program %d %s", program->id, GetDictValue(program->metadata, "name", "").c_str()));
            for (std::string& l : DumpMetadata(program->metadata, "  ")) lines.push_back(std::move(l));
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
                const unsigned s = program->stream_index[k];
                // A program can name a stream index the context does not have; DumpStream would
                // read past the array with it.
                if (s >= ic->nb_streams) continue;
                DumpStream(lines, s);
                printed[s] = true;
            }
            listed += program->nb_stream_indexes;
        }
        if (listed < ic->nb_streams) lines.push_back("No Program");
    }
    // With no programs nothing is marked yet, so this loop lists every stream.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (!printed[i]) DumpStream(lines, i);
    return joinLines(lines);
}

}  // namespace orivant::media
