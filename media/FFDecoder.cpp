/*
 * Feeds packets from a queue to a codec and hands back one frame or subtitle per call, on the
 * thread that decoder_start creates. Each packet carries its queue's serial: packets of an older
 * serial are dropped, and a flush mark resets the codec and its timing before decoding goes on.
 * The calls go in the order decoder_init, decoder_start, decoder_abort, decoder_destroy, because
 * the thread uses the packet and codec context that the last one frees.
 */
#include "FFDecoder.h"

#include "FFBasePlay.h"
#include "FFLoad.h"
#include "FFVideoState.h"

namespace orivant::media {

int decoder_init(TDecoder* d, AVCodecContext* avctx, TPacketQueue* queue, SDL_cond* empty_queue_cond) {
    // Frees what an earlier use left, so pkt and avctx must be null or valid on entry.
    decoder_destroy(d);
    d->pkt = av_packet_alloc();
    // Without its packet the decoder does not take the codec context: the
    // caller still owns it and frees it on its failure path.
    if (!d->pkt) return AVERROR(ENOMEM);
    d->avctx = avctx;
    d->queue = queue;
    d->empty_queue_cond = empty_queue_cond;
    d->start_pts = AV_NOPTS_VALUE;
    d->start_pts_tb = AVRational{0, 1};
    d->next_pts = AV_NOPTS_VALUE;
    d->next_pts_tb = AVRational{0, 1};
    d->pkt_serial = -1;
    d->finished = 0;
    d->packet_pending = 0;
    d->decoder_tid = nullptr;
    return 0;
}

int decoder_start(TFFBasePlayer* player, TDecoder* d, SDL_ThreadFunction fn, void* arg) {
    // The queue is started before its reader exists. If the thread fails, decoder_tid stays null
    // and decoder_abort skips the wait.
    packet_queue_start(d->queue);
    d->decoder_tid = SDL_CreateThread(fn, "decoder", arg);
    if (!d->decoder_tid) {
        player->SetError(std::string("SDL_CreateThread(): ") + SDL_GetError());
        return AVERROR(ENOMEM);
    }
    return 0;
}

namespace {

// Step 1 of the loop: frames the codec already has.
int receiveFrames(TDecoder* d, AVFrame* frame, TFFBasePlayer* player) {
    int ret;
    do {
        if (d->queue->abort_request) return -1;
        switch (d->avctx->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ret = avcodec_receive_frame(d->avctx, frame);
            if (ret >= 0) {
                // -1 takes FFmpeg's best estimate, 0 the packet's dts; other values keep the
                // codec's pts.
                if (player->Fdecoder_reorder_pts == -1)
                    frame->pts = frame->best_effort_timestamp;
                else if (!player->Fdecoder_reorder_pts)
                    frame->pts = frame->pkt_dts;
            }
            break;
        case AVMEDIA_TYPE_AUDIO:
            ret = avcodec_receive_frame(d->avctx, frame);
            if (ret >= 0) {
                const AVRational tb{1, frame->sample_rate};
                // Audio pts become sample counts: 500 at 1/1000 is 24000 at 48000 Hz, and 1024
                // samples put next_pts at 25024, which a following frame without pts takes.
                if (frame->pts != AV_NOPTS_VALUE)
                    frame->pts = av_rescale_q(frame->pts, d->avctx->pkt_timebase, tb);
                else if (d->next_pts != AV_NOPTS_VALUE)
                    frame->pts = av_rescale_q(d->next_pts, d->next_pts_tb, tb);
                if (frame->pts != AV_NOPTS_VALUE) {
                    d->next_pts = frame->pts + frame->nb_samples;
                    d->next_pts_tb = tb;
                }
            }
            break;
        default:
            ret = AVERROR(EAGAIN);
            break;
        }
        // The codec is fully drained; without the flush it would refuse packets that arrive later,
        // as after a seek.
        if (ret == AVERROR_EOF) {
            d->finished = d->pkt_serial.load();
            avcodec_flush_buffers(d->avctx);
            return 0;
        }
        if (ret >= 0) return 1;
    } while (ret != AVERROR(EAGAIN));
    return 2;  // the codec wants a packet
}

}  // namespace

int decoder_decode_frame(TDecoder* d, AVFrame* frame, AVSubtitle* sub, TVideoState* is, TFFBasePlayer* player) {
    int ret = AVERROR(EAGAIN);
    for (;;) {
        // After a seek the codec still holds frames of the old serial, so they are not fetched.
        // Subtitles skip this step, as their decode call returns the result directly.
        if (d->queue->serial == d->pkt_serial && d->avctx->codec_type != AVMEDIA_TYPE_SUBTITLE) {
            const int r = receiveFrames(d, frame, player);
            if (r != 2) return r;
        } else if (d->queue->abort_request) {
            return -1;
        }

        bool flush = false;
        do {
            if (d->queue->nb_packets == 0 && d->empty_queue_cond) SDL_CondSignal(d->empty_queue_cond);
            // The packet kept from the previous round goes first, but must still pass the serial
            // check below.
            if (d->packet_pending) {
                d->packet_pending = 0;
                flush = false;
            } else {
                int serial = 0;
                if (packet_queue_get(d->queue, d->pkt, 1, &serial, &flush) < 0) return -1;
                d->pkt_serial = serial;
            }
            if (d->queue->serial == d->pkt_serial) break;
            av_packet_unref(d->pkt);
        } while (true);

        if (flush) {
            avcodec_flush_buffers(d->avctx);
            // What the seek's bookkeeping waits for is the picture decoder's flush.
            if (is && d == &is->viddec) is->seek_flushed = 1;
            d->finished = 0;
            d->next_pts = d->start_pts;
            d->next_pts_tb = d->start_pts_tb;
            continue;
        }

        if (d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            int got_frame = 0;
            ret = sub ? avcodec_decode_subtitle2(d->avctx, sub, &got_frame, d->pkt) : AVERROR(EAGAIN);
            if (ret < 0) {
                ret = AVERROR(EAGAIN);
            } else {
                // An empty packet drains the codec: it is kept and sent again while subtitles
                // still come out, and the first empty result means end of stream.
                if (got_frame && !d->pkt->data) d->packet_pending = 1;
                ret = got_frame ? 0 : (d->pkt->data ? AVERROR(EAGAIN) : AVERROR_EOF);
            }
            if (!d->packet_pending) av_packet_unref(d->pkt);
            if (ret >= 0) return 1;
            if (ret == AVERROR_EOF) {
                d->finished = d->pkt_serial.load();
                return 0;
            }
            continue;
        }

        const bool endMarker = !d->pkt->data;
        if (avcodec_send_packet(d->avctx, d->pkt) == AVERROR(EAGAIN)) {
            av_log(d->avctx, AV_LOG_ERROR,
                   "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
            d->packet_pending = 1;
        } else {
            if (endMarker && is && !is->EndEventDone) player->UpdatePosition(is);
            av_packet_unref(d->pkt);
        }
    }
}

// Both queues are woken first, so a thread waiting on either can leave and be joined. The packets
// are flushed only after that, when the thread no longer reads them.
void decoder_abort(TDecoder* d, TFrameQueue* fq) {
    packet_queue_abort(d->queue);
    frame_queue_signal(fq);
    if (d->decoder_tid) SDL_WaitThread(d->decoder_tid, nullptr);
    d->decoder_tid = nullptr;
    packet_queue_flush(d->queue);
}

void decoder_destroy(TDecoder* d) {
    if (d->pkt) av_packet_free(&d->pkt);
    if (d->avctx) avcodec_free_context(&d->avctx);
}

}  // namespace orivant::media
