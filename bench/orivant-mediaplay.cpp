// Plays one media file headless through the player component and prints
// what the application would see: one line per event, then a summary of
// the pictures shown and dropped and of the audio/video offset.
//
//   orivant-mediaplay [--memory] [--speed X] [--volume N] [--mute] [--seek S]
//                     [--pause-at S --resume-at S] [--seconds N] FILE

#include "BenchTool.h"
#include "FFLoad.h"
#include "FFPlay.h"
#include "MemoryAccess.h"
#include "MemoryProtocol.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
        else if (!a.empty() && a[0] != '-' && o.file.empty()) o.file = a;
        else return false;
    }
    return !o.file.empty() && o.speed > 0;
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
                     "[--pause-at S --resume-at S] [--seconds N] FILE\n");
        return 2;
    }

    TFFPlayer player;
    if (!player.LoadAVLib("")) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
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
    player.OnVideoRender = [&offsets](TCustomPlayer& p) {
        const double off = p.LastAVOffset();
        if (!std::isnan(off)) offsets.push_back(std::fabs(off) * 1000.0);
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
    if (rc != 0) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return rc;
    }
    return 0;
}

