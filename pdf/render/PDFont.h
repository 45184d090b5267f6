#pragma once
// The base of every PDF font: a font dictionary of a page's resources with
// what all fonts share (tag, names, descriptor values, flags, font matrix
// and box, the embedded font file, the ToUnicode map), the walk through the
// bytes of a shown string, and the factory that picks the class by /Subtype.

#include "PDMatrix.h"
#include "qzFont.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TqzFontProcessor;
class TqzPDBaseObject;
class TqzPDCMapParser;
class TqzPDDictionary;
class TqzPDDocumentServices;
class TqzPDResourceServices;
class TqzPDDictResources;

enum class TqzPDFontType {
    UnknowType, Type1, Type1C, Type1COT, Type3, TrueType, TrueTypeOT, CIDType0, CIDType0C, CIDType0COT, CIDType2,
    CIDType2OT
};
enum class TqzPDFFontEmbeddingType { etNone, etFull, etSubset };
enum class TqzWritingMode { wmHorizontal, wmVertical };

// Descriptor flags (PDF bit n has the value 2^(n-1)).
constexpr uint32_t kFlagFixedPitch = 1;
constexpr uint32_t kFlagSerif = 2;
constexpr uint32_t kFlagSymbolic = 4;
constexpr uint32_t kFlagScript = 8;
constexpr uint32_t kFlagNonsymbolic = 32;
constexpr uint32_t kFlagItalic = 64;
constexpr uint32_t kFlagForceBold = 0x40000;

// What one character of a shown string gives.
struct TqzNextChar {
    int Processed = 0;      // bytes of the string it used
    int64_t Code = 0;       // what the devices draw by: Unicode value, CID, glyph index or byte
    std::string CharName;   // the glyph name when the font knows one
    double Dx = 0, Dy = 0;  // advance in text space per unit of font size
    double Ox = 0, Oy = 0;  // glyph origin offset (vertical writing)
};

// An embedded font file told by its bytes: their hash and their length.
struct TqzFontFileId {
    uint64_t Hash = 0;
    uint64_t Size = 0;
    auto operator<=>(const TqzFontFileId&) const = default;
};

// The extent of a text as the screen measures it: pixels at 96 dpi.
struct TqzTextExtent {
    double cx = 0;
    double cy = 0;
};

class TqzPDFont {
public:
    // Embedded font files larger than this are not read.
    static constexpr size_t kMaxFontFileSize = 64u << 20;

    TqzPDFont(TqzPDDocumentServices* ADoc, TqzPDDictionary* ABaseObject, std::string ATag, std::string AName);
    virtual ~TqzPDFont();
    TqzPDFont(const TqzPDFont&) = delete;
    TqzPDFont& operator=(const TqzPDFont&) = delete;

    // nullptr without a dictionary or without /Subtype. ADoc may be nullptr
    // for a dictionary that refers to no other object.
    static std::unique_ptr<TqzPDFont> MakeFont(TqzPDDocumentServices* ADoc, std::string_view ATag,
                                               TqzPDDictionary* AFontDict);

    virtual bool IsCIDFont() const { return false; }
    virtual TqzWritingMode WritingMode() const { return TqzWritingMode::wmHorizontal; }
    // The character starting at byte Index of the shown string (its raw
    // bytes); returns 1, or 0 when the font can give nothing.
    virtual int GetNextChar(std::string_view AStr, size_t Index, TqzNextChar& AChar) = 0;
    virtual double GetCharWidth(int32_t) { return 0; }

    // The width and height of AText in the described font as the screen
    // measures it (the family, else the face the screen substitutes):
    // the sum of the rounded advances, and the line height. Fonts made for
    // writing measure with it when they have no face of their own.
    static void TextSize(std::u16string_view AText, const TqzFont& AFont, TqzTextExtent& ASize);

    bool Matches(std::string_view ATag) const { return ATag == FTag; }
    bool IsBold() const { return FIsBold || (FFlags & kFlagForceBold); }
    bool IsItalic() const { return FIsItalic || (FFlags & kFlagItalic); }
    bool IsFixedWidth() const { return FFlags & kFlagFixedPitch; }
    bool IsSerif() const { return FFlags & kFlagSerif; }
    bool IsSymbolic() const { return FFlags & kFlagSymbolic; }
    const TqzPDCMapParser* GetToUnicode() const { return FToUnicode.get(); }

    // The decoded bytes of the embedded font file, read on first use;
    // nullptr without one.
    const std::vector<uint8_t>* GetEmbeddedFontStream();
    // The embedded font file's bytes handed over (empty without one); the
    // font keeps none, and a later GetEmbeddedFontStream reads them again.
    // Fonts hand their file to a face once and need it no more. Bytes given
    // through SetEmbeddedFontStream cannot be read again: those are copied.
    std::vector<uint8_t> TakeEmbeddedFontStream();
    // The embedded font file the font holds now, without reading it;
    // nullptr when it holds none.
    const std::vector<uint8_t>* HeldEmbeddedFontStream() const { return FEmbeddedFontStream.get(); }
    // The font's embedded file becomes a copy of ABytes, in place of the
    // file its descriptor names.
    void SetEmbeddedFontStream(std::span<const uint8_t> ABytes);
    // What tells the embedded font file apart from others: its bytes'
    // hash and length. The document keeps it by the file's stream object,
    // so the fonts a later page makes from the same dictionary need not
    // read the file again; false without a file.
    bool GetEmbeddedFontId(TqzFontFileId& AId);
    // Expires when the font is destroyed: those who keep something per
    // font tell a live font from a later one made at its address.
    std::weak_ptr<const void> GetLifetime() const { return FLifetime; }
    bool HasEmbeddedFontFile() const { return FEmbeddedFontObjNumber != 0; }
    uint32_t GetEmbeddedFontObjNumber() const { return FEmbeddedFontObjNumber; }
    // The bytes of the file named by ExtFontName, read on first use;
    // nullptr when there is no such regular file.
    const std::vector<uint8_t>* GetExtFontStream();
    const std::string& GetExtFontName() const { return FExtFontName; }
    void SetExtFontName(std::string V) { FExtFontName = std::move(V); }
    // The font's own resources (Type 3 glyph procedures), made on first use
    // from its /Resources; nullptr without them. A given resources object
    // is borrowed, not owned.
    TqzPDResourceServices* GetResources();
    void SetResources(TqzPDResourceServices* AResources) { FResources = AResources; }

    const std::string& GetTag() const { return FTag; }
    void SetTag(std::string V) { FTag = std::move(V); }
    const std::string& GetName() const { return FName; }
    const std::string& GetOrginalName() const { return FOrginalName; }
    TqzPDFontType GetFontType() const { return FFontType; }
    const std::string& GetEmbeddedFontName() const { return FEmbeddedFontName; }
    uint32_t GetFlags() const { return FFlags; }
    const TqzPDMatrix& GetFontMatrix() const { return FFontMatrix; }
    const std::array<double, 4>& GetFontBox() const { return FFontBox; }
    double GetAscent() const { return FAscent; }
    double GetDescent() const { return FDescent; }
    int32_t GetMissingWidth() const { return FMissingWidth; }
    int32_t GetItalicAngle() const { return FItalicAngle; }
    const std::string& GetEncodingName() const { return FEncodingName; }
    const std::string& GetBaseEncoding() const { return FBaseEncoding; }
    const std::string& GetBaseFont() const { return FBaseFont; }
    TqzPDFFontEmbeddingType GetEmbeddingType() const { return FEmbeddingType; }
    TqzPDDictionary* GetBaseObject() const { return FBaseObject; }
    TqzPDDocumentServices* GetDoc() const { return FDoc; }

protected:
    // Called once the font's metrics are read; nothing is left to do for
    // the fonts read here.
    virtual void FinishMetrics() {}
    // Reads the /FontDescriptor of ADict (the font or its descendant).
    void ReadFontDescriptor(TqzPDDictionary* ADict);
    // Parses the /ToUnicode stream of ADict, when there is one.
    void ReadToUnicode(TqzPDDictionary* ADict);
    TqzPDBaseObject* Resolve(TqzPDBaseObject* AObject) const;
    // The document's CMap folder setting, UTF-8.
    std::string CMapSetting() const;
    // A written font's descriptor values, taken from the face it stands for.
    void TakeFaceMetrics(const TqzFontProcessor& AFace);
    // Those values written into a new font descriptor.
    void WriteDescriptorMetrics(TqzPDDictionary& ADescriptor) const;

    TqzPDDocumentServices* FDoc;
    TqzPDDictionary* FBaseObject;
    std::string FBaseEncoding;
    std::string FTag;
    TqzPDFontType FFontType = TqzPDFontType::UnknowType;
    TqzPDMatrix FFontMatrix{0.001, 0, 0, 0.001, 0, 0};
    double FDescent = 0;
    std::array<double, 4> FFontBox{0, 0, 0, 0};
    std::string FEmbeddedFontName;
    double FAscent = 0;
    std::string FOrginalName;
    uint32_t FFlags = 0;
    std::string FName;
    int32_t FMissingWidth = 0;
    uint32_t FEmbeddedFontObjNumber = 0;  // 0: no font file
    bool FIsBold = false;
    bool FIsItalic = false;
    int32_t FItalicAngle = 0;
    double FStemV = 0;
    std::string FEncodingName;
    std::string FBaseFont;
    TqzPDFFontEmbeddingType FEmbeddingType = TqzPDFFontEmbeddingType::etNone;
    // Shared with the other fonts of the document that read the same map.
    std::shared_ptr<const TqzPDCMapParser> FToUnicode;
    // What a font made for writing was described as (name, size, style and
    // colour; no font file): the font the screen measures it in.
    TqzFont FDescription;

private:
    std::unique_ptr<std::vector<uint8_t>> FEmbeddedFontStream;
    bool FEmbeddedFontRead = false;
    bool FEmbeddedFontGiven = false;  // set through SetEmbeddedFontStream
    std::shared_ptr<const int> FLifetime = std::make_shared<const int>(0);
    std::string FExtFontName;
    std::unique_ptr<std::vector<uint8_t>> FExtFontStream;
    std::unique_ptr<TqzPDDictResources> FOwnResources;
    TqzPDResourceServices* FResources = nullptr;
};

// The name of a name object, or "".
std::string PDNameValue(TqzPDBaseObject* AObject);
