#pragma once
// A playback clock: a time that advances with wall time at its own speed,
// tied to the seek generation of the packet queue it follows. Every field
// is atomic, since the audio callback, the play thread, the read thread and
// the player's own calls read and write clocks without a lock; a reader may
// see fields from two different updates, which the next refresh corrects.

#include <atomic>

namespace orivant::media {

// Beyond this difference in seconds two clocks are not synchronised.
inline constexpr double AV_NOSYNC_THRESHOLD = 10.0;

struct TClock {
    std::atomic<double> pts{0};
    std::atomic<double> pts_drift{0};
    std::atomic<double> last_updated{0};
    std::atomic<double> speed{1.0};
    std::atomic<int> serial{0};
    std::atomic<int> paused{0};
    const std::atomic<int>* queue_serial = nullptr;
    bool check_serial = true;
};

// Wall time in seconds (the libraries' relative clock).
double clock_now();

// queue_serial nullptr: the clock follows its own serial.
void init_clock(TClock* c, const std::atomic<int>* queue_serial);
double get_clock(const TClock* c);
void set_clock_at(TClock* c, double pts, int serial, double time);
void set_clock(TClock* c, double pts, int serial);
void set_clock_speed(TClock* c, double speed);
void sync_clock_to_slave(TClock* c, const TClock* slave);

}  // namespace orivant::media
