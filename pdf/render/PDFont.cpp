/*
 * Builds font objects from PDF font dictionaries and keeps the state their classes share. MakeFont
 * picks the class by /Subtype, and ReadFontDescriptor records flags, metrics and the object number
 * of the embedded file, whose bytes are loaded only on demand. Parsed ToUnicode maps and font file
 * ids are first sought in a store the document keeps, so fonts made again can skip that work. For
 * fonts being written, TakeFaceMetrics fills the same fields from a face before
 * WriteDescriptorMetrics puts them into a new descriptor.
 */
#include "PDFont.h"

#include "CMapFolder.h"
#include "FontProcessor.h"
#include "FontProgramEncodings.h"
#include "PD8bitFont.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDCIDFont.h"
#include "PDCMap.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDFontWriter.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDReal.h"
#include "PDStream.h"
#include "ScreenFontMetrics.h"
#include "qzCommon.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

// nullptr and objects of other types give an empty string, so a LookUp result can be passed
// straight in.
std::string PDNameValue(TqzPDBaseObject* AObject) {
    return AObject && AObject->IsName() ? static_cast<TqzPDName*>(AObject)->GetValue() : std::string();
}

// AName is copied into FOrginalName before it is moved into FName. Members are initialised in the
// order the class declares them, so FOrginalName must stay declared ahead of FName or it would
// receive an emptied string.
TqzPDFont::TqzPDFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag, std::string AName)
    : FDoc(ADoc), FBaseObject(ABaseObject), FTag(std::move(ATag)), FOrginalName(AName), FName(std::move(AName)) {}

// Defined here because the header only forward-declares TqzPDDictResources, and the unique_ptr
// that owns one needs the complete type to delete it.
TqzPDFont::~TqzPDFont() = default;

// Direct objects come back unchanged; a reference gives nullptr when there is no document to look
// it up in.
TqzPDBaseObject* TqzPDFont::Resolve(TqzPDBaseObject* AObject) const {
    if (!AObject || !AObject->IsIndirectRef()) return AObject;
    TqzPDBaseDoc* doc = FDoc ? FDoc->GetBaseDoc() : nullptr;
    return doc ? doc->GetObject(AObject->GetObjNumber()) : nullptr;
}

std::unique_ptr<TqzPDFont> TqzPDFont::MakeFont(TqzPDDocumentServices* ADoc, std::string_view ATag,
                                               TqzPDDictionary* AFontDict) {
    if (!AFontDict) return nullptr;
    TqzPDBaseObject* subtype = AFontDict->LookUp("Subtype");
    if (!subtype || !subtype->IsName()) return nullptr;
    const std::string sub = PDNameValue(subtype);
    // A missing /BaseFont does not stop the font from being made; its name is then empty.
    const std::string name = PDNameValue(AFontDict->LookUp("BaseFont"));
    if (sub == "Type0") return std::make_unique<TqzPDCIDFont>(ADoc, AFontDict, std::string(ATag), name);
    TqzPDFontType type = TqzPDFontType::UnknowType;
    if (sub == "Type1" || sub == "MMType1") type = TqzPDFontType::Type1;
    else if (sub == "Type1C") type = TqzPDFontType::Type1C;
    else if (sub == "Type3") type = TqzPDFontType::Type3;
    else if (sub == "TrueType") type = TqzPDFontType::TrueType;
    // A subtype that matches none of the names above still makes an 8-bit font, marked UnknowType.
    return std::make_unique<TqzPD8bitFont>(ADoc, AFontDict, std::string(ATag), name, type);
}

// FFontType should hold the type known from the font dictionary before this runs, because the file
// entries below refine it. Without a descriptor only the serif flag and a missing width of 0 are
// set.
void TqzPDFont::ReadFontDescriptor(TqzPDDictionary* ADict) {
    FFlags = kFlagSerif;
    FMissingWidth = 0;
    const std::string base = PDNameValue(ADict->LookUp("BaseFont"));
    // A subset name has six characters before a plus sign, as in ABCDEF+Name, which puts the plus
    // at index 6. The six characters themselves are not checked.
    const bool subsetName = base.size() > 6 && base[6] == '+';
    TqzPDBaseObject* fd = ADict->LookUp("FontDescriptor");
    if (!fd || !fd->IsDict()) return;
    auto* desc = static_cast<TqzPDDictionary*>(fd);
    int32_t flags = 0;
    if (PDIntegerValue(desc->LookUp("Flags"), flags)) FFlags = static_cast<uint32_t>(flags);
    if (TqzPDBaseObject* n = desc->LookUp("FontName"); n && n->IsName()) FEmbeddedFontName = PDNameValue(n);

    bool hasFontFile = false;
    // The reference itself is needed here, not its target, because its object number is what the
    // font keeps for reading the file later. A direct object under the key is ignored.
    auto reference = [&](std::string_view key) -> TqzPDBaseObject* {
        TqzPDBaseObject* r = desc->LookupRefObj(key);
        return r && r->IsIndirectRef() ? r : nullptr;
    };
    // The three keys are tried in order and the first reference found wins, so hasFontFile blocks
    // the later ones.
    if (TqzPDBaseObject* r = reference("FontFile")) {
        FEmbeddedFontObjNumber = r->GetObjNumber();
        FFontType = TqzPDFontType::Type1;
        hasFontFile = true;
    }
    if (TqzPDBaseObject* r = reference("FontFile2"); r && !hasFontFile) {
        FEmbeddedFontObjNumber = r->GetObjNumber();
        // A font file under this key means TrueType outlines, so a CID font moves from CIDType0 to
        // CIDType2, and a simple font of another type becomes TrueType.
        if (FFontType == TqzPDFontType::CIDType0) FFontType = TqzPDFontType::CIDType2;
        else if (FFontType != TqzPDFontType::TrueType && FFontType != TqzPDFontType::CIDType2)
            FFontType = TqzPDFontType::TrueType;
        hasFontFile = true;
    }
    if (TqzPDBaseObject* r = reference("FontFile3"); r && !hasFontFile) {
        hasFontFile = true;
        // The kind of font program is named in the stream's own dictionary, so the reference has
        // to be followed before the type can be chosen.
        TqzPDBaseObject* obj = Resolve(r);
        if (obj && obj->IsStream()) {
            const std::string sub = PDNameValue(static_cast<TqzPDStream*>(obj)->GetDict()->LookUp("Subtype"));
            bool take = true;
            if (sub == "Type1") FFontType = TqzPDFontType::Type1;
            else if (sub == "Type1C") FFontType = TqzPDFontType::Type1C;
            else if (sub == "TrueType") FFontType = TqzPDFontType::TrueType;
            else if (sub == "CIDFontType0C") FFontType = TqzPDFontType::CIDType0C;
            else if (sub == "OpenType") {
                // OpenType is only a container, so the result depends on the type held so far:
                // Type1 becomes Type1COT, while CIDType2 becomes CIDType2OT. Types not listed stay
                // as they are.
                switch (FFontType) {
                case TqzPDFontType::TrueType: FFontType = TqzPDFontType::TrueTypeOT; break;
                case TqzPDFontType::Type1: FFontType = TqzPDFontType::Type1COT; break;
                case TqzPDFontType::CIDType0: FFontType = TqzPDFontType::CIDType0COT; break;
                case TqzPDFontType::CIDType2: FFontType = TqzPDFontType::CIDType2OT; break;
                default: break;
                }
            } else {
                take = false;
            }
            if (take) FEmbeddedFontObjNumber = r->GetObjNumber();
        }
    }
    FEmbeddingType = !hasFontFile ? TqzPDFFontEmbeddingType::etNone
                     : subsetName ? TqzPDFFontEmbeddingType::etSubset
                                  : TqzPDFFontEmbeddingType::etFull;

    double v = 0;
    // Clamping comes before rounding so that a huge value cannot overflow the 32-bit field.
    if (TqzPDBaseObject* mw = desc->LookUp("MissingWidth"); PDNumberValue(mw, v) && std::isfinite(v))
        FMissingWidth = static_cast<int32_t>(std::lround(ClampNumber(v, -1e6, 1e6)));
    // Ascent and descent are scaled to units of the font size: 750 becomes 0.75. Zero counts as
    // not given and leaves the field alone. The descent is forced below the baseline, so both 250
    // and -250 give -0.25.
    if (PDNumberValue(desc->LookUp("Ascent"), v) && v != 0 && std::isfinite(v)) FAscent = v * 0.001;
    if (PDNumberValue(desc->LookUp("Descent"), v) && v != 0 && std::isfinite(v)) FDescent = -std::fabs(v) * 0.001;
    if (PDNumberValue(desc->LookUp("ItalicAngle"), v) && std::isfinite(v))
        FItalicAngle = static_cast<int32_t>(ClampNumber(v, -360, 360));
    if (TqzPDBaseObject* box = desc->LookUp("FontBBox"); box && box->IsArray()) {
        auto* a = static_cast<TqzPDArray*>(box);
        // An array with fewer than four entries leaves the remaining values at 0; entries past the
        // fourth are ignored.
        std::array<double, 4> b{0, 0, 0, 0};
        for (int i = 0; i < 4 && i < a->GetLength(); ++i) PDNumberValue(a->Get(i), b[i]);
        FFontBox = b;
    }
}

// FToUnicode is left untouched when the entry is no stream or its text is empty.
void TqzPDFont::ReadToUnicode(TqzPDDictionary* ADict) {
    TqzPDBaseObject* tu = ADict->LookUp("ToUnicode");
    if (!tu || !tu->IsStream()) return;
    const std::string text = ReadPDStreamBytes(static_cast<TqzPDStream*>(tu), kMaxCMapFileSize);
    if (text.empty()) return;
    // Parents named by usecmap come from the CMap folder.
    const std::string setting = CMapSetting();
    // Every page makes its fonts anew: the document parses each map once
    // and its fonts share it.
    TqzFontProgramEncodings* memo = FDoc ? FDoc->GetFontProgramEncodings() : nullptr;
    // The folder setting is part of the key along with the text, since the same text can inherit
    // different parent maps from another folder.
    if (memo)
        if (auto kept = memo->FindToUnicode(text, setting)) {
            FToUnicode = std::move(kept);
            return;
        }
    auto parsed = std::make_shared<const TqzPDCMapParser>(
        text, [&setting](std::string_view AName) { return ReadCMapFile(setting, AName); });
    if (memo) memo->KeepToUnicode(text, setting, parsed);
    FToUnicode = std::move(parsed);
}

std::string TqzPDFont::CMapSetting() const { return FDoc ? WideStrToUTF8(FDoc->GetCMapPath()) : std::string(); }

const std::vector<uint8_t>* TqzPDFont::GetEmbeddedFontStream() {
    if (!FEmbeddedFontRead) {
        // Marked before the attempt, so a file that cannot be read is not tried again on every
        // call.
        FEmbeddedFontRead = true;
        TqzPDBaseDoc* doc = FDoc ? FDoc->GetBaseDoc() : nullptr;
        TqzPDBaseObject* obj = (doc && FEmbeddedFontObjNumber) ? doc->GetObject(FEmbeddedFontObjNumber) : nullptr;
        if (obj && obj->IsStream()) {
            const std::string bytes = ReadPDStreamBytes(static_cast<TqzPDStream*>(obj), kMaxFontFileSize);
            FEmbeddedFontStream = std::make_unique<std::vector<uint8_t>>(bytes.begin(), bytes.end());
        }
    }
    return FEmbeddedFontStream.get();
}

std::vector<uint8_t> TqzPDFont::TakeEmbeddedFontStream() {
    std::vector<uint8_t> bytes;
    if (FEmbeddedFontGiven) {
        if (FEmbeddedFontStream) bytes = *FEmbeddedFontStream;
        return bytes;
    }
    // The vector is moved out, so both the pointer and the read flag must be cleared; otherwise
    // the next GetEmbeddedFontStream would return the emptied buffer instead of reading again.
    if (GetEmbeddedFontStream()) bytes = std::move(*FEmbeddedFontStream);
    FEmbeddedFontStream.reset();
    FEmbeddedFontRead = false;
    return bytes;
}

// Setting the read flag as well keeps GetEmbeddedFontStream from replacing these bytes with the
// descriptor's file.
void TqzPDFont::SetEmbeddedFontStream(std::span<const uint8_t> ABytes) {
    FEmbeddedFontStream = std::make_unique<std::vector<uint8_t>>(ABytes.begin(), ABytes.end());
    FEmbeddedFontRead = true;
    FEmbeddedFontGiven = true;
}

bool TqzPDFont::GetEmbeddedFontId(TqzFontFileId& AId) {
    // A file given to the font is told by its own bytes; one the descriptor
    // names, by what the document kept of it when it was read before.
    TqzFontProgramEncodings* memo = FDoc && !FEmbeddedFontGiven ? FDoc->GetFontProgramEncodings() : nullptr;
    TqzPDBaseDoc* doc = memo ? FDoc->GetBaseDoc() : nullptr;
    // The lookup uses both the object number and the object's address. For given bytes memo is
    // null, which leaves program null too, and the id is computed from the bytes.
    const TqzPDBaseObject* program =
        doc && FEmbeddedFontObjNumber ? doc->GetObject(FEmbeddedFontObjNumber) : nullptr;
    if (program)
        if (std::optional<TqzFontFileId> kept = memo->FindFileId(FEmbeddedFontObjNumber, program)) {
            AId = *kept;
            return true;
        }
    const std::vector<uint8_t>* bytes = GetEmbeddedFontStream();
    if (!bytes || bytes->empty()) return false;
    AId = FontFileIdOf(*bytes);
    // A non-null program implies a non-null memo, so no separate check is needed.
    if (program) memo->KeepFileId(FEmbeddedFontObjNumber, program, AId);
    return true;
}

const std::vector<uint8_t>* TqzPDFont::GetExtFontStream() {
    if (!FExtFontStream && !FExtFontName.empty()) {
        std::error_code ec;
        const std::filesystem::path path(FExtFontName);
        // The size is checked before anything is loaded. A failed check is not remembered, so a
        // later call tries the path again, whereas loaded bytes are kept.
        if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) <= kMaxFontFileSize &&
            !ec) {
            std::ifstream in(path, std::ios::binary);
            FExtFontStream = std::make_unique<std::vector<uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                                    std::istreambuf_iterator<char>());
        }
    }
    return FExtFontStream.get();
}

TqzPDResourceServices* TqzPDFont::GetResources() {
    // Resources set from outside take precedence, even when the font has already made its own.
    if (FResources) return FResources;
    if (!FOwnResources && FBaseObject) {
        TqzPDBaseObject* r = FBaseObject->LookUp("Resources");
        if (r && r->IsDict()) FOwnResources = std::make_unique<TqzPDDictResources>(static_cast<TqzPDDictionary*>(r), FDoc);
    }
    return FOwnResources.get();
}

// An empty PostScript name keeps the present FName; the other values are overwritten without a
// check.
void TqzPDFont::TakeFaceMetrics(const TqzFontProcessor& AFace) {
    if (!AFace.GetPostscriptName().empty()) FName = AFace.GetPostscriptName();
    FFlags = AFace.GetFlag();
    FFontBox = AFace.GetGlobalBBox();
    FItalicAngle = AFace.GetItalicAngle();
    FAscent = AFace.GetAscent();
    FDescent = AFace.GetDescent();
    FStemV = AFace.GetStemV();
    FMissingWidth = AFace.GetMaxWidth();
}

// Values go out as stored, without undoing the 0.001 scaling that ReadFontDescriptor applies to
// ascent and descent, so call this after TakeFaceMetrics.
void TqzPDFont::WriteDescriptorMetrics(TqzPDDictionary& ADescriptor) const {
    AddName(ADescriptor, "Type", "FontDescriptor");
    AddName(ADescriptor, "FontName", FName);
    AddInt(ADescriptor, "Flags", static_cast<int32_t>(FFlags));
    auto box = std::make_unique<TqzPDArray>();
    for (double v : FFontBox) box->Add(std::make_unique<TqzPDReal>(v));
    ADescriptor.SetKeyValue("FontBBox", std::move(box));
    AddInt(ADescriptor, "ItalicAngle", FItalicAngle);
    AddReal(ADescriptor, "Ascent", FAscent);
    AddReal(ADescriptor, "Descent", FDescent);
    AddReal(ADescriptor, "StemV", FStemV);
    AddInt(ADescriptor, "MissingWidth", FMissingWidth);
}

// The height depends on the font alone, so AText affects only the width.
void TqzPDFont::TextSize(std::u16string_view AText, const TqzFont& AFont, TqzTextExtent& ASize) {
    const TqzTextFont font{AFont.GetName(), AFont.GetSize(), (AFont.GetStyle() & fsBold) != 0,
                           (AFont.GetStyle() & fsItalic) != 0, AFont.GetColor()};
    ASize.cx = ScreenTextWidth(font, AText);
    ASize.cy = ScreenTextHeight(font);
}
