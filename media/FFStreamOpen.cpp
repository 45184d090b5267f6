/*
 * Builds the playback record for one file or stream, opens its input with FFmpeg, and takes it all
 * down again. stream_open closes any earlier record, fills in a new one and starts the read
 * thread; OpenInput probes the input, picks the streams and opens their decoders, either on the
 * opener's thread or off it. The two sides meet in the record: FileOpened carries the outcome to a
 * waiting opener, abort_request and continue_read_thread carry the stop to the read thread.
 * Teardown joins that thread before it releases what the thread uses.
 */
#include "FFReadThread.h"
#include "MyUtils.h"

#include "FFAudio.h"
#include "FFBasePlay.h"
#include "FFDecodeThreads.h"
#include "FFFilters.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFVideoState.h"
#include "MainThread.h"
#include "MemoryProtocol.h"
#include "SDL2Stubs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace orivant::media {

namespace {

// COM is set up per thread, so the entry brackets the whole read loop with it. read_thread_done
// comes last, because stream_close on the main thread pumps messages until it is set and only then
// joins.
int read_thread_entry(void* arg) {
    auto* is = static_cast<TVideoState*>(arg);
    ComInitialize();
    is->Owner->ReadThread(is);
    ComUninitialize();
    is->read_thread_done = true;
    return 0;
}

// The open's wait: lets the main thread's queued hand-overs run meanwhile,
// since the read thread may be waiting for one of them.
void WaitStep() {
    if (platform::IsMainThread()) platform::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Frees the record that stream_open made when the open cannot go on.
bool Abandon(TFFBasePlayer* player, TVideoState* is) {
    // The record must outlive stream_close, which still works on it, and FVideoStateCB must be
    // cleared before the record it points to is destroyed. The constant false lets callers return
    // the result directly.
    stream_close(player, is);
    player->FVideoStateCB = nullptr;
    player->FRecord.reset();
    return false;
}

}  // namespace

// With wait, true means the input is open and FVideoState is published. Without it, true means
// only that the read thread was started; the open may still fail later.
bool stream_open(TFFBasePlayer* player, std::string_view url, const AVInputFormat* iformat, bool paused, bool wait) {
    player->FreeVideoState();
    player->FRecord = std::make_unique<TVideoState>();
    TVideoState* is = player->FRecord.get();

    is->Owner = player;
    player->FVideoStateCB = is;
    if (paused) {
        is->paused = 1;
        is->open_paused = 1;
        is->step = 0;
    }
    is->filename = std::string(url);
    is->iformat = iformat;
    is->ytop = is->xleft = 0;

    // Each frame queue is tied to the packet queue of its own kind. The chain stops at the first
    // failure, and Abandon then closes the record.
    if (frame_queue_init(&is->pictq, &is->videoq, 3, 1, player) < 0 ||
        frame_queue_init(&is->subpq, &is->subtitleq, 16, 0, player) < 0 ||
        frame_queue_init(&is->sampq, &is->audioq, 9, 1, player) < 0 || packet_queue_init(&is->videoq, player) < 0 ||
        packet_queue_init(&is->audioq, player) < 0 || packet_queue_init(&is->subtitleq, player) < 0)
        return Abandon(player, is);

    if (!(is->continue_read_thread = SDL_CreateCond())) {
        player->Log(llFatal, "SDL_CreateCond(): %s", SDL_GetError());
        return Abandon(player, is);
    }

    // The video and audio clocks follow the serial of their packet queue; the external clock
    // belongs to no queue.
    init_clock(&is->vidclk, &is->videoq.serial);
    init_clock(&is->audclk, &is->audioq.serial);
    init_clock(&is->extclk, nullptr);
    is->audio_clock_serial = -1;
    is->audio_pitch = player->FAudioPitch;
    is->av_sync_type = player->Fav_sync_type;
    is->audclk.speed = player->FPlaybackSpeed;
    is->vidclk.speed = player->FPlaybackSpeed;
    is->extclk.speed = player->FPlaybackSpeed;
    // OpenInput reads this flag and open_in_caller_thread to decide who publishes the record and
    // starts playback, so both are set before it can run on either thread.
    is->wait_for_stream_opened = wait ? 1 : 0;
    KeepFilterOptions(player, is);
    is->open_in_caller_thread = player->FOpenInCallerThread ? 1 : 0;

    if (is->open_in_caller_thread && OpenInput(player, is) < 0) {
        if (wait) return Abandon(player, is);
        // Without a waiting opener the read thread ends at once and reports
        // the failure.
    }

    if (!(is->read_tid = SDL_CreateThread(read_thread_entry, "read_thread", is))) {
        player->Log(llFatal, "SDL_CreateThread(): %s", SDL_GetError());
        return Abandon(player, is);
    }
    if (!wait) return true;

    while (is->FileOpened == 0) WaitStep();
    // FileOpened is 0 while undecided and positive on success. At -1 the record is still needed,
    // so a second wait lasts until the value changes; other negative values go straight to
    // Abandon.
    if (is->FileOpened > 0) {
        player->FVideoState = is;
        return true;
    }
    while (is->FileOpened == -1) WaitStep();
    return Abandon(player, is);
}

// Returns 0 once audio or video is open, negative otherwise. Until the context is stored in the
// record, each failure cleans up locally; after that, stream_close releases it.
int OpenInput(TFFBasePlayer* player, TVideoState* is) {
    int st_index[AVMEDIA_TYPE_NB];
    std::fill(std::begin(st_index), std::end(st_index), -1);
    // -1 stands for no open stream; stream_close closes only components whose index is 0 or more.
    is->last_video_stream = is->video_stream = -1;
    is->last_audio_stream = is->audio_stream = -1;
    is->last_subtitle_stream = is->subtitle_stream = -1;
    is->eof = 0;

    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) {
        player->Log(llFatal, "Could not allocate context.");
        return AVERROR(ENOMEM);
    }
    if (player->Fis_custom_format) ic->av_class = FFFormatContextClass();
    // FFmpeg polls this callback during blocking I/O and gives up when it returns nonzero, which
    // lets a stuck open be broken off.
    ic->interrupt_callback.callback = decode_interrupt_cb;
    ic->interrupt_callback.opaque = player;

    // The demuxer takes the options it knows out of the dictionary it is
    // given: hand it a copy, so that the player's options serve every open.
    AVDictionary* format_opts = nullptr;
    av_dict_copy(&format_opts, player->FOptions.format_opts(), 0);
    // A value set by the player's options wins over this default. The entry is removed again after
    // the open, or a demuxer that does not know it would have it logged below as an unknown
    // option.
    if (!av_dict_get(format_opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE))
        av_dict_set(&format_opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);

    // Stamped anew before each long call here (open, probe, seek), so time spent earlier does not
    // count against the next one.
    player->FLastRead = av_gettime_relative();
    int err = OpenMediaInput(&ic, EncodeMediaPath(is->filename), is->iformat, &format_opts);
    if (err < 0) {
        av_dict_free(&format_opts);
        player->SetError(AVErrorToStr(is->filename, err));
        return -1;
    }
    // The record does not hold the context yet, so stream_close could not release it: it has to be
    // closed here.
    if (is->abort_request) {
        av_dict_free(&format_opts);
        CloseMediaInput(&ic);
        return -1;
    }
    av_dict_set(&format_opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    // What the open left in the dictionary was not recognised. It is reported but does not fail
    // the open.
    for (const AVDictionaryEntry* t = nullptr; (t = av_dict_get(format_opts, "", t, AV_DICT_IGNORE_SUFFIX));)
        player->Log(llError, "Option %s not found, ignored.", t->key);
    av_dict_free(&format_opts);

    // From here on the record owns the context, and the error returns below leave it for
    // stream_close.
    is->ic = ic;
    player->FAVFormatContext = ic;
    if (player->Fgenpts) ic->flags |= AVFMT_FLAG_GENPTS;
    av_format_inject_global_side_data(ic);

    if (player->Ffind_stream_info) {
        std::vector<AVDictionary*> opts;
        try {
            opts = setup_find_stream_info_opts(ic, player->FOptions.codec_opts());
        } catch (const std::exception& e) {
            player->SetError(e.what());
            return -1;
        }
        if (!is->abort_request && player->FOnBeforeFindStreamInfo)
            player->BeforeFindStreamInfo(ic, !is->open_in_caller_thread);
        player->FLastRead = av_gettime_relative();
        err = avformat_find_stream_info(ic, opts.empty() ? nullptr : opts.data());
        // Freed before the result is tested, so success and failure both release the option
        // dictionaries.
        FreeStreamInfoOpts(opts);
        if (err < 0) {
            player->SetError(FormatText("%s: could not find codec parameters", is->filename.c_str()));
            return -1;
        }
        if (is->abort_request) return -1;
    }

    // Probing may have run into the end of the input; a leftover end or error mark would stop the
    // reading before it starts.
    if (ic->pb) {
        ic->pb->eof_reached = 0;
        ic->pb->error = 0;
    }

    // Formats with timestamp jumps get a limit of 10 s, others 3600 s. With a 20 s gap between two
    // pictures, vp_duration falls back to the picture's own duration in the first case and accepts
    // the 20 s in the second.
    const bool discont = (ic->iformat->flags & AVFMT_TS_DISCONT) != 0;
    // A negative setting means undecided: bytes are chosen for formats with timestamp jumps,
    // except ogg. A setting of 0 or more is kept.
    if (player->Fseek_by_bytes < 0) player->Fseek_by_bytes = discont && std::strcmp("ogg", ic->iformat->name) != 0;
    is->max_frame_duration = discont ? 10.0 : 3600.0;

    const std::string_view fmtName = ic->iformat->name;
    is->IsImage2 = fmtName == "image2";
    is->IsDevice = fmtName == "vfwcap" || fmtName == "vfwcapture" || fmtName == "dshow";

    if (ic->start_time != AV_NOPTS_VALUE) is->StartTime = ic->start_time;
    is->FileDuration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;

    // The wanted start counts from the beginning of the file, whose own timestamps may not start
    // at 0. In microseconds, 5000000 with a start_time of 1400000 seeks to 6400000, logged as
    // 6.400 on failure. A failed seek only warns.
    if (player->Fstart_time != AV_NOPTS_VALUE) {
        std::int64_t timestamp = player->Fstart_time;
        if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
        player->FLastRead = av_gettime_relative();
        if (avformat_seek_file(ic, -1, INT64_MIN, timestamp, INT64_MAX, 0) < 0)
            player->Log(llWarning, "%s: could not seek to position %0.3f", is->filename.c_str(),
                        static_cast<double>(timestamp) / 1000000);
    }

    is->realtime = is_realtime(ic);
    av_dump_format(ic, 0, is->filename.c_str(), 0);

    // Streams start out discarded. The first stream matching a specifier wins, since later ones no
    // longer find -1 in st_index.
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        st->discard = AVDISCARD_ALL;
        if (type >= 0 && type < AVMEDIA_TYPE_NB && !player->Fwanted_stream_spec[type].empty() && st_index[type] == -1)
            if (avformat_match_stream_specifier(ic, st, player->Fwanted_stream_spec[type].c_str()) > 0)
                st_index[type] = static_cast<int>(i);
    }
    for (int i = 0; i < AVMEDIA_TYPE_NB; i++) {
        if (!player->Fwanted_stream_spec[i].empty() && st_index[i] == -1) {
            const char* typeName = av_get_media_type_string(static_cast<AVMediaType>(i));
            player->Log(llError, "Stream specifier %s does not match any %s stream",
                        player->Fwanted_stream_spec[i].c_str(), typeName ? typeName : "?");
            // INT_MAX names a stream that cannot exist, so av_find_best_stream fails for this
            // kind; -1 would make it pick one by itself, against the specifier.
            st_index[i] = INT_MAX;
        }
    }

    // The order matters: audio is looked for in the program of the chosen video, and subtitles in
    // that of the audio, or of the video when there is no audio.
    if (!player->Fvideo_disable)
        st_index[AVMEDIA_TYPE_VIDEO] =
            av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, st_index[AVMEDIA_TYPE_VIDEO], -1, nullptr, 0);
    if (!player->Faudio_disable)
        st_index[AVMEDIA_TYPE_AUDIO] = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, st_index[AVMEDIA_TYPE_AUDIO],
                                                           st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
    if (!player->Fvideo_disable && !player->Fsubtitle_disable)
        st_index[AVMEDIA_TYPE_SUBTITLE] = av_find_best_stream(
            ic, AVMEDIA_TYPE_SUBTITLE, st_index[AVMEDIA_TYPE_SUBTITLE],
            st_index[AVMEDIA_TYPE_AUDIO] >= 0 ? st_index[AVMEDIA_TYPE_AUDIO] : st_index[AVMEDIA_TYPE_VIDEO], nullptr,
            0);

    is->show_mode = player->FShowMode;
    if (st_index[AVMEDIA_TYPE_VIDEO] >= 0) {
        AVStream* st = ic->streams[st_index[AVMEDIA_TYPE_VIDEO]];
        if (st->codecpar->width)
            player->SetDefaultWindowSize(st->codecpar->width, st->codecpar->height,
                                         av_guess_sample_aspect_ratio(ic, st, nullptr));
    }

    // Starting at -1 makes a missing stream count like one that failed to open when the show mode
    // is chosen below.
    int audioResult = -1, videoResult = -1;
    if (st_index[AVMEDIA_TYPE_AUDIO] >= 0)
        audioResult = stream_component_open(player, is, st_index[AVMEDIA_TYPE_AUDIO]);
    if (st_index[AVMEDIA_TYPE_VIDEO] >= 0)
        videoResult = stream_component_open(player, is, st_index[AVMEDIA_TYPE_VIDEO]);
    if (is->show_mode == smDefault) {
        if (player->FIsFXP)
            is->show_mode = audioResult < 0 ? smNone : smWaves;
        else
            is->show_mode = videoResult >= 0 ? smVideo : smWaves;
    }
    // The result is ignored: a file plays on without its subtitles.
    if (st_index[AVMEDIA_TYPE_SUBTITLE] >= 0) stream_component_open(player, is, st_index[AVMEDIA_TYPE_SUBTITLE]);

    if (is->video_stream >= 0 || is->audio_stream >= 0) {
        // A negative setting means automatic, which buffers without limit for realtime inputs
        // only.
        is->infinite_buffer = player->Finfinite_buffer >= 0 ? player->Finfinite_buffer : is->realtime;
        player->FPictEvent.SetEvent();
        player->StartAudioOutput(is);
        // Releases an opener waiting in stream_open, so the audio output is started before it.
        is->FileOpened = 1;
        // Opened on the caller's thread, the opener starts playback itself
        // once it holds no lock of the player (the file-open event's handler
        // may call into the player).
        if (!is->wait_for_stream_opened && !is->open_in_caller_thread) {
            player->FVideoState = is;
            player->StartPlayback(is);
        }
        return 0;
    }

    std::string message;
    if (player->Faudio_disable && (player->Fvideo_disable || player->Fdisplay_disable))
        message = "There is not any stream to play while audio and video/display disabled at the same time.";
    else if (player->Faudio_disable)
        message = "There is no video stream to play while audio disabled.";
    else if (player->Fdisplay_disable)
        message = "There is no audio stream to play while display disabled.";
    else if (player->Fvideo_disable)
        message = "There is no audio stream to play while video disabled.";
    else
        message = FormatText("Failed to open file \"%s\" or configure filtergraph", is->filename.c_str());
    player->SetLastErrMsg(message);
    player->Log(llFatal, message);
    return -1;
}

// The order is fixed: stop and join the read thread, close the components while the input is still
// open, then the input, then the queues. read_tid is null when the thread was never started, and
// the join is skipped.
void stream_close(TFFBasePlayer* player, TVideoState* is) {
    is->abort_request = 1;
    if (is->read_tid) {
        // Wakes the read thread if it sleeps on the condition, so that it sees abort_request
        // without delay.
        if (is->continue_read_thread) SDL_CondSignal(is->continue_read_thread);
        // The read thread may be waiting for a hand-over to the main thread; joining at once would
        // then deadlock. Other threads can join directly.
        if (platform::IsMainThread())
            while (!is->read_thread_done) {
                platform::PumpMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        SDL_WaitThread(is->read_tid, nullptr);
        is->read_tid = nullptr;
    }
    if (is->audio_stream >= 0) stream_component_close(player, is, is->audio_stream);
    if (is->video_stream >= 0) stream_component_close(player, is, is->video_stream);
    if (is->subtitle_stream >= 0) stream_component_close(player, is, is->subtitle_stream);
    // Both pointers name the same context, so the player's is dropped before the context is
    // closed.
    if (player->FAVFormatContext == is->ic) player->FAVFormatContext = nullptr;
    CloseMediaInput(&is->ic);
    packet_queue_destroy(&is->videoq);
    packet_queue_destroy(&is->audioq);
    packet_queue_destroy(&is->subtitleq);
    frame_queue_destroy(&is->pictq);
    frame_queue_destroy(&is->sampq);
    frame_queue_destroy(&is->subpq);
    if (is->continue_read_thread) SDL_DestroyCond(is->continue_read_thread);
    is->continue_read_thread = nullptr;
    // The guard ends with this function, before the callers destroy the record that holds the
    // mutex.
    std::lock_guard filterLock(is->FilterLock);
    avfilter_graph_free(&is->agraph);
}

// Does nothing without a record, so it can be called repeatedly. The record is closed first, then
// the pointers to it are cleared, and it is destroyed last.
void TFFBasePlayer::FreeVideoState() {
    if (!FRecord) return;
    stream_close(this, FRecord.get());
    FVideoState = nullptr;
    FVideoStateCB = nullptr;
    FRecord.reset();
}

}  // namespace orivant::media
