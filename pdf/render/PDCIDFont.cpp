/*
 * Reads composite (Type0) fonts out of a PDF and builds new ones for text that has already been
 * shaped. On the reading side the first constructor collects the CMap, the widths and the glyph
 * map, and GetNextChar then turns the bytes of a shown string into a code and an advance. On the
 * writing side the second constructor opens a face, ProcessUniscribe records the glyphs used,
 * CreateFontDict makes the objects and Update fills them. CreateFontDict has to run before Update,
 * which otherwise does nothing. Update may run repeatedly as glyphs are added, until
 * FreeUnicribeList ends recording.
 */
#include "PDCIDFont.h"

#include "DenseCodeTable.h"
#include "FontProcessor.h"
#include "FontSubset.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBuiltInFontMap.h"
#include "PDFontWriter.h"
#include "PDInteger.h"
#include "PDReal.h"
#include "qzFont.h"
#include "ScreenFontMetrics.h"
#include "PDCMap.h"
#include "PDDictionary.h"
#include "PDNumber.h"
#include "PDStream.h"
#include "PDString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// A string of a /CIDSystemInfo entry, as 8-bit text.
bool PDStringValue(TqzPDBaseObject* AObject, std::string& AValue) {
    if (!AObject || !AObject->IsString()) return false;
    AValue = static_cast<TqzPDString*>(AObject)->GetString();
    // A UTF-16BE text string keeps its ASCII letters.
    if (AValue.size() >= 2 && static_cast<unsigned char>(AValue[0]) == 0xFE &&
        static_cast<unsigned char>(AValue[1]) == 0xFF) {
        // The text starts after the two mark bytes, so index 3 is the low byte of the first
        // character and each second byte after it is the next low byte. FE FF 00 41 00 64 gives
        // "Ad". The high bytes are dropped, so only characters below 256 survive.
        std::string plain;
        for (size_t i = 3; i < AValue.size(); i += 2) plain += AValue[i];
        AValue = plain;
    }
    return true;
}

// Punctuation whose vertical variant glyph stands for its vertical
// presentation form (Unicode's <vertical> compatibility mappings; the ASCII ones only in
// their fullwidth shape, which is what CJK fonts set upright).
uint32_t VerticalForm(uint32_t u) {
    // Pairs of horizontal character and vertical form, for example U+3001 to U+FE11. A character
    // that is not listed comes back unchanged, so the caller needs no check of its own.
    static constexpr std::pair<uint32_t, uint32_t> kForms[] = {
        {0x2013, 0xFE32}, {0x2014, 0xFE31}, {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11},
        {0x3002, 0xFE12}, {0x3008, 0xFE3F}, {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E},
        {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x3010, 0xFE3B},
        {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17}, {0x3017, 0xFE18},
        {0xFF01, 0xFE15}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF0C, 0xFE10}, {0xFF1A, 0xFE13},
        {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF3B, 0xFE47}, {0xFF3D, 0xFE48}, {0xFF3F, 0xFE33},
        {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38}};
    for (const auto& [h, v] : kForms)
        if (h == u) return v;
    return u;
}

// Width lists longer than this are looked up through a table.
constexpr size_t kDenseAbove = 64;

// Refuses infinities and NaN along with objects that are no number. The dense width tables use NaN
// to mean "take the default", so a NaN read from the file must not get into a width entry.
bool FiniteNumber(TqzPDBaseObject* AObject, double& AValue) { return PDNumberValue(AObject, AValue) && std::isfinite(AValue); }

}  // namespace

TqzPDCIDFont::TqzPDCIDFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag,
                           std::string AName)
    : TqzPDFont(ADoc, ABaseObject, std::move(ATag), std::move(AName)) {
    // Set ahead of the early returns below, so a font whose dictionary stops the constructor part
    // way still has an ascent and a descent.
    FAscent = 0.95;
    FDescent = -0.35;
    TqzPDBaseObject* df = FBaseObject->LookUp("DescendantFonts");
    if (!df || !df->IsArray() || static_cast<TqzPDArray*>(df)->GetLength() < 1) return;
    TqzPDBaseObject* d = static_cast<TqzPDArray*>(df)->Get(0);
    if (!d || !d->IsDict()) return;
    auto* desc = static_cast<TqzPDDictionary*>(d);
    const std::string sub = PDNameValue(desc->LookUp("Subtype"));
    if (sub == "CIDFontType0") FFontType = TqzPDFontType::CIDType0;
    else if (sub == "CIDFontType2") FFontType = TqzPDFontType::CIDType2;
    else return;
    ReadFontDescriptor(desc);

    TqzPDBaseObject* csi = desc->LookUp("CIDSystemInfo");
    if (!csi || !csi->IsDict()) return;
    auto* info = static_cast<TqzPDDictionary*>(csi);
    std::string registry, ordering;
    int32_t supplement = 0;
    // All three entries are required. Without them there is no collection name, no CMap gets
    // loaded, and GetNextChar reports no characters for the font.
    if (!PDStringValue(info->LookUp("Registry"), registry) || !PDStringValue(info->LookUp("Ordering"), ordering) ||
        !PDIntegerValue(info->LookUp("Supplement"), supplement))
        return;
    // Registry "Adobe" with ordering "Japan1" gives "Adobe-Japan1-UCS2". ReadsCIDsAsUnicode
    // compares against names built in this form, so the two must change together.
    FCollection = registry + "-" + ordering + "-UCS2";

    TqzPDBaseObject* enc = FBaseObject->LookUp("Encoding");
    // An encoding is either a CMap embedded as a stream or the name of a predefined one. Anything
    // else leaves FCMap null.
    if (enc && enc->IsStream()) {
        FEncodingName = "Custom";
        FCMap = TqzPDCMap::MakeCMapFromStream(static_cast<TqzPDStream*>(enc), FCollection, "Custom", CMapSetting());
    } else if (enc && enc->IsName()) {
        FEncodingName = PDNameValue(enc);
        FCMap = TqzPDCMap::MakeCMap(FCollection, FEncodingName, CMapSetting());
    }
    // Codes cannot be split or mapped to CIDs without a CMap, so widths, glyph map and ToUnicode
    // are left unread.
    if (!FCMap) return;

    ReadWidths(desc);
    ReadVerticalWidths(desc);
    // The first entry holding a CID wins: the table takes the entries in
    // reverse, as its last one wins.
    const double none = std::nan("");
    const auto denseFromLast = [&](const auto& e, auto value) {
        const size_t n = e.size();
        return BuildDenseTable<double>(
            n, none,
            [&](size_t i, uint32_t& f, uint32_t& l) {
                // With 100 entries, i = 0 reads entry 99 and i = 99 reads entry 0. Entry 0 is
                // therefore written last and wins an overlap, the same result as the front-to-back
                // scan in WidthOf and HeightOf.
                f = e[n - 1 - i].First;
                l = e[n - 1 - i].Last;
            },
            [&](size_t i, uint32_t) { return value(e[n - 1 - i]); });
    };
    // Both lists must be complete by now, as the tables are built once from them. A table left
    // empty is the sign for WidthOf and HeightOf to scan the list instead, which is what happens
    // up to 64 entries.
    if (FWidths.Exceps.size() > kDenseAbove)
        FWidthTable = denseFromLast(FWidths.Exceps, [](const auto& x) { return x.Width; });
    if (FWidths.ExcepsV.size() > kDenseAbove)
        FHeightTable = denseFromLast(FWidths.ExcepsV, [](const auto& x) { return x.Height; });
    // Each CID has two bytes here, high byte first, so 65536 CIDs need at most 131072 bytes. Bytes
    // 01 2C at offset 6 map CID 3 to glyph 300. An odd byte at the end is ignored. If the entry is
    // not a stream, such as the name Identity, the map stays empty and GetNextChar does not
    // consult it.
    TqzPDBaseObject* map = desc->LookUp("CIDToGIDMap");
    if (map && map->IsStream()) {
        const std::string bytes = ReadPDStreamBytes(static_cast<TqzPDStream*>(map), 2 * 65536);
        FCIDToGID.reserve(bytes.size() / 2);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            FCIDToGID.push_back(static_cast<uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                      static_cast<unsigned char>(bytes[i + 1])));
    }
    ReadToUnicode(FBaseObject);
}

// Defined here because the header only forward-declares TqzPDCMap and TqzFontProcessor, and
// destroying a unique_ptr needs the complete type.
TqzPDCIDFont::~TqzPDCIDFont() = default;

// Walks /W, which mixes two forms: "c [w1 w2 ...]" and "c1 c2 w". For [1 [500 600] 10 20 700] CID
// 1 gets 0.5, CID 2 gets 0.6 and CIDs 10 to 20 get 0.7. File values are thousandths of the font
// size and are scaled by 0.001 as they are stored.
void TqzPDCIDFont::ReadWidths(TqzPDDictionary* ADescendant) {
    double v = 0;
    if (FiniteNumber(ADescendant->LookUp("DW"), v)) FWidths.DefWidth = v * 0.001;
    TqzPDBaseObject* w = ADescendant->LookUp("W");
    if (!w || !w->IsArray()) return;
    auto* a = static_cast<TqzPDArray*>(w);
    const int32_t n = a->GetLength();
    auto add = [&](int64_t first, int64_t last, double width) {
        // Drops ranges that are reversed, negative or start beyond the last CID, and cuts the end
        // of the others to 65535: 65530 to 70000 is kept as 65530 to 65535. The 64-bit parameters
        // let a list count upwards from a large start without overflowing.
        if (FWidths.Exceps.size() >= kMaxWidthEntries || first < 0 || last < first || first > 0xFFFF) return;
        FWidths.Exceps.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(std::min<int64_t>(last, 0xFFFF)),
                                  width * 0.001});
    };
    for (int32_t p = 0; p + 1 < n;) {
        int32_t c1 = 0, c2 = 0;
        TqzPDBaseObject* second = a->Get(p + 1);
        // The range form needs all three elements present. A range whose width is no usable number
        // is still stepped over whole, so the walk stays aligned with the next entry.
        if (PDIntegerValue(a->Get(p), c1) && PDIntegerValue(second, c2) && p + 2 < n) {
            if (FiniteNumber(a->Get(p + 2), v)) add(c1, c2, v);
            p += 3;
        } else if (PDIntegerValue(a->Get(p), c1) && second && second->IsArray()) {
            auto* list = static_cast<TqzPDArray*>(second);
            int64_t c = c1;
            for (int32_t i = 0; i < list->GetLength(); ++i) {
                if (!FiniteNumber(list->Get(i), v)) continue;
                add(c, c, v);
                ++c;
            }
            p += 2;
        } else {
            // Neither form starts here. Moving on by one element lets the walk pick up again at
            // the next one that does.
            ++p;
        }
    }
}

// Vertical metrics: /DW2 [vy w1y] and /W2 with entries c [w1y vx vy ...]
// or c1 c2 w1y vx vy.
void TqzPDCIDFont::ReadVerticalWidths(TqzPDDictionary* ADescendant) {
    double v = 0;
    if (TqzPDBaseObject* dw2 = ADescendant->LookUp("DW2"); dw2 && dw2->IsArray()) {
        auto* a = static_cast<TqzPDArray*>(dw2);
        // The second number is only looked at once the first is valid. [880 -1000] gives a
        // vertical origin of 0.88 and an advance of -1.0, the same as the defaults in TCIDWidths.
        if (a->GetLength() >= 2 && FiniteNumber(a->Get(0), v)) {
            FWidths.DefVY = v * 0.001;
            if (FiniteNumber(a->Get(1), v)) FWidths.DefHeight = v * 0.001;
        }
    }
    TqzPDBaseObject* w2 = ADescendant->LookUp("W2");
    if (!w2 || !w2->IsArray()) return;
    auto* a = static_cast<TqzPDArray*>(w2);
    const int32_t n = a->GetLength();
    // Applies the same limits to a range as the lambda in ReadWidths, and scales all three metrics
    // from thousandths.
    auto add = [&](int64_t first, int64_t last, double h, double vx, double vy) {
        if (FWidths.ExcepsV.size() >= kMaxWidthEntries || first < 0 || last < first || first > 0xFFFF) return;
        FWidths.ExcepsV.push_back({static_cast<uint16_t>(first),
                                   static_cast<uint16_t>(std::min<int64_t>(last, 0xFFFF)), h * 0.001, vx * 0.001,
                                   vy * 0.001});
    };
    for (int32_t p = 0; p + 1 < n;) {
        int32_t c1 = 0, c2 = 0;
        TqzPDBaseObject* second = a->Get(p + 1);
        // A range takes five elements, so the last of them, p + 4, must lie inside the array.
        if (PDIntegerValue(a->Get(p), c1) && PDIntegerValue(second, c2) && p + 4 < n) {
            double h = 0, vx = 0, vy = 0;
            if (FiniteNumber(a->Get(p + 2), h) && FiniteNumber(a->Get(p + 3), vx) && FiniteNumber(a->Get(p + 4), vy))
                add(c1, c2, h, vx, vy);
            p += 5;
        } else if (PDIntegerValue(a->Get(p), c1) && second && second->IsArray()) {
            auto* list = static_cast<TqzPDArray*>(second);
            int64_t c = c1;
            // Three numbers describe one CID: 120 [-1000 250 772] gives CID 120 an advance of -1.0
            // and an origin of (0.25, 0.772). One or two numbers left over at the end are ignored.
            for (int32_t i = 0; i + 2 < list->GetLength(); i += 3) {
                double h = 0, vx = 0, vy = 0;
                if (FiniteNumber(list->Get(i), h) && FiniteNumber(list->Get(i + 1), vx) &&
                    FiniteNumber(list->Get(i + 2), vy))
                    add(c, c, h, vx, vy);
                // Counts on even after an unusable triple, so the triples behind it stay with
                // their own CIDs.
                ++c;
            }
            p += 2;
        } else {
            ++p;
        }
    }
}

// A font without a CMap counts as horizontal.
TqzWritingMode TqzPDCIDFont::WritingMode() const {
    return FCMap && FCMap->GetWMode() == 1 ? TqzWritingMode::wmVertical : TqzWritingMode::wmHorizontal;
}

// Uses the table when there is one, else scans the list, where the first range holding the CID
// wins. The test has to be isnan, since NaN compares unequal even to itself.
double TqzPDCIDFont::WidthOf(uint16_t ACID) const {
    if (!FWidthTable.empty()) return std::isnan(FWidthTable[ACID]) ? FWidths.DefWidth : FWidthTable[ACID];
    for (const TCIDWidthExcep& e : FWidths.Exceps)
        if (e.First <= ACID && ACID <= e.Last) return e.Width;
    return FWidths.DefWidth;
}

double TqzPDCIDFont::HeightOf(uint16_t ACID) const {
    if (!FHeightTable.empty()) return std::isnan(FHeightTable[ACID]) ? FWidths.DefHeight : FHeightTable[ACID];
    for (const TCIDWidthExcepV& e : FWidths.ExcepsV)
        if (e.First <= ACID && ACID <= e.Last) return e.Height;
    return FWidths.DefHeight;
}

// The argument is looked up directly as a CID, without passing through the CMap. The result is 0
// for vertical fonts, whose advances come from HeightOf, and for values outside 0 to 65535.
double TqzPDCIDFont::GetCharWidth(int32_t ACharCode) {
    if (!FCMap || FCMap->GetWMode() == 1 || ACharCode < 0 || ACharCode > 0xFFFF) return 0;
    return WidthOf(static_cast<uint16_t>(ACharCode));
}

// Decodes one character at Index. Processed tells the caller how many bytes to move on, and the
// return value is 1 for a decoded character or 0 when the font has no CMap. Only one of Dx and Dy
// is set, depending on the writing mode.
int TqzPDCIDFont::GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) {
    AChar = TqzNextChar();
    if (!FCMap) {
        AChar.Processed = 1;
        return 0;
    }
    uint32_t code = 0;
    const uint16_t cid = FCMap->CodeToCID(AStr, Index, AChar.Processed, &code);
    // A caller stepping through the string by Processed would never get to its end if this stayed
    // 0.
    if (AChar.Processed == 0) AChar.Processed = 1;
    if (FCMap->GetWMode() == 1) AChar.Dy = HeightOf(cid);
    else AChar.Dx = WidthOf(cid);
    const bool embedded = HasEmbeddedFontFile();
    // An explicit glyph map comes first, whether or not a font program is embedded, and Code is
    // then a glyph index. In the branches below it is a Unicode value or a CID.
    if ((FFontType == TqzPDFontType::CIDType2 || FFontType == TqzPDFontType::CIDType0COT) && !FCIDToGID.empty()) {
        // A CID beyond the map has no glyph.
        AChar.Code = cid < FCIDToGID.size() ? FCIDToGID[cid] : 0;
    } else if (!embedded) {
        // Without an embedded program the glyph has to come from another font, so a Unicode value
        // is looked for. ToUnicode is asked first, with the original code and not the CID; next
        // comes the CMap's own CID mapping. Only that second result is exchanged for a vertical
        // form, and if both fail the bare CID is used.
        int64_t u = FToUnicode ? FToUnicode->GetCode(code) : -1;
        if (u < 0) {
            u = FCMap->CIDToUnicode(cid);
            if (u >= 0 && FCMap->IsVerticalVariant(code, cid)) u = VerticalForm(static_cast<uint32_t>(u));
        }
        AChar.Code = u < 0 ? cid : u;
    } else {
        AChar.Code = cid;
    }
    return 1;
}

// There are 72 points to the inch, so 100 pixels at 96 per inch give 75 points, and 15 pixels give
// 11.25, rounded to 11.
int32_t PixelsToPoints(double AValue, double APixelsPerInch) {
    return static_cast<int32_t>(std::lround(AValue / APixelsPerInch * 72));
}

// Sets up a font for writing, with no dictionary until CreateFontDict runs. There are three
// outcomes: a standard name without a file takes built-in metrics and opens no face; a named file
// is opened and marked for embedding; any other name opens a substitute face for measuring, which
// is not embedded.
TqzPDCIDFont::TqzPDCIDFont(TqzPDDocumentServices* ADoc, const TqzFont& AFont, std::string ATag)
    : TqzPDFont(ADoc, nullptr, std::move(ATag), AFont.GetName()) {
    FFontType = TqzPDFontType::CIDType2;
    FEncodingName = "Identity-H";
    FDescription = TqzFont(AFont.GetName(), std::max(1, AFont.GetSize()), AFont.GetStyle(), AFont.GetColor());
    // A standard name stands for the built-in metrics only when no font file
    // is named: glyphs shaped in a file are that file's, so it is embedded.
    if (auto standard = AFont.GetFileName().empty() ? TqzBuiltInFont::MakeBuiltInFont(AFont.GetName()) : nullptr) {
        FFlags = StandardFontFlags(AFont.GetName());
        FFontBox = standard->GetBBox();
        FAscent = standard->GetAscent();
        FDescent = standard->GetDescent();
        return;
    }
    uint8_t err = 0;
    const uint32_t size = static_cast<uint32_t>(std::max(1, AFont.GetSize()));
    if (!AFont.GetFileName().empty()) {
        // At 72 dots per inch a pixel equals a point, so what the face measures for GetWidth and
        // GetHeight is already in points.
        FFontProcObj = std::make_unique<TqzFontProcessor>(AFont.GetFileName(), err, size, 72, 72, AFont.GetFaceIndex());
        // Dropping a face that failed to open makes a non-null pointer mean a usable one, which is
        // all the later methods test. FEmbedFile is set only after this, so a bad file is never
        // marked for embedding.
        if (err != fperr::kOk) FFontProcObj.reset();
        if (FFontProcObj) {
            FEmbedFile = AFont.GetFileName();
            FEmbedIndex = AFont.GetFaceIndex();
            // CFF outlines decide several things later on: the CIDFont subtype, the key the font
            // program is stored under, and whether GlyphCode translates an index to a CID.
            FEmbedCFF = FFontProcObj->HasCFFOutlines();
            if (FEmbedCFF) FFontType = TqzPDFontType::CIDType0;
        }
    } else {
        // A family that is not installed: the face the screen substitutes.
        FFontProcObj = OpenScreenFace(AFont.GetName(), AFont.GetStyle() & fsBold, AFont.GetStyle() & fsItalic, size);
    }
    if (!FFontProcObj) return;
    TakeFaceMetrics(*FFontProcObj);
}

uint16_t TqzPDCIDFont::GlyphCode(uint16_t AGlyph) const {
    return FEmbedCFF && FFontProcObj ? static_cast<uint16_t>(FFontProcObj->GlyphToCID(AGlyph)) : AGlyph;
}

double TqzPDCIDFont::GetWidth(std::u16string_view AText) {
    if (FFontProcObj) return FFontProcObj->GetTextWidth(AText);
    TqzTextExtent extent;
    TextSize(AText, FDescription, extent);
    // The screen extent is in pixels at 96 per inch, and 72 / 96 = 0.75 turns it into points: 200
    // pixels are 150 points.
    return 0.75 * extent.cx;
}

double TqzPDCIDFont::GetHeight(std::u16string_view AText) {
    if (FFontProcObj) return FFontProcObj->GetTextHeight(AText);
    TqzTextExtent extent;
    TextSize(AText, FDescription, extent);
    return 0.75 * extent.cy;
}

// Keeps one entry per glyph index, in order of first use. The advance of the first meeting is kept
// as well, and it becomes the glyph's width in /W.
void TqzPDCIDFont::ProcessUniscribe(std::u16string_view AText, std::span<const TqzShapedGlyph> AGlyphs) {
    if (FUsedFreed) return;
    for (size_t i = 0; i < AGlyphs.size(); ++i) {
        const TqzShapedGlyph& g = AGlyphs[i];
        // Without cluster data glyph i stands for character i of the text. A glyph beyond the end
        // of the text gets an empty string, which a later meeting may fill.
        std::u16string chars = g.ByCluster ? g.Chars : std::u16string(i < AText.size() ? 1 : 0, i < AText.size() ? AText[i] : 0);
        auto known = std::find_if(FUsed.begin(), FUsed.end(),
                                  [&](const TqzUsedGlyph& u) { return u.GlyphIndex == g.GlyphIndex; });
        if (known != FUsed.end()) {
            // A glyph first met as the further glyph of a cluster takes the
            // characters of a later cluster that it stands for alone.
            if (known->Unicode.empty()) known->Unicode = std::move(chars);
            continue;
        }
        if (FUsed.size() >= 65536) continue;
        FUsed.push_back({GlyphCode(g.GlyphIndex), g.GlyphIndex, g.Advance, std::move(chars)});
    }
}

void TqzPDCIDFont::CreateFontDict(std::vector<TqzPDObjectPtr>& AObjects) {
    // Set for a font read from a page as well, so such a font is never given a second set of
    // objects.
    if (FBaseObject) return;
    auto* type0 = static_cast<TqzPDDictionary*>(AddNewObject(FDoc, AObjects, std::make_unique<TqzPDDictionary>()));
    auto* descendant =
        static_cast<TqzPDDictionary*>(AddNewObject(FDoc, AObjects, std::make_unique<TqzPDDictionary>()));
    auto* descriptor =
        static_cast<TqzPDDictionary*>(AddNewObject(FDoc, AObjects, std::make_unique<TqzPDDictionary>()));
    auto* toUnicode = static_cast<TqzPDStream*>(AddNewObject(
        FDoc, AObjects, std::make_unique<TqzPDStream>(MakeMemoryStream(), std::make_shared<TqzPDDictionary>())));

    AddName(*type0, "Type", "Font");
    AddName(*type0, "Subtype", "Type0");
    AddName(*type0, "Name", FTag);
    AddName(*type0, "BaseFont", FName);
    // Identity-H reads two-byte codes and takes each as the CID itself. Content must therefore
    // show glyphs with the value from GlyphCode, the same one Update writes to /W and ToUnicode.
    AddName(*type0, "Encoding", "Identity-H");
    auto df = std::make_unique<TqzPDArray>();
    df->Add(RefTo(descendant));
    type0->SetKeyValue("DescendantFonts", std::move(df));
    type0->SetKeyValue("ToUnicode", RefTo(toUnicode));

    AddName(*descendant, "Type", "Font");
    AddName(*descendant, "Subtype", FEmbedCFF ? "CIDFontType0" : "CIDFontType2");
    AddName(*descendant, "BaseFont", FName);
    // An empty placeholder that Update replaces with the real widths.
    descendant->SetKeyValue("W", std::make_unique<TqzPDArray>());
    // Every used glyph has its own /W entry; others take one em.
    AddInt(*descendant, "DW", 1000);
    // CFF faces find their glyphs by CID through their own charset.
    if (!FEmbedCFF) AddName(*descendant, "CIDToGIDMap", "Identity");
    auto info = std::make_unique<TqzPDDictionary>();
    info->SetKeyValue("Registry", std::make_unique<TqzPDString>("Adobe"));
    info->SetKeyValue("Ordering", std::make_unique<TqzPDString>("Identity"));
    AddInt(*info, "Supplement", 0);
    descendant->SetKeyValue("CIDSystemInfo", std::move(info));
    descendant->SetKeyValue("FontDescriptor", RefTo(descriptor));

    WriteDescriptorMetrics(*descriptor);
    if (!FEmbedFile.empty()) {
        // Filled with the subset of the glyphs used when the font is updated.
        FFontFileStream = static_cast<TqzPDStream*>(AddNewObject(
            FDoc, AObjects, std::make_unique<TqzPDStream>(MakeMemoryStream(), std::make_shared<TqzPDDictionary>())));
        descriptor->SetKeyValue(FEmbedCFF ? "FontFile3" : "FontFile2", RefTo(FFontFileStream));
    }

    // The raw pointers kept here refer to objects held in AObjects, so those must stay alive for
    // as long as Update may be called.
    FBaseObject = type0;
    FDescendant = descendant;
    FDescriptor = descriptor;
    FToUnicodeStream = toUnicode;
}

void TqzPDCIDFont::FreeUnicribeList() {
    FUsed.clear();
    // clear() alone would keep the vector's memory allocated. The flag set next makes
    // ProcessUniscribe and Update return at once, so the empty list is never written out over the
    // finished font.
    FUsed.shrink_to_fit();
    FUsedFreed = true;
}

void TqzPDCIDFont::Update() {
    // Without its record the font would be written as using no glyph.
    if (!FDescendant || !FToUnicodeStream || FUsedFreed) return;
    // Sorts a copy by written code, which brings neighbouring codes together for the /W runs below
    // and leaves the recorded order alone.
    std::vector<TqzUsedGlyph> used = FUsed;
    std::stable_sort(used.begin(), used.end(),
                     [](const TqzUsedGlyph& a, const TqzUsedGlyph& b) { return a.Glyph < b.Glyph; });
    char buf[64];
    std::string text;
    if (used.empty()) {
        text = " ";
    } else {
        text = "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
               "/CIDSystemInfo <</Registry (Adobe)/Ordering (UCS)/Supplement 0>> def\r\n"
               "/CMapName /Adobe-Identity-UCS def\r\n/CMapType 2 def\r\n"
               "1 begincodespacerange\r\n<0000><FFFF>\r\nendcodespacerange\r\n";
        // At most 100 entries per block; glyphs that stand for no
        // characters of their own get none.
        std::vector<const TqzUsedGlyph*> mapped;
        // Text longer than 64 UTF-16 units is left out of this map too, but the glyph keeps its
        // width and its place in the subset.
        for (const TqzUsedGlyph& u : used)
            if (!u.Unicode.empty() && u.Unicode.size() <= 64) mapped.push_back(&u);
        // 250 mapped glyphs make blocks of 100, 100 and 50. Each block announces its own count, so
        // n must match the number of lines written.
        for (size_t start = 0; start < mapped.size(); start += 100) {
            const size_t n = std::min<size_t>(100, mapped.size() - start);
            text += std::to_string(n) + " beginbfrange\r\n";
            for (size_t i = start; i < start + n; ++i) {
                // Each range covers a single code: code 36 standing for "A" becomes
                // <0024><0024><0041>. Several characters follow one another inside the last
                // brackets, and a surrogate pair is written as its two units.
                std::snprintf(buf, sizeof buf, "<%04X><%04X><", mapped[i]->Glyph, mapped[i]->Glyph);
                text += buf;
                for (char16_t c : mapped[i]->Unicode) {
                    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
                    text += buf;
                }
                text += ">\r\n";
            }
            text += "endbfrange\r\n";
        }
        text += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend end\r\n";
    }
    FToUnicodeStream->SetStream(MakeMemoryStream(text));
    FToUnicodeStream->GetDict()->SetKeyValue("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(text.size())));

    auto w = std::make_unique<TqzPDArray>();
    TqzPDArray* run = nullptr;
    for (size_t i = 0; i < used.size(); ++i) {
        // Starts a new run wherever the codes are not consecutive. Codes 5, 6 and 9 give 5 [w5 w6]
        // 9 [w9]. The test for a null run comes first, so the first pass never reads the element
        // before the start.
        if (!run || used[i].Glyph != used[i - 1].Glyph + 1) {
            w->Add(std::make_unique<TqzPDInteger>(used[i].Glyph));
            w->Add(std::make_unique<TqzPDArray>());
            run = static_cast<TqzPDArray*>(w->Get(w->GetLength() - 1));
        }
        run->Add(std::make_unique<TqzPDReal>(used[i].Width));
    }
    FDescendant->SetKeyValue("W", std::move(w));

    // Until the record is freed glyphs are only ever added to it, so an equal count means the same
    // set, and the costly cutting of the font is skipped.
    if (FFontFileStream && used.size() != FEmbeddedCount) {
        std::vector<uint32_t> glyphs;
        // The subsetter gets indexes into the face, not the written codes, which differ in a
        // CID-keyed CFF face. Glyph numbers must survive the cutting, since /CIDToGIDMap is
        // Identity for TrueType faces.
        for (const TqzUsedGlyph& u : used) glyphs.push_back(u.GlyphIndex);
        std::vector<uint8_t> subset = SubsetFontKeepingGlyphIds(FEmbedFile, FEmbedIndex, glyphs);
        // A font the subsetter cannot cut is embedded whole; one whose file
        // is gone (or a face of a collection) goes without its program, so
        // readers take a substitute by its name and widths. An empty
        // program would be a broken font in the file.
        if (subset.empty()) subset = WholeSingleFaceFile(FEmbedFile);
        if (subset.empty()) {
            // The reference is removed so that the descriptor does not point to an empty program.
            // Clearing the pointer also keeps later calls from trying again, while they go on
            // updating widths and ToUnicode.
            if (FDescriptor) FDescriptor->Remove(FEmbedCFF ? "FontFile3" : "FontFile2");
            FFontFileStream = nullptr;
            return;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(subset.data()), subset.size());
        FFontFileStream->SetStream(MakeMemoryStream(bytes));
        TqzPDDictionary* dict = FFontFileStream->GetDict();
        dict->SetKeyValue("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(subset.size())));
        // A /FontFile3 stream names its format in /Subtype, whereas a TrueType /FontFile2 stream
        // gives its uncompressed size in /Length1.
        if (FEmbedCFF) AddName(*dict, "Subtype", "OpenType");
        else dict->SetKeyValue("Length1", std::make_unique<TqzPDInteger>(static_cast<int32_t>(subset.size())));
        FEmbeddedCount = used.size();
    }
}
