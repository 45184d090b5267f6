#pragma once
// Routines shared by the player, the frame decoder and the memory protocol:
// time-stamp texts, frame durations, media paths, error texts, per-stream
// codec options, rotation, codec and picture-type names.

#include "FFHeaders.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::media {

// "hh:mm:ss.zzz" of a time in microseconds (rounded to the millisecond);
// "N/A" for AV_NOPTS_VALUE.
std::string FormatTimestamp(std::int64_t APTS);
// The same for a time in the given time base.
std::string FormatStreamTimestamp(AVRational ATimeBase, std::int64_t APTS);
// Microseconds per frame at the given frame rate; 40000 when unknown.
std::int64_t FrameDuration(AVRational ARate);

// The codec of an image-sequence file name, judged by its extension;
// AV_CODEC_ID_NONE (0) when it is not one.
int GuessImage2Codec(std::string_view AFileName);
// The path as the media libraries open it. Names are UTF-8 on this system,
// image sequences included, so the text passes unchanged; any length.
std::string EncodeMediaPath(std::string_view AFileName);
std::string DecodeMediaPath(std::string_view AText);

// The text of a media-library error code; with a prefix, "prefix: text".
std::string AVErrorToStr(std::string_view APrefix, int AErrorCode);

// The entries of `opts` that apply to the stream, with stream specifiers
// resolved and media-type prefixes ("vb" for a video stream) stripped. The
// caller frees the result. Throws std::runtime_error("invalid stream
// specifier") for a specifier the library cannot parse.
AVDictionary* filter_codec_opts(const AVDictionary* opts, AVCodecID codec_id, AVFormatContext* s, AVStream* st,
                                const AVCodec* codec);

// One filtered dictionary per stream, for avformat_find_stream_info; empty
// without streams. Free with FreeStreamInfoOpts.
std::vector<AVDictionary*> setup_find_stream_info_opts(AVFormatContext* s, const AVDictionary* codec_opts);
void FreeStreamInfoOpts(std::vector<AVDictionary*>& opts);

// Clockwise rotation of the stream's pictures in degrees, in [0, 360).
double get_rotation(const AVStream* st);

std::string GetDictValue(const AVDictionary* ADict, const char* AKey, std::string_view ADefault);
// "h264", or with the long name "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)".
std::string GetCodecName(const AVCodecParameters* par, bool ADecoder, bool ALongName);
std::string PictureTypeToStr(AVPictureType AType);

// The engine's own demuxer option class: no options of its own; it names
// a format context by its input or output format.
const AVClass* FFFormatContextClass();

}  // namespace orivant::media
