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
// The share of a difference inside the sync threshold that each picture's
// delay gives back. The threshold alone leaves any difference below it
// standing, so a sound card whose rate differs slightly from the wall
// clock lets the pictures wander up to the threshold away from the sound.
// A tenth per picture takes a difference back within a third of a second
// at 30 pictures a second, while one audio callback's jitter moves a
// picture by a fraction of a millisecond only.
inline constexpr double AV_SYNC_STEER_FRACTION = 0.1;

Tav_sync_type get_master_sync_type(TVideoState* is);
double get_master_clock(TVideoState* is);
void check_external_clock_speed(TVideoState* is);
double compute_target_delay(double delay, TVideoState* is);
// compute_target_delay, with a difference inside the sync threshold taken
// back gently instead of left standing.
double steer_target_delay(double delay, TVideoState* is);
// Once per video serial (after an open or a seek), as soon as the master
// clock has a value: moves the frame timer by the difference between the
// video clock and the master, so that the start-up order of picture and
// sound leaves no offset behind. Differences beyond the largest sync
// threshold are left to compute_target_delay.
void align_frame_timer(TVideoState* is);
double vp_duration(TVideoState* is, const TFFFrame* vp, const TFFFrame* nextvp);
void update_video_pts(TVideoState* is, double pts, std::int64_t pos, int serial);
int synchronize_audio(TVideoState* is, int nb_samples);
void update_sample_display(TVideoState* is, const std::int16_t* samples, int samples_size);

}  // namespace orivant::media
