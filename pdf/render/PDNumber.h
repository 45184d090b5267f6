#pragma once
// Numbers of drawing parameters: read with the object model's one number
// reader (integers and reals both count), limited here.

#include "PDValues.h"

#include <cmath>
#include <cstdint>

// X limited to [ALow, AHigh]; a value that is not a number gives ALow.
inline double ClampNumber(double X, double ALow, double AHigh) {
    if (!(X >= ALow)) return ALow;
    if (X > AHigh) return AHigh;
    return X;
}
