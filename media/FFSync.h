#pragma once
// Keeping audio and video in step: the master clock, the display delay of
// the next picture, the wanted audio sample count, the external clock's
// speed against the queue levels, and the wave-display ring.

#include "FFVideoState.h"

namespace orivant::media {

inline constexpr double AV_SYNC_THRESHOLD_MIN = 0.04;
inline constexpr double AV_SYNC_THRESHOLD_MAX = 0.1;
inline constexpr double AV_SYNC_FRAMEDUP_THRESHOLD = 0.1;
inline constexpr int AUDIO_DIFF_AVG_NB = 20;
inline constexpr int SAMPLE_CORRECTION_PERCENT_MAX = 10;
inline constexpr double EXTERNAL_CLOCK_SPEED_MIN = 0.900;
inline constexpr double EXTERNAL_CLOCK_SPEED_MAX = 1.010;
inline constexpr double EXTERNAL_CLOCK_SPEED_STEP = 0.001;
inline constexpr int EXTERNAL_CLOCK_MIN_FRAMES = 2;
inline constexpr int EXTERNAL_CLOCK_MAX_FRAMES = 10;

Tav_sync_type get_master_sync_type(TVideoState* is);
double get_master_clock(TVideoState* is);
void check_external_clock_speed(TVideoState* is);
double compute_target_delay(double delay, TVideoState* is);
double vp_duration(TVideoState* is, const TFFFrame* vp, const TFFFrame* nextvp);
void update_video_pts(TVideoState* is, double pts, std::int64_t pos, int serial);
int synchronize_audio(TVideoState* is, int nb_samples);
void update_sample_display(TVideoState* is, const std::int16_t* samples, int samples_size);

}  // namespace orivant::media
