#pragma once
// One decoder per opened stream: its send/receive loop over the stream's
// packet queue, and its thread.

#include "FFHeaders.h"
#include "FFFrameQueue.h"
#include "FFPacketQueue.h"

#include <atomic>
#include <cstdint>

namespace orivant::media {

class TFFBasePlayer;
struct TVideoState;

struct TDecoder {
    AVPacket* pkt = nullptr;  // a packet the codec refused, kept for the next send
    TPacketQueue* queue = nullptr;
    AVCodecContext* avctx = nullptr;  // owned
    // Read by the read thread's end-of-playback test and the refresh.
    std::atomic<int> pkt_serial{-1};
    std::atomic<int> finished{0};
    int packet_pending = 0;
    SDL_cond* empty_queue_cond = nullptr;
    std::int64_t start_pts = AV_NOPTS_VALUE;
    AVRational start_pts_tb{0, 1};
    std::int64_t next_pts = AV_NOPTS_VALUE;
    AVRational next_pts_tb{0, 1};
    SDL_Thread* decoder_tid = nullptr;
};

// Takes ownership of avctx on success. -12 when no packet can be allocated;
// avctx then stays the caller's.
int decoder_init(TDecoder* d, AVCodecContext* avctx, TPacketQueue* queue, SDL_cond* empty_queue_cond);
int decoder_start(TFFBasePlayer* player, TDecoder* d, SDL_ThreadFunction fn, void* arg);
// 1 with a frame (or subtitle), 0 at end of stream, -1 when aborted.
int decoder_decode_frame(TDecoder* d, AVFrame* frame, AVSubtitle* sub, TVideoState* is, TFFBasePlayer* player);
void decoder_abort(TDecoder* d, TFrameQueue* fq);
void decoder_destroy(TDecoder* d);

}  // namespace orivant::media
