#pragma once
// Value types of content writing: pen and brush styles as a screen canvas
// knows them, the line join and cap a pen asks for, the text render modes
// the writer emits, and the kinds of named resources a page holds.

#include <cstdint>
#include <string_view>

enum class TqzPenStyle : uint8_t {
    psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate
};
enum class TqzBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum class TqzPenJoinStyle : uint8_t { pjsNone, pjsBevel, pjsMiter, pjsRound };
enum class TqzPenCapStyle : uint8_t { pcsNone, pcsRound, pcsSquare, pcsFlat };
enum class TTextRenderMode : uint8_t { trmFill = 0, trmStroke = 1, trmFillStroke = 2 };

// Kinds of named resources, in the order of their resource-name parts.
enum class TqzPDResourceType : uint8_t {
    resExtGState, resColorSpace, resPattern, resShading, resXObject, resFont, resProcSet, resProperties
};

// The key of the kind's category dictionary under /Resources.
constexpr std::string_view ResourceCategory(TqzPDResourceType AType) {
    switch (AType) {
    case TqzPDResourceType::resExtGState: return "ExtGState";
    case TqzPDResourceType::resColorSpace: return "ColorSpace";
    case TqzPDResourceType::resPattern: return "Pattern";
    case TqzPDResourceType::resShading: return "Shading";
    case TqzPDResourceType::resXObject: return "XObject";
    case TqzPDResourceType::resFont: return "Font";
    case TqzPDResourceType::resProcSet: return "ProcSet";
    case TqzPDResourceType::resProperties: return "Properties";
    }
    return "";
}
