#include "PDImageReduce.h"

#include "PDImageRows.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <span>
#include <vector>

namespace {

// B, G, R, A bytes are ARGB32 words on a little-endian machine.
void Premultiply(uint8_t* ARow, int32_t AWidth) {
    auto* px = reinterpret_cast<QRgb*>(ARow);
    for (int32_t x = 0; x < AWidth; ++x)
        if (qAlpha(px[x]) != 255) px[x] = qPremultiply(px[x]);
}

// Each target pixel covers a rectangle of source pixels, part pixels at
// its edges counted by the share of them it covers: a weighted sum, the
// weights of a target pixel adding up to one. Two passes: the source rows
// are added into the target rows they fall on as they come (a row across a
// boundary into both), and only finished rows are gathered into target
// columns.
void Average(TqzPDImageRows& ARows, QImage& AOut) {
    const int32_t sw = ARows.Width(), sh = ARows.Height(), ch = ARows.Channels();
    const int32_t tw = AOut.width(), th = AOut.height();
    const size_t rowBytes = static_cast<size_t>(sw) * static_cast<size_t>(ch);
    // Target column t takes source columns first[t] ... first[t] + count
    // - 1 with the weights from weight[at[t]] on.
    const double rx = double(sw) / tw;
    std::vector<int32_t> first(static_cast<size_t>(tw)), count(static_cast<size_t>(tw));
    std::vector<size_t> at(static_cast<size_t>(tw));
    std::vector<float> weight;
    for (int32_t t = 0; t < tw; ++t) {
        const double left = t * rx, right = std::min(double(sw), (t + 1) * rx);
        const int32_t x0 = int32_t(left), x1 = std::min(sw, int32_t(std::ceil(right - 1e-9)));
        first[size_t(t)] = x0;
        count[size_t(t)] = std::max(1, x1 - x0);
        at[size_t(t)] = weight.size();
        for (int32_t x = x0; x < x0 + count[size_t(t)]; ++x)
            weight.push_back(float(std::max(0.0, std::min(double(x + 1), right) - std::max(double(x), left)) / rx));
    }
    const double ry = double(sh) / th;
    std::vector<uint8_t> row(rowBytes);
    std::vector<float> current(rowBytes, 0), next(rowBytes, 0);
    int32_t target = 0;
    auto flush = [&] {
        uint8_t* out = AOut.scanLine(target);
        for (int32_t t = 0; t < tw; ++t) {
            const float* w = weight.data() + at[size_t(t)];
            const float* from = current.data() + size_t(first[size_t(t)]) * ch;
            for (int32_t c = 0; c < ch; ++c) {
                float v = 0;
                for (int32_t k = 0; k < count[size_t(t)]; ++k) v += w[k] * from[size_t(k) * ch + c];
                out[size_t(t) * ch + c] = uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
            }
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0.0f);
        ++target;
    };
    for (int32_t y = 0; y < sh; ++y) {
        if (!ARows.Next(row)) std::fill(row.begin(), row.end(), uint8_t(0));
        if (ch == 4) Premultiply(row.data(), sw);
        const int32_t t = int32_t(int64_t(y) * th / sh);
        while (target < t) flush();
        // The share of this row below the target row's lower edge goes to the next.
        const double edge = (t + 1) * ry;
        const double inside = std::min(1.0, edge - y);
        const float w0 = float(inside / ry), w1 = float((1.0 - inside) / ry);
        const uint8_t* in = row.data();
        float* sum = current.data();
        for (size_t i = 0; i < rowBytes; ++i) sum[i] += w0 * in[i];
        if (w1 > 1e-6f && t + 1 < th) {
            float* spill = next.data();
            for (size_t i = 0; i < rowBytes; ++i) spill[i] += w1 * in[i];
        }
    }
    while (target < th) flush();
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
    Average(ARows, out);
    return out;
}
