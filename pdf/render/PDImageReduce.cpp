#include "PDImageReduce.h"

#include "PDImageRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace {

// B, G, R, A bytes are ARGB32 words on a little-endian machine.
void Premultiply(uint8_t* ARow, int32_t AWidth) {
    auto* px = reinterpret_cast<QRgb*>(ARow);
    for (int32_t x = 0; x < AWidth; ++x)
        if (qAlpha(px[x]) != 255) px[x] = qPremultiply(px[x]);
}

// Source row ARow averaged across into target columns AOut: target column
// t is the weighted sum of source columns AFirst[t] ... AFirst[t] +
// ACount[t] - 1. The channel count is fixed per call so that the loops
// over channels unroll.
template <int Ch>
void Across(const uint8_t* ARow, const int32_t* AFirst, const int32_t* ACount, const size_t* AAt, const float* AWeight,
            int32_t ATargetWidth, float* AOut) {
    for (int32_t t = 0; t < ATargetWidth; ++t) {
        const float* w = AWeight + AAt[t];
        const uint8_t* from = ARow + size_t(AFirst[t]) * Ch;
        float v[Ch] = {};
        for (int32_t k = 0; k < ACount[t]; ++k)
            for (int c = 0; c < Ch; ++c) v[c] += w[k] * from[size_t(k) * Ch + c];
        for (int c = 0; c < Ch; ++c) AOut[size_t(t) * Ch + c] = v[c];
    }
}

// Across<4> for the rows of an image mask, from the row's bits: a
// painting pixel is the opaque fill colour F and any other pixel 0, so
// target column t sums w[k] * F over its painting source columns k in
// order (adding 0 for the others changes nothing). The weights between a
// column's first and last source columns are all one value, so what the
// sum holds after its first column and the painting middle ones depends
// only on whether the first paints and how many of the middle ones do:
// that is tabled once, and a row needs per target column two bits and a
// count of set bits, never a pixel unpacked. The same float operations in
// the same order as Across<4>, so the same values to the bit.
class PaintedAcross {
    // Set bits per byte value (the build targets processors without a
    // population count instruction, where the builtin is a library call).
    static constexpr auto BitsIn = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 1; i < 256; ++i) t[size_t(i)] = uint8_t((i & 1) + t[size_t(i >> 1)]);
        return t;
    }();

public:
    // False (and unusable) when some column's middle weights differ.
    PaintedAcross(const uint8_t (&AFill)[4], const std::vector<int32_t>& AFirst, const std::vector<int32_t>& ACount,
                  const std::vector<size_t>& AAt, const std::vector<float>& AWeight)
        : FFirst(AFirst), FCount(ACount) {
        const size_t tw = AFirst.size();
        FTableAt.resize(tw);
        FLast.resize(tw * 4);
        for (size_t t = 0; t < tw; ++t) {
            const float* w = AWeight.data() + AAt[t];
            const int32_t n = ACount[t], mids = std::max(0, n - 2);
            for (int32_t k = 2; k < n - 1; ++k)
                if (w[k] != w[1]) return;
            FTableAt[t] = FTable.size();
            for (int e = 0; e < 2; ++e) {
                float v[4] = {};
                for (int c = 0; c < 4; ++c)
                    if (e) v[c] += w[0] * AFill[c];
                for (int32_t m = 0; m <= mids; ++m) {
                    if (m > 0)
                        for (int c = 0; c < 4; ++c) v[c] += w[1] * AFill[c];
                    FTable.insert(FTable.end(), v, v + 4);
                }
            }
            for (int c = 0; c < 4; ++c) FLast[t * 4 + size_t(c)] = n > 1 ? w[n - 1] * AFill[c] : 0.0f;
        }
        FOk = true;
    }

    bool Ok() const { return FOk; }

    // Row ABits (at least one spare zero byte after its last) across into
    // AOut, as Across<4> gives the unpacked row.
    void Across(const uint8_t* ABits, int32_t AWidth, float* AOut) {
        const size_t bytes = (size_t(AWidth) + 7) / 8;
        FBefore.resize(bytes + 1);
        uint32_t sum = 0;
        for (size_t i = 0; i <= bytes; ++i) {
            FBefore[i] = sum;
            if (i < bytes) sum += BitsIn[ABits[i]];
        }
        // Set bits before bit AX.
        auto before = [&](int64_t AX) {
            const uint32_t partial = (AX & 7) ? uint32_t(ABits[AX >> 3] >> (8 - (AX & 7))) : 0u;
            return FBefore[size_t(AX >> 3)] + BitsIn[partial];
        };
        auto bit = [&](int64_t AX) { return (ABits[AX >> 3] >> (7 - (AX & 7))) & 1; };
        for (size_t t = 0; t < FFirst.size(); ++t) {
            const int64_t x0 = FFirst[t], n = FCount[t];
            const int mids = int(std::max<int64_t>(0, n - 2));
            const int e = bit(x0);
            const int m = n > 2 ? int(before(x0 + n - 1) - before(x0 + 1)) : 0;
            const float* v = FTable.data() + FTableAt[t] + size_t(e * (mids + 1) + m) * 4;
            float* out = AOut + t * 4;
            if (n > 1 && bit(x0 + n - 1)) {
                for (int c = 0; c < 4; ++c) out[c] = v[c] + FLast[t * 4 + size_t(c)];
            } else {
                for (int c = 0; c < 4; ++c) out[c] = v[c];
            }
        }
    }

private:
    const std::vector<int32_t>& FFirst;
    const std::vector<int32_t>& FCount;
    std::vector<size_t> FTableAt;
    std::vector<float> FTable;  // per column: [first paints][painting middles][channel]
    std::vector<float> FLast;   // per column and channel: the last column's share
    std::vector<uint32_t> FBefore;
    bool FOk = false;
};

// Each target pixel covers a rectangle of source pixels, part pixels at
// its edges counted by the share of them it covers: a weighted sum, the
// weights of a target pixel adding up to one. Each source row is first
// averaged across into a row of target columns (so nothing kept is wider
// than the target), then added into the target rows it falls on. A run of
// equal source rows (rows past the end of the data, the rows of a small
// image spread over a large mask) is averaged across once and weighs by
// its height: the work follows the rows the data holds, not the rows the
// image declares.
void Average(TqzPDImageRows& ARows, QImage& AOut) {
    const int32_t sw = ARows.Width(), sh = ARows.Height(), ch = ARows.Channels();
    const int32_t tw = AOut.width(), th = AOut.height();
    const size_t rowBytes = static_cast<size_t>(sw) * static_cast<size_t>(ch);
    const size_t targetValues = static_cast<size_t>(tw) * static_cast<size_t>(ch);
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
    // An image mask is read as bits, not unpacked.
    uint8_t fill[4] = {};
    std::unique_ptr<PaintedAcross> painted;
    if (ch == 4 && ARows.PaintsOneColour(fill)) {
        painted = std::make_unique<PaintedAcross>(fill, first, count, at, weight);
        if (!painted->Ok()) painted.reset();
    }
    std::vector<uint8_t> row(painted ? (size_t(sw) + 7) / 8 + 1 : rowBytes);
    std::vector<float> across(targetValues), partial(targetValues, 0.0f);
    int32_t partialRow = -1;  // the target row partial gathers, or none
    auto store = [&](int32_t ATarget, const std::vector<float>& AValues) {
        uint8_t* out = AOut.scanLine(ATarget);
        for (size_t i = 0; i < targetValues; ++i) out[i] = uint8_t(std::clamp(AValues[i] + 0.5f, 0.0f, 255.0f));
    };
    for (int32_t y = 0; y < sh;) {
        if (painted) {
            if (!ARows.NextPainted(row)) std::fill(row.begin(), row.end(), uint8_t(0));
            painted->Across(row.data(), sw, across.data());
        } else {
            if (!ARows.Next(row)) std::fill(row.begin(), row.end(), uint8_t(0));
            if (ch == 4) Premultiply(row.data(), sw);
            (ch == 4 ? Across<4> : Across<1>)(row.data(), first.data(), count.data(), at.data(), weight.data(), tw,
                                             across.data());
        }
        const int32_t run = 1 + ARows.SameRowsAhead();
        ARows.SkipSame(run - 1);
        // Source rows [y, y + run) against target rows [t * sh, (t + 1) * sh),
        // both scaled by th.
        const int64_t top = int64_t(y) * th, bottom = (int64_t(y) + run) * th;
        const int32_t t0 = int32_t(top / sh), t1 = int32_t((bottom + sh - 1) / sh) - 1;
        for (int32_t t = t0; t <= t1 && t < th; ++t) {
            const int64_t lo = std::max(top, int64_t(t) * sh), hi = std::min(bottom, (int64_t(t) + 1) * sh);
            if (lo >= hi) continue;
            if (lo == int64_t(t) * sh && hi == (int64_t(t) + 1) * sh) {
                store(t, across);  // the target row lies within the run
                continue;
            }
            if (partialRow != t) {
                if (partialRow >= 0) store(partialRow, partial);
                std::fill(partial.begin(), partial.end(), 0.0f);
                partialRow = t;
            }
            const float share = float(double(hi - lo) / double(sh));
            for (size_t i = 0; i < targetValues; ++i) partial[i] += share * across[i];
            if (hi == (int64_t(t) + 1) * sh) {
                store(t, partial);
                partialRow = -1;
            }
        }
        y += run;
    }
    if (partialRow >= 0) store(partialRow, partial);
}

}  // namespace

QImage ReduceImageRows(TqzPDImageRows& ARows, int32_t AWidth, int32_t AHeight) {
    const int32_t sw = ARows.Width(), sh = ARows.Height(), ch = ARows.Channels();
    if (sw <= 0 || sh <= 0 || (ch != 1 && ch != 4)) return {};
    const int32_t tw = std::clamp(AWidth, 1, sw), th = std::clamp(AHeight, 1, sh);
    QImage out(tw, th, ch == 1 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    if (tw == sw && th == sh) {
        const size_t rowBytes = size_t(sw) * size_t(ch);
        for (int32_t y = 0; y < sh;) {
            uint8_t* line = out.scanLine(y);
            if (!ARows.Next(std::span<uint8_t>(line, rowBytes))) std::memset(line, 0, rowBytes);
            if (ch == 4) Premultiply(line, sw);
            // Rows known to repeat this one are copied, not made again.
            const int32_t same = ARows.SameRowsAhead();
            ARows.SkipSame(same);
            for (int32_t k = 1; k <= same; ++k) std::memcpy(out.scanLine(y + k), line, rowBytes);
            y += 1 + same;
        }
        return out;
    }
    Average(ARows, out);
    return out;
}
