// Compares two renderings of a page: prints the luma PSNR after a 2x box
// downscale (so half-pixel differences of anti-aliasing weigh little) and
// the share of downscaled pixels whose luma lies within 25% of the other's.
// Images of different sizes are compared over their common area.
//
//   orivant-pagecmp A.ppm B.ppm

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Luma of the image halved in both directions (box filter).
std::vector<double> HalfLuma(const QImage& AImage, int W, int H) {
    std::vector<double> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb c = AImage.pixel(std::min(2 * x + dx, AImage.width() - 1),
                                                std::min(2 * y + dy, AImage.height() - 1));
                    sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
                }
            out[static_cast<size_t>(y) * W + x] = sum / 4;
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orivant-pagecmp A.ppm B.ppm\n");
        return 2;
    }
    const QImage a(QString::fromLocal8Bit(argv[1]));
    const QImage b(QString::fromLocal8Bit(argv[2]));
    if (a.isNull() || b.isNull()) {
        std::fprintf(stderr, "orivant-pagecmp: cannot read %s\n", a.isNull() ? argv[1] : argv[2]);
        return 1;
    }
    const int w = std::max(1, std::min(a.width(), b.width()) / 2);
    const int h = std::max(1, std::min(a.height(), b.height()) / 2);
    const std::vector<double> la = HalfLuma(a, w, h), lb = HalfLuma(b, w, h);
    double se = 0;
    size_t within = 0;
    for (size_t i = 0; i < la.size(); ++i) {
        const double d = la[i] - lb[i];
        se += d * d;
        if (std::abs(d) <= 0.25 * 255) ++within;
    }
    const double mse = se / la.size();
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
    std::printf("psnr=%.2f within=%.4f\n", std::min(psnr, 99.0), double(within) / la.size());
    return 0;
}
