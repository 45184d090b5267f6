// Packet and frame queues: generations, accounting, keep-last, the waits
// and their wake-ups, and a long producer/consumer run ended by an abort.

#include "EngineFixture.h"
#include "FFBasePlay.h"
#include "FFFrameQueue.h"
#include "FFPacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using QueueTest = EngineTest;

struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

// A packet of `size` payload bytes and the given duration and pts.
void fill(AVPacket* pkt, int size, std::int64_t duration, std::int64_t pts = 0) {
    ASSERT_EQ(av_new_packet(pkt, size), 0);
    pkt->duration = duration;
    pkt->pts = pts;
}

TEST_F(QueueTest, PacketQueueGenerationsAndAccounting) {
    TFFBasePlayer player;
    TPacketQueue q;
    ASSERT_EQ(packet_queue_init(&q, &player), 0);
    EXPECT_EQ(q.abort_request, 1) << "a new queue starts aborted";
    Packet pkt;

    // Putting into the aborted queue fails and drops the packet's data.
    fill(pkt.p, 10, 1);
    EXPECT_EQ(packet_queue_put(&q, pkt.p), -1);
    EXPECT_EQ(pkt.p->buf, nullptr);
    EXPECT_EQ(q.nb_packets, 0);

    // Start puts the flush packet: serial 1, delivered first.
    packet_queue_start(&q);
    EXPECT_EQ(q.serial, 1);
    EXPECT_EQ(q.nb_packets, 1);
    EXPECT_EQ(q.size, PacketNodeSize);

    q.eof = 1;
    fill(pkt.p, 100, 40);
    ASSERT_EQ(packet_queue_put(&q, pkt.p), 0);
    EXPECT_EQ(q.eof, 0) << "a put clears the end-of-file mark";
    EXPECT_EQ(pkt.p->buf, nullptr) << "the queue took the data";
    fill(pkt.p, 50, 20);
    ASSERT_EQ(packet_queue_put(&q, pkt.p), 0);
    EXPECT_EQ(q.nb_packets, 3);
    EXPECT_EQ(q.size, 3 * PacketNodeSize + 150);
    EXPECT_EQ(q.duration, 60);

    int serial = -1;
    bool flush = false;
    ASSERT_EQ(packet_queue_get(&q, pkt.p, 0, &serial, &flush), 1);
    EXPECT_TRUE(flush);
    EXPECT_EQ(serial, 1);
    ASSERT_EQ(packet_queue_get(&q, pkt.p, 0, &serial, &flush), 1);
    EXPECT_FALSE(flush);
    EXPECT_EQ(pkt.p->size, 100);
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(q.size, PacketNodeSize + 50);
    EXPECT_EQ(q.duration, 20);
    av_packet_unref(pkt.p);

    // A flush empties but keeps the generation: later packets carry the old
    // serial until a flush packet is put.
    packet_queue_flush(&q);
    EXPECT_EQ(q.nb_packets, 0);
    EXPECT_EQ(q.size, 0);
    EXPECT_EQ(q.duration, 0);
    fill(pkt.p, 5, 1);
    ASSERT_EQ(packet_queue_put(&q, pkt.p), 0);
    ASSERT_EQ(packet_queue_put(&q, flush_pkt()), 0);
    ASSERT_EQ(packet_queue_put_nullpacket(&q, 7), 0);
    ASSERT_EQ(packet_queue_get(&q, pkt.p, 0, &serial, &flush), 1);
    EXPECT_EQ(serial, 1);
    av_packet_unref(pkt.p);
    ASSERT_EQ(packet_queue_get(&q, pkt.p, 0, &serial, &flush), 1);
    EXPECT_TRUE(flush);
    EXPECT_EQ(serial, 2);
    ASSERT_EQ(packet_queue_get(&q, pkt.p, 0, &serial, &flush), 1);
    EXPECT_FALSE(flush);
    EXPECT_EQ(serial, 2);
    EXPECT_EQ(pkt.p->data, nullptr) << "the end-of-stream marker is empty";
    EXPECT_EQ(pkt.p->size, 0);
    EXPECT_EQ(pkt.p->stream_index, 7);

    // Empty: 0 at once without blocking.
    EXPECT_EQ(packet_queue_get(&q, pkt.p, 0, &serial, nullptr), 0);

    // Aborted: -1, even with packets left.
    fill(pkt.p, 5, 1);
    ASSERT_EQ(packet_queue_put(&q, pkt.p), 0);
    packet_queue_abort(&q);
    EXPECT_EQ(packet_queue_get(&q, pkt.p, 1, &serial, nullptr), -1);
    EXPECT_EQ(packet_queue_put(&q, flush_pkt()), -1);
    EXPECT_EQ(q.serial, 2) << "a refused flush packet starts no generation";
}

TEST_F(QueueTest, BlockingGetEndsWhenTheQueueIsAborted) {
    TPacketQueue q;
    ASSERT_EQ(packet_queue_init(&q, nullptr), 0);
    packet_queue_start(&q);
    Packet pkt;
    ASSERT_EQ(packet_queue_get(&q, pkt.p, 0, nullptr, nullptr), 1);  // the flush packet
    std::atomic<int> result{2};
    std::thread waiter([&] {
        Packet mine;
        result = packet_queue_get(&q, mine.p, 1, nullptr, nullptr);
    });
    packet_queue_abort(&q);
    waiter.join();
    EXPECT_EQ(result, -1);
}

TEST_F(QueueTest, FrameQueueSizesKeepLastAndPositions) {
    TPacketQueue pq;
    ASSERT_EQ(packet_queue_init(&pq, nullptr), 0);
    packet_queue_start(&pq);

    struct Case {
        int requested, slots;
    } cases[] = {{3, 3}, {16, 16}, {20, 16}};
    for (const Case& c : cases) {
        TFrameQueue f;
        ASSERT_EQ(frame_queue_init(&f, &pq, c.requested, 1, nullptr), 0);
        EXPECT_EQ(f.max_size, c.slots) << c.requested;
        for (int i = 0; i < c.slots; ++i) EXPECT_NE(f.queue[i].frame, nullptr);
    }

    TFrameQueue f;
    ASSERT_EQ(frame_queue_init(&f, &pq, 3, 1, nullptr), 0);
    EXPECT_EQ(frame_queue_last_pos(&f), -1);
    TFFFrame* w = frame_queue_peek_writable(&f);
    ASSERT_NE(w, nullptr);
    w->pos = 1234;
    w->serial = pq.serial;
    frame_queue_push(&f);
    EXPECT_EQ(frame_queue_nb_remaining(&f), 1);
    EXPECT_EQ(frame_queue_peek_readable(&f), w);

    // Keep-last: the first next only marks the frame shown.
    frame_queue_next(&f);
    EXPECT_EQ(frame_queue_nb_remaining(&f), 0);
    EXPECT_EQ(f.size, 1);
    EXPECT_EQ(frame_queue_peek_last(&f), w);
    EXPECT_EQ(frame_queue_last_pos(&f), 1234);
    // A later generation makes the shown frame's position unknown.
    ASSERT_EQ(packet_queue_put(&pq, flush_pkt()), 0);
    EXPECT_EQ(frame_queue_last_pos(&f), -1);

    // With keep-last, 3 slots hold at most 2 frames not yet shown.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(frame_queue_peek_writable(&f), nullptr);
        frame_queue_push(&f);
    }
    EXPECT_EQ(f.size, 3);
    EXPECT_EQ(frame_queue_nb_remaining(&f), 2);
    EXPECT_EQ(frame_queue_peek_next(&f), &f.queue[2]);
    frame_queue_next(&f);  // drops the shown one
    EXPECT_EQ(f.size, 2);
    EXPECT_EQ(f.rindex, 1);
    EXPECT_EQ(frame_queue_nb_remaining(&f), 1);

    // Without keep-last every next frees a slot.
    TFrameQueue plain;
    ASSERT_EQ(frame_queue_init(&plain, &pq, 16, 0, nullptr), 0);
    ASSERT_NE(frame_queue_peek_writable(&plain), nullptr);
    frame_queue_push(&plain);
    frame_queue_next(&plain);
    EXPECT_EQ(plain.size, 0);
    EXPECT_EQ(frame_queue_nb_remaining(&plain), 0);
}

TEST_F(QueueTest, ReadableWaitEndsAtEndOfFileAndWaitsAgainAfterAPut) {
    TPacketQueue pq;
    ASSERT_EQ(packet_queue_init(&pq, nullptr), 0);
    packet_queue_start(&pq);
    TFrameQueue f;
    ASSERT_EQ(frame_queue_init(&f, &pq, 9, 1, nullptr), 0);

    pq.eof = 1;
    EXPECT_EQ(frame_queue_peek_readable(&f), nullptr) << "empty at end of file";

    // A new packet clears the mark, so the reader waits for the next frame
    // instead of giving up.
    Packet pkt;
    fill(pkt.p, 1, 1);
    ASSERT_EQ(packet_queue_put(&pq, pkt.p), 0);
    std::atomic<TFFFrame*> got{nullptr};
    std::thread reader([&] { got = frame_queue_peek_readable(&f); });
    TFFFrame* w = frame_queue_peek_writable(&f);
    ASSERT_NE(w, nullptr);
    w->pts = 42;
    frame_queue_push(&f);
    reader.join();
    ASSERT_NE(got.load(), nullptr);
    EXPECT_EQ(got.load()->pts, 42);
}

TEST_F(QueueTest, WritableWaitsForAFreeSlotAndEndsOnAbort) {
    TPacketQueue pq;
    ASSERT_EQ(packet_queue_init(&pq, nullptr), 0);
    packet_queue_start(&pq);
    TFrameQueue f;
    ASSERT_EQ(frame_queue_init(&f, &pq, 2, 0, nullptr), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(frame_queue_peek_writable(&f), nullptr);
        frame_queue_push(&f);
    }
    std::atomic<TFFFrame*> slot{nullptr};
    std::thread writer([&] { slot = frame_queue_peek_writable(&f); });
    frame_queue_next(&f);  // frees slot 0
    writer.join();
    EXPECT_EQ(slot.load(), &f.queue[0]);
    frame_queue_push(&f);

    std::thread blocked([&] { slot = frame_queue_peek_writable(&f); });
    packet_queue_abort(&pq);
    frame_queue_signal(&f);
    blocked.join();
    EXPECT_EQ(slot.load(), nullptr);
}

// The read thread, a decoder thread and the output, as the engine runs
// them: 100,000 packets through a packet queue and their frames through a
// frame queue, in order; then idle waiters on both queues, all woken by the
// abort.
TEST_F(QueueTest, ProducerConsumerRunEndsCleanlyOnAbort) {
    constexpr int kPackets = 100000;
    TPacketQueue pq;
    ASSERT_EQ(packet_queue_init(&pq, nullptr), 0);
    packet_queue_start(&pq);
    TFrameQueue fq;
    ASSERT_EQ(frame_queue_init(&fq, &pq, 3, 1, nullptr), 0);

    std::atomic<int> badOrder{0};
    std::atomic<int> delivered{0};
    std::thread producer([&] {
        AVPacket* pkt = av_packet_alloc();
        for (int i = 0; i < kPackets; ++i) {
            if (av_new_packet(pkt, 16) < 0) break;
            pkt->pts = i;
            pkt->duration = 1;
            // Bound the queue as the read thread does.
            while (pq.nb_packets > 64 && !pq.abort_request) std::this_thread::yield();
            if (packet_queue_put(&pq, pkt) < 0) break;
        }
        av_packet_free(&pkt);
    });
    std::thread decoder([&] {
        AVPacket* pkt = av_packet_alloc();
        std::int64_t expect = 0;
        for (;;) {
            int serial = 0;
            bool flush = false;
            if (packet_queue_get(&pq, pkt, 1, &serial, &flush) < 0) break;
            if (flush) continue;
            if (pkt->pts != expect++) badOrder.fetch_add(1);
            TFFFrame* vp = frame_queue_peek_writable(&fq);
            if (!vp) break;
            vp->pts = static_cast<double>(pkt->pts);
            vp->serial = serial;
            av_packet_unref(pkt);
            frame_queue_push(&fq);
        }
        av_packet_unref(pkt);
        av_packet_free(&pkt);
    });
    std::thread output([&] {
        double expect = 0;
        for (;;) {
            TFFFrame* vp = frame_queue_peek_readable(&fq);
            if (!vp) break;
            if (vp->pts != expect) badOrder.fetch_add(1);
            expect += 1;
            if (delivered.fetch_add(1) + 1 == kPackets) break;
            frame_queue_next(&fq);
        }
    });
    output.join();
    producer.join();
    EXPECT_EQ(delivered, kPackets);
    EXPECT_EQ(badOrder, 0);

    // Waiters with nothing to do: blocked gets and a blocked readable peek
    // on the packet queue's behalf, and the decoder blocked for a slot.
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            Packet mine;
            if (packet_queue_get(&pq, mine.p, 1, nullptr, nullptr) == -1) woken.fetch_add(1);
        });
    packet_queue_abort(&pq);
    frame_queue_signal(&fq);
    decoder.join();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(frame_queue_peek_readable(&fq), nullptr);
}

}  // namespace
}  // namespace orivant::media::test
