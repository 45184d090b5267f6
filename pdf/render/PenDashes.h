#pragma once
// A stroke's dash pattern as a Qt pen takes it: lengths in units of the
// pen's width, an even count (an odd pattern repeats itself once so its
// dashes and gaps alternate), and no length of zero, which Qt cannot dash
// with. A zero dash (a dot where a round cap paints the width's circle)
// becomes a sliver too short to see, taken from the gap after it so the
// pattern keeps its period and the dots land where the pattern puts them.

#include <QList>

#include <cmath>
#include <span>

inline QList<qreal> PenDashPattern(std::span<const float> Dash, double Width) {
    // The sliver standing in for a zero length, in widths.
    constexpr double kSliver = 0.01;
    QList<qreal> dash;
    for (float l : Dash) dash.append(std::isfinite(l) && l > 0 && Width > 0 ? l / Width : 0.0);
    if (dash.size() % 2) dash.append(dash);
    for (qsizetype i = 0; i < dash.size(); ++i) {
        if (dash[i] > 0) continue;
        dash[i] = kSliver;
        // Taken from the next length that can spare it.
        for (qsizetype k = 1; k < dash.size(); ++k) {
            qreal& next = dash[(i + k) % dash.size()];
            if (next > 2 * kSliver) {
                next -= kSliver;
                break;
            }
        }
    }
    return dash;
}
