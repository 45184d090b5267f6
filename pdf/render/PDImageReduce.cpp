#include "PDImageReduce.h"

#include "PDImageRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace {

// B, G, R, A bytes are ARGB32 words on a little-endian machine.
void Premultiply(uint8_t* ARow, int32_t AWidth) {
    auto* px = reinterpret_cast<QRgb*>(ARow);
    for (int32_t x = 0; x < AWidth; ++x)
        if (qAlpha(px[x]) != 255) px[x] = qPremultiply(px[x]);
}

// Averages in two passes: the source rows of a target row are summed
// column by column as they come (a plain run over the row), and only the
// finished sums are gathered into target columns.
template <typename Acc>
void Average(TqzPDImageRows& ARows, QImage& AOut) {
    const int32_t sw = ARows.Width(), sh = ARows.Height(), ch = ARows.Channels();
    const int32_t tw = AOut.width(), th = AOut.height();
    const size_t rowBytes = static_cast<size_t>(sw) * static_cast<size_t>(ch);
    // Target column t takes the source columns starts[t] ... starts[t + 1] - 1.
    std::vector<int32_t> starts(static_cast<size_t>(tw) + 1);
    for (int32_t t = 0; t <= tw; ++t) starts[size_t(t)] = int32_t((int64_t(t) * sw + tw - 1) / tw);
    std::vector<uint8_t> row(rowBytes);
    std::vector<Acc> sums(rowBytes, 0);
    int32_t target = 0, rowsIn = 0;
    auto flush = [&] {
        uint8_t* out = AOut.scanLine(target);
        for (int32_t t = 0; t < tw; ++t) {
            const int32_t from = starts[size_t(t)], to = starts[size_t(t) + 1];
            // Every block holds at least one pixel (the target is no larger
            // than the source); a multiply is cheaper than a division.
            const double scale = 1.0 / (double(to - from) * double(rowsIn));
            for (int32_t c = 0; c < ch; ++c) {
                Acc s = 0;
                for (int32_t x = from; x < to; ++x) s += sums[size_t(x) * ch + c];
                out[size_t(t) * ch + c] = uint8_t(std::min(255.0, double(s) * scale + 0.5));
            }
        }
        std::fill(sums.begin(), sums.end(), Acc(0));
    };
    for (int32_t y = 0; y < sh; ++y) {
        if (!ARows.Next(row)) std::fill(row.begin(), row.end(), uint8_t(0));
        if (ch == 4) Premultiply(row.data(), sw);
        const int32_t t = int32_t(int64_t(y) * th / sh);
        if (t != target) {
            flush();
            target = t;
            rowsIn = 0;
        }
        ++rowsIn;
        const uint8_t* in = row.data();
        Acc* sum = sums.data();
        for (size_t i = 0; i < rowBytes; ++i) sum[i] += in[i];
    }
    flush();
}

}  // namespace

QImage ReduceImageRows(TqzPDImageRows& ARows, int32_t AWidth, int32_t AHeight) {
    const int32_t sw = ARows.Width(), sh = ARows.Height(), ch = ARows.Channels();
    if (sw <= 0 || sh <= 0 || (ch != 1 && ch != 4)) return {};
    const int32_t tw = std::clamp(AWidth, 1, sw), th = std::clamp(AHeight, 1, sh);
    QImage out(tw, th, ch == 1 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    if (tw == sw && th == sh) {
        for (int32_t y = 0; y < sh; ++y) {
            uint8_t* line = out.scanLine(y);
            if (!ARows.Next(std::span<uint8_t>(line, size_t(sw) * size_t(ch))))
                std::memset(line, 0, size_t(sw) * size_t(ch));
            if (ch == 4) Premultiply(line, sw);
        }
        return out;
    }
    // The largest block's sum must fit the accumulator.
    const uint64_t block = uint64_t((sw + tw - 1) / tw + 1) * uint64_t((sh + th - 1) / th + 1);
    if (block * 255 <= std::numeric_limits<uint32_t>::max())
        Average<uint32_t>(ARows, out);
    else
        Average<uint64_t>(ARows, out);
    return out;
}
