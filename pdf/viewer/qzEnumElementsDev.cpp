/*
 * Turns the drawing calls for one page into text and image elements. StartPage must come first,
 * since it sets the page height with which later calls turn y downwards. BeginString opens a run,
 * DrawChar adds characters to it and CloseRun moves it to FTextList, which EndPage converts and
 * sends. DrawImage bypasses that list and calls back at once, so a page's images reach the
 * callback before its text.
 */
#include "qzEnumElementsDev.h"

#include "BMPFile.h"
#include "PDImage.h"
#include "PDState.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {
bool Finite(const QRectF& R) {
    return std::isfinite(R.x()) && std::isfinite(R.y()) && std::isfinite(R.width()) && std::isfinite(R.height());
}

// Rounds to the nearest integer, with halves going to the even one in the default rounding mode
// (2.5 gives 2). Clamping first matters because casting a double outside the int32_t range is
// undefined.
int32_t Whole(double V) {
    if (!std::isfinite(V)) return 0;
    return static_cast<int32_t>(std::nearbyint(std::clamp(V, -2147483648.0, 2147483647.0)));
}
}  // namespace

TqzEnumElementsDev::TqzEnumElementsDev(TqzElementTypes ElementTypes, TqzPDFTextType TextType,
                                       TqzMeasurementUnit aMUnit, TqzEnumPageElementCallBack CallBackEvent)
    : FElementTypes(ElementTypes), FTextType(TextType), FMMUnit(aMUnit), FCallBackEvent(std::move(CallBackEvent)) {
    FollowWholePage();
    // Text is taken from the codes composite fonts resolve (a character
    // where the font knows one), not from the string's raw codes.
    FCIDToGIDNeeded = true;
}

TqzEnumElementsDev::~TqzEnumElementsDev() = default;

bool TqzEnumElementsDev::CheckPageSlice(TqzObject*, double, double, int32_t, bool, bool, double, double, double,
                                        double) {
    return true;
}

void TqzEnumElementsDev::StartPage(int32_t nPage, TqzPDState& State) {
    TqzPDExportDevice::StartPage(nPage, State);
    FPageNo = nPage;
    // The sign is dropped, and a non-finite height becomes 0, so that the flip in TextToPage and
    // DrawImage stays finite.
    FPageHeight = std::abs(State.GetPageHeight());
    if (!std::isfinite(FPageHeight)) FPageHeight = 0;
    FTextList.clear();
    FInString = false;
}

// Qt applies the leftmost matrix first: text matrix, then CTM, then the flip y' = FPageHeight - y.
// On a page 792 high, a baseline at 700 lands at 92.
QTransform TqzEnumElementsDev::TextToPage(const TqzPDState& AState) const {
    const TqzPDMatrix& tm = AState.GetTextMatrix();
    const TqzPDMatrix& ctm = AState.GetCTM();
    return QTransform(tm.GetM11(), tm.GetM12(), tm.GetM21(), tm.GetM22(), tm.GetDx(), tm.GetDy()) *
           QTransform(ctm.GetM11(), ctm.GetM12(), ctm.GetM21(), ctm.GetM22(), ctm.GetDx(), ctm.GetDy()) *
           QTransform(1, 0, 0, -1, 0, FPageHeight);
}

void TqzEnumElementsDev::BeginString(TqzPDState&, std::string_view) {
    CloseRun();
    FInString = true;
}

void TqzEnumElementsDev::EndString(TqzPDState&) { CloseRun(); }

// Keeps the open run if it has any text, then resets it, because a moved-from run has unspecified
// text and would still carry its old box flag. With no run open it adds nothing, so repeated calls
// do no harm.
void TqzEnumElementsDev::CloseRun() {
    if (FInString && !FRun.Text.empty()) FTextList.push_back(std::move(FRun));
    FRun = TRun();
    FInString = false;
}

void TqzEnumElementsDev::DrawChar(TqzPDState& State, double X, double Y, double Dx, double, uint32_t Code,
                                  std::string_view) {
    if (!FInString) return;
    // A size of 0 is measured as 8, as it is drawn; the state keeps its 0.
    const double size = State.GetFontSize() == 0 ? 8 : State.GetFontSize();
    const double base = Y + State.GetRise();
    // With size 10 and base 700 the cell spans 698 to 708; under identity matrices on a page 792
    // high it becomes 84 to 94. A negative Dx gives a reversed cell, hence normalized(). For
    // rotated text mapRect returns the upright bounding box.
    const QRectF cell(QPointF(X, base - 0.2 * size), QPointF(X + Dx, base + 0.8 * size));
    const QRectF box = TextToPage(State).mapRect(cell.normalized());
    // Only the first character sets the run's origin, a point on the baseline with the rise
    // included.
    if (FRun.Text.empty()) {
        const QPointF origin = TextToPage(State).map(QPointF(X, base));
        FRun.X = origin.x();
        FRun.Y = origin.y();
    }
    FRun.Text.push_back(static_cast<char16_t>(Code & 0xFFFF));
    // A character whose box is not finite still counts as text but leaves the run's rectangle
    // alone.
    if (Finite(box)) {
        FRun.Box = FRun.HasBox ? FRun.Box.united(box) : box;
        FRun.HasBox = true;
    }
}

bool TqzEnumElementsDev::BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                                        const TqzUnicodes&, int32_t) {
    DrawChar(State, X, Y, Dx, Dy, Code, {});
    return false;
}

void TqzEnumElementsDev::DrawImage(TqzPDState& State, TqzPDImage& Image) {
    if (!FElementTypes.Contains(TqzElementType::etImage) || !FCallBackEvent) return;
    // An image inside a string belongs to a Type 3 glyph: it is text.
    if (FInString) return;
    Image.SetState(&State);
    auto element = std::make_unique<TqzPDFImageElement>();
    const TqzPDMatrix& ctm = State.GetCTM();
    const QTransform toPage = QTransform(ctm.GetM11(), ctm.GetM12(), ctm.GetM21(), ctm.GetM22(), ctm.GetDx(),
                                         ctm.GetDy()) *
                              QTransform(1, 0, 0, -1, 0, FPageHeight);
    // PDF images fill the unit square, so the CTM alone gives place and size. Scaled 200 by 100 at
    // (50, 600) on a page 792 high, the box starts at (50, 92).
    QRectF box = toPage.mapRect(QRectF(0, 0, 1, 1));
    if (!Finite(box)) box = QRectF();
    element->FX = PointsToMeasurementUnit(FMMUnit, box.x());
    element->FY = PointsToMeasurementUnit(FMMUnit, box.y());
    element->FScaledWidth = PointsToMeasurementUnit(FMMUnit, box.width());
    element->FScaledHeight = PointsToMeasurementUnit(FMMUnit, box.height());
    // Pixel counts, not lengths: they stay as they are whatever the unit.
    element->FWidth = std::max(Image.Width(), 0);
    element->FHeight = std::max(Image.Height(), 0);
    // The far edges are rounded from the sum, not from a rounded width: 10.4 plus 10.4 gives 21,
    // not 20.
    element->FRect = {Whole(element->FX), Whole(element->FY), Whole(element->FX + element->FScaledWidth),
                      Whole(element->FY + element->FScaledHeight)};
    element->FPageNum = FPageNo;
    std::string bytes;
    TqzOutFormat format = ofBMP;
    if (Image.ImageType() == stDCT && Image.SaveToStream(bytes, true, format) && format == ofJPEG) {
        element->FIsJPEG = true;
    } else {
        // Drops whatever the JPEG attempt wrote before trying a bitmap. If that fails too, the
        // element still goes out, with empty image data.
        bytes.clear();
        TqzImageBitmap bitmap;
        if (Image.SaveToBitmap(bitmap))
            WriteBMP24(bytes, bitmap.Width, bitmap.Height, 4, bitmap.Pixels);
    }
    element->GetImage().Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // Rewinds the stream so that the callback reads from the first byte.
    element->GetImage().Seek(0, TSeekOrigin::soBeginning);
    FCallBackEvent(std::move(element), TqzPDFElementType::etImage, FPageNo);
}

void TqzEnumElementsDev::EndPage() {
    TqzPDExportDevice::EndPage();
    // Picks up a string that was never ended, before the list is sent.
    CloseRun();
    if (FElementTypes.Contains(TqzElementType::etText) && FCallBackEvent) {
        for (const TRun& run : FTextList) {
            auto element = std::make_unique<TqzPDFTextElement>();
            element->FText = run.Text;
            element->FRect = {Whole(PointsToMeasurementUnit(FMMUnit, run.Box.left())),
                              Whole(PointsToMeasurementUnit(FMMUnit, run.Box.top())),
                              Whole(PointsToMeasurementUnit(FMMUnit, run.Box.right())),
                              Whole(PointsToMeasurementUnit(FMMUnit, run.Box.bottom()))};
            element->FX = PointsToMeasurementUnit(FMMUnit, run.X);
            element->FY = PointsToMeasurementUnit(FMMUnit, run.Y);
            element->FPageNum = FPageNo;
            FCallBackEvent(std::move(element), TqzPDFElementType::etText, FPageNo);
        }
    }
    FTextList.clear();
}
