// Signature fields through the component.

#include "PDColorValue.h"
#include "PDDocument.h"
#include "PDRect.h"
#include "PDSignature.h"
#include "qzExPDFDoc.h"

namespace {
// Adds a signature field by turning the caller's options, colour and bounds into the engine's
// types and passing them to FPDDoc->AddSignature. The four overloads meet in the one with all
// twelve parameters, which does the work under FDocumentLock. The forms without a TimeStamp pass
// 0.0, and those without appearance arguments fill in defaults. With no document that one returns
// without an error, so callers of the other forms get no sign of it either.
TqzSigDisplayOptions EngineOptions(TqzDisplayTextOptions AOptions) {
    using O = TqzDisplayTextOption;
    TqzSigDisplayOptions out = 0;
    // Each option is mapped by name, because Contains tests a bit taken from the enum's order
    // (dtoDate is 2, so bit value 4) and the sdo flags are the engine's own set. A new option
    // needs its line here or it is dropped.
    if (AOptions.Contains(O::dtoReason)) out |= sdoReason;
    if (AOptions.Contains(O::dtoName)) out |= sdoName;
    if (AOptions.Contains(O::dtoDate)) out |= sdoDate;
    if (AOptions.Contains(O::dtoLabels)) out |= sdoLabels;
    if (AOptions.Contains(O::dtoLocation)) out |= sdoLocation;
    return out;
}
}  // namespace

void TqzExPDFDocument::AddSignature(std::string_view PFXFileName, std::string_view PFXPassword, double TimeStamp,
                                    std::string_view Reason, std::string_view Location,
                                    std::string_view ContactInfo, int32_t PageNumber, std::string_view FieldName,
                                    const TqzRect& FieldBounds, TqzDisplayTextOptions DisplayTextOptions,
                                    const QColor& BackgroundColor, const TqzFont* Font) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    // The engine quietly skips a page that is not there.
    CheckedPage(PageNumber, false);
    TqzPDColorValue color;
    color.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    // QColor channels run from 0 to 255 and the engine gets fractions, so 255 becomes 1.0 and 51
    // becomes 0.2. DeviceRGB has three components; the fourth entry is just filler, and the
    // colour's alpha is not passed on.
    color.Value = {BackgroundColor.red() / 255.0, BackgroundColor.green() / 255.0, BackgroundColor.blue() / 255.0, 0};
    TqzPDRect rect(0, 0, 0, 0);
    // One nonzero edge is enough: bounds of 0, 0, 100, 50 are converted from the component's
    // current measurement unit to points, edge by edge.
    if (FieldBounds.Left != 0 || FieldBounds.Top != 0 || FieldBounds.Right != 0 || FieldBounds.Bottom != 0) {
        const TqzMeasurementUnit unit = GetMeasurementUnit();
        rect = TqzPDRect(MeasurementUnitToPoints(unit, FieldBounds.Left), MeasurementUnitToPoints(unit, FieldBounds.Top),
                         MeasurementUnitToPoints(unit, FieldBounds.Right),
                         MeasurementUnitToPoints(unit, FieldBounds.Bottom));
    }
    // All 0: a zero-size field at the page's top-left corner. The engine
    // measures the field's edges from the top of the page, so that corner
    // is (0, 0); the page height there would put it at the bottom.
    FPDDoc->AddSignature(PFXFileName, PFXPassword, PageNumber, rect, FieldName.empty() ? "Signature" : FieldName,
                         Reason, Location, ContactInfo, TimeStamp, EngineOptions(DisplayTextOptions), color, Font);
}

void TqzExPDFDocument::AddSignature(std::string_view PFXFileName, std::string_view PFXPassword, double TimeStamp,
                                    std::string_view Reason, std::string_view Location,
                                    std::string_view ContactInfo, int32_t PageNumber, std::string_view FieldName) {
    // The empty option set makes EngineOptions return 0, and white becomes 1.0 in all three
    // components.
    AddSignature(PFXFileName, PFXPassword, TimeStamp, Reason, Location, ContactInfo, PageNumber, FieldName, TqzRect{},
                 {}, QColor(255, 255, 255), nullptr);
}

void TqzExPDFDocument::AddSignature(std::string_view PFXFileName, std::string_view PFXPassword,
                                    std::string_view Reason, std::string_view Location,
                                    std::string_view ContactInfo, int32_t PageNumber, std::string_view FieldName) {
    // The 0.0 in third place selects the overload that takes a TimeStamp, which then adds the
    // default appearance.
    AddSignature(PFXFileName, PFXPassword, 0.0, Reason, Location, ContactInfo, PageNumber, FieldName);
}

void TqzExPDFDocument::AddSignature(std::string_view PFXFileName, std::string_view PFXPassword,
                                    std::string_view Reason, std::string_view Location,
                                    std::string_view ContactInfo, int32_t PageNumber, std::string_view FieldName,
                                    const TqzRect& FieldBounds, TqzDisplayTextOptions DisplayTextOptions,
                                    const QColor& BackgroundColor, const TqzFont* Font) {
    AddSignature(PFXFileName, PFXPassword, 0.0, Reason, Location, ContactInfo, PageNumber, FieldName, FieldBounds,
                 DisplayTextOptions, BackgroundColor, Font);
}
