/*
 * Works out where a watermark goes on a page, and checks the picture of an image watermark. The
 * two axes are independent: each is computed from page size, watermark size and angle, or taken
 * from the template's own coordinate.
 */
#include "qzWatermark.h"

#include "qzCstPDFDocTypes.h"

// The angle comes from A, not from the Angle member. Each chain takes its first match, so an exact
// angle must be tested before a range that contains it.
TqzFloatPoint TqzCustomWatermarkTemplate::CalcWatermarkPosition(double PW, double PH, double W, double H,
                                                                TqzMeasurementUnit AUnit, int32_t A) const {
    // Turned text stands on its own corner, so each angle band has its own
    // offsets from the page's edges and centre. Angles compare signed: a
    // negative angle falls into the band up to 90.
    TqzFloatPoint p;
    switch (HorizPos) {
        case TqzHorizontalPosition::hpLeft:
            // With W = 100 and H = 20, angle 30 gives 40, 120 gives 140, 270 gives 20 and 300
            // gives 0.
            p.X = A == 0 ? 0 : A == 45 ? 2 * H : A <= 90 ? 2 * H : A <= 180 ? 1.4 * W : A <= 270 ? H : 0;
            break;
        case TqzHorizontalPosition::hpCenter:
            p.X = A == 0     ? PW / 2 - W / 2
                  : A == 45  ? PW / 2 - W / 4.5
                  : A <= 90  ? PW / 2 - H / 4
                  : A <= 180 ? PW / 2 + W / 2
                  : A == 270 ? PW / 2 + H / 2
                             : PW / 2 - W / 2;
            break;
        case TqzHorizontalPosition::hpRight:
            p.X = A == 0 ? PW - W : A <= 90 ? PW - H : A <= 180 ? PW : A <= 270 ? PW : PW - W;
            break;
        case TqzHorizontalPosition::hpCustom:
            // Custom positions ignore the angle and sizes; only here and for Y does AUnit count.
            p.X = MeasurementUnitToPoints(AUnit, X);
            break;
    }
    switch (VertPos) {
        case TqzVerticalPosition::vpTop:
            p.Y = A == 0 ? 0 : A <= 90 ? 2.8 * H : A <= 270 ? -H : 0;
            break;
        case TqzVerticalPosition::vpMiddle:
            // With PH = 800, W = 90 and H = 20: 390 at angle 0, 410 at 90, 380 at 180 and 310 at
            // 270.
            p.Y = A == 0     ? PH / 2 - H / 2
                  : A <= 90  ? PH / 2 + H / 2
                  : A <= 180 ? PH / 2 - H
                  : A == 270 ? PH / 2 - W
                             : PH / 2 - H / 2;
            break;
        case TqzVerticalPosition::vpBottom:
            p.Y = A == 270 ? -H : PH - H;
            break;
        case TqzVerticalPosition::vpCustom:
            p.Y = MeasurementUnitToPoints(AUnit, Y);
            break;
    }
    return p;
}

void TqzImageWatermarkTemplate::SetImage(const QImage& AImage) {
    // Thrown before the assignment, so a refused picture leaves the earlier one in place.
    if (AImage.isNull()) throw EUnsupportedImageError("Unsupported image format (null image)");
    FImage = AImage;
}
