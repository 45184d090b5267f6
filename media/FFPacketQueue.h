#pragma once
// The bounded, blocking packet queue between the read thread and a decoder
// thread. Each queue has its own SDL mutex and condition. Every packet
// carries the queue's serial (seek generation) at the time it was put; the
// flush packet starts a new generation.

#include "FFHeaders.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace orivant::media {

class TFFBasePlayer;

// Bytes one queue node counts for in a queue's size, besides its payload.
inline constexpr int PacketNodeSize = 80;

// The process-wide flush packet: recognised by identity, never by content,
// and never handed to the libraries.
AVPacket* flush_pkt();

struct TMyAVPacketList {
    AVPacket* pkt = nullptr;  // owned by the node (or nil for the flush packet)
    bool flush = false;       // the node stands for flush_pkt
    int serial = 0;
};

struct TPacketQueue {
    TPacketQueue() = default;
    ~TPacketQueue();
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;

    // The nodes in order; guarded by mutex.
    std::deque<TMyAVPacketList> nodes;
    // Counters are written under mutex and read without it by the read
    // thread's buffering checks and the clocks, hence atomic.
    std::atomic<int> nb_packets{0};
    std::atomic<int> size{0};
    std::atomic<std::int64_t> duration{0};
    std::atomic<int> abort_request{1};
    std::atomic<int> serial{0};
    std::atomic<int> eof{0};
    SDL_mutex* mutex = nullptr;  // guards nodes and the counters' updates
    SDL_cond* cond = nullptr;    // signalled by puts and the abort
};

// 0, or -12 when the mutex or condition cannot be made (logged as the
// player's error when a player is given).
int packet_queue_init(TPacketQueue* q, TFFBasePlayer* player);
void packet_queue_start(TPacketQueue* q);
// The queue takes over the packet's data. -1 when the queue is aborted or
// out of memory; the packet is then unreferenced (unless it is flush_pkt).
int packet_queue_put(TPacketQueue* q, AVPacket* pkt);
// The same without taking the mutex.
int packet_queue_put_private(TPacketQueue* q, AVPacket* pkt);
// The end-of-stream marker of a stream: an empty packet.
int packet_queue_put_nullpacket(TPacketQueue* q, int stream_index);
// 1 with a packet (moved into pkt; *flush tells a flush packet, which
// leaves pkt empty), 0 when empty and not blocking, -1 when aborted.
int packet_queue_get(TPacketQueue* q, AVPacket* pkt, int block, int* serial, bool* flush = nullptr);
void packet_queue_flush(TPacketQueue* q);
void packet_queue_abort(TPacketQueue* q);
void packet_queue_destroy(TPacketQueue* q);

}  // namespace orivant::media
