/*
 * Turns a PDF font dictionary into per-code glyph names, Unicode values and advances, and builds
 * such a dictionary for a font used to write text. The reading constructor settles the standard
 * name and metrics, then the encoding, then the widths, because width lookup may go through the
 * glyph names. GetNextChar then answers for each byte of a shown string from those tables. The
 * writing constructor fills a separate width table from a standard font or a screen face, which
 * the measuring methods and CreateFontDict use. Widths for reading are scaled to a unit em, while
 * those for writing stay in thousandths.
 */
#include "PD8bitFont.h"

#include "FontProcessor.h"
#include "FontProgramEncodings.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDDocumentServices.h"
#include "PDFontWriter.h"
#include "PDReal.h"
#include "PDStream.h"
#include "qzFont.h"
#include "ScreenFontMetrics.h"
#include "PDBuiltInFontMap.h"
#include "PDDictionary.h"
#include "PDGlyphNames.h"
#include "PDName.h"
#include "PDNumber.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// Names under which PDF files refer to the standard fonts.
const std::pair<const char*, const char*> kSubstitutions[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"Helvetica-Compressed", "Helvetica"},
    {"ArialMT", "Helvetica"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
};

// The system font names of the 14 standard fonts, in table order.
const std::pair<const char*, const char*> kSystemNames[] = {
    {"Courier", "CourierNew"},
    {"Courier-Bold", "CourierNewBold"},
    {"Courier-BoldOblique", "CourierNewBoldItalic"},
    {"Courier-Oblique", "CourierNewItalic"},
    {"Helvetica", "Arial"},
    {"Helvetica-Bold", "ArialBold"},
    {"Helvetica-BoldOblique", "ArialBoldItalic"},
    {"Helvetica-Oblique", "ArialItalic"},
    {"Symbol", "Symbol"},
    {"Times-Bold", "TimesNewRomanBold"},
    {"Times-BoldItalic", "TimesNewRomanBoldItalic"},
    {"Times-Italic", "TimesNewRomanItalic"},
    {"Times-Roman", "TimesNewRoman"},
    {"ZapfDingbats", "ArialUnicodeMS"},
};

// A string of nothing but blanks gives an empty result early, since substr with an npos start
// would throw.
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Removes one occurrence at most, wherever it stands in the string, and leaves the string alone
// when there is none.
void EraseFirst(std::string& s, std::string_view what) {
    if (auto p = s.find(what); p != std::string::npos) s.erase(p, what.size());
}

// Copies the C strings into owned ones, so later changes to the font's table, such as
// /Differences, leave the shared constant table untouched. Codes that are not encoded arrive as
// empty strings.
void Fill(std::array<std::string, 256>& ATable, const qzfontdata::TqzEncodingTable& ASource) {
    for (size_t i = 0; i < 256; ++i) ATable[i] = ASource[i];
}

// The names a Type 1 or CFF program's own encoding gives its codes.
TqzFontProgramEncodings::TNames ProgramEncoding(const std::vector<uint8_t>& ABytes) {
    TqzFontProgramEncodings::TNames names;
    if (ABytes.empty()) return names;
    uint8_t err = fperr::kOk;
    TqzFontProcessor face(ABytes, err, 12);
    // A program that cannot be opened, or that has no built-in map, gives an empty list, which
    // leaves the caller's table as it was.
    if (err != fperr::kOk || !face.HasCharMap(TqzCharMapKind::cmBuiltIn)) return names;
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t gid = face.GlyphInCharMap(TqzCharMapKind::cmBuiltIn, c);
        // Glyph 0 is the missing glyph, so such a code is left out rather than overwriting a name
        // the caller already has.
        if (!gid) continue;
        std::string name = face.GlyphName(gid);
        if (!name.empty() && name != ".notdef") names.emplace_back(static_cast<uint8_t>(c), std::move(name));
    }
    return names;
}

// The font's embedded program's encoding, read once per document. The file
// read for it stays with the font: the font's first glyph tells the program
// by its bytes and hands them to a face, and reading them again would
// inflate the whole program a second time.
TqzFontProgramEncodings::TNames ProgramEncodingOf(TqzPDFont& AFont) {
    TqzPDDocumentServices* services = AFont.GetDoc();
    TqzFontProgramEncodings* memo = services ? services->GetFontProgramEncodings() : nullptr;
    TqzPDBaseDoc* doc = services ? services->GetBaseDoc() : nullptr;
    const uint32_t number = AFont.GetEmbeddedFontObjNumber();
    // Stays null unless the document keeps a memo, has a base document and the program has an
    // object number. In that case the encoding is still read, but it is neither looked up nor
    // kept.
    const TqzPDBaseObject* program = memo && doc && number ? doc->GetObject(number) : nullptr;
    if (program)
        if (std::optional<TqzFontProgramEncodings::TNames> kept = memo->Find(number, program)) return *kept;
    const std::vector<uint8_t>* bytes = AFont.GetEmbeddedFontStream();
    TqzFontProgramEncodings::TNames names = bytes ? ProgramEncoding(*bytes) : TqzFontProgramEncodings::TNames{};
    if (program) memo->Keep(number, program, names);
    return names;
}

}  // namespace

// The table is searched in order and matches either column, so the first row wins: "ArialMT" gives
// "Helvetica" with alias "ArialMT", while "Helvetica" itself matches the first row and gets alias
// "Arial". A standard name with no row, such as "ZapfDingbats", returns itself and leaves AAlias
// unwritten.
std::string TqzPD8bitFont::StandardNameFor(std::string_view AName, std::string* AAlias) {
    const std::string name = Trim(AName);
    for (const auto& [alias, standard] : kSubstitutions) {
        if (name == alias || name == standard) {
            if (AAlias) *AAlias = alias;
            return standard;
        }
    }
    return IsStandardFontName(name) ? name : std::string();
}

// Reads a font from its dictionary. The order of the steps matters: defaults come before the
// descriptor, the descriptor before anything that asks about the embedded file, and the encoding
// before the widths.
TqzPD8bitFont::TqzPD8bitFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag,
                             std::string AName, TqzPDFontType AFontType)
    : TqzPDFont(ADoc, ABaseObject, std::move(ATag), std::move(AName)) {
    FFontType = AFontType;
    FMadeAs = AFontType;
    FBaseFont = "Arial Unicode MS";
    std::string alias;
    const std::string standardName = StandardNameFor(FName, &alias);
    if (!alias.empty()) FName = FBaseFont = alias;
    // Both tests use the original name, because FName may just have been replaced by an alias.
    FIsZapf = FOrginalName.find("ZapfDingbats") != std::string::npos;
    FIsSymbolName = FOrginalName.find("Symbol") != std::string::npos;

    std::unique_ptr<TqzBuiltInFont> standard = TqzBuiltInFont::MakeBuiltInFont(standardName);
    if (standard) {
        // Built-in metrics are in thousandths of an em; the factor brings them to the same unit as
        // the fallback values 0.95 and -0.35 below.
        FAscent = standard->GetAscent() * 0.001;
        FDescent = standard->GetDescent() * 0.001;
        FFontBox = standard->GetBBox();
    } else {
        FAscent = 0.95;
        FDescent = -0.35;
    }
    ReadFontDescriptor(FBaseObject);

    if (!FEmbeddedFontName.empty() && !HasEmbeddedFontFile() &&
        (FFontType == TqzPDFontType::TrueType || FEmbeddingType == TqzPDFFontEmbeddingType::etNone)) {
        // Punctuation and the "PS" and "MT" marks are taken out before the style words are looked
        // for: "Arial-BoldMT" becomes "ArialBoldMT", then "ArialBold", which sets the bold flag.
        // The flags are only ever set here, so a style found earlier is kept.
        std::string clean = FEmbeddedFontName;
        std::erase(clean, ',');
        std::erase(clean, '+');
        std::erase(clean, '-');
        EraseFirst(clean, "PS");
        EraseFirst(clean, "MT");
        if (clean.find("Bold") != std::string::npos) FIsBold = true;
        if (clean.find("Italic") != std::string::npos) FIsItalic = true;
        for (const auto& [std14, system] : kSystemNames)
            if (clean == std14) FEmbeddedFontName = system;
    }
    // The descriptor has been read since the standard metrics were first set, so they are put
    // back: a font with a standard name keeps the standard ascent, descent and box even when it
    // embeds its own program.
    if (standard && HasEmbeddedFontFile()) {
        FAscent = standard->GetAscent() * 0.001;
        FDescent = standard->GetDescent() * 0.001;
        FFontBox = standard->GetBBox();
    }
    FinishMetrics();
    if (!standard) {
        FFontMatrix = TqzPDMatrix(1, 0, 0, 1, 0, 0);
        if (TqzPDBaseObject* m = FBaseObject->LookUp("FontMatrix"); m && m->IsArray()) {
            auto* a = static_cast<TqzPDArray*>(m);
            // Starts as the identity, so an array with fewer than six entries leaves the rest at
            // the identity's values. Entries past the sixth are ignored.
            std::array<double, 6> v{1, 0, 0, 1, 0, 0};
            for (int i = 0; i < 6 && i < a->GetLength(); ++i) PDNumberValue(a->Get(i), v[i]);
            FFontMatrix = TqzPDMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
    }
    // Must run before ReadWidths, which looks up standard widths by the names stored in FEncoding.
    ReadEncoding(standard != nullptr, standard && HasEmbeddedFontFile(), standard.get());
    ReadWidths(standard.get());
    ReadToUnicode(FBaseObject);
}

// Picks a base table, then lays /Differences over it. The base comes from the first source that
// applies: the Zapf Dingbats table, an encoding named in the file, or a default that depends on
// the font type, the symbolic flag and whether a program is embedded. FHasEncoding records whether
// the encoding was settled by something other than that last guess.
void TqzPD8bitFont::ReadEncoding(bool AHasStandard, bool AStandardEmbedded, const TqzBuiltInFont* AStandard) {
    std::array<std::string, 256> table;
    if (AHasStandard) {
        Fill(table, AStandard->GetDefaultBaseEnc());
        FEncodingName = AStandard->GetEncodingName();
    }
    FHasEncoding = FHasDifferences = FUsesMacRomanEnc = false;
    bool chosen = false;
    if (FIsZapf) {
        Fill(table, qzfontdata::kZapfDingbatsEncoding);
        FEncodingName = "WinAnsiEncoding";
        FHasEncoding = chosen = true;
    }
    TqzPDBaseObject* enc = FBaseObject->LookUp("Encoding");
    TqzPDDictionary* encDict = enc && enc->IsDict() ? static_cast<TqzPDDictionary*>(enc) : nullptr;
    // /Encoding may be a name by itself or a dictionary with the name under /BaseEncoding; both
    // forms lead to the same choice below.
    const std::string baseName = encDict ? PDNameValue(encDict->LookUp("BaseEncoding")) : PDNameValue(enc);
    if (!chosen) {
        if (baseName == "MacRomanEncoding" || baseName == "MacExpertEncoding" || baseName == "WinAnsiEncoding") {
            // EncodingTableByName has a table for each of the three names tested above, so its
            // result can be dereferenced without a null check. Another name here needs a table
            // there too.
            Fill(table, *EncodingTableByName(baseName));
            FEncodingName = baseName;
            FUsesMacRomanEnc = baseName == "MacRomanEncoding";
            FHasEncoding = chosen = true;
        }
    }
    if (!chosen) {
        // Taken when the standard font's own encoding cannot be relied on alone: there is no
        // standard font, or the file embeds a program under its name. A symbolic font that is not
        // TrueType keeps the table it came in with, which is empty without a standard font.
        // FHasEncoding stays false on this path, which CodeIsUnicode depends on.
        if (!AHasStandard || AStandardEmbedded) {
            if (FFontType == TqzPDFontType::TrueType) {
                Fill(table, qzfontdata::kWinAnsiEncoding);
                FEncodingName = "WinAnsiEncoding";
            } else if (!IsSymbolic()) {
                Fill(table, qzfontdata::kStandardEncoding);
                FEncodingName = "StandardEncoding";
            }
            // An embedded Type 1 or CFF program draws by its own encoding
            // where the file names none, and the names it gives a symbolic
            // font's codes say what they stand for (a maths font's comma is
            // not the byte ";").
            if (FFontType == TqzPDFontType::Type1 || FFontType == TqzPDFontType::Type1C)
                for (auto& [code, name] : ProgramEncodingOf(*this)) table[code] = std::move(name);
        } else {
            Fill(table, AStandard->GetDefaultBaseEnc());
            FEncodingName = AStandard->GetEncodingName();
            FHasEncoding = true;
        }
    }
    FEncoding = table;
    if (encDict) {
        TqzPDBaseObject* diff = encDict->LookUp("Differences");
        if (diff && diff->IsArray()) {
            FHasEncoding = FHasDifferences = true;
            // The base name has to be saved before the next line replaces it with
            // "CustomEncoding".
            FBaseEncoding = FEncodingName;
            FEncodingName = "CustomEncoding";
            auto* a = static_cast<TqzPDArray*>(diff);
            // Wider than the 32-bit numbers read from the array, so counting on from the largest
            // of them cannot overflow.
            int64_t code = 0;
            for (int32_t i = 0; i < a->GetLength(); ++i) {
                TqzPDBaseObject* e = a->Get(i);
                int32_t v = 0;
                // A number sets the current code and each name takes that code and moves it on by
                // one: [65 /B /C 70 /D] names 65 "B", 66 "C" and 70 "D".
                if (PDIntegerValue(e, v)) {
                    code = v;
                } else if (e && e->IsName()) {
                    // A name for a code outside 0..255 is dropped, but the code still advances, so
                    // names that follow keep their right places.
                    if (code >= 0 && code < 256) FEncoding[static_cast<size_t>(code)] = PDNameValue(e);
                    ++code;
                }
            }
        }
    }
}

// Fills FWidths from /Widths when there is such an array, otherwise from a standard font's
// metrics. Every code starts at the missing width, so codes that neither source covers still have
// an advance.
void TqzPD8bitFont::ReadWidths(const TqzBuiltInFont* AStandard) {
    FWidths.fill(FMissingWidth * 0.001);
    int32_t first = 0, last = 0;
    // A missing or out-of-range bound falls back to the full range, 0 or 255, so c can index
    // FWidths directly in the loop.
    if (!PDIntegerValue(FBaseObject->LookUp("FirstChar"), first) || first < 0 || first > 255) first = 0;
    if (!PDIntegerValue(FBaseObject->LookUp("LastChar"), last) || last < 0 || last > 255) last = 255;
    // Type 3 widths are in the glyph space the font's own /FontMatrix defines, so they are stored
    // unscaled; other types use thousandths of an em.
    const double scale = FFontType == TqzPDFontType::Type3 ? 1.0 : 0.001;
    TqzPDBaseObject* widths = FBaseObject->LookUp("Widths");
    if (widths && widths->IsArray()) {
        auto* a = static_cast<TqzPDArray*>(widths);
        // Fixed pitch is assumed first and withdrawn as soon as one width differs from the first
        // valid one, so the array overrides whatever the descriptor's flag said.
        FFlags |= kFlagFixedPitch;
        // Keeps the loop inside the array: with first 32 and three entries, last becomes at most
        // 34. An empty array gives last below first, and the loop does not run.
        if (last > first + a->GetLength() - 1) last = first + a->GetLength() - 1;
        double firstWidth = 0;
        bool haveFirst = false;
        for (int32_t c = first; c <= last; ++c) {
            double w = 0;
            // An entry that is not a finite number leaves its code at the missing width and plays
            // no part in the fixed-pitch test.
            if (!PDNumberValue(a->Get(c - first), w) || !std::isfinite(w)) continue;
            FWidths[static_cast<size_t>(c)] = w * scale;
            if (!haveFirst) {
                firstWidth = w;
                haveFirst = true;
            } else if (w != firstWidth) {
                FFlags &= ~kFlagFixedPitch;
            }
        }
        return;
    }
    // Declared outside the block because AStandard may point into it until the loop at the end is
    // done.
    std::unique_ptr<TqzBuiltInFont> substitute;
    if (!AStandard) {
        const bool bold = IsBold(), italic = IsItalic();
        const char* const* family;
        static const char* const kCourier[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
        static const char* const kTimes[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
        static const char* const kHelvetica[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                                 "Helvetica-BoldOblique"};
        family = IsFixedWidth() ? kCourier : IsSerif() ? kTimes : kHelvetica;
        // Bold adds 1 and italic adds 2, so the order within each family array matters: a bold
        // italic serif font takes index 3, "Times-BoldItalic".
        substitute = TqzBuiltInFont::MakeBuiltInFont(family[(bold ? 1 : 0) + (italic ? 2 : 0)]);
        AStandard = substitute.get();
    }
    for (size_t c = 0; c < 256; ++c) {
        // A glyph the standard font lacks keeps the missing width rather
        // than a negative advance.
        const double w = AStandard->GetWidth(FEncoding[c]);
        if (w >= 0) FWidths[c] = w * 0.001;
    }
}

// Type 1 kinds and Type 3 answer false because GetNextChar handles them in a branch of its own.
// For the rest, a non-symbolic TrueType font with /Differences qualifies even when embedded, while
// other cases need an encoding and no embedded file. An embedded TrueType font with plain
// WinAnsiEncoding therefore keeps its bytes as codes.
bool TqzPD8bitFont::CodeIsUnicode() const {
    switch (FFontType) {
    case TqzPDFontType::Type1:
    case TqzPDFontType::Type1C:
    case TqzPDFontType::Type1COT:
    case TqzPDFontType::Type3:
        return false;
    default:
        return (FFontType == TqzPDFontType::TrueType && FHasEncoding && FHasDifferences && !IsSymbolic()) ||
               (!IsSymbolic() && FHasEncoding && !FIsSymbolName && !HasEmbeddedFontFile());
    }
}

// Goes through GetNextChar with a one-byte string instead of reading FEncoding, so the name is
// exactly the one given while drawing.
std::string TqzPD8bitFont::GetCharName(int32_t ACode) {
    if (ACode < 0 || ACode > 255) return {};
    const char byte = static_cast<char>(ACode);
    TqzNextChar next;
    GetNextChar(std::string_view(&byte, 1), 0, next);
    return next.CharName;
}

const std::string& TqzPD8bitFont::GetEncoding(int32_t AIndex) const {
    // Gives the out-of-range case an object that outlives the call, since the method returns a
    // reference.
    static const std::string kEmpty;
    return (AIndex >= 0 && AIndex < 256) ? FEncoding[static_cast<size_t>(AIndex)] : kEmpty;
}

// Returns the number of bytes used, 1, or 0 once Index is past the end, so a caller can advance by
// the result. AChar is cleared first, so nothing from the previous character survives in it.
int TqzPD8bitFont::GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) {
    AChar = TqzNextChar();
    if (Index >= AStr.size()) return 0;
    const auto b = static_cast<unsigned char>(AStr[Index]);
    const std::string& name = FEncoding[b];
    switch (FFontType) {
    case TqzPDFontType::Type1:
    case TqzPDFontType::Type1C:
    case TqzPDFontType::Type1COT:
    case TqzPDFontType::Type3:
        if (!IsSymbolic() || !name.empty()) {
            AChar.CharName = name;
            // A font named Symbol without /Differences passes its byte on; otherwise the code is
            // the Unicode value of the glyph name.
            AChar.Code = (FIsSymbolName && !FHasDifferences) ? b : NameUnicode(b);
            if (FIsSymbolName && !HasEmbeddedFontFile()) {
                // Without an embedded program, a Symbol font's code is turned into a Symbol code,
                // and the raw byte stands in when there is no counterpart.
                const uint32_t s = UnicodeToSymbolCode(static_cast<uint32_t>(AChar.Code));
                AChar.Code = s ? s : b;
            }
        } else {
            AChar.Code = b;
        }
        break;
    default:
        // The encoding's name goes along too: a TrueType face without a
        // Unicode map finds a non-symbolic font's glyphs by name.
        AChar.CharName = name;
        AChar.Code = CodeIsUnicode() ? NameUnicode(b) : b;
        break;
    }
    AChar.Dx = FWidths[b];
    AChar.Processed = 1;
    return 1;
}

// The separate bit set is needed because 0 is itself a possible result, for a name with no Unicode
// value, and could not mark an entry as not yet worked out. Cached values are not refreshed, so
// FEncoding must not change after the first call.
uint32_t TqzPD8bitFont::NameUnicode(unsigned char ACode) {
    if (!FNameUnicodeKnown[ACode]) {
        FNameUnicode[ACode] = GlyphNameToUnicode(FEncoding[ACode], FIsZapf);
        FNameUnicodeKnown.set(ACode);
    }
    return FNameUnicode[ACode];
}

// Defined here, where the font and face types held by unique_ptr are complete; the header only
// declares them.
TqzPD8bitFont::~TqzPD8bitFont() = default;

namespace {

const char* EncodingNameOf(TqzFontEncoding AEncoding) {
    switch (AEncoding) {
    case TqzFontEncoding::feMacRomanEncoding: return "MacRomanEncoding";
    case TqzFontEncoding::feMacExpertEncoding: return "MacExpertEncoding";
    case TqzFontEncoding::feStandardEncoding: return "StandardEncoding";
    case TqzFontEncoding::fePDFDocEncoding: return "PDFDocEncoding";
    default: return "WinAnsiEncoding";
    }
}

// A file that cannot be opened and one above the size limit both give an empty vector, which the
// caller treats as having no font file.
std::vector<uint8_t> ReadWholeFile(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > TqzPDFont::kMaxFontFileSize) bytes.clear();
    return bytes;
}

}  // namespace

// Prepares a font for writing without a dictionary; FBaseObject stays null until CreateFontDict
// runs. A standard font takes its widths from the built-in metrics and opens no face. Other fonts
// are measured with the screen's face, while the described font file serves only for embedding.
TqzPD8bitFont::TqzPD8bitFont(TqzPDDocumentServices* ADoc, const TqzFont& AFont, std::string ATag)
    : TqzPDFont(ADoc, nullptr, std::move(ATag), AFont.GetName()), FMadeFrom(std::make_unique<TqzFont>(AFont)) {
    FFontType = TqzPDFontType::TrueType;
    FSize = std::max(1, AFont.GetSize());
    FDescription = TqzFont(AFont.GetName(), FSize, AFont.GetStyle(), AFont.GetColor());
    FFontEncoding = EncodingNameOf(AFont.GetEncoding());
    // Widths follow the glyph names of the encoding the font is written
    // with; PDFDocEncoding has no glyph table of its own here.
    const qzfontdata::TqzEncodingTable* table = EncodingTableByName(FFontEncoding);
    if (!table) table = &qzfontdata::kStandardEncoding;
    Fill(FEncoding, *table);

    std::vector<uint8_t> fileBytes = !AFont.GetFileName().empty() ? ReadWholeFile(AFont.GetFileName()) : AFont.GetStream();
    if (auto standard = TqzBuiltInFont::MakeBuiltInFont(AFont.GetName())) {
        FStandard = true;
        FFlags = StandardFontFlags(AFont.GetName());
        FFontBox = standard->GetBBox();
        // Kept in thousandths here, unlike in the reading constructor, which multiplies the same
        // values by 0.001.
        FAscent = standard->GetAscent();
        FDescent = standard->GetDescent();
        for (size_t c = 0; c < 256; ++c) {
            // A name the font lacks gets the missing width, never a negative one.
            const double w = standard->GetWidth(FEncoding[c]);
            FCharWidths[c] = w >= 0 ? w : FMissingWidth;
        }
        // Returning here leaves FFontProcObj null and FEmbedBytes empty, so a standard font is
        // never embedded and GetWidth measures it from the table.
        return;
    }
    uint8_t err = 0;
    if (!fileBytes.empty()) {
        // This face only shows whether the file can be opened and has TrueType outlines; it is
        // dropped again before the measuring face is opened.
        FFontProcObj = std::make_unique<TqzFontProcessor>(fileBytes, err, static_cast<uint32_t>(FSize));
        if (err != fperr::kOk) FFontProcObj.reset();
        // Only TrueType outlines go into a /FontFile2.
        if (FFontProcObj && FFontProcObj->HasTrueTypeOutlines()) FEmbedBytes = std::move(fileBytes);
        FFontProcObj.reset();
    }
    // A family that is not installed is written in the face the screen
    // substitutes for it, so its glyphs have widths.
    FFontProcObj = OpenScreenFace(AFont.GetName(), AFont.GetStyle() & fsBold, AFont.GetStyle() & fsItalic,
                                  static_cast<uint32_t>(FSize));
    // With no face, the code range stays 32 to 255, the written widths stay 0, and the measuring
    // methods fall back to the screen's text size.
    if (!FFontProcObj) return;
    TqzFontProcessor& p = *FFontProcObj;
    TakeFaceMetrics(p);
    FFirstCharCode = p.GetFirstCharCode();
    FLastCharCode = p.GetLastCharCode();
    for (size_t c = 32; c < 256; ++c) {
        // The face is asked by Unicode value, so each code goes through its glyph name first. A
        // name without a Unicode value, or a negative advance, gets the missing width.
        const uint32_t u = GlyphNameToUnicode(FEncoding[c], false);
        const double w = u ? p.AdvanceOfCode(u) : -1;
        FCharWidths[c] = w >= 0 ? w : FMissingWidth;
    }
}

std::unique_ptr<TqzPD8bitFont> TqzPD8bitFont::Clone() const {
    // The reading constructor needs a dictionary; one being written gets
    // its dictionary only when the page is saved.
    if (!FBaseObject && FMadeFrom) return std::make_unique<TqzPD8bitFont>(FDoc, *FMadeFrom, FTag);
    // Passes the original name and type, not the current ones, because the constructor may replace
    // FName with an alias and must start from the same input.
    return std::make_unique<TqzPD8bitFont>(FDoc, FBaseObject, FTag, FOrginalName, FMadeAs);
}

double TqzPD8bitFont::GetWidth(std::u16string_view AText) {
    if (FFontProcObj) return FFontProcObj->GetTextWidth(AText);
    if (!FStandard) {
        TqzTextExtent extent;
        TextSize(AText, FDescription, extent);
        return 0.75 * extent.cx;
    }
    double total = 0;
    // Each character is matched to the first code whose glyph name has that Unicode value.
    // Stopping there keeps a glyph encoded under two codes from counting twice; a character with
    // no code adds nothing.
    for (char16_t ch : AText) {
        for (size_t c = 0; c < 256; ++c) {
            if (!FEncoding[c].empty() && GlyphNameToUnicode(FEncoding[c], false) == ch) {
                total += FCharWidths[c];
                break;
            }
        }
    }
    // Widths are in thousandths of the size: a total of 1500 at size 12 gives 18 points.
    return total * FSize / 1000.0;
}

// Unlike GetWidth, this has no table route for a standard font, which is measured by the screen as
// well.
double TqzPD8bitFont::GetHeight(std::u16string_view AText) {
    if (FFontProcObj) return FFontProcObj->GetTextHeight(AText);
    TqzTextExtent extent;
    TextSize(AText, FDescription, extent);
    return 0.75 * extent.cy;
}

double TqzPD8bitFont::GetPDFCharSpacing(std::string_view AText) {
    if (AText.empty()) return 0;
    std::u16string text;
    double own = 0;
    for (char ch : AText) {
        const auto b = static_cast<unsigned char>(ch);
        const uint32_t u = GlyphNameToUnicode(FEncoding[b], false);
        // A byte whose name has no Unicode value stands for itself, so the measured text has as
        // many characters as AText has bytes.
        text += static_cast<char16_t>(u ? u : b);
        own += FCharWidths[b];
    }
    // The gap is shared equally among the bytes: a measured 30 points against written widths of
    // 2400 at size 12, which is 28.8, leaves 1.2, or 0.3 for each of four bytes. Differences under
    // 0.0001 count as rounding and give 0.
    const double d = GetWidth(text) - own * FSize / 1000.0;
    return std::fabs(d) < 0.0001 ? 0 : d / static_cast<double>(AText.size());
}

TqzPDStream* TqzPD8bitFont::EmbedFontFile(TqzPDDocumentServices& ADoc, TqzPDDictionary& ADescriptor,
                                          std::span<const uint8_t> AFontFile) {
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    if (AFontFile.empty() || !base) return nullptr;
    const std::string_view bytes(reinterpret_cast<const char*>(AFontFile.data()), AFontFile.size());
    auto dict = std::make_shared<TqzPDDictionary>();
    // The bytes are stored without a filter, so the decoded length and the stored length are the
    // same number.
    AddInt(*dict, "Length1", static_cast<int32_t>(bytes.size()));
    AddInt(*dict, "Length", static_cast<int32_t>(bytes.size()));
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(bytes), dict);
    const int32_t number = ADoc.GetLastObjectNumber() + 1;
    // The document's counter moves on with the number just taken, so the next new object does not
    // get the same one.
    ADoc.SetLastObjectNumber(number);
    stream->SetObjNumber(static_cast<uint32_t>(number));
    stream->SetGenNumber(0);
    stream->SetIsChanged(true);
    // Ownership passes to the base document here; the pointer kept and returned is only borrowed
    // from it.
    auto* file = static_cast<TqzPDStream*>(base->AddToCollection(std::move(stream)));
    ADescriptor.SetKeyValue("FontFile2", RefTo(file));
    ADescriptor.SetIsChanged(true);
    return file;
}

// The descriptor and font file are added before the font dictionary, since RefTo needs objects
// that already exist to point to.
void TqzPD8bitFont::CreateFontDict(std::vector<TqzPDObjectPtr>& AObjects) {
    if (FBaseObject) return;
    auto* descriptor =
        static_cast<TqzPDDictionary*>(AddNewObject(FDoc, AObjects, std::make_unique<TqzPDDictionary>()));
    WriteDescriptorMetrics(*descriptor);
    if (!FEmbedBytes.empty()) {
        const std::string_view bytes(reinterpret_cast<const char*>(FEmbedBytes.data()), FEmbedBytes.size());
        auto dict = std::make_shared<TqzPDDictionary>();
        AddInt(*dict, "Length1", static_cast<int32_t>(bytes.size()));
        AddInt(*dict, "Length", static_cast<int32_t>(bytes.size()));
        TqzPDBaseObject* file =
            AddNewObject(FDoc, AObjects, std::make_unique<TqzPDStream>(MakeMemoryStream(bytes), dict));
        descriptor->SetKeyValue("FontFile2", RefTo(file));
    }
    auto* font = static_cast<TqzPDDictionary*>(AddNewObject(FDoc, AObjects, std::make_unique<TqzPDDictionary>()));
    AddName(*font, "Type", "Font");
    AddName(*font, "Subtype", "TrueType");
    AddName(*font, "Name", FTag);
    AddName(*font, "BaseFont", FName);
    AddName(*font, "Encoding", FFontEncoding);
    AddInt(*font, "FirstChar", FFirstCharCode);
    AddInt(*font, "LastChar", FLastCharCode);
    auto widths = std::make_unique<TqzPDArray>();
    // One entry per code with both ends included, matching /FirstChar and /LastChar: the default
    // range 32 to 255 gives 224 widths.
    for (int32_t c = FFirstCharCode; c <= FLastCharCode; ++c)
        widths->Add(std::make_unique<TqzPDReal>(FCharWidths[static_cast<size_t>(c)]));
    font->SetKeyValue("Widths", std::move(widths));
    font->SetKeyValue("FontDescriptor", RefTo(descriptor));
    // Marks the font as written: a second call returns at once, and Clone reads the dictionary
    // from now on.
    FBaseObject = font;
}
