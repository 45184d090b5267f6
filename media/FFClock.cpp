/*
 * Keeps clocks as a time value plus the moment it was set, so a reading is computed from wall time
 * on demand. Setting a clock fixes the anchor that get_clock extrapolates from.
 */
#include "FFClock.h"

#include "FFLoad.h"

#include <cmath>

namespace orivant::media {

double clock_now() { return av_gettime_relative() / 1000000.0; }

void init_clock(TClock* c, const std::atomic<int>* queue_serial) {
    c->speed = 1.0;
    c->paused = 0;
    c->queue_serial = queue_serial ? queue_serial : &c->serial;
    c->check_serial = true;
    set_clock(c, NAN, -1);
}

// The sum equals pts + elapsed * speed: with pts 10 set at time 100 and speed 2, time 103 gives
// -90 + 103 + 3 = 16.
double get_clock(const TClock* c) {
    if (c->check_serial && c->queue_serial && *c->queue_serial != c->serial) return NAN;
    if (c->paused) return c->pts;
    const double time = clock_now();
    return c->pts_drift + time - (time - c->last_updated) * (1.0 - c->speed);
}

void set_clock_at(TClock* c, double pts, int serial, double time) {
    c->pts = pts;
    c->last_updated = time;
    c->pts_drift = pts - time;
    c->serial = serial;
}

void set_clock(TClock* c, double pts, int serial) { set_clock_at(c, pts, serial, clock_now()); }

void set_clock_speed(TClock* c, double speed) {
    // Re-anchor first, or the new speed would also rescale time already elapsed.
    set_clock(c, get_clock(c), c->serial);
    c->speed = speed;
}

void sync_clock_to_slave(TClock* c, const TClock* slave) {
    const double clock = get_clock(c);
    const double slave_clock = get_clock(slave);
    if (!std::isnan(slave_clock) && (std::isnan(clock) || std::fabs(clock - slave_clock) > AV_NOSYNC_THRESHOLD))
        set_clock(c, slave_clock, slave->serial);
}

}  // namespace orivant::media
