#include "FFReadThread.h"

#include "FFBasePlay.h"
#include "FFClock.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFVideoState.h"
#include "MainThread.h"
#include "MemoryProtocol.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace orivant::media {

namespace {

constexpr int MAX_QUEUE_SIZE = 15 * 1024 * 1024;
constexpr int MIN_FRAMES = 25;

// Restarts every open stream's queue in a new generation (serial), so the
// decoders drop what was read before.
void FlushQueues(TFFBasePlayer* player, TVideoState* is) {
    is->audio_frame_available = -1;
    // Cleared before the video queue takes its flush: a decoder waiting on
    // the queue (at the end of the file it is) takes the flush at once and
    // marks it, and a clear after that would lose the mark; the seek would
    // then never count as done and every picture but the last of each
    // refresh would be dropped for it.
    is->seek_flushed = 0;
    if (is->audio_stream >= 0) {
        packet_queue_flush(&is->audioq);
        packet_queue_start(&is->audioq);
    }
    if (is->subtitle_stream >= 0) {
        packet_queue_flush(&is->subtitleq);
        packet_queue_start(&is->subtitleq);
    }
    if (is->video_stream >= 0) {
        packet_queue_flush(&is->videoq);
        packet_queue_start(&is->videoq);
        player->FPictEvent.ResetEvent();
    }
}

void WaitForMore(TVideoState* is, SDL_mutex* wait_mutex) {
    SDL_LockMutex(wait_mutex);
    SDL_CondWaitTimeout(is->continue_read_thread, wait_mutex, 10);
    SDL_UnlockMutex(wait_mutex);
}

void ClearIOState(AVFormatContext* ic) {
    if (!ic->pb) return;
    ic->pb->eof_reached = 0;
    ic->pb->error = 0;
}

void DoSeek(TFFBasePlayer* player, TVideoState* is) {
    AVFormatContext* ic = is->ic;
    const std::int64_t seek_target = is->seek_pos;
    const std::int64_t seek_min = is->seek_rel > 0 ? seek_target - is->seek_rel + 2 : INT64_MIN;
    const std::int64_t seek_max = is->seek_rel < 0 ? seek_target - is->seek_rel - 2 : INT64_MAX;

    player->FLastRead = av_gettime_relative();
    int ret = avformat_seek_file(ic, -1, seek_min, seek_target, seek_max, is->seek_flags);
    if (ret < 0) {
        player->FLastRead = av_gettime_relative();
        ret = avformat_seek_file(ic, -1, seek_min, seek_target, seek_max, is->seek_flags ^ AVSEEK_FLAG_BACKWARD);
    }
    if (ret < 0 && seek_min != INT64_MIN) {
        // No key frame between the picture shown and the end (a forward
        // step past a file's last key frame): the failed search may have
        // read the demuxer to its end. The key frame before the target is
        // where the step lands instead, so that the rest of the file plays.
        player->FLastRead = av_gettime_relative();
        ret = avformat_seek_file(ic, -1, INT64_MIN, seek_target, seek_target, is->seek_flags);
    }
    if (ret < 0) player->Log(llError, "%s: error while seeking", ic->url ? ic->url : is->filename.c_str());
    // The flush and the end of the request are one step for the decoder's
    // check of which pictures end the seek.
    std::lock_guard guard(player->FSeekStateLock);
    if (ret < 0) {
        is->seek_paused = 0;
        if (is->video_stream >= 0) player->FPictEvent.SetEvent();
    } else {
        FlushQueues(player, is);
        if (is->seek_flags & AVSEEK_FLAG_BYTE)
            set_clock(&is->extclk, NAN, 0);
        else
            set_clock(&is->extclk, static_cast<double>(seek_target) / 1000000.0, 0);
        is->flush_req = 0;
    }
    is->IOEOFLog = is->IOERRLog = 0;
    is->EndEventDone = 0;
    is->seek_done = 1;
    is->pictq_total_size = 0;
    player->FSeekEvent.SetEvent();
    if (is->video_stream < 0) {
        // No picture to wait for.
        player->FSeeking = false;
        is->seek_done = 0;
    }
    is->seek_req = 0;
    is->queue_attachments_req = 1;
    is->eof = 0;
}

// Both decoders (of the streams there are) finished the current generation
// and their frames were all taken.
bool PlaybackEnded(TVideoState* is) {
    const bool audioDone = !is->audio_st || (is->auddec.finished == is->audioq.serial &&
                                             frame_queue_nb_remaining(&is->sampq) == 0);
    const bool videoDone = !is->video_st || (is->viddec.finished == is->videoq.serial &&
                                             frame_queue_nb_remaining(&is->pictq) == 0);
    return audioDone && videoDone;
}

void EndOfFileStep(TFFBasePlayer* player, TVideoState* is) {
    if (!is->eof) {
        if (is->video_stream >= 0) packet_queue_put_nullpacket(&is->videoq, is->video_stream);
        if (is->audio_stream >= 0) packet_queue_put_nullpacket(&is->audioq, is->audio_stream);
        if (is->subtitle_stream >= 0) packet_queue_put_nullpacket(&is->subtitleq, is->subtitle_stream);
        is->eof = 1;
    }
    if (is->audio_stream >= 0 && is->audioq.nb_packets == 0) {
        is->audioq.eof = 1;
        frame_queue_signal(&is->sampq);
    }
    if (!is->IsImage2 && !is->IOEOFLog) {
        is->IOEOFLog = 1;
        player->Log(llInfo, "reach end of file: %s", is->filename.c_str());
    }
    if (is->ic->pb) is->ic->pb->error = 0;
}

// One failed av_read_frame: false when the loop must end.
bool HandleReadError(TFFBasePlayer* player, TVideoState* is, int ret, SDL_mutex* wait_mutex) {
    AVFormatContext* ic = is->ic;
    if (is->video_stream >= 0) {
        player->FPictEvent.SetEvent();
        // A seek whose place has no picture before the end (its decoder is
        // through the generation) is over all the same.
        std::lock_guard guard(player->FSeekStateLock);
        if (!is->seek_req && is->viddec.finished == is->videoq.serial) {
            player->FSeeking = false;
            is->seek_done = 0;
        }
    }
    bool atEnd = false;
    if (ret == AVERROR_EOF || ret == -32) {
        atEnd = true;
    } else if (ret == AVERROR(EAGAIN) || (ic->pb && ic->pb->error == AVERROR(EAGAIN))) {
        av_usleep(10000);
        ClearIOState(ic);
    } else if (ic->pb && avio_feof(ic->pb)) {
        if (player->FCheckIOEOF)
            atEnd = true;
        else
            ClearIOState(ic);
    } else {
        if (!is->IsImage2 && !is->IOERRLog) {
            is->IOERRLog = 1;
            player->Log(llError, AVErrorToStr("error while reading file " + is->filename, ret));
        }
        if (ret == -1 && player->FNegativeOneAsEOF) atEnd = true;
    }
    if (atEnd) EndOfFileStep(player, is);
    if (ic->pb && ic->pb->error) {
        if (player->FCheckIOERR) return false;
        ClearIOState(ic);
    }
    WaitForMore(is, wait_mutex);
    return true;
}

// The read loop proper: 0 when it ended, negative on a fatal failure.
int ReadLoop(TFFBasePlayer* player, TVideoState* is, SDL_mutex* wait_mutex) {
    AVFormatContext* ic = is->ic;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return AVERROR(ENOMEM);
    int result = 0;
    const bool rtsp = std::strcmp(ic->iformat->name, "rtsp") == 0;
    const bool mmsh = ic->pb && is->filename.starts_with("mmsh:");

    while (!is->abort_request) {
        if (is->paused != is->last_paused) {
            is->last_paused = is->paused;
            if (is->paused)
                is->read_pause_return = av_read_pause(ic);
            else
                av_read_play(ic);
        }
        if (is->paused && (rtsp || mmsh)) {
            SDL_Delay(10);
            continue;
        }
        if (is->seek_req) {
            DoSeek(player, is);
        } else if (is->flush_req) {
            FlushQueues(player, is);
            set_clock(&is->extclk, static_cast<double>(AV_NOPTS_VALUE), 0);
            is->flush_req = 0;
            is->seek_done = 1;
        }
        if (is->queue_attachments_req) {
            if (AVStream* vst = is->video_st; vst && (vst->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                if (av_packet_ref(pkt, &vst->attached_pic) < 0) {
                    result = -1;
                    break;
                }
                packet_queue_put(&is->videoq, pkt);
                packet_queue_put_nullpacket(&is->videoq, is->video_stream);
            }
            is->queue_attachments_req = 0;
        }

        if (is->infinite_buffer < 1 &&
            (is->audioq.size + is->videoq.size + is->subtitleq.size > MAX_QUEUE_SIZE ||
             (stream_has_enough_packets(is->audio_st, is->audio_stream, &is->audioq) &&
              stream_has_enough_packets(is->video_st, is->video_stream, &is->videoq) &&
              stream_has_enough_packets(is->subtitle_st, is->subtitle_stream, &is->subtitleq)))) {
            WaitForMore(is, wait_mutex);
            continue;
        }

        if (!is->paused && !is->IsDevice && !is->EndEventDone && PlaybackEnded(is)) {
            is->EndEventDone = 1;
            player->ReportPlayState(psEnd);
            if (player->FRepeatType != rtEnd) player->DoRepeat(is);
        }

        is->Reading = 1;
        player->FLastRead = av_gettime_relative();
        // FLastRead stays: the error handling below may read again (a
        // refill through avio_feof), still bound by the read's time-out.
        const int ret = av_read_frame(ic, pkt);
        is->Reading = 0;
        if (is->abort_request) {
            av_packet_unref(pkt);
            break;
        }
        if (ret < 0) {
            if (!HandleReadError(player, is, ret, wait_mutex)) break;
            continue;
        }
        is->eof = 0;
        if (pkt->stream_index == is->audio_stream) {
            packet_queue_put(&is->audioq, pkt);
        } else if (const AVStream* vst = is->video_st; pkt->stream_index == is->video_stream && vst &&
                                                        !(vst->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            packet_queue_put(&is->videoq, pkt);
        } else if (pkt->stream_index == is->subtitle_stream) {
            packet_queue_put(&is->subtitleq, pkt);
        } else {
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    is->seek_paused = 0;
    return result;
}

}  // namespace

void TFFBasePlayer::ReadThread(TVideoState* is) {
    SDL_mutex* wait_mutex = SDL_CreateMutex();
    int result = 0;
    if (!wait_mutex) {
        Log(llFatal, "SDL_CreateMutex(): %s", SDL_GetError());
        result = AVERROR(ENOMEM);
    } else if (!is->open_in_caller_thread) {
        result = OpenInput(this, is);
    } else if (is->FileOpened != 1) {
        result = -1;  // the open in the caller's thread failed
    }
    if (result >= 0 && is->ic) result = ReadLoop(this, is, wait_mutex);

    int expected = 0;
    is->FileOpened.compare_exchange_strong(expected, -1);
    FLastRead = INT64_MAX;
    if (is->ic) is->ic->interrupt_callback = {nullptr, nullptr};
    FVideoStateCB = nullptr;
    ReturnDecoderHandle(is->ic);
    FAVFormatContext = nullptr;
    if (result != 0) {
        PostQuitEvent(is);
        SDL_Delay(10);
    }
    if (wait_mutex) SDL_DestroyMutex(wait_mutex);
    if (is->FileOpened == -1) {
        is->FileOpened = -2;
        OpenFailed(is, is->wait_for_stream_opened);
    }
}

void stream_seek(TFFBasePlayer* player, TVideoState* is, TSeekFlags flags, bool wait, std::int64_t pos,
                 std::int64_t rel) {
    // Seeking and the request are set as one: a picture decoded in
    // between would end the seek before it was asked.
    std::unique_lock guard(player->FSeekStateLock);
    if (is->seek_req) return;
    player->FSeeking = true;
    is->seek_paused = is->paused.load();
    is->step = 0;
    is->seek_pos = pos;
    is->seek_rel = rel;
    is->seek_flags = SeekFlagsToAVFlags(flags);
    player->FSeekEvent.ResetEvent();
    is->seek_req = 1;
    guard.unlock();
    SDL_CondSignal(is->continue_read_thread);
    if (!wait) return;
    // The record may go while this waits (a stop): nothing of it is read
    // after this point.
    const bool picture = is->video_st != nullptr;
    player->WaitForSeekEnd(player->FPlaybackSerial, picture);
}

bool stream_has_enough_packets(const AVStream* st, int stream_id, const TPacketQueue* queue) {
    return stream_id < 0 || queue->abort_request || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
           (queue->nb_packets > MIN_FRAMES &&
            (!queue->duration || av_q2d(st->time_base) * static_cast<double>(queue->duration) > 1.0));
}

bool is_realtime(const AVFormatContext* s) {
    const std::string_view name = s->iformat->name;
    if (name == "rtp" || name == "rtsp" || name == "sdp") return true;
    return s->pb && s->url && (std::strncmp(s->url, "rtp:", 4) == 0 || std::strncmp(s->url, "udp:", 4) == 0);
}

int TFFBasePlayer::DecodeInterruptCB() {
    const TVideoState* is = FVideoStateCB;
    if (is && is->abort_request) {
        Log(llInfo, "connecting/reading broken");
        return 1;
    }
    const std::int64_t lastRead = FLastRead;
    const int timeout = FReadTimeout;
    if (lastRead == INT64_MAX || timeout <= 0) return 0;
    if (av_gettime_relative() - lastRead > static_cast<std::int64_t>(timeout) * 1000) {
        Log(llInfo, lastRead == 0 ? "connecting/reading canceled" : "connecting/reading timeout");
        return 1;
    }
    return 0;
}

int decode_interrupt_cb(void* opaque) { return static_cast<TFFBasePlayer*>(opaque)->DecodeInterruptCB(); }

}  // namespace orivant::media
