#pragma once
// A one-page document whose text is set in TrueType fonts it names without
// carrying them (Arial, Times New Roman, Courier New, DejaVu Sans, a bold
// Arial and one no installed font stands for), beside fonts that must stay
// as they are: a TrueType font with its file, a standard Type 1 font and a
// composite font. The widths come from the installed fonts the names
// stand for, so an embedded file draws the text where the widths put it.

#include "../render/MiniPdf.h"
#include "FontProcessor.h"
#include "TestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace orivant::test {

struct FontEmbedFont {
    std::string Key;       // resource name
    std::string BaseFont;  // as the PDF names it
    std::string Kind;      // "missing" (TrueType without file), "embedded", "type1", "composite", "nodescriptor"
    int Object = 0;        // its font dictionary's object number
};

struct FontEmbedFixture {
    std::string Bytes;
    std::vector<FontEmbedFont> Fonts;
    // The object numbers of the dictionaries that must not change: the
    // embedded, Type 1 and composite fonts with their descriptors and files.
    std::vector<int> Untouched;
};

// /Widths of the installed family for codes 32 to 126 (500 where it has no glyph).
inline std::string WidthsOf(const std::string& AFamily, bool ABold) {
    uint8_t err = 0;
    auto face = TqzFontProcessor::FromSystemFont(AFamily, ABold, false, 1000, err);
    std::string out = "[";
    for (uint32_t c = 32; c <= 126; ++c) {
        const double w = face ? face->AdvanceOfCode(c) : -1;
        out += std::to_string(static_cast<int>(w >= 0 ? w : 500)) + " ";
    }
    return out + "]";
}

// AWithoutDescriptor: one more TrueType font ("Arial" again) that has no
// /FontDescriptor at all.
inline FontEmbedFixture MakeFontEmbedFixture(bool AWithoutDescriptor = false) {
    FontEmbedFixture f;
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const int page = pdf.add("");  // filled in below
    const int contents = pdf.add("");
    std::string fontRes, text;
    int line = 0;
    auto show = [&](const std::string& AKey, const std::string& AText) {
        text += "BT /" + AKey + " 14 Tf 40 " + std::to_string(560 - 30 * line++) + " Td " + AText + " Tj ET\n";
    };
    auto trueType = [&](const std::string& AKey, const std::string& ABase, const std::string& AFamily, bool ABold,
                        int AFlags) {
        const int desc = pdf.add("<< /Type /FontDescriptor /FontName /" + ABase + " /Flags " + std::to_string(AFlags) +
                                 " /FontBBox [-600 -300 2000 1000] /ItalicAngle 0 /Ascent 900 /Descent -210"
                                 " /CapHeight 700 /StemV " + (ABold ? "140" : "80") + " >>");
        const int font = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /" + ABase +
                                 " /FirstChar 32 /LastChar 126 /Widths " + WidthsOf(AFamily, ABold) +
                                 " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(desc) + " 0 R >>");
        f.Fonts.push_back({AKey, ABase, "missing", font});
        fontRes += "/" + AKey + " " + std::to_string(font) + " 0 R ";
        show(AKey, "(" + ABase + ": The quick brown fox jumps 0123)");
    };
    trueType("F1", "Arial", "Arial", false, 32);
    trueType("F2", "TimesNewRoman", "Times New Roman", false, 34);
    trueType("F3", "CourierNew", "Courier New", false, 33);
    trueType("F4", "DejaVuSans", "DejaVu Sans", false, 32);
    trueType("F5", "Arial,Bold", "Arial", true, 32 | (1 << 18));
    trueType("F6", "NoSuchFontAnywhere", "Arial", false, 32);
    f.Fonts.back().Kind = "unmatched";

    // A TrueType font with its file.
    const std::string file = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    const int fileObj = pdf.addStream("<< /Length1 " + std::to_string(file.size()), file);
    const int monoDesc = pdf.add("<< /Type /FontDescriptor /FontName /DejaVuSansMono /Flags 33"
                                 " /FontBBox [-558 -375 718 1042] /ItalicAngle 0 /Ascent 928 /Descent -236"
                                 " /CapHeight 729 /StemV 80 /FontFile2 " + std::to_string(fileObj) + " 0 R >>");
    const int mono = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSansMono /FirstChar 32"
                             " /LastChar 126 /Widths " + WidthsOf("DejaVu Sans Mono", false) +
                             " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(monoDesc) + " 0 R >>");
    f.Fonts.push_back({"F7", "DejaVuSansMono", "embedded", mono});
    f.Untouched.insert(f.Untouched.end(), {fileObj, monoDesc, mono});
    fontRes += "/F7 " + std::to_string(mono) + " 0 R ";
    show("F7", "(DejaVuSansMono, embedded)");

    // A standard Type 1 font.
    const int helv = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    f.Fonts.push_back({"F8", "Helvetica", "type1", helv});
    f.Untouched.push_back(helv);
    fontRes += "/F8 " + std::to_string(helv) + " 0 R ";
    show("F8", "(Helvetica, Type 1)");

    // A composite font naming a TrueType program it does not carry.
    const int cidDesc = pdf.add("<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-600 -300 2000 1000]"
                                " /ItalicAngle 0 /Ascent 900 /Descent -210 /CapHeight 700 /StemV 80 >>");
    const int cid = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry "
                            "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                            std::to_string(cidDesc) + " 0 R /DW 600 >>");
    const int type0 = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                              "/DescendantFonts [" + std::to_string(cid) + " 0 R] >>");
    f.Fonts.push_back({"F9", "Arial", "composite", type0});
    f.Untouched.insert(f.Untouched.end(), {cidDesc, cid, type0});
    fontRes += "/F9 " + std::to_string(type0) + " 0 R ";
    show("F9", "<00240025>");

    if (AWithoutDescriptor) {
        const int bare = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126"
                                 " /Widths " + WidthsOf("Arial", false) + " /Encoding /WinAnsiEncoding >>");
        f.Fonts.push_back({"F10", "Arial", "nodescriptor", bare});
        f.Untouched.push_back(bare);
        fontRes += "/F10 " + std::to_string(bare) + " 0 R ";
        show("F10", "(Arial without a descriptor)");
    }

    pdf.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 600] /Resources << /Font << " + fontRes +
                      ">> >> /Contents " + std::to_string(contents) + " 0 R >>");
    pdf.setStream(contents, "<<", text);
    f.Bytes = pdf.bytes();
    return f;
}

}  // namespace orivant::test
