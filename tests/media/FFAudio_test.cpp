// The audio pipeline: device opening with its fallbacks, turning frames
// into device samples (volume, mute, speed with and without SoundTouch),
// the callback's clock, and real playback through SDL's disk audio driver.

#include "FFAudio.h"
#include "FFSync.h"
#include "PipelineFixture.h"
#include "SDL2Stubs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

// ---- Frames fed straight into the sample queue -------------------------

// A file state with only an audio stream and a stereo S16 device, fed by
// hand.
struct DirectAudio {
    TFFBasePlayer player;
    TVideoState is;
    AVStream stream{};
    std::int64_t nextPts = 0;
    int rate;
    int channels;

    explicit DirectAudio(int rate_ = 44100, int channels_ = 2) : rate(rate_), channels(channels_) {
        is.Owner = &player;
        EXPECT_EQ(packet_queue_init(&is.audioq, &player), 0);
        EXPECT_EQ(frame_queue_init(&is.sampq, &is.audioq, 9, 1, &player), 0);
        packet_queue_start(&is.audioq);
        init_clock(&is.audclk, &is.audioq.serial);
        init_clock(&is.vidclk, &is.videoq.serial);
        init_clock(&is.extclk, nullptr);
        is.audio_st = &stream;
        is.audio_stream = 0;
        is.audio_tgt = StereoS16(rate);
        is.audio_tgt.channels = channels;
        is.audio_tgt.channel_layout = channels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
        is.audio_tgt.frame_size = 2 * channels;
        is.audio_tgt.bytes_per_sec = 2 * channels * rate;
        is.audio_src = is.audio_tgt;
        is.audio_hw_buf_size = 2048 * is.audio_tgt.frame_size;
        is.audio_diff_avg_coef = std::exp(std::log(0.01) / AUDIO_DIFF_AVG_NB);
        is.audio_diff_threshold = 2048.0 / rate;
        player.Faudio_callback_time = av_gettime_relative();
    }
    ~DirectAudio() {
        swr_free(&is.swr_ctx);
        av_freep(&is.audio_buf1);
        av_freep(&is.audio_buf2);
        if (is.soundtouch) soundtouch_destroyInstance(is.soundtouch);
    }

    // Puts one frame of a `freq` Hz tone at amplitude 10000 into sampq.
    void push(int samples, double freq = 440) {
        TFFFrame* af = frame_queue_peek_writable(&is.sampq);
        ASSERT_NE(af, nullptr);
        AVFrame* f = af->frame;
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = rate;
        av_channel_layout_default(&f->ch_layout, channels);
        f->nb_samples = samples;
        ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
        auto* p = reinterpret_cast<std::int16_t*>(f->data[0]);
        for (int i = 0; i < samples; ++i) {
            const auto v = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * freq * (nextPts + i) / rate));
            for (int c = 0; c < channels; ++c) p[i * channels + c] = v;
        }
        f->pts = nextPts;
        af->pts = static_cast<double>(nextPts) / rate;
        af->serial = is.audioq.serial;
        af->duration = static_cast<double>(samples) / rate;
        nextPts += samples;
        frame_queue_push(&is.sampq);
    }

    // Sample frames audio_decode_frame produced for one pushed frame.
    int decode() {
        const int size = audio_decode_frame(&is, nullptr, &player);
        return size < 0 ? size : size / is.audio_tgt.frame_size;
    }
};

class AudioTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        FFLoader().Load(libSoundTouch);
        FVersion = SoundTouchVersionId;
    }
    void TearDown() override {
        SoundTouchVersionId = FVersion;
        EngineTest::TearDown();
    }
    unsigned FVersion = 0;
};

TEST_F(AudioTest, SoundTouchIsUsedOnlyWhenOnAndRecentEnough) {
    if (!soundtouch_createInstance) GTEST_SKIP() << "SoundTouch missing";
    struct Case {
        bool on;
        unsigned version;
        int channels;
        bool usable;
    } cases[] = {
        {true, 20000, 6, true},  {true, 10800, 6, true},  {true, 10500, 6, false}, {true, 10500, 2, true},
        {true, 10000, 1, true},  {true, 9999, 2, false},  {false, 20000, 2, false},
    };
    for (const Case& c : cases) {
        DirectAudio a;
        a.player.FUseSoundTouch = c.on;
        a.is.audio_tgt.channels = c.channels;
        SoundTouchVersionId = c.version;
        EXPECT_EQ(SoundTouchUsable(&a.player, &a.is), c.usable) << c.version << " " << c.channels;
    }
}

TEST_F(AudioTest, SpeedChangesTheSampleCountWithoutSoundTouch) {
    DirectAudio a;
    a.player.FUseSoundTouch = false;
    a.is.av_sync_type = stExternal;
    a.is.extclk.speed = 2.0;
    int total = 0;
    for (int i = 0; i < 20; ++i) {
        a.push(1024);
        const int n = a.decode();
        ASSERT_GT(n, 0);
        total += n;
    }
    // 1024 samples become 512: the pitch rises with the speed.
    EXPECT_NEAR(total, 20 * 512, 64);
    EXPECT_EQ(a.is.soundtouch, nullptr);
}

TEST_F(AudioTest, SoundTouchChangesTempoAndKeepsPitch) {
    if (!soundtouch_createInstance) GTEST_SKIP() << "SoundTouch missing";
    DirectAudio a;
    SoundTouchVersionId = 20000;
    a.is.av_sync_type = stExternal;
    a.is.extclk.speed = 2.0;
    int total = 0;
    for (int i = 0; i < 200; ++i) {
        a.push(1024);
        const int n = a.decode();
        if (n > 0) total += n;
    }
    ASSERT_NE(a.is.soundtouch, nullptr);
    EXPECT_EQ(a.is.st_tempo, 2.0);
    EXPECT_EQ(a.is.st_pitch, 1.0f);
    EXPECT_EQ(a.is.swr_ctx, nullptr) << "same rate and layout: no resampler";
    EXPECT_NEAR(total, 200 * 512, 0.05 * 44100) << "half the samples, give or take SoundTouch's own delay";

    // Back to speed 1 with the audio master: the tempo returns to 1 and a
    // pitch other than 1 keeps SoundTouch in the path.
    a.is.av_sync_type = stAudio;
    a.is.av_sync_type_ok = false;
    a.is.audio_pitch = 1.5f;
    a.push(1024);
    a.decode();
    EXPECT_EQ(a.is.st_tempo, 1.0);
    EXPECT_EQ(a.is.st_pitch, 1.5f);
}

// Ten minutes of sound at 1.5 times the speed: every block SoundTouch has
// ready is played at once, so nothing piles up in its output, and the
// sound owed stays what SoundTouch holds in its processing window: it does
// not grow block by block.
TEST_F(AudioTest, SoundTouchBacklogStaysSmallOverTenMinutes) {
    if (!soundtouch_createInstance) GTEST_SKIP() << "SoundTouch missing";
    DirectAudio a(44100, 1);
    a.is.av_sync_type = stExternal;
    a.is.extclk.speed = 1.5;
    const int kFrame = 4096;
    std::int64_t in = 0, out = 0;
    // Sound owed in milliseconds of output: the input's length at 1.5
    // against what came out.
    auto owedMs = [&] { return (in / 1.5 - static_cast<double>(out)) * 1000.0 / 44100; };
    // The most owed in the first minute and in the last: it moves with
    // SoundTouch's processing steps, so single moments are not compared.
    double owedFirstMinute = 0, owedLastMinute = 0;
    unsigned maxReady = 0;
    while (in < 10LL * 60 * 44100) {
        a.push(kFrame);
        in += kFrame;
        const int n = a.decode();
        if (n > 0) out += n;
        maxReady = std::max(maxReady, soundtouch_numSamples(a.is.soundtouch));
        if (in <= 60LL * 44100) owedFirstMinute = std::max(owedFirstMinute, owedMs());
        if (in > 9LL * 60 * 44100) owedLastMinute = std::max(owedLastMinute, owedMs());
    }
    const double readyMs = maxReady * 1000.0 / 44100;
    const double windowMs = soundtouch_numUnprocessedSamples(a.is.soundtouch) / 1.5 * 1000.0 / 44100;
    RecordProperty("SoundTouchReadyBacklogMs", std::to_string(readyMs));
    RecordProperty("SoundTouchOwedMs", std::to_string(owedMs()));
    RecordProperty("SoundTouchWindowMs", std::to_string(windowMs));
    EXPECT_LT(readyMs, 50.0) << "output left waiting in SoundTouch";
    EXPECT_LE(owedMs(), windowMs + 1.0) << "more owed than SoundTouch's processing window holds";
    // It moves with SoundTouch's processing steps, but does not build up.
    EXPECT_LE(owedLastMinute, owedFirstMinute + 5.0) << "the sound owed grows with playing time";
}

TEST_F(AudioTest, CallbackAppliesVolumeAndMuteAndDrivesTheClock) {
    struct Case {
        int volume;
        bool mute;
        int divisor;  // 0: silence
    } cases[] = {{128, false, 1}, {64, false, 2}, {128, true, 0}};
    for (const Case& c : cases) {
        DirectAudio a;
        a.player.FAudioVolume = c.volume;
        a.player.FMute = c.mute;
        a.push(2048);
        std::vector<std::int16_t> out(2048 * 2, 0x5555);
        sdl_audio_callback(&a.is, reinterpret_cast<Uint8*>(out.data()), static_cast<int>(out.size() * 2));
        const auto* src = reinterpret_cast<const std::int16_t*>(frame_queue_peek_last(&a.is.sampq)->frame->data[0]);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int want = c.divisor ? src[i] * (c.volume) / 128 : 0;
            ASSERT_EQ(out[i], want) << "volume " << c.volume << " mute " << c.mute << " sample " << i;
        }
        // The clock runs, muted or not: the frame ends at 2048/44100 s,
        // minus what the device and the buffer still hold.
        const double expected =
            2048.0 / 44100 - (2.0 * a.is.audio_hw_buf_size + a.is.audio_write_buf_size) / a.is.audio_tgt.bytes_per_sec;
        EXPECT_NEAR(a.is.audclk.pts, expected, 1e-9);
        EXPECT_EQ(a.is.audclk.serial, a.is.audioq.serial);
    }
}

TEST_F(AudioTest, CallbackWritesSilenceWhenThereIsNothingToPlay) {
    // Nothing decoded yet: a block of silence, the clock untouched.
    {
        DirectAudio a;
        a.is.audio_hw_buf_size = 0;  // give up waiting at once
        std::vector<Uint8> out(1024, 0xAA);
        sdl_audio_callback(&a.is, out.data(), 1024);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](Uint8 b) { return b == 0; }));
        EXPECT_EQ(a.is.audio_buf_size, 512u);
        EXPECT_TRUE(std::isnan(get_clock(&a.is.audclk)));
    }
    // At end of file: silence, and the clock stays where it was.
    {
        DirectAudio a;
        a.push(256);
        std::vector<Uint8> out(1024, 0xAA);
        sdl_audio_callback(&a.is, out.data(), 1024);
        const double pts = a.is.audclk.pts;
        a.is.audioq.eof = 1;
        sdl_audio_callback(&a.is, out.data(), 1024);
        EXPECT_EQ(a.is.audio_last_result, AVERROR_EOF);
        EXPECT_EQ(a.is.audclk.pts, pts);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](Uint8 b) { return b == 0; }));
    }
    // Closing: the rest of the device buffer is silence, not stale bytes.
    {
        DirectAudio a;
        packet_queue_abort(&a.is.audioq);
        std::vector<Uint8> out(4096, 0xAA);
        sdl_audio_callback(&a.is, out.data(), 4096);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](Uint8 b) { return b == 0; }));
    }
    // Paused: silence.
    {
        DirectAudio a;
        a.push(256);
        a.is.paused = 1;
        std::vector<Uint8> out(1024, 0xAA);
        sdl_audio_callback(&a.is, out.data(), 1024);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](Uint8 b) { return b == 0; }));
    }
}

// ---- Device opening, against a stand-in for SDL's open -----------------

struct FakeDevice {
    static inline std::vector<std::pair<int, int>> tries;  // channels, rate
    static inline int acceptChannels = 0, acceptRate = 0;  // 0: any
    static inline int giveChannels = 0;                    // 0: as asked
    static inline SDL_AudioFormat giveFormat = AUDIO_S16SYS;
    static inline Uint16 samples = 0;

    static SDL_AudioDeviceID open(const char*, int, const SDL_AudioSpec* want, SDL_AudioSpec* have, int) {
        tries.emplace_back(want->channels, want->freq);
        if ((acceptChannels && want->channels != acceptChannels) || (acceptRate && want->freq != acceptRate)) return 0;
        *have = *want;
        samples = want->samples;
        if (giveChannels) have->channels = static_cast<Uint8>(giveChannels);
        have->format = giveFormat;
        have->size = static_cast<Uint32>(have->samples) * have->channels * 2;
        return 7;
    }
    static void close(SDL_AudioDeviceID) {}
};

class AudioOpenTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        FOpen = SDL_OpenAudioDevice;
        FClose = SDL_CloseAudioDevice;
        SDL_OpenAudioDevice = &FakeDevice::open;
        SDL_CloseAudioDevice = &FakeDevice::close;
        FakeDevice::tries.clear();
        FakeDevice::acceptChannels = FakeDevice::acceptRate = FakeDevice::giveChannels = 0;
        FakeDevice::giveFormat = AUDIO_S16SYS;
    }
    void TearDown() override {
        SDL_OpenAudioDevice = FOpen;
        SDL_CloseAudioDevice = FClose;
        AudioTest::TearDown();
    }
    decltype(SDL_OpenAudioDevice) FOpen = nullptr;
    decltype(SDL_CloseAudioDevice) FClose = nullptr;
};

TEST_F(AudioOpenTest, DeviceBufferAndParameters) {
    DirectAudio a;
    TAudioParams hw;
    const int size = audio_open(&a.player, &a.is, AV_CH_LAYOUT_STEREO, 2, 44100, &hw);
    EXPECT_EQ(FakeDevice::samples, 2048) << "max(512, 2 << log2(44100 / 30))";
    EXPECT_EQ(size, 2048 * 4);
    EXPECT_EQ(hw.freq, 44100);
    EXPECT_EQ(hw.channels, 2);
    EXPECT_EQ(hw.channel_layout, static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(hw.fmt, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(hw.frame_size, 4);
    EXPECT_EQ(hw.bytes_per_sec, 176400);
    EXPECT_EQ(a.player.FAudioDeviceID, 7u);

    // Low rates still get 512 sample frames.
    FakeDevice::tries.clear();
    audio_open(&a.player, &a.is, 0, 1, 8000, &hw);
    EXPECT_EQ(FakeDevice::samples, 512);
    EXPECT_EQ(hw.channel_layout, static_cast<std::int64_t>(AV_CH_LAYOUT_MONO));
}

TEST_F(AudioOpenTest, FallsBackOverChannelCountsThenRates) {
    DirectAudio a;
    TAudioParams hw;
    FakeDevice::acceptChannels = 6;
    FakeDevice::acceptRate = 44100;
    const int size = audio_open(&a.player, &a.is, AV_CH_LAYOUT_5POINT1, 6, 48000, &hw);
    const std::vector<std::pair<int, int>> expected = {{6, 48000}, {4, 48000}, {2, 48000}, {1, 48000}, {6, 44100}};
    EXPECT_EQ(FakeDevice::tries, expected);
    EXPECT_GT(size, 0);
    EXPECT_EQ(hw.freq, 44100);
    EXPECT_EQ(hw.channels, 6);

    // Nothing accepted: every count at every lower rate, then failure.
    FakeDevice::tries.clear();
    FakeDevice::acceptChannels = 3;  // never asked for
    EXPECT_EQ(audio_open(&a.player, &a.is, AV_CH_LAYOUT_STEREO, 2, 48000, &hw), -1);
    const std::vector<std::pair<int, int>> all = {{2, 48000}, {1, 48000}, {2, 44100}, {1, 44100}};
    EXPECT_EQ(FakeDevice::tries, all);

    // The user's SDL_AUDIO_CHANNELS decides the count asked for first.
    FakeDevice::tries.clear();
    FakeDevice::acceptChannels = FakeDevice::acceptRate = 0;
    setenv("SDL_AUDIO_CHANNELS", "1", 1);
    EXPECT_GT(audio_open(&a.player, &a.is, AV_CH_LAYOUT_STEREO, 2, 48000, &hw), 0);
    unsetenv("SDL_AUDIO_CHANNELS");
    ASSERT_FALSE(FakeDevice::tries.empty());
    EXPECT_EQ(FakeDevice::tries.front().first, 1);
    EXPECT_EQ(hw.channel_layout, static_cast<std::int64_t>(AV_CH_LAYOUT_MONO));

    // A rate of 0 or no channels: refused before any open.
    FakeDevice::tries.clear();
    EXPECT_EQ(audio_open(&a.player, &a.is, 0, 2, 0, &hw), -1);
    EXPECT_TRUE(FakeDevice::tries.empty());
}

TEST_F(AudioOpenTest, TakesTheDevicesChannelsAndRefusesOtherFormats) {
    DirectAudio a;
    TAudioParams hw;
    FakeDevice::giveChannels = 2;
    EXPECT_GT(audio_open(&a.player, &a.is, AV_CH_LAYOUT_5POINT1, 6, 48000, &hw), 0);
    EXPECT_EQ(hw.channels, 2);
    EXPECT_EQ(hw.channel_layout, static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO));

    FakeDevice::giveChannels = 0;
    FakeDevice::giveFormat = AUDIO_F32SYS;
    EXPECT_EQ(audio_open(&a.player, &a.is, AV_CH_LAYOUT_STEREO, 2, 48000, &hw), -1);
}

// ---- Playback through SDL's disk audio driver --------------------------

class DiskAudioTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        if (!orivant::test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
        FOut = (FDir / "out.raw").string();
        setenv("SDL_DISKAUDIOFILE", FOut.c_str(), 1);
        ASSERT_TRUE(GetSDLLoader().Init(this, "disk", "dummy")) << GetSDLLoader().LastErrMsg();
    }
    void TearDown() override {
        GetSDLLoader().Quit(this);
        AudioTest::TearDown();
    }

    // Makes a WAV from the lavfi source and its raw S16 samples.
    std::vector<std::int16_t> makeSource(const std::string& source, const std::string& wav) {
        auto r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:a", "pcm_s16le",
                                     wav});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string raw = wav + ".raw";
        r = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-i", wav, "-f", "s16le", raw});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return samples(orivant::test::readFile(raw));
    }

    static std::vector<std::int16_t> samples(const std::string& bytes) {
        std::vector<std::int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }

    // Plays the file to its end and returns what the device received.
    std::vector<std::int16_t> play(TFFBasePlayer& player, const std::string& wav,
                                   const std::function<void(TVideoState&)>& prepare = {}) {
        {
            Pipeline p(player);
            EXPECT_TRUE(p.Open(wav));
            if (prepare) prepare(p.is);
            EXPECT_TRUE(p.StartStream(AVMEDIA_TYPE_AUDIO, true));
            p.StartReading();
            p.WaitForAudioEnd();
        }
        return samples(orivant::test::readFile(FOut));
    }

    TempDir FDir;
    std::string FOut;
};

double rms(const std::int16_t* s, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(n));
}

TEST_F(DiskAudioTest, FullVolumeIsBitExactAndHalfVolumeIsSixDecibelsDown) {
    const std::string wav = (FDir / "src.wav").string();
    const auto src = makeSource("aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=1", wav);
    ASSERT_EQ(src.size(), 2u * 44100);

    TFFBasePlayer full;
    const auto out = play(full, wav);
    EXPECT_EQ(full.FAudioDeviceID, 0u);  // closed again by the pipeline
    const auto at = std::search(out.begin(), out.end(), src.begin(), src.end());
    ASSERT_NE(at, out.end()) << "the source's samples are not in the device's output unchanged";
    EXPECT_EQ((at - out.begin()) % 2, 0) << "channels stay in place";

    TFFBasePlayer half;
    half.FAudioVolume = 64;
    const auto quiet = play(half, wav);
    std::vector<std::int16_t> halved(src.size());
    std::transform(src.begin(), src.end(), halved.begin(), [](std::int16_t v) { return static_cast<std::int16_t>(v * 64 / 128); });
    const auto hat = std::search(quiet.begin(), quiet.end(), halved.begin(), halved.end());
    ASSERT_NE(hat, quiet.end());
    const double db = 20 * std::log10(rms(&*hat, halved.size()) / rms(src.data(), src.size()));
    RecordProperty("HalfVolumeDb", std::to_string(db));
    EXPECT_NEAR(db, -6.02, 0.1);
}

TEST_F(DiskAudioTest, SoundTouchAtOneAndAHalfKeepsThePitch) {
    if (!soundtouch_createInstance) GTEST_SKIP() << "SoundTouch missing";
    const std::string wav = (FDir / "tone.wav").string();
    makeSource("aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=3", wav);
    TFFBasePlayer player;
    const auto out = play(player, wav, [](TVideoState& is) {
        is.av_sync_type = stExternal;
        is.extclk.speed = 1.5;
    });
    // The sounding part: from the first to the last clearly non-silent sample.
    auto loud = [](std::int16_t v) { return std::abs(v) > 1000; };
    const auto first = std::find_if(out.begin(), out.end(), loud);
    const auto last = std::find_if(out.rbegin(), out.rend(), loud).base();
    ASSERT_LT(first, last);
    const double seconds = static_cast<double>(last - first) / 2 / 44100;
    EXPECT_NEAR(seconds, 2.0, 0.15) << "three seconds played at 1.5";

    // Left channel, away from both ends: count rising zero crossings.
    const std::size_t begin = static_cast<std::size_t>(first - out.begin()) + 2 * 8820;
    const std::size_t end = static_cast<std::size_t>(last - out.begin()) - 2 * 8820;
    int crossings = 0;
    for (std::size_t i = begin + 2; i < end; i += 2)
        if (out[i - 2] < 0 && out[i] >= 0) ++crossings;
    const double hz = crossings / (static_cast<double>(end - begin) / 2 / 44100);
    RecordProperty("PitchAt1.5Hz", std::to_string(hz));
    EXPECT_NEAR(hz, 440, 440 * 0.02);
}

}  // namespace
}  // namespace orivant::media::test
