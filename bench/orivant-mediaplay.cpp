// Plays one media file headless through the player component and prints
// what the application would see: one line per event, then a summary of
// the pictures shown and dropped and of the audio/video offset.
//
//   orivant-mediaplay [--memory] [--speed X] [--volume N] [--mute] [--seek S]
//                     [--pause-at S --resume-at S] [--seconds N] [--presented] [--drop-times] FILE
//
// With --presented the audio/video offset is also measured from what is
// presented rather than from the player's clocks: the file is expected to
// hold a flash (a bright picture after dark ones) and a beep (sound after
// silence) at the same media time, repeatedly. The flashes are found in
// the pictures as the screen shows them, the beeps in the samples as the
// audio device gets them, and each flash is paired with the nearest beep.

#include "BenchTool.h"
#include "FFLoad.h"
#include "FFPlay.h"
#include "MemoryAccess.h"
#include "MemoryProtocol.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace orivant::media;

namespace {

const char* StateName(TPlayState s) {
    static const char* names[] = {"psPlay", "psPause", "psResume", "psStep", "psStop", "psEnd"};
    return names[s];
}

struct Options {
    bool memory = false;
    double speed = 1.0;
    int volume = 128;
    bool mute = false;
    double seek = -1;
    double pauseAt = -1, resumeAt = -1;
    double seconds = -1;
    bool presented = false;
    bool dropTimes = false;  // a line for each picture dropped
    std::string file;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](double& out) {
            if (i + 1 >= argc) return false;
            out = ArgNumber(argv[++i]);
            return true;
        };
        double v = 0;
        if (a == "--memory") o.memory = true;
        else if (a == "--mute") o.mute = true;
        else if (a == "--speed") { if (!value(o.speed)) return false; }
        else if (a == "--volume") { if (!value(v)) return false; o.volume = static_cast<int>(v); }
        else if (a == "--seek") { if (!value(o.seek)) return false; }
        else if (a == "--pause-at") { if (!value(o.pauseAt)) return false; }
        else if (a == "--resume-at") { if (!value(o.resumeAt)) return false; }
        else if (a == "--seconds") { if (!value(o.seconds)) return false; }
        else if (a == "--presented") o.presented = true;
        else if (a == "--drop-times") o.dropTimes = true;
        else if (!a.empty() && a[0] != '-' && o.file.empty()) o.file = a;
        else return false;
    }
    return !o.file.empty() && o.speed > 0;
}

using Clock = std::chrono::steady_clock;

// What the screen and the audio device present, each with the wall time it
// is presented at. Pictures come from the player's play thread, sound from
// SDL's audio thread.
struct PresentedTap {
    Clock::time_point origin = Clock::now();
    std::mutex lock;              // guards flashes and beeps
    std::vector<double> flashes;  // seconds since origin
    std::vector<double> beeps;

    // Pictures. The brightness of the picture drawn since the last present
    // (-1: none drawn), and of the last one presented (play thread only).
    std::atomic<int> drawnBright{-1};
    bool shownBright = false;

    // Sound: the callback the player gave the device, and the device.
    SDL_AudioCallback playerCallback = nullptr;
    void* playerUserdata = nullptr;
    int freq = 0;
    int channels = 0;
    bool s16 = false;
    // Seconds of sound the device still holds when it is handed a buffer.
    double held = 0;
    std::int64_t quietFrames = 0;  // audio thread only: quiet sample frames in a row

    double Now() const { return std::chrono::duration<double>(Clock::now() - origin).count(); }
};

PresentedTap gTap;
decltype(orivant::media::SDL_OpenAudioDevice) gOpenAudioDevice = nullptr;
decltype(orivant::media::SDL_RenderPresent) gRenderPresent = nullptr;

// A sample at a fifth of full scale or more is sound; a beep begins with
// such a sample after at least 0.2 s without one.
constexpr int kLoud = 32767 / 5;
constexpr double kQuietBeforeBeep = 0.2;

void SDLCALL TapAudioCallback(void* /*userdata*/, Uint8* stream, int len) {
    gTap.playerCallback(gTap.playerUserdata, stream, len);
    // Handed to the device now; it plays after what it still holds.
    const double handed = gTap.Now() + gTap.held;
    if (!gTap.s16 || gTap.channels <= 0 || gTap.freq <= 0) return;
    const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
    const int frames = len / (2 * gTap.channels);
    for (int i = 0; i < frames; ++i) {
        int peak = 0;
        for (int c = 0; c < gTap.channels; ++c) peak = std::max(peak, std::abs(int{samples[i * gTap.channels + c]}));
        if (peak < kLoud) {
            ++gTap.quietFrames;
            continue;
        }
        if (gTap.quietFrames >= kQuietBeforeBeep * gTap.freq) {
            std::lock_guard guard(gTap.lock);
            gTap.beeps.push_back(handed + static_cast<double>(i) / gTap.freq);
        }
        gTap.quietFrames = 0;
    }
}

SDL_AudioDeviceID SDLCALL TapOpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                             SDL_AudioSpec* obtained, int allowed_changes) {
    SDL_AudioSpec wanted = *desired;
    gTap.playerCallback = desired->callback;
    gTap.playerUserdata = desired->userdata;
    wanted.callback = TapAudioCallback;
    wanted.userdata = nullptr;
    const SDL_AudioDeviceID id = gOpenAudioDevice(device, iscapture, &wanted, obtained, allowed_changes);
    if (id) {
        gTap.freq = obtained->freq;
        gTap.channels = obtained->channels;
        gTap.s16 = obtained->format == AUDIO_S16SYS;
        // SDL's disk and dummy drivers take a buffer at once (written out
        // or dropped) and then wait for its duration: nothing of an earlier
        // buffer is left when the next is handed over. Any other driver is
        // taken to hold one more buffer, as SDL's double buffering does.
        const char* driver = orivant::media::SDL_GetCurrentAudioDriver();
        const bool direct = driver && (std::string(driver) == "disk" || std::string(driver) == "dummy");
        gTap.held = direct || obtained->freq <= 0 ? 0.0 : static_cast<double>(obtained->samples) / obtained->freq;
        // The sound starts quiet: a beep at its very start counts.
        gTap.quietFrames = static_cast<std::int64_t>(kQuietBeforeBeep * obtained->freq);
    }
    return id;
}

void SDLCALL TapRenderPresent(SDL_Renderer* renderer) {
    gRenderPresent(renderer);
    const double shown = gTap.Now();
    const int bright = gTap.drawnBright.exchange(-1);
    if (bright < 0) return;  // the same picture again
    if (bright == 1 && !gTap.shownBright) {
        std::lock_guard guard(gTap.lock);
        gTap.flashes.push_back(shown);
    }
    gTap.shownBright = bright == 1;
}

// The picture about to be drawn: bright when its centre is.
void NotePicture(TCustomPlayer& player) {
    std::int64_t pts = -1;
    const QImage picture = player.CurrentFrame(pts);
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0) return;
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    gTap.drawnBright = qGray(centre) >= 128 ? 1 : 0;
}

void InstallPresentedTap() {
    gOpenAudioDevice = orivant::media::SDL_OpenAudioDevice;
    orivant::media::SDL_OpenAudioDevice = TapOpenAudioDevice;
    gRenderPresent = orivant::media::SDL_RenderPresent;
    orivant::media::SDL_RenderPresent = TapRenderPresent;
}

// Each flash with the nearest beep, when one is within a quarter second:
// the sound's lead (negative) or lag (positive) in milliseconds.
std::vector<double> PresentedOffsets() {
    std::lock_guard guard(gTap.lock);
    std::vector<double> offsets;
    for (double f : gTap.flashes) {
        double best = 1e9;
        for (double b : gTap.beeps)
            if (std::fabs(b - f) < std::fabs(best)) best = b - f;
        if (std::fabs(best) < 0.25) offsets.push_back(best * 1000.0);
    }
    return offsets;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each event line as it happens
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: orivant-mediaplay [--memory] [--speed X] [--volume N] [--mute] [--seek S] "
                     "[--pause-at S --resume-at S] [--seconds N] [--presented] [--drop-times] FILE\n");
        return 2;
    }

    TFFPlayer player;
    if (!player.LoadAVLib("")) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
    if (o.presented) InstallPresentedTap();
    player.SetAudioVolume(o.volume);
    player.SetMute(o.mute);
    if (o.speed != 1.0) {
        player.SetPlaybackSpeed(o.speed);
        player.SetSyncType(stExternal);
    }

    // The file served the way the shell serves a course: through the
    // memory-access adapter, its events on the main thread.
    TMemoryAccessAdapter adapter;
    std::ifstream in;
    std::string url = o.file;
    if (o.memory) {
        in.open(o.file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", o.file.c_str());
            return 1;
        }
        adapter.SetOnRead([&in](TCustomEventStream&, std::span<std::byte> buffer) {
            in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
            const auto n = in.gcount();
            in.clear();
            return static_cast<int>(n);
        });
        adapter.SetOnSeek([&in](TCustomEventStream&, std::int64_t offset, TSeekOrigin origin) -> std::int64_t {
            in.clear();
            in.seekg(offset, origin == soBeginning ? std::ios::beg : origin == soCurrent ? std::ios::cur : std::ios::end);
            return in ? static_cast<std::int64_t>(in.tellg()) : -1;
        });
        RegisterMemoryProtocol();
        url = MemoryURL(adapter.Stream());
    }

    std::vector<double> offsets;  // milliseconds, one per picture drawn
    int dropsSeen = 0;
    const auto opened = std::chrono::steady_clock::now();
    player.OnVideoRender = [&offsets, &o, &dropsSeen, opened](TCustomPlayer& p) {
        const double off = p.LastAVOffset();
        if (!std::isnan(off)) offsets.push_back(std::fabs(off) * 1000.0);
        if (o.presented) NotePicture(p);
        if (o.dropTimes) {
            // Where a drop happened: the picture drawn after it, its offset
            // from the sound, and the wall time since the open.
            const int drops = p.FramesDropped();
            if (drops > dropsSeen) {
                std::printf("drop count=%d next_shown_us=%lld av_offset_ms=%.1f wall_ms=%.0f\n", drops,
                            static_cast<long long>(p.LastShownPTS()), off * 1000.0,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened)
                                .count());
                dropsSeen = drops;
            }
        }
    };
    bool paused = false, resumed = false, ended = false;
    // Wall time of the playback itself: from its start to its end (or to
    // the stop), without loading the libraries and opening the input.
    auto start = std::chrono::steady_clock::now();
    auto finish = start;
    bool finished = false;
    auto markEnd = [&] {
        if (finished) return;
        finished = true;
        finish = std::chrono::steady_clock::now();
    };

    player.OnFileOpen = [&](TCustomPlayer&, std::int64_t duration, int w, int h, int& sw, int& sh) {
        start = std::chrono::steady_clock::now();
        std::printf("open duration_us=%lld width=%d height=%d\n", static_cast<long long>(duration), w, h);
        sw = std::max(w, 0);
        sh = std::max(h, 0);
        if (o.seek >= 0)
            QTimer::singleShot(0, &app, [&] { player.Seek(static_cast<std::int64_t>(o.seek * 1000000), {}, false); });
    };
    player.OnPosition = [&](TCustomPlayer&, std::int64_t pts) {
        std::printf("position us=%lld\n", static_cast<long long>(pts));
        if (o.pauseAt >= 0 && !paused && pts >= o.pauseAt * 1000000) {
            paused = true;
            QTimer::singleShot(0, &app, [&] {
                player.Pause();
                const double hold = std::max(0.0, o.resumeAt - o.pauseAt);
                QTimer::singleShot(static_cast<int>(hold * 1000), &app, [&] {
                    resumed = true;
                    player.Resume();
                });
            });
        }
    };
    player.OnState = [&](TCustomPlayer&, TPlayState s) {
        std::printf("state %s\n", StateName(s));
        if (s == psEnd || s == psStop) markEnd();
        if (s == psEnd && !ended) {
            ended = true;
            QTimer::singleShot(0, &app, [&] { player.Stop(false); });
        }
        if (s == psStop) QTimer::singleShot(0, &app, [&] { app.quit(); });
    };
    player.OnOpenFailed = [&](TCustomPlayer&) { QTimer::singleShot(0, &app, [&] { app.exit(1); }); };

    if (!player.Open(url, nullptr, false)) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
    if (o.seconds > 0)
        QTimer::singleShot(static_cast<int>(o.seconds * 1000), &app, [&] { player.Stop(false); });
    const int rc = app.exec();
    player.Stop(true);
    markEnd();
    const double wallSeconds = std::chrono::duration<double>(finish - start).count();
    (void)resumed;

    double median = 0, worst = 0;
    if (!offsets.empty()) {
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        median = sorted[sorted.size() / 2];
        worst = sorted.back();
    }
    std::printf("summary frames_shown=%d frames_dropped=%d av_offset_ms_median=%.1f av_offset_ms_max=%.1f wall_s=%.3f\n",
                player.FramesShown(), player.FramesDropped(), median, worst, wallSeconds);
    if (o.presented) {
        const std::vector<double> signedOffsets = PresentedOffsets();
        std::vector<double> sizes;
        double sum = 0;
        for (double v : signedOffsets) {
            sizes.push_back(std::fabs(v));
            sum += v;
        }
        std::sort(sizes.begin(), sizes.end());
        std::size_t flashes = 0, beeps = 0;
        {
            std::lock_guard guard(gTap.lock);
            flashes = gTap.flashes.size();
            beeps = gTap.beeps.size();
        }
        std::printf("presented flashes=%zu beeps=%zu pairs=%zu presented_offset_ms_median=%.1f "
                    "presented_offset_ms_max=%.1f presented_offset_ms_mean_signed=%.1f\n",
                    flashes, beeps, sizes.size(), sizes.empty() ? 0.0 : sizes[sizes.size() / 2],
                    sizes.empty() ? 0.0 : sizes.back(), sizes.empty() ? 0.0 : sum / static_cast<double>(sizes.size()));
    }
    if (rc != 0) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return rc;
    }
    return 0;
}

