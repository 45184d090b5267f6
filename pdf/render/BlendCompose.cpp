/*
 * Carries out the PDF blend modes on Qt images. Separable modes map straight to a painter
 * composition mode. For the other four, ComposeNonSeparable walks the painted layer pixel by
 * pixel, takes layer and backdrop colours out of premultiplied form, blends them through
 * BlendNonSeparable and writes the result back at the layer's own alpha. The blending rests on two
 * steps, setting a colour's saturation and then its luminosity, with a final clip into range.
 */
#include "BlendCompose.h"

#include <algorithm>
#include <cmath>

QPainter::CompositionMode SeparableComposition(TqzBlendMode Mode) {
    switch (Mode) {
    case TqzBlendMode::Multiply: return QPainter::CompositionMode_Multiply;
    case TqzBlendMode::Screen: return QPainter::CompositionMode_Screen;
    case TqzBlendMode::Overlay: return QPainter::CompositionMode_Overlay;
    case TqzBlendMode::Darken: return QPainter::CompositionMode_Darken;
    case TqzBlendMode::Lighten: return QPainter::CompositionMode_Lighten;
    case TqzBlendMode::ColorDodge: return QPainter::CompositionMode_ColorDodge;
    case TqzBlendMode::ColorBurn: return QPainter::CompositionMode_ColorBurn;
    case TqzBlendMode::HardLight: return QPainter::CompositionMode_HardLight;
    case TqzBlendMode::SoftLight: return QPainter::CompositionMode_SoftLight;
    case TqzBlendMode::Difference: return QPainter::CompositionMode_Difference;
    case TqzBlendMode::Exclusion: return QPainter::CompositionMode_Exclusion;
    // Normal ends here too, along with the four non-separable modes.
    default: return QPainter::CompositionMode_SourceOver;
    }
}

namespace {

double Lum(const double C[3]) { return 0.3 * C[0] + 0.59 * C[1] + 0.11 * C[2]; }

// Brings a colour whose luminosity is right back into the unit cube
// without changing that luminosity.
void ClipColor(double C[3]) {
    // Each component is pulled towards the grey of the same luminosity. For (1.35, 0.35, 0.35) the
    // luminosity is 0.65 and the factor (1 - 0.65) / (1.35 - 0.65) = 0.5, which gives (1, 0.5,
    // 0.5), again of luminosity 0.65.
    const double l = Lum(C);
    const double n = std::min({C[0], C[1], C[2]});
    const double x = std::max({C[0], C[1], C[2]});
    for (int i = 0; i < 3; ++i) {
        // The 1e-12 tests keep the divisor away from zero when the colour is practically grey.
        if (n < 0 && l - n > 1e-12) C[i] = l + (C[i] - l) * l / (l - n);
        if (x > 1 && x - l > 1e-12) C[i] = l + (C[i] - l) * (1 - l) / (x - l);
        C[i] = std::clamp(C[i], 0.0, 1.0);
    }
}

void SetLum(const double C[3], double L, double Out[3]) {
    // The weights in Lum add up to 1, so adding d to all three components raises the luminosity by
    // exactly d. It may push components out of 0 ... 1, which ClipColor then mends.
    const double d = L - Lum(C);
    for (int i = 0; i < 3; ++i) Out[i] = C[i] + d;
    ClipColor(Out);
}

double Sat(const double C[3]) { return std::max({C[0], C[1], C[2]}) - std::min({C[0], C[1], C[2]}); }

// C with saturation S: its largest component becomes S, its smallest 0,
// the middle one keeps its place between them.
void SetSat(const double C[3], double S, double Out[3]) {
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; ++i) {
        // On a tie lo keeps the first index and hi takes the last, so equal components still get
        // different indices.
        if (C[i] < C[lo]) lo = i;
        if (C[i] >= C[hi]) hi = i;
    }
    if (lo == hi) hi = (lo + 1) % 3;  // all three equal
    // The three indices add up to 3. With C = (0.2, 0.6, 0.4) and S = 0.5, lo is 0, hi is 1 and
    // mid is 2, and Out becomes (0, 0.5, 0.25).
    const int mid = 3 - lo - hi;
    if (C[hi] > C[lo]) {
        Out[mid] = (C[mid] - C[lo]) * S / (C[hi] - C[lo]);
        Out[hi] = S;
    } else {
        Out[mid] = Out[hi] = 0;
    }
    Out[lo] = 0;
}

}  // namespace

void BlendNonSeparable(TqzBlendMode Mode, const double Backdrop[3], const double Source[3], double Out[3]) {
    double t[3];
    switch (Mode) {
    case TqzBlendMode::Hue:
        // Saturation has to be set before luminosity, because SetSat changes the luminosity.
        SetSat(Source, Sat(Backdrop), t);
        SetLum(t, Lum(Backdrop), Out);
        break;
    case TqzBlendMode::Saturation:
        SetSat(Backdrop, Sat(Source), t);
        SetLum(t, Lum(Backdrop), Out);
        break;
    case TqzBlendMode::Color: SetLum(Source, Lum(Backdrop), Out); break;
    case TqzBlendMode::Luminosity: SetLum(Backdrop, Lum(Source), Out); break;
    default: std::copy(Source, Source + 3, Out); break;
    }
}

void ComposeNonSeparable(TqzBlendMode Mode, const QImage& Backdrop, QImage& Layer) {
    if (IsSeparable(Mode) || Layer.isNull() || Backdrop.size() != Layer.size()) return;
    // The loop below reads pixels as 32-bit QRgb values, so the caller's layer may come back in
    // another format than it had.
    if (Layer.format() != QImage::Format_ARGB32_Premultiplied)
        Layer = Layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // These three formats can be read directly and are shared without copying pixels. Anything
    // else is converted to RGB32 and so counts as opaque.
    const QImage back = Backdrop.format() == QImage::Format_RGB32 || Backdrop.format() == QImage::Format_ARGB32 ||
                                Backdrop.format() == QImage::Format_ARGB32_Premultiplied
                            ? Backdrop
                            : Backdrop.convertToFormat(QImage::Format_RGB32);
    const bool premultiplied = back.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < Layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(Layer.scanLine(y));
        const auto* under = reinterpret_cast<const QRgb*>(back.constScanLine(y));
        for (int x = 0; x < Layer.width(); ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0) continue;
            // The blend functions need plain colours: red at half alpha is stored as about 128 and
            // has to be read as 255.
            const QRgb b = premultiplied ? qUnpremultiply(under[x]) : under[x];
            const double cb[3] = {qRed(b) / 255.0, qGreen(b) / 255.0, qBlue(b) / 255.0};
            const QRgb s = qUnpremultiply(row[x]);
            const double cs[3] = {qRed(s) / 255.0, qGreen(s) / 255.0, qBlue(s) / 255.0};
            double out[3];
            BlendNonSeparable(Mode, cb, cs, out);
            // Where the backdrop is partly transparent (a pattern's tile),
            // the source shows through in proportion, as the PDF model
            // mixes them.
            const double ab = qAlpha(under[x]) / 255.0;
            // With a source component of 1.0, a blended one of 0.4 and a backdrop alpha of 0.5,
            // the result is 0.7.
            for (int i = 0; i < 3; ++i) out[i] = (1 - ab) * cs[i] + ab * out[i];
            const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            row[x] = qPremultiply(qRgba(channel(out[0]), channel(out[1]), channel(out[2]), a));
        }
    }
}
