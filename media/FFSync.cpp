#include "FFSync.h"

#include "FFLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orivant::media {

Tav_sync_type get_master_sync_type(TVideoState* is) {
    if (is->av_sync_type_ok) return is->master_sync_type;
    Tav_sync_type t;
    switch (is->av_sync_type.load()) {
    case stVideo:
        t = is->video_st ? stVideo : is->audio_st ? stAudio : stExternal;
        break;
    case stAudio:
        t = is->audio_st ? stAudio : is->video_st ? stVideo : stExternal;
        break;
    default:
        t = stExternal;
        break;
    }
    is->master_sync_type = t;
    is->av_sync_type_ok = true;
    return t;
}

double get_master_clock(TVideoState* is) {
    switch (get_master_sync_type(is)) {
    case stVideo:
        return get_clock(&is->vidclk);
    case stAudio:
        return get_clock(&is->audclk);
    default:
        return get_clock(&is->extclk);
    }
}

void check_external_clock_speed(TVideoState* is) {
    const int vq = is->videoq.nb_packets;
    const int aq = is->audioq.nb_packets;
    const double speed = is->extclk.speed;
    if ((is->video_stream >= 0 && vq <= EXTERNAL_CLOCK_MIN_FRAMES) ||
        (is->audio_stream >= 0 && aq <= EXTERNAL_CLOCK_MIN_FRAMES)) {
        set_clock_speed(&is->extclk, std::max(EXTERNAL_CLOCK_SPEED_MIN, speed - EXTERNAL_CLOCK_SPEED_STEP));
    } else if ((is->video_stream < 0 || vq > EXTERNAL_CLOCK_MAX_FRAMES) &&
               (is->audio_stream < 0 || aq > EXTERNAL_CLOCK_MAX_FRAMES)) {
        set_clock_speed(&is->extclk, std::min(EXTERNAL_CLOCK_SPEED_MAX, speed + EXTERNAL_CLOCK_SPEED_STEP));
    } else if (speed != 1.0) {
        set_clock_speed(&is->extclk,
                        speed + EXTERNAL_CLOCK_SPEED_STEP * (1.0 - speed) / std::fabs(1.0 - speed));
    }
}

namespace {

double sync_threshold_for(double delay) {
    return std::max(AV_SYNC_THRESHOLD_MIN, std::min(AV_SYNC_THRESHOLD_MAX, delay));
}

}  // namespace

double compute_target_delay(double delay, TVideoState* is) {
    const Tav_sync_type master = get_master_sync_type(is);
    if (master == stVideo) return delay;
    const double diff = get_clock(&is->vidclk) - get_master_clock(is);
    if (std::isnan(diff) || std::fabs(diff) >= is->max_frame_duration) return delay;
    const double sync_threshold = sync_threshold_for(delay);
    if (diff <= -sync_threshold) return std::max(0.0, delay + diff);
    if (diff >= sync_threshold && delay > AV_SYNC_FRAMEDUP_THRESHOLD) return delay + diff;
    if (diff >= sync_threshold) {
        if (master == stExternal && is->extclk.speed != 1.0) return delay / is->extclk.speed;
        return 2 * delay;
    }
    return delay;
}

namespace {

// The rules at 1x, on a delay and a difference between the clocks in the
// same time scale: a difference inside the threshold is taken back a
// little each picture, one beyond it at once (behind) or by showing the
// picture longer (ahead).
double steered_delay(double delay, double diff) {
    const double sync_threshold = sync_threshold_for(delay);
    if (std::fabs(diff) < sync_threshold) return std::max(0.0, delay + AV_SYNC_STEER_FRACTION * diff);
    if (diff <= -sync_threshold) return std::max(0.0, delay + diff);
    if (delay > AV_SYNC_FRAMEDUP_THRESHOLD) return delay + diff;
    return 2 * delay;
}

}  // namespace

double steer_target_delay(double delay, TVideoState* is) {
    const Tav_sync_type master = get_master_sync_type(is);
    const double speed = master == stExternal ? is->extclk.speed.load() : 1.0;
    if (speed > 0 && speed != 1.0) {
        // At another speed a picture's media time lasts time / speed on the
        // wall clock, and so does a difference between the clocks: the
        // rules at 1x hold on wall time. (Taking only the delay to wall
        // time would leave a picture ahead of the sound ahead for good.)
        const double diff = get_clock(&is->vidclk) - get_master_clock(is);
        if (std::isnan(diff) || std::fabs(diff) >= is->max_frame_duration) return delay / speed;
        return steered_delay(delay / speed, diff / speed);
    }
    if (master != stVideo) {
        const double diff = get_clock(&is->vidclk) - get_master_clock(is);
        if (!std::isnan(diff) && std::fabs(diff) < sync_threshold_for(delay))
            return std::max(0.0, delay + AV_SYNC_STEER_FRACTION * diff);
    }
    return compute_target_delay(delay, is);
}

void align_frame_timer(TVideoState* is) {
    // The sound set the master clock back to what is heard: line up again,
    // however far apart, once.
    const bool realign = is->frame_timer_realign.exchange(0) != 0;
    if (realign) is->frame_timer_aligned_serial = -1;
    // Paused, the clocks stand and resuming moves the timer itself.
    if (is->paused || get_master_sync_type(is) == stVideo || is->vidclk.serial == is->frame_timer_aligned_serial)
        return;
    const double diff = get_clock(&is->vidclk) - get_master_clock(is);
    if (std::isnan(diff)) return;
    is->frame_timer_aligned_serial = is->vidclk.serial;
    if (std::fabs(diff) >= (realign ? is->max_frame_duration : AV_SYNC_THRESHOLD_MAX)) return;
    // As if the picture on show had come up that much later: the schedule
    // moves, and the video clock reads what it would then read. Away from
    // 1x the clocks move at their speed against the wall clock.
    const double speed = get_master_sync_type(is) == stExternal ? is->extclk.speed.load() : 1.0;
    const double move = speed > 0 ? diff / speed : diff;
    is->frame_timer = is->frame_timer + move;
    set_clock_at(&is->vidclk, is->vidclk.pts, is->vidclk.serial, is->vidclk.last_updated + move);
}

double vp_duration(TVideoState* is, const TFFFrame* vp, const TFFFrame* nextvp) {
    if (vp->serial != nextvp->serial) return 0.0;
    const double duration = nextvp->pts - vp->pts;
    if (std::isnan(duration) || duration <= 0 || duration > is->max_frame_duration) return vp->duration;
    return duration;
}

void update_video_pts(TVideoState* is, double pts, std::int64_t /*pos*/, int serial) {
    set_clock(&is->vidclk, pts, serial);
    sync_clock_to_slave(&is->extclk, &is->vidclk);
}

int synchronize_audio(TVideoState* is, int nb_samples) {
    if (get_master_sync_type(is) == stAudio) return nb_samples;
    int wanted_nb_samples = nb_samples;
    const double diff = get_clock(&is->audclk) - get_master_clock(is);
    if (!std::isnan(diff) && std::fabs(diff) < AV_NOSYNC_THRESHOLD) {
        is->audio_diff_cum = diff + is->audio_diff_avg_coef * is->audio_diff_cum;
        if (is->audio_diff_avg_count < AUDIO_DIFF_AVG_NB) {
            is->audio_diff_avg_count++;
            return nb_samples;
        }
        const double avg_diff = is->audio_diff_cum * (1.0 - is->audio_diff_avg_coef);
        if (std::fabs(avg_diff) >= is->audio_diff_threshold) {
            wanted_nb_samples = nb_samples + static_cast<int>(diff * is->audio_src.freq);
            const int min_nb_samples = nb_samples * (100 - SAMPLE_CORRECTION_PERCENT_MAX) / 100;
            const int max_nb_samples = nb_samples * (100 + SAMPLE_CORRECTION_PERCENT_MAX) / 100;
            wanted_nb_samples = std::clamp(wanted_nb_samples, min_nb_samples, max_nb_samples);
        }
        av_log(nullptr, AV_LOG_TRACE, "diff=%f adiff=%f sample_diff=%d apts=%0.3f %f\n", diff, avg_diff,
               wanted_nb_samples - nb_samples, is->audio_clock, is->audio_diff_threshold);
    } else {
        is->audio_diff_avg_count = 0;
        is->audio_diff_cum = 0;
    }
    return wanted_nb_samples;
}

void update_sample_display(TVideoState* is, const std::int16_t* samples, int samples_size) {
    int size = samples_size / static_cast<int>(sizeof(std::int16_t));
    std::lock_guard sampleLock(is->sample_lock);
    while (size > 0) {
        const int len = std::min(SAMPLE_ARRAY_SIZE - is->sample_array_index, size);
        std::memcpy(is->sample_array.data() + is->sample_array_index, samples, len * sizeof(std::int16_t));
        samples += len;
        is->sample_array_index += len;
        if (is->sample_array_index >= SAMPLE_ARRAY_SIZE) is->sample_array_index = 0;
        size -= len;
    }
}

}  // namespace orivant::media
