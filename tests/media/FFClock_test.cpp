// Clocks and synchronisation: serial checks, speed, the master choice, the
// display delay, the external clock's speed control, audio correction and
// pause.

#include "EngineFixture.h"
#include "FFBasePlay.h"
#include "FFClock.h"
#include "FFSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace orivant::media::test {
namespace {

using ClockTest = EngineTest;

// A running clock read some time after it was set to `value`, at or after
// `since` (a clock_now() taken before the set): it reads between `value`
// and `value` moved on by all the time since then at `rate` (the clock's
// speed unless told). A loaded machine only widens the window, never fails
// the check; a clock off by a fixed amount, such as a pause counted as
// played time, falls outside it unless the machine stalled that long.
::testing::AssertionResult ClockReads(const TClock& c, double value, double since, double rate = -1) {
    const double read = get_clock(&c);
    const double upper = value + (clock_now() - since) * (rate < 0 ? c.speed.load() : rate);
    constexpr double kRounding = 1e-9;
    if (read >= value - kRounding && read <= upper + kRounding) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the clock reads " << read << ", not " << value << " to " << upper;
}

// How long a step takes, by the time the clocks run on: two readings of
// running clocks inside it lie at most that far apart, the only slack a
// difference between them needs.
template <typename Step>
double Span(Step step) {
    const double before = clock_now();
    step();
    return clock_now() - before + 1e-9;
}

// A file state with the given streams present, clocks as the open leaves
// them.
struct State {
    TVideoState is;
    AVStream audio{}, video{};
    State(bool withAudio, bool withVideo, Tav_sync_type sync) {
        is.audio_st = withAudio ? &audio : nullptr;
        is.audio_stream = withAudio ? 1 : -1;
        is.video_st = withVideo ? &video : nullptr;
        is.video_stream = withVideo ? 0 : -1;
        is.av_sync_type = sync;
        init_clock(&is.vidclk, &is.videoq.serial);
        init_clock(&is.audclk, &is.audioq.serial);
        init_clock(&is.extclk, nullptr);
        is.max_frame_duration = 10.0;
        is.audio_diff_avg_coef = std::exp(std::log(0.01) / AUDIO_DIFF_AVG_NB);
        is.audio_diff_threshold = 2048.0 / 44100;
        is.audio_src.freq = 44100;
    }
    // Master clocks at 100 s, the video clock videoAhead seconds past them
    // (NaN: a stale video clock, from before the last seek), all paused so
    // nothing drifts while a delay is computed.
    void PlaceClocks(double videoAhead, double speed = 1.0) {
        const double now = clock_now();
        set_clock_at(&is.audclk, 100.0, 0, now);
        set_clock_at(&is.extclk, 100.0, is.extclk.serial, now);
        is.extclk.speed = speed;
        is.audclk.paused = is.extclk.paused = is.vidclk.paused = 1;
        if (std::isnan(videoAhead)) {
            set_clock_at(&is.vidclk, 100.0, 0, now);
            is.videoq.serial = 1;
        } else {
            set_clock_at(&is.vidclk, 100.0 + videoAhead, 0, now);
        }
    }
};

TEST_F(ClockTest, ClocksFollowTheirQueueSerialAndSpeed) {
    State s(true, true, stAudio);
    EXPECT_TRUE(std::isnan(get_clock(&s.is.vidclk))) << "a new clock has no value";
    double since = clock_now();
    set_clock(&s.is.vidclk, 5.0, 0);
    EXPECT_TRUE(ClockReads(s.is.vidclk, 5.0, since));
    // The queue moves to a new generation: the clock's value is stale.
    s.is.videoq.serial = 1;
    EXPECT_TRUE(std::isnan(get_clock(&s.is.vidclk)));
    // The external clock follows its own serial.
    since = clock_now();
    set_clock(&s.is.extclk, 3.0, 7);
    EXPECT_TRUE(ClockReads(s.is.extclk, 3.0, since));

    // Two seconds of wall time at speed 1.5 advance the clock by three.
    TClock c;
    init_clock(&c, nullptr);
    c.speed = 1.5;
    since = clock_now();
    set_clock_at(&c, 10.0, 0, since - 2.0);
    EXPECT_TRUE(ClockReads(c, 13.0, since));
    // Re-basing keeps the value and changes the rate from now on.
    set_clock_speed(&c, 1.0);
    EXPECT_TRUE(ClockReads(c, 13.0, since, 1.5));
    EXPECT_EQ(c.speed, 1.0);

    // A paused clock stands.
    c.paused = 1;
    set_clock_at(&c, 20.0, 0, clock_now() - 5.0);
    EXPECT_EQ(get_clock(&c), 20.0);
}

TEST_F(ClockTest, SlaveSyncOnlyWhenFarApartOrUnset) {
    TClock master, slave;
    init_clock(&master, nullptr);
    init_clock(&slave, nullptr);
    const double since = clock_now();
    set_clock(&slave, 4.0, 3);
    sync_clock_to_slave(&master, &slave);  // NaN master takes the slave
    EXPECT_TRUE(ClockReads(master, 4.0, since));
    EXPECT_EQ(master.serial, 3);
    const double nine = clock_now();
    set_clock(&master, 9.0, 3);
    sync_clock_to_slave(&master, &slave);  // 5 s apart: left alone
    EXPECT_TRUE(ClockReads(master, 9.0, nine));
    set_clock(&master, 15.0, 3);
    sync_clock_to_slave(&master, &slave);  // 11 s apart: resynchronised
    EXPECT_TRUE(ClockReads(master, 4.0, since)) << "the slave's time, run on since it was set";
}

TEST_F(ClockTest, MasterChoiceFollowsThePresentStreams) {
    struct Case {
        Tav_sync_type wanted;
        bool audio, video;
        Tav_sync_type master;
    } cases[] = {
        {stVideo, true, true, stVideo},    {stVideo, true, false, stAudio},  {stVideo, false, false, stExternal},
        {stAudio, true, true, stAudio},    {stAudio, false, true, stVideo},  {stAudio, false, false, stExternal},
        {stExternal, true, true, stExternal},
    };
    for (const Case& c : cases) {
        State s(c.audio, c.video, c.wanted);
        EXPECT_EQ(get_master_sync_type(&s.is), c.master) << c.wanted << c.audio << c.video;
    }
    // The choice is kept until the cache is cleared.
    State s(true, true, stAudio);
    EXPECT_EQ(get_master_sync_type(&s.is), stAudio);
    s.is.av_sync_type = stVideo;
    EXPECT_EQ(get_master_sync_type(&s.is), stAudio);
    s.is.av_sync_type_ok = false;
    EXPECT_EQ(get_master_sync_type(&s.is), stVideo);
}

TEST_F(ClockTest, TargetDelayAgainstTheMaster) {
    struct Case {
        const char* what;
        Tav_sync_type sync;
        double videoAhead;  // video clock minus master clock; NaN: stale video clock
        double speed;       // of the external clock
        double delay, expected;
    } cases[] = {
        {"video master: unchanged", stVideo, 1.0, 1.0, 0.04, 0.04},
        {"stale video clock", stAudio, NAN, 1.0, 0.04, 0.04},
        {"behind by more than the delay", stAudio, -0.5, 1.0, 0.04, 0.0},
        {"behind within the threshold", stAudio, -0.03, 1.0, 0.04, 0.04},
        {"behind by part of a long delay", stAudio, -0.15, 1.0, 0.2, 0.05},
        {"ahead, short frame: doubled", stAudio, 0.5, 1.0, 0.04, 0.08},
        {"ahead, long frame: plus the difference", stAudio, 0.5, 1.0, 0.2, 0.7},
        {"ahead of an external master at 1.5", stExternal, 0.5, 1.5, 0.04, 0.04 / 1.5},
        {"too far apart: unchanged", stAudio, 20.0, 1.0, 0.04, 0.04},
    };
    for (const Case& c : cases) {
        State s(true, true, c.sync);
        s.PlaceClocks(c.videoAhead, c.speed);
        EXPECT_NEAR(compute_target_delay(c.delay, &s.is), c.expected, 1e-9) << c.what;
    }
}

TEST_F(ClockTest, SteeredDelayTakesBackDifferencesInsideTheThreshold) {
    struct Case {
        const char* what;
        Tav_sync_type sync;
        double videoAhead;  // video clock minus master clock; NaN: stale video clock
        double delay, expected;
    } cases[] = {
        {"ahead inside the threshold: a little longer", stAudio, 0.03, 0.04, 0.04 + AV_SYNC_STEER_FRACTION * 0.03},
        {"behind inside the threshold: a little shorter", stAudio, -0.03, 0.04, 0.04 - AV_SYNC_STEER_FRACTION * 0.03},
        {"in step: unchanged", stAudio, 0.0, 0.04, 0.04},
        {"long frame, wider threshold", stAudio, -0.09, 0.2, 0.2 - AV_SYNC_STEER_FRACTION * 0.09},
        {"external master too", stExternal, 0.02, 0.04, 0.04 + AV_SYNC_STEER_FRACTION * 0.02},
        // Beyond the threshold the rules of compute_target_delay hold.
        {"behind beyond the threshold", stAudio, -0.5, 0.04, 0.0},
        {"ahead beyond the threshold: doubled", stAudio, 0.5, 0.04, 0.08},
        {"ahead of a long frame", stAudio, 0.5, 0.2, 0.7},
        {"video master: unchanged", stVideo, 0.03, 0.04, 0.04},
        {"stale video clock", stAudio, NAN, 0.04, 0.04},
    };
    for (const Case& c : cases) {
        State s(true, true, c.sync);
        s.PlaceClocks(c.videoAhead);
        EXPECT_NEAR(steer_target_delay(c.delay, &s.is), c.expected, 1e-9) << c.what;
    }
}

// Thirty pictures a second against a sound card whose rate is off by
// `rate` and whose first sample is heard `startGap` seconds after the first
// picture. The refresh right after each picture decides the next one's
// delay, as the video output does. Returns each picture's pts minus the
// sound heard when it comes up.
std::vector<double> PictureOffsets(double rate, double startGap, double (*delayOf)(double, TVideoState*)) {
    State s(true, true, stAudio);
    // Both clocks stand at the values set for each simulated instant.
    s.is.vidclk.paused = s.is.audclk.paused = 1;
    const double frame = 1.0 / 30;
    auto soundAt = [&](double t) { return (t - startGap) * rate; };
    double frameTimer = 0, shownAt = 0, shownPts = 0;
    std::vector<double> offsets;
    for (int k = 1; k <= 30 * 20; ++k) {
        const double now = shownAt + 0.001;
        set_clock_at(&s.is.vidclk, shownPts + (now - shownAt), 0, now);
        set_clock_at(&s.is.audclk, soundAt(now), 0, now);
        frameTimer += delayOf(frame, &s.is);
        shownAt = std::max(frameTimer, now);
        shownPts = k * frame;
        offsets.push_back(shownPts - soundAt(shownAt));
    }
    return offsets;
}

TEST_F(ClockTest, PicturesStayWithADriftingSoundCard) {
    struct Case {
        double rate, startGap;
    } cases[] = {{0.99, 0.0}, {1.01, 0.0}, {1.0, 0.03}, {1.0, -0.03}, {0.99, 0.03}, {1.01, -0.03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", start gap " << c.startGap);
        const auto steered = PictureOffsets(c.rate, c.startGap, steer_target_delay);
        double worst = 0;
        for (std::size_t i = 60; i < steered.size(); ++i) worst = std::max(worst, std::fabs(steered[i]));
        EXPECT_LT(worst, 0.005) << "after the first two seconds";
    }
    // The threshold alone lets a 1 % drift carry the pictures most of the
    // way to it, and a start gap below it never goes away.
    auto worstOf = [](const std::vector<double>& v) {
        double worst = 0;
        for (std::size_t i = 60; i < v.size(); ++i) worst = std::max(worst, std::fabs(v[i]));
        return worst;
    };
    EXPECT_GT(worstOf(PictureOffsets(0.99, 0.0, compute_target_delay)), 0.03);
    EXPECT_GT(worstOf(PictureOffsets(1.0, 0.03, compute_target_delay)), 0.025);
}

TEST_F(ClockTest, FrameTimerLinesUpOnceWhenTheMasterFirstHasAValue) {
    struct Case {
        const char* what;
        Tav_sync_type sync;
        double videoAhead;  // video clock minus master clock when the master has a value
        double moved;       // how far the frame timer moves
    } cases[] = {
        {"picture came up early", stAudio, 0.03, 0.03},
        {"picture came up late", stAudio, -0.07, -0.07},
        {"beyond the largest threshold: left to the delay rules", stAudio, 0.3, 0.0},
        {"external master", stExternal, 0.02, 0.02},
        {"video master: nothing to line up with", stVideo, 0.03, 0.0},
    };
    // The two clocks are read a moment apart, running: their difference is
    // off by at most the time the step took.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State s(true, true, c.sync);
        s.is.frame_timer = 50.0;
        const double now = clock_now();
        set_clock_at(&s.is.vidclk, 10.0, 0, now);
        // No sound yet: nothing moves, and the chance is not used up.
        align_frame_timer(&s.is);
        EXPECT_EQ(s.is.frame_timer, 50.0);

        set_clock_at(&s.is.audclk, 10.0 - c.videoAhead, 0, now);
        set_clock_at(&s.is.extclk, 10.0 - c.videoAhead, s.is.extclk.serial, now);
        const double aligning = Span([&] { align_frame_timer(&s.is); });
        EXPECT_NEAR(s.is.frame_timer, 50.0 + c.moved, aligning);
        if (c.moved != 0) {
            double apart = 0;
            const double reading = Span([&] { apart = get_clock(&s.is.vidclk) - get_master_clock(&s.is); });
            EXPECT_NEAR(apart, 0.0, aligning + reading)
                << "the video clock reads as if the picture had come up in step";
        }
        // Once per serial: a later difference is the delay rules' business.
        set_clock_at(&s.is.audclk, 9.98, 0, clock_now());
        set_clock_at(&s.is.extclk, 9.98, s.is.extclk.serial, clock_now());
        const double after = s.is.frame_timer;
        align_frame_timer(&s.is);
        EXPECT_EQ(s.is.frame_timer, after);
    }

    // After a seek the pictures of the new serial line up again.
    State s(true, true, stAudio);
    s.is.frame_timer = 50.0;
    double now = clock_now();
    set_clock_at(&s.is.vidclk, 10.0, 0, now);
    set_clock_at(&s.is.audclk, 9.99, 0, now);
    double aligning = Span([&] { align_frame_timer(&s.is); });
    EXPECT_NEAR(s.is.frame_timer, 50.01, aligning);
    const double first = s.is.frame_timer;
    s.is.videoq.serial = s.is.audioq.serial = 1;
    now = clock_now();
    set_clock_at(&s.is.vidclk, 20.0, 1, now);
    set_clock_at(&s.is.audclk, 20.02, 1, now);
    aligning = Span([&] { align_frame_timer(&s.is); });
    EXPECT_NEAR(s.is.frame_timer, first - 0.02, aligning);

    // Paused, nothing moves (resuming moves the timer itself).
    const double second = s.is.frame_timer;
    s.is.videoq.serial = s.is.audioq.serial = 2;
    now = clock_now();
    set_clock_at(&s.is.vidclk, 30.0, 2, now);
    set_clock_at(&s.is.audclk, 29.95, 2, now);
    s.is.paused = 1;
    align_frame_timer(&s.is);
    EXPECT_EQ(s.is.frame_timer, second);
}

TEST_F(ClockTest, FrameDurationsAcrossSerials) {
    State s(false, true, stVideo);
    TFFFrame a, b;
    a.serial = b.serial = 1;
    a.pts = 1.0;
    a.duration = 0.04;
    b.pts = 1.05;
    EXPECT_NEAR(vp_duration(&s.is, &a, &b), 0.05, 1e-12);
    b.pts = 0.9;  // backwards
    EXPECT_EQ(vp_duration(&s.is, &a, &b), 0.04);
    b.pts = 50;  // beyond the longest frame
    EXPECT_EQ(vp_duration(&s.is, &a, &b), 0.04);
    b.pts = NAN;
    EXPECT_EQ(vp_duration(&s.is, &a, &b), 0.04);
    b.serial = 2;
    EXPECT_EQ(vp_duration(&s.is, &a, &b), 0.0);

    // Showing a picture sets the video clock and brings the external one.
    const double since = clock_now();
    update_video_pts(&s.is, 7.0, -1, 0);
    EXPECT_TRUE(ClockReads(s.is.vidclk, 7.0, since));
    EXPECT_TRUE(ClockReads(s.is.extclk, 7.0, since));
}

TEST_F(ClockTest, ExternalClockSpeedFollowsQueueLevels) {
    State s(true, true, stExternal);
    set_clock(&s.is.extclk, 0, s.is.extclk.serial);
    s.is.videoq.nb_packets = 1;
    s.is.audioq.nb_packets = 1;
    for (int i = 0; i < 50; ++i) check_external_clock_speed(&s.is);
    EXPECT_NEAR(s.is.extclk.speed, 0.95, 1e-9);
    for (int i = 0; i < 100; ++i) check_external_clock_speed(&s.is);
    EXPECT_NEAR(s.is.extclk.speed, 0.900, 1e-9) << "never below 0.900";

    // Between the levels the speed creeps back to 1.
    s.is.videoq.nb_packets = 5;
    s.is.audioq.nb_packets = 5;
    for (int i = 0; i < 99; ++i) check_external_clock_speed(&s.is);
    EXPECT_NEAR(s.is.extclk.speed, 0.999, 1e-9);

    s.is.videoq.nb_packets = 11;
    s.is.audioq.nb_packets = 11;
    for (int i = 0; i < 100; ++i) check_external_clock_speed(&s.is);
    EXPECT_NEAR(s.is.extclk.speed, 1.010, 1e-9) << "never above 1.010";

    // One full queue is not enough while the other runs dry.
    s.is.audioq.nb_packets = 2;
    check_external_clock_speed(&s.is);
    EXPECT_NEAR(s.is.extclk.speed, 1.009, 1e-9);
}

TEST_F(ClockTest, AudioCorrectionWaitsForTwentyDifferencesAndIsBounded) {
    State s(true, true, stExternal);
    const int n = 1024;
    // Audio 0.5 s ahead of the master.
    auto setAhead = [&](double ahead) {
        const double now = clock_now();
        s.is.audclk.paused = s.is.extclk.paused = 1;
        set_clock_at(&s.is.audclk, 10.0 + ahead, 0, now);
        set_clock_at(&s.is.extclk, 10.0, s.is.extclk.serial, now);
    };
    setAhead(0.5);
    for (int i = 0; i < AUDIO_DIFF_AVG_NB; ++i) EXPECT_EQ(synchronize_audio(&s.is, n), n) << i;
    EXPECT_EQ(synchronize_audio(&s.is, n), n * 110 / 100) << "ahead: at most 10 % more";
    setAhead(-0.5);
    for (int i = 0; i < 40; ++i) synchronize_audio(&s.is, n);
    EXPECT_EQ(synchronize_audio(&s.is, n), n * 90 / 100) << "behind: at most 10 % fewer";

    // A difference of 10 s or more resets the average.
    setAhead(20.0);
    EXPECT_EQ(synchronize_audio(&s.is, n), n);
    EXPECT_EQ(s.is.audio_diff_avg_count, 0);
    EXPECT_EQ(s.is.audio_diff_cum, 0);

    // Audio as master is never corrected.
    State a(true, true, stAudio);
    EXPECT_EQ(synchronize_audio(&a.is, n), n);
}

TEST_F(ClockTest, PauseAndResumeKeepTheVideoClock) {
    TFFBasePlayer player;
    State s(true, true, stAudio);
    player.FSeekEvent.SetEvent();
    player.FPictEvent.SetEvent();
    set_clock(&s.is.vidclk, 12.0, 0);
    set_clock(&s.is.extclk, 12.0, s.is.extclk.serial);
    player.StreamTogglePause(&s.is);
    ASSERT_EQ(s.is.paused, 1);
    EXPECT_EQ(s.is.vidclk.paused, 1);
    EXPECT_EQ(s.is.audclk.paused, 1);
    const double atPause = get_clock(&s.is.vidclk);
    const double extAtPause = get_clock(&s.is.extclk);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(get_clock(&s.is.vidclk), atPause);
    const double resumed = clock_now();
    player.StreamTogglePause(&s.is);
    ASSERT_EQ(s.is.paused, 0);
    EXPECT_EQ(s.is.vidclk.paused, 0);
    // Running again from where they stood: the 300 ms of the pause are not
    // in them (unless resuming itself took as long).
    EXPECT_TRUE(ClockReads(s.is.vidclk, atPause, resumed)) << "the pause counted as played time";
    EXPECT_TRUE(ClockReads(s.is.extclk, extAtPause, resumed));

    // The wave ring wraps.
    std::vector<std::int16_t> samples(1000, 3);
    s.is.sample_array_index = SAMPLE_ARRAY_SIZE - 10;
    update_sample_display(&s.is, samples.data(), 2000);
    EXPECT_EQ(s.is.sample_array_index, 990);
    EXPECT_EQ(s.is.sample_array[SAMPLE_ARRAY_SIZE - 1], 3);
    EXPECT_EQ(s.is.sample_array[989], 3);
}

}  // namespace
}  // namespace orivant::media::test
