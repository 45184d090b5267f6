#pragma once
// What the appearance-characteristics dictionary (/MK) of a new button
// widget is written from: colours, rotation and captions or the check
// symbol. The field writers fill it from their field.

#include "PDColorValue.h"

#include <cstdint>
#include <string>

enum class TqzButtonKind : uint8_t { bkOther, bkPushButton, bkCheckBox };
enum class TqzFieldOrientation : uint8_t { ffo0, ffo90, ffo180, ffo270 };
// ZapfDingbats symbols of check boxes.
enum class TqzCheckSymbol : uint8_t { csCheck, csCircle, csCross, csDiamond, csSquare, csStar };

struct TqzButtonCharacteristics {
    TqzButtonKind Kind = TqzButtonKind::bkOther;
    // A transparent field gets an empty background colour.
    bool Transparent = false;
    TqzPDColorValue BackGroundColor;
    TqzPDColorValue BorderColor;
    TqzFieldOrientation Orientation = TqzFieldOrientation::ffo0;
    // Push buttons.
    std::string DownCaption, RollOverCaption, NormalCaption;
    // Check boxes.
    TqzCheckSymbol Symbol = TqzCheckSymbol::csCheck;
};
