// Compares two renderings of a page: prints the luma PSNR after a 2x box
// downscale (so half-pixel differences of anti-aliasing weigh little) and
// the share of downscaled pixels whose luma lies within 25% of the other's.
// Images of different sizes are compared over their common area.
// With --inside RECTS ("x y w h" a line, pixels of A) both figures are also
// given for the pixels inside those rectangles and for the rest.
//
//   orivant-pagecmp A.ppm B.ppm [--inside RECTS]

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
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

struct Figures {
    double se = 0;
    size_t within = 0, count = 0;
    void Add(double d) {
        se += d * d;
        if (std::abs(d) <= 0.25 * 255) ++within;
        ++count;
    }
    double Psnr() const {
        const double mse = count ? se / count : 0;
        return mse > 0 ? std::min(10 * std::log10(255.0 * 255.0 / mse), 99.0) : 99.0;
    }
    double Within() const { return count ? double(within) / count : 1.0; }
};

struct Box {
    int x, y, w, h;
};

}  // namespace

int main(int argc, char** argv) {
    const bool split = argc == 5 && std::string(argv[3]) == "--inside";
    if (argc != 3 && !split) {
        std::fprintf(stderr, "usage: orivant-pagecmp A.ppm B.ppm [--inside RECTS]\n");
        return 2;
    }
    std::vector<Box> boxes;
    if (split) {
        std::ifstream in(argv[4]);
        if (!in) {
            std::fprintf(stderr, "orivant-pagecmp: cannot read %s\n", argv[4]);
            return 1;
        }
        for (Box b{}; in >> b.x >> b.y >> b.w >> b.h;) boxes.push_back(b);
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
    Figures all, inside, outside;
    for (size_t i = 0; i < la.size(); ++i) {
        const double d = la[i] - lb[i];
        all.Add(d);
        if (!split) continue;
        // A halved pixel belongs to a rectangle when its centre does.
        const int cx = 2 * static_cast<int>(i % size_t(w)) + 1, cy = 2 * static_cast<int>(i / size_t(w)) + 1;
        const bool in = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
            return cx >= b.x && cx < b.x + b.w && cy >= b.y && cy < b.y + b.h;
        });
        (in ? inside : outside).Add(d);
    }
    std::printf("psnr=%.2f within=%.4f", all.Psnr(), all.Within());
    if (split)
        std::printf(" inside_psnr=%.2f inside_within=%.4f outside_psnr=%.2f outside_within=%.4f", inside.Psnr(),
                    inside.Within(), outside.Psnr(), outside.Within());
    std::printf("\n");
    return 0;
}
