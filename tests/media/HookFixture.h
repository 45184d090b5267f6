/*
 * Generates one clip per test process, plays it through a player whose handlers note the end of
 * playback and can override the picture size, and scores a rendered picture against ffmpeg's.
 * SetUp makes the clip before the test body runs. PSNR takes the raw bytes of FirstPictureBGRA, so
 * both need the same w and h.
 */
#pragma once
// A player on a short generated clip with sound, for tests of what the
// application hooks into playback: the clip, a main-thread pump, and
// comparisons with ffmpeg's own conversion of the first picture.

#include "FFPlay.h"

#include "EngineFixture.h"
#include "EventPump.h"
#include "FFLoad.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace orivant::media::test {

struct HookClips {
    orivant::test::TempDir dir;
    std::filesystem::path av;  // 1 s, 320x240 at 25 pictures a second, 44.1 kHz stereo sound
};

inline const HookClips& Clips() {
    // Allocated once and never deleted, so the reference stays valid until the process exits.
    static HookClips* clips = [] {
        auto* c = new HookClips;
        c->av = c->dir.path() / "av.mp4";
        const auto r = orivant::test::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f",
             "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-c:a", "aac", c->av.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return c;
    }();
    return *clips;
}

inline bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

class HookPlayer : public TFFPlayer {
public:
    HookPlayer() {
        OnState = [this](TCustomPlayer&, TPlayState s) {
            if (s == psEnd) Ended = true;
        };
        OnFileOpen = [this](TCustomPlayer&, std::int64_t, int, int, int& sw, int& sh) {
            // WantW alone decides: at 0 the sizes passed in stay as they are.
            if (WantW > 0) {
                sw = WantW;
                sh = WantH;
            }
        };
    }
    // The handlers use members of this class, which are gone when the base destructor runs, so
    // playback stops here first.
    ~HookPlayer() override { Stop(true); }
    bool OpenClip(const std::string& url, bool paused) {
        FOptions.opt_default("threads", "1");
        return Open(url, nullptr, paused);
    }
    std::atomic<bool> Ended{false};
    int WantW = 0, WantH = 0;
};

class HookTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ORIVANT_REQUIRE_TOOL("ffmpeg");
        Clips();
    }
};

inline std::string FirstPictureBGRA(const std::filesystem::path& file, int w, int h) {
    const auto ref = orivant::test::run({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-vf",
                                         "scale=" + std::to_string(w) + ":" + std::to_string(h), "-pix_fmt", "bgra",
                                         "-f", "rawvideo", "-"});
    EXPECT_EQ(ref.exitCode, 0) << ref.err;
    return ref.out;
}

// Compares the w by h area of ours starting at x0, y0 with tightly packed rows of four bytes a
// pixel, skipping the fourth byte. A difference of 1 in every compared byte gives an mse of 1,
// about 48.1 dB; identical pictures give 99, avoiding a division by zero.
inline double PSNR(const QImage& ours, const std::string& bgra, int x0, int y0, int w, int h) {
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const auto* line = ours.constScanLine(y0 + y) + 4 * x0;
        const auto* ref = reinterpret_cast<const std::uint8_t*>(bgra.data()) + 4 * w * y;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(line[4 * x + c]) - double(ref[4 * x + c]);
                sum += d * d;
            }
    }
    const double mse = sum / (3.0 * w * h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace orivant::media::test
