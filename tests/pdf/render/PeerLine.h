#pragma once
// The line a rendered page is held to against the peers: rendered by us,
// by pdftoppm (the reference) and by mutool draw, our luma PSNR against
// pdftoppm must be no worse than mutool's less 3 dB, and our share of pixels
// within tolerance no more than 2 points below mutool's. The measure is the
// one bench/orivant-pagecmp prints (luma after a 2x box downscale; within
// means within 25% of full scale).

#include "RenderCompare.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace orivant::test {

struct PeerScore {
    double Psnr = 0;
    double Within = 0;
};

inline PeerScore ScoreAgainst(const QImage& A, const QImage& B) {
    const int w = std::max(1, std::min(A.width(), B.width()) / 2);
    const int h = std::max(1, std::min(A.height(), B.height()) / 2);
    if (A.isNull() || B.isNull()) return {};
    const auto luma = [](const QImage& I, int x, int y) {
        double sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const QRgb c = I.pixel(std::min(2 * x + dx, I.width() - 1), std::min(2 * y + dy, I.height() - 1));
                sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            }
        return sum / 4;
    };
    double se = 0;
    size_t within = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = luma(A, x, y) - luma(B, x, y);
            se += d * d;
            if (std::abs(d) <= 0.25 * 255) ++within;
        }
    const double n = double(w) * h;
    const double mse = se / n;
    return {mse > 0 ? std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse)) : 99.0, within / n};
}

inline QImage RenderPeerPage(const std::filesystem::path& file, int page, int dpi, bool mutool) {
    const std::string n = std::to_string(page);
    const std::filesystem::path out =
        file.parent_path() / (file.stem().string() + (mutool ? "-mutool-" : "-poppler-") + n + "-" + std::to_string(dpi));
    if (mutool)
        run({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", out.string() + ".png", file.string(), n});
    else
        run({"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-f", n, "-l", n, "-singlefile", "-png", file.string(),
             out.string()});
    return QImage(QString::fromStdString(out.string() + ".png"));
}

// Checks the line for one page; the scores go to the log. Where mutool and
// pdftoppm agree beyond 45 dB the bar stays at 42 dB: past that the pages
// are the same to the eye, and the last dBs measure rounding.
inline void ExpectAtPeerLine(const std::filesystem::path& file, int page, int dpi, const std::string& what) {
    const QImage ours = RenderFile(file, dpi, page).Image;
    const QImage poppler = RenderPeerPage(file, page, dpi, false);
    const QImage mutool = RenderPeerPage(file, page, dpi, true);
    ASSERT_FALSE(ours.isNull()) << what;
    ASSERT_FALSE(poppler.isNull()) << what;
    ASSERT_FALSE(mutool.isNull()) << what;
    const PeerScore o = ScoreAgainst(ours, poppler), m = ScoreAgainst(mutool, poppler);
    std::cout << what << " page " << page << " at " << dpi << " dpi: ours psnr " << o.Psnr << " within " << o.Within
              << ", mutool psnr " << m.Psnr << " within " << m.Within << "\n";
    EXPECT_GE(o.Psnr, std::min(m.Psnr, 45.0) - 3) << what << " page " << page << " at " << dpi << " dpi";
    EXPECT_GE(o.Within, m.Within - 0.02) << what << " page " << page << " at " << dpi << " dpi";
}

}  // namespace orivant::test
