#pragma once
// Reading numbers out of PDF objects: integers and reals both count as
// numbers wherever a drawing parameter is read.

#include "PDBaseObject.h"
#include "PDInteger.h"
#include "PDReal.h"

#include <cmath>
#include <cstdint>

// True and the value when AObject is an integer or a real.
inline bool PDNumberValue(TqzPDBaseObject* AObject, double& AValue) {
    if (!AObject) return false;
    if (AObject->IsInteger()) {
        AValue = static_cast<TqzPDInteger*>(AObject)->GetValue();
        return true;
    }
    if (AObject->IsReal()) {
        AValue = static_cast<TqzPDReal*>(AObject)->GetValue();
        return true;
    }
    return false;
}

// The value of an integer object; false for anything else (reals included).
inline bool PDIntegerValue(TqzPDBaseObject* AObject, int32_t& AValue) {
    if (!AObject || !AObject->IsInteger()) return false;
    AValue = static_cast<TqzPDInteger*>(AObject)->GetValue();
    return true;
}

// X limited to [ALow, AHigh]; a value that is not a number gives ALow.
inline double ClampNumber(double X, double ALow, double AHigh) {
    if (!(X >= ALow)) return ALow;
    if (X > AHigh) return AHigh;
    return X;
}
