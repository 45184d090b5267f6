#pragma once
// The frame queue between a decoder thread and its consumer (the video
// refresh or the audio callback): a ring of at most 16 slots with exactly
// one writer and one reader, which may keep the last shown frame.

#include "FFHeaders.h"
#include "FFPacketQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace orivant::media {

class TFormatConverter;

inline constexpr int FRAME_QUEUE_SIZE = 16;

// The picture of a slot as the video output keeps it: converted planes,
// their buffer and the converter that made them.
struct TFF_Overlay {
    TFF_Overlay();
    ~TFF_Overlay();
    TFF_Overlay(const TFF_Overlay&) = delete;
    TFF_Overlay& operator=(const TFF_Overlay&) = delete;

    int w = 0;
    int h = 0;
    AVPixelFormat PixFmt = AV_PIX_FMT_NONE;
    SDL_mutex* mutex = nullptr;  // guards pict and buf while the output reads them
    std::uint8_t* pict[4] = {};
    int linesize[4] = {};
    std::uint8_t* buf = nullptr;  // av_malloc'ed, freed with av_free
    int size = 0;
    int ready = 0;
    std::unique_ptr<TFormatConverter> RGBConverter;
};

struct TFFFrame {
    AVFrame* frame = nullptr;  // allocated once per slot
    AVSubtitle sub{};
    int serial = 0;
    double pts = 0;       // seconds
    double duration = 0;  // seconds
    std::int64_t pos = -1;
    int allocated = 0;
    int width = 0;
    int height = 0;
    int format = 0;
    AVRational sar{0, 1};
    int uploaded = 0;
    int flip_v = 0;
    std::unique_ptr<TFF_Overlay> bmpx;
    int reallocate = 0;
    std::vector<AVSubtitleRect*> subrects;  // converted for display; owned
    int abort_allocate = 0;
};

struct TFrameQueue {
    TFrameQueue() = default;
    ~TFrameQueue();
    TFrameQueue(const TFrameQueue&) = delete;
    TFrameQueue& operator=(const TFrameQueue&) = delete;

    TFFFrame queue[FRAME_QUEUE_SIZE];
    // rindex and rindex_shown belong to the reader, which changes them
    // under mutex; windex belongs to the writer; size is changed under mutex
    // and read without it by the reader.
    std::atomic<int> rindex{0};
    std::atomic<int> windex{0};
    std::atomic<int> size{0};
    int max_size = 0;
    int keep_last = 0;
    std::atomic<int> rindex_shown{0};
    // mutex guards size changes, the reader's moves of rindex/rindex_shown
    // (so that frame_queue_last_pos may look at the shown slot from another
    // thread) and the waits.
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;    // signalled by push, next and shutdown
    TPacketQueue* pktq = nullptr;
};

int frame_queue_init(TFrameQueue* f, TPacketQueue* pktq, int max_size, int keep_last, TFFBasePlayer* player);
void frame_queue_destroy(TFrameQueue* f);
void frame_queue_unref_item(TFFFrame* vp);
void frame_queue_signal(TFrameQueue* f);
TFFFrame* frame_queue_peek(TFrameQueue* f);
TFFFrame* frame_queue_peek_next(TFrameQueue* f);
TFFFrame* frame_queue_peek_last(TFrameQueue* f);
TFFFrame* frame_queue_peek_writable(TFrameQueue* f);
TFFFrame* frame_queue_peek_readable(TFrameQueue* f);
void frame_queue_push(TFrameQueue* f);
void frame_queue_next(TFrameQueue* f);
int frame_queue_nb_remaining(TFrameQueue* f);
std::int64_t frame_queue_last_pos(TFrameQueue* f);
void FreeFrameOverlay(TFFFrame* vp);

}  // namespace orivant::media
