#pragma once
// Opening a media URL into a file's TVideoState, its read thread (the
// demultiplexer feeding the three packet queues, seeks, flushes, end of file
// and end of playback), the opening and closing of its stream components,
// and closing the whole file.

#include "FFHeaders.h"
#include "MyUtils.h"

#include <cstdint>
#include <string_view>

namespace orivant::media {

class TFFBasePlayer;
struct TVideoState;
struct TPacketQueue;

// Allocates the player's record for the URL and starts its read thread.
// With wait, returns once the input is open (true) or has failed (false,
// the record then freed); without, true as soon as the thread runs.
bool stream_open(TFFBasePlayer* player, std::string_view url, const AVInputFormat* iformat, bool paused, bool wait);
// Opens the input and its stream components: 0 or a negative error.
int OpenInput(TFFBasePlayer* player, TVideoState* is);
// One stream's decoder and thread: 0 or a negative error.
int stream_component_open(TFFBasePlayer* player, TVideoState* is, int stream_index);
void stream_component_close(TFFBasePlayer* player, TVideoState* is, int stream_index);
// Stops every thread of the file and frees its resources (not the record).
// Safe to call again.
void stream_close(TFFBasePlayer* player, TVideoState* is);
// Posts a seek (position and relative amount in microseconds, or bytes with
// sfByte); with wait, returns when the seek is done and, with video, its
// first picture is shown. Ignored while a seek is pending.
void stream_seek(TFFBasePlayer* player, TVideoState* is, TSeekFlags flags, bool wait, std::int64_t pos, std::int64_t rel);

bool stream_has_enough_packets(const AVStream* st, int stream_id, const TPacketQueue* queue);
bool is_realtime(const AVFormatContext* s);

struct TDisplayRect {
    int x = 0, y = 0, w = 0, h = 0;
};
TDisplayRect calculate_display_rect(int scr_xleft, int scr_ytop, int scr_width, int scr_height, int pic_width,
                                    int pic_height, AVRational pic_sar, float aspect_override = 0);

// The demuxer's interrupt callback; opaque is the player.
int decode_interrupt_cb(void* opaque);

}  // namespace orivant::media
