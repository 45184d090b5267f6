/*
 * Holds the setters, which raise OnChange only when the value differs, and the calculation of the
 * resolution in effect.
 */
#include "qzDisplaySettings.h"

#include "qzPDFUtils.h"

#include <algorithm>
#include <cmath>

void TqzDisplaySettings::SetResDPISource(TqzResDPISource Value) {
    if (Value == FResDPISource) return;
    FResDPISource = Value;
    if (OnChange) OnChange();
}

void TqzDisplaySettings::SetResDPICustom(uint16_t Value) {
    if (Value == FResDPICustom) return;
    FResDPICustom = Value;
    if (OnChange) OnChange();
}

int32_t TqzDisplaySettings::ResDPIEffective() const {
    double dpi = FResDPICustom;
    if (FResDPISource == TqzResDPISource::rsUseSystem) {
        const double screen = GetScreenDPI();
        // Clamping comes before the cast to keep it in range; a non-finite reading becomes 0 and
        // is returned as 1.
        dpi = std::isfinite(screen) ? std::nearbyint(std::clamp(screen, 0.0, 65535.0)) : 0;
    }
    return std::max(static_cast<int32_t>(dpi), 1);
}
