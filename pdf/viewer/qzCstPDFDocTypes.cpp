/*
 * Scales lengths to and from points, one switch per direction with matching factors except for
 * pixels.
 */
#include "qzCstPDFDocTypes.h"

double PointsToMeasurementUnit(TqzMeasurementUnit AUnit, double X) {
    switch (AUnit) {
    case muPixels: return PointsToPixels(X);
    case muPoints: return X;
    case muInches: return X / 72;
    case muMM: return X / 2.83464;
    case muTwips: return X / 0.05;
    }
    return X;
}

double MeasurementUnitToPoints(TqzMeasurementUnit AUnit, double X) {
    switch (AUnit) {
    // So 48 pixels give 36 points, half an inch.
    case muPixels: return X / 96 * 72;
    case muPoints: return X;
    case muInches: return X * 72;
    case muMM: return X * 2.83464;
    case muTwips: return X * 0.05;
    }
    // A unit matching no case passes through unscaled.
    return X;
}
