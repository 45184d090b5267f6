#include "PDFreeTextAnnot.h"

#include "PDInteger.h"

#include <array>
#include <cstdio>

namespace {

// The usual default system colours by index (0x00BBGGRR), so a colour
// given as a system colour has one fixed value wherever the file is made.
constexpr std::array<uint32_t, 31> kSystemColors = {
    0xC8C8C8,  // scroll bar
    0x000000,  // desktop
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application workspace
    0xD77800,  // highlight
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3-D dark shadow
    0xE3E3E3,  // 3-D light
    0x000000,  // tooltip text
    0xE1FFFF,  // tooltip background
    0x000000,  // (unused)
    0xCC6600,  // hot-tracked item
    0xEAD1B9,  // gradient active caption
    0xF2E4D7,  // gradient inactive caption
    0xD77800,  // menu highlight
    0xF0F0F0,  // menu bar
};

constexpr std::array<std::string_view, 3> kIntentNames = {"FreeTextCallout", "FreeTextTypeWriter", ""};

}  // namespace

uint32_t PDColorToRGB(uint32_t AColor) {
    if ((AColor >> 24) != 0xFF) return AColor & 0xFFFFFF;
    const uint32_t index = AColor & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
}

TqzPDFreeTextAnnot::TqzPDFreeTextAnnot() { FAnnotType = TqzPDAnnotType::annotFreeText; }

TqzPDFreeTextAnnot::TqzPDFreeTextAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                       TqzPDBaseObject* ABaseObject)
    : TqzPDAnnot(AParentDoc, AParentElement, ABaseObject) {
    FAnnotType = TqzPDAnnotType::annotFreeText;
}

TqzFreeTextIntent TqzPDFreeTextAnnot::GetIntent() {
    std::string name;
    if (ReadName("IT", name)) {
        if (name == kIntentNames[0]) FIntent = TqzFreeTextIntent::ftCallout;
        else if (name == kIntentNames[1]) FIntent = TqzFreeTextIntent::ftTypeWriter;
    }
    return FIntent;
}

void TqzPDFreeTextAnnot::SetIntent(TqzFreeTextIntent Value) {
    PutName("IT", kIntentNames[static_cast<size_t>(Value)]);
    FIntent = Value;
}

TqzFreeTextAllign TqzPDFreeTextAnnot::GetTextAllign() {
    double q = 0;
    if (ReadNumber("Q", q)) {
        if (q == 0) FTextAllign = TqzFreeTextAllign::ftLeftJustified;
        else if (q == 1) FTextAllign = TqzFreeTextAllign::ftCentered;
        else if (q == 2) FTextAllign = TqzFreeTextAllign::ftRightJustified;
    }
    return FTextAllign;
}

void TqzPDFreeTextAnnot::SetTextAllign(TqzFreeTextAllign Value) {
    PutEntry("Q", std::make_unique<TqzPDInteger>(static_cast<int32_t>(Value)));
    FTextAllign = Value;
    RefreshAppearance();
}

std::string TqzPDFreeTextAnnot::GetDefaultStyle() {
    constexpr std::array<std::string_view, 3> kAlign = {"left", "center", "right"};
    const uint8_t style = FFont.GetStyle();
    const uint32_t rgb = PDColorToRGB(FFont.GetColor());
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    std::string ds = "font:";
    ds += style & fsItalic ? "italic " : "normal ";
    ds += style & fsBold ? "bold " : "normal ";
    ds += std::to_string(FFont.GetSize()) + "pt " + FFont.GetName() + ";text-align:";
    ds += kAlign[static_cast<size_t>(FTextAllign)];
    ds += ";color:#";
    ds += colour;
    return ds;
}
