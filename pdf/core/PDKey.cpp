/*
 * Packs a dictionary key into one word that is either zero, a pointer to a string in a table built
 * once, or a pointer to a pooled block marked by its low bit. The constructor tries the table
 * first and allocates only when the text is not there. View and Release read the mark to tell the
 * two forms apart, so everything that sets FBits must keep to it. Only pooled blocks are ever
 * freed.
 */
#include "PDKey.h"

#include "PDObjectPool.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Keys and name values that turn up in nearly every file: page tree, page
// objects, resources, fonts, images, streams, annotations, outlines.
constexpr std::string_view kWellKnown[] = {
    "A", "AA", "AcroForm", "Alternate", "Annot", "Annots", "AP", "AS", "Ascent", "AvgWidth",
    "BaseEncoding", "BaseFont", "BBox", "Border", "BitsPerComponent", "BitsPerSample", "BleedBox",
    "Bounds", "BS", "C", "CA", "ca", "CapHeight", "Catalog", "CharProcs", "CharSet", "CIDFontType0",
    "CIDFontType2", "CIDSystemInfo", "CIDToGIDMap", "Colors", "ColorSpace", "Columns", "Contents",
    "Count", "CreationDate", "Creator", "CropBox", "D", "DCTDecode", "Decode", "DecodeParms",
    "DescendantFonts", "Descent", "Dest", "Dests", "DeviceCMYK", "DeviceGray", "DeviceN",
    "DeviceRGB", "Differences", "Domain", "DR", "DA", "Dur", "DW", "Encode", "Encoding", "Encrypt",
    "Extend", "ExtGState", "F", "Ff", "Fields", "Filter", "First", "FirstChar", "Flags",
    "FlateDecode", "Font", "FontBBox", "FontDescriptor", "FontFile", "FontFile2", "FontFile3",
    "FontMatrix", "FontName", "FontStretch", "FontWeight", "Form", "FormType", "Function",
    "FunctionType", "Functions", "FT", "Group", "H", "Height", "ICCBased", "ID", "Identity",
    "Identity-H", "Image", "ImageB", "ImageC", "ImageI", "ImageMask", "Index", "Indexed", "Info",
    "Intent", "ItalicAngle", "JavaScript", "JBIG2Decode", "JPXDecode", "Kids", "Lang", "Last",
    "LastChar", "Leading", "Length", "Length1", "Length2", "Length3", "Limits", "Link", "LW", "M",
    "Mask", "Matrix", "MaxWidth", "MediaBox", "Metadata", "MissingWidth", "MK", "ModDate", "N",
    "Name", "Names", "Next", "NeedAppearances", "Nums", "O", "Off", "OC", "OCProperties",
    "OpenAction", "Ordering", "Outlines", "P", "Page", "PageLabels", "PageLayout", "PageMode",
    "Pages", "Parent", "Pattern", "PatternType", "PaintType", "PDF", "Predictor", "Prev", "ProcSet",
    "Producer", "Range", "Rect", "Registry", "Resources", "Root", "Rotate", "S", "Shading",
    "ShadingType", "SMask", "Size", "Standard", "StemH", "StemV", "StructParent", "StructParents",
    "StructTreeRoot", "Subj", "Subtype", "Supplement", "T", "Tabs", "Text", "Thumb", "Title",
    "ToUnicode", "TilingType", "Trans", "TrimBox", "TrueType", "Type", "Type0", "Type1", "Type3",
    "U", "URI", "Uncompressed", "V", "W", "W2", "WhitePoint", "Widget", "Width", "Widths",
    "WinAnsiEncoding", "MacRomanEncoding", "StandardEncoding", "X", "XHeight", "XObject", "XRef",
    "XRefStm", "XYZ", "Fit", "FitH", "FitV", "FitB", "FitR", "GoTo", "ObjStm", "Mac", "Win",
    "Helvetica", "Times-Roman", "Courier", "Symbol", "ZapfDingbats", "K", "BlackIs1", "EarlyChange",
    "EncodedByteAlign", "EndOfBlock", "EndOfLine", "Rows", "SA", "OP", "op", "OPM", "BM", "Normal",
    "Multiply", "CS", "I", "Interpolate", "Perceptual", "RelativeColorimetric", "Transparency",
    "Background", "Coords", "Sh", "Order", "Version", "Threads", "ViewerPreferences", "Lab",
    "CalRGB", "CalGray", "Separation", "All", "None", "Marked", "MarkInfo", "Pg", "Obj", "Alt",
    "ActualText",
};

class TWellKnown {
public:
    TWellKnown() {
        // Reserved once: the strings never move, so their addresses serve
        // as the keys' values.
        FNames.reserve(std::size(kWellKnown));
        // A name listed twice is added once: the second emplace fails and no string is appended.
        // The index is taken before the append, so it is the slot the new string gets, and the
        // count stays within the reserved room.
        for (std::string_view n : kWellKnown)
            if (FIndex.emplace(n, FNames.size()).second) FNames.emplace_back(n);
    }
    const std::string* Find(std::string_view AText) const {
        auto it = FIndex.find(AText);
        return it == FIndex.end() ? nullptr : &FNames[it->second];
    }

private:
    std::vector<std::string> FNames;
    // The views point at the literals of kWellKnown, not into FNames, so they stay valid for the
    // life of the program.
    std::unordered_map<std::string_view, size_t> FIndex;
};

const TWellKnown& WellKnown() {
    // Never destroyed: names and keys of objects that outlive static
    // destruction still point into it.
    static const TWellKnown* table = new TWellKnown;
    return *table;
}

}  // namespace

// The limit must not be below the longest name in the table, or that name would never be found and
// each key with it would own a block. The longest now is RelativeColorimetric with 20 characters.
const std::string* FindWellKnownName(std::string_view AText) {
    // Well-known names are short; a long text needs no hashing.
    if (AText.empty() || AText.size() > 24) return nullptr;
    return WellKnown().Find(AText);
}

TqzPDKey::TqzPDKey(std::string_view AText) {
    if (AText.empty()) return;
    // Because the table is tried first, a well-known text never gets a block of its own, and two
    // keys with the same well-known text hold the same bits.
    if (const std::string* shared = FindWellKnownName(AText)) {
        FBits = reinterpret_cast<uintptr_t>(shared);
        return;
    }
    const auto size = static_cast<uint32_t>(AText.size());
    // The length goes in front of the bytes: a key of 5 characters takes 4 + 5 = 9 bytes, with no
    // terminating zero. The address must be even, since its low bit becomes the mark.
    auto* block = static_cast<char*>(TqzPDObjectPool::Allocate(sizeof(uint32_t) + size));
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, AText.data(), size);
    FBits = reinterpret_cast<uintptr_t>(block) | kOwned;
}

// The view borrows from the key. For an owned block it dangles once the key is destroyed or
// assigned a new value, so a caller that keeps the text longer needs Str.
std::string_view TqzPDKey::View() const {
    if (FBits == 0) return {};
    if (IsShared()) return *reinterpret_cast<const std::string*>(FBits);
    // The mark is part of the stored word and has to be masked off before the address can be used.
    const auto* block = reinterpret_cast<const char*>(FBits & ~kOwned);
    uint32_t size;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
}

// The pool is told the size of the block it gets back, so the length is read from the block first
// and must add up to exactly what the constructor asked for.
void TqzPDKey::Release() {
    if (FBits != 0 && !IsShared()) {
        auto* block = reinterpret_cast<char*>(FBits & ~kOwned);
        uint32_t size;
        std::memcpy(&size, block, sizeof size);
        TqzPDObjectPool::Free(block, sizeof size + size);
    }
    // Zero is the empty key, so a second call finds nothing to free.
    FBits = 0;
}
