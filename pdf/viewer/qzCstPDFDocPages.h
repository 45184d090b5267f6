#pragma once
// Types of the document component's page operations: what progress and
// bookmark-merge events are told, the transitions a page can be given,
// the options of a merge and the error of a rotation by a wrong angle.

#include "qzPDFUtils.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class TqzCustomPDFDocument;
class TqzPDFAction;
class TqzBookmarkAttribute;
class TqzWatermarkTemplate;
class TqzTextWatermarkTemplate;
class TqzImageWatermarkTemplate;
class TqzShapeWatermark;
struct TqzTemplateFont;
class TqzPDDocument;
enum class TqzRotationAngle;

enum class TqzOperation { opMerge, opAppend, opInsert, opExtract, opDelete };

// In the order of the engine page's effects.
enum class TqzTransitionEffect {
    teNone,
    teSplitHorizontalInward,
    teSplitHorizontalOutward,
    teSplitVerticalInward,
    teSplitVerticalOutward,
    teBlindsHorizontal,
    teBlindsVertical,
    teBoxInward,
    teBoxOutward,
    teWipeLeftToRight,
    teWipeBottomToTop,
    teWipeRightToLeft,
    teWipeTopToBottom,
    teDissolve,
    teGlitterLeftToRight,
    teGlitterTopToBottom,
    teGlitterTopLeftToBottomRight
};

// Only moIncludeOutlines is acted on.
enum class TqzMergeOption : uint8_t { moIncludeOutlines = 1, moIncludeFormFields = 2, moRenameLikeNameFields = 4 };
struct TqzMergeOptions {
    uint8_t Bits = 0;
    TqzMergeOptions() = default;
    TqzMergeOptions(std::initializer_list<TqzMergeOption> A) {
        for (TqzMergeOption o : A) Bits |= static_cast<uint8_t>(o);
    }
    bool Contains(TqzMergeOption A) const { return Bits & static_cast<uint8_t>(A); }
};

using TqzOperationProgressEvent = std::function<void(TqzCustomPDFDocument& Sender, TqzOperation CurrentOperation,
                                                     int32_t CurrentCount, int32_t TotalCount)>;
// Offered, before a source's outline is carried over, the title of an item
// to put it under (empty: straight under the root) with that item's action
// and look.
using TqzBookmarkMergeEvent =
    std::function<void(TqzCustomPDFDocument& Sender, const std::u16string& FileName, std::u16string& BookmarkTitle,
                       TqzPDFAction& PDFAction, TqzBookmarkAttribute& BookMarkAttribute)>;
// The value of a user variable "<%Name%>" of a watermark text on page PageNo.
using TqzCalcVariablesEvent = std::function<void(TqzCustomPDFDocument& Sender, const std::u16string& Variable,
                                                 std::u16string& Value, int32_t PageNo)>;

class EInvalidRotation : public EPDFException {
public:
    using EPDFException::EPDFException;
};

// A page size or box that is not a number a page can have.
class EInvalidPageSize : public EPDFException {
public:
    using EPDFException::EPDFException;
};

// A page side given in AUnit, in points, held to what a page may measure
// (ISO 32000-1, Annex C: 3 to 14,400 units); a side that is not a finite
// positive number raises EInvalidPageSize.
double PageSideInPoints(TqzMeasurementUnit AUnit, double AValue);
// A box coordinate given in AUnit, in points; one that is not finite, or
// lies further than 1,000,000 points out, raises EInvalidPageSize.
double BoxCoordinateInPoints(TqzMeasurementUnit AUnit, double AValue);
