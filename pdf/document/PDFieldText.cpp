// Measuring, breaking and drawing the text of field appearances, in the
// standard font or shaped.

#include "PDFieldText.h"

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PD8bitFont.h"
#include "PDBuiltInFontData.h"
#include "PDContentStream.h"
#include "PDContentTarget.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFont.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDObjectAccess.h"
#include "PDStream.h"
#include "PDValues.h"
#include "qzCommon.h"
#include "qzUniscribe.h"
#include "PDName.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

std::string N(double AValue) { return FloatToPDFStr(AValue); }

bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }
bool IsLineBreak(char16_t C) { return C == u'\r' || C == u'\n'; }

// A form XObject as the content writer's page: its space starts at 0 0
// unturned, its fonts go into its own /Resources /Font.
class TAppearanceTarget : public TqzPDContentTarget {
public:
    TAppearanceTarget(TqzPDDocument& ADoc, TqzPDDictionary& AFonts) : FDoc(ADoc), FFonts(AFonts) {}
    std::array<double, 4> GetWriteBox() override { return {0, 0, 0, 0}; }
    int32_t GetWriteRotation() override { return 0; }
    std::string NewResourceName(TqzPDResourceType) override {
        for (int i = 1;; ++i)
            if (std::string name = "FX" + std::to_string(i); !FFonts.LookUp(name)) return name;
    }
    TqzPDBaseObject* AddNewObject(TqzPDObjectPtr AObject) override {
        AObject->SetObjNumber(FDoc.NewObjectNumber());
        AObject->SetGenNumber(0);
        AObject->SetIsChanged(true);
        return FDoc.GetBaseDoc()->AddToCollection(std::move(AObject));
    }
    void AddResourceRef(TqzPDResourceType, std::string_view AName, const TqzPDBaseObject& AObject) override {
        FFonts.SetKeyValue(AName, std::make_unique<TqzPDIndirectRef>(AObject.GetObjNumber(), AObject.GetGenNumber()));
    }

private:
    TqzPDDocument& FDoc;
    TqzPDDictionary& FFonts;
};

}  // namespace

std::string PDWinAnsiBytes(std::u16string_view AText) {
    std::string out;
    out.reserve(AText.size());
    for (char16_t c : AText) {
        const int code = c < 0x20 ? -1 : WinAnsiCode(c);
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

namespace {

// The WinAnsi byte advances at size 1 of a standard font (a glyph its
// metrics lack counts as a half em).
std::array<double, 256> BuiltInAdvances(const qzfontdata::TqzBuiltInFontMetrics& AFont) {
    using namespace qzfontdata;
    std::array<double, 256> table;
    table.fill(0.5);
    const TqzBuiltInWidth* end = AFont.Widths + AFont.WidthCount;
    for (int b = 0; b < 256; ++b) {
        const char* name = kWinAnsiEncoding[b];
        if (!name || !*name) continue;
        const TqzBuiltInWidth* it = std::lower_bound(AFont.Widths, end, name,
            [](const TqzBuiltInWidth& AEntry, const char* AName) { return std::strcmp(AEntry.Name, AName) < 0; });
        if (it != end && std::strcmp(it->Name, name) == 0) table[static_cast<size_t>(b)] = it->Width / 1000.0;
    }
    return table;
}

const qzfontdata::TqzBuiltInFontMetrics* BuiltInFont(std::string_view AName) {
    for (const auto& f : qzfontdata::kBuiltInFonts)
        if (std::string_view(f.Name) == AName) return &f;
    return nullptr;
}

}  // namespace

double PDHelveticaAdvance(unsigned char AByte) {
    // Looked up once for every byte.
    static const std::array<double, 256> advances = [] {
        std::array<double, 256> table;
        table.fill(0.5);
        const qzfontdata::TqzBuiltInFontMetrics* helvetica = BuiltInFont("Helvetica");
        return helvetica ? BuiltInAdvances(*helvetica) : table;
    }();
    return advances[AByte];
}

std::shared_ptr<const std::array<double, 256>> PDFontDictAdvances(TqzPDDocumentServices* ADoc,
                                                                  TqzPDDictionary& AFont) {
    // The engine's own reading of a simple font: /Widths from /FirstChar to
    // /LastChar, /MissingWidth elsewhere, else its standard font's widths.
    const std::unique_ptr<TqzPDFont> font = TqzPDFont::MakeFont(ADoc, "", &AFont);
    const auto* simple = dynamic_cast<const TqzPD8bitFont*>(font.get());
    if (!simple) return nullptr;
    auto table = std::make_shared<std::array<double, 256>>();
    for (int b = 0; b < 256; ++b) (*table)[static_cast<size_t>(b)] = simple->GetWidth(b);
    return table;
}

double PDHelveticaWidth(std::string_view ABytes, double ASize) {
    double units = 0;
    for (unsigned char b : ABytes) units += PDHelveticaAdvance(b);
    return units * ASize;
}

TqzFieldText::TqzFieldText(std::string_view AText, double ASize, const TqzFont& AFont, bool AMayShape,
                           TqzPD8bitFont* AMetrics, const std::array<double, 256>* AAdvances)
    : FText(UTF8ToWideStr(AText)), FSize(ASize), FFont(AFont) {
    if (FFont.GetName().empty()) FFont.SetName("Helvetica");
    FFont.SetSize(std::max<int32_t>(1, static_cast<int32_t>(std::lround(ASize))));
    for (char16_t c : FText)
        if (AMayShape && c >= 0x20 && WinAnsiCode(c) < 0) FShaped = true;
    std::vector<double> widths(FText.size(), 0.0);
    if (!FShaped) {
        const std::string bytes = PDWinAnsiBytes(FText);
        // A WinAnsi font of our own is measured by the widths it writes
        // (what a viewer lays the text out with); the face's advances at
        // its size are whole pixels each, too coarse for a line.
        const bool written = AMetrics && AMetrics->GetFontEncoding() == "WinAnsiEncoding";
        const double scale = AMetrics && AMetrics->GetSize() > 0 ? ASize / AMetrics->GetSize() : 0;
        for (size_t i = 0; i < FText.size(); ++i) {
            if (IsLineBreak(FText[i])) continue;
            const auto byte = static_cast<unsigned char>(bytes[i]);
            widths[i] = written     ? AMetrics->GetCharWidthWritten(byte) / 1000.0 * ASize
                        : scale > 0 ? AMetrics->GetWidth(std::u16string_view(FText).substr(i, 1)) * scale
                        : AAdvances ? (*AAdvances)[byte] * ASize
                                    : PDHelveticaAdvance(byte) * ASize;
        }
    } else {
        // Each line shaped once; a glyph's advance counts for the first
        // character of its cluster.
        TqzFont shaping = FFont;
        shaping.SetSize(1000);
        size_t from = 0;
        while (from <= FText.size()) {
            size_t to = from;
            while (to < FText.size() && !IsLineBreak(FText[to])) ++to;
            if (to > from)
                TqzGlyphInfo::StringAnalyze(std::u16string_view(FText).substr(from, to - from), shaping,
                    [&](std::u16string_view, int32_t, int32_t, bool, std::vector<TqzGlyphInfo>& AGlyphs) {
                        for (const TqzGlyphInfo& g : AGlyphs) {
                            const size_t at = from + static_cast<size_t>(std::max(0, g.Cluster()));
                            if (at < to) widths[at] += g.AdvWidth() * ASize / 1000.0;
                        }
                    });
            from = to + 1;
        }
    }
    FSums.assign(FText.size() + 1, 0.0);
    for (size_t i = 0; i < FText.size(); ++i) FSums[i + 1] = FSums[i] + widths[i];
}

std::vector<TqzFieldText::TLine> TqzFieldText::Wrap(double AWidth) const {
    std::vector<TLine> lines;
    const size_t n = FText.size();
    size_t start = 0;
    // The last blank of the line being built (npos: none yet).
    size_t blank = std::u16string::npos;
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || IsLineBreak(FText[i])) {
            lines.push_back({start, i});
            if (i < n && FText[i] == u'\r' && i + 1 < n && FText[i + 1] == u'\n') ++i;
            start = i + 1;
            blank = std::u16string::npos;
            continue;
        }
        if (FText[i] == u' ') {
            // Blanks may hang past the edge; a line breaks after them.
            blank = i;
            continue;
        }
        const double adv = Width(i, i + 1);
        // Never before the second half of a surrogate pair or a character
        // that adds nothing (a mark of its cluster).
        if (i == start || IsLowSurrogate(FText[i]) || adv <= 0 || Width(start, i + 1) <= AWidth) continue;
        if (blank != std::u16string::npos) {
            lines.push_back({start, blank});
            start = blank + 1;
            blank = std::u16string::npos;
            if (Width(start, i + 1) <= AWidth || i == start) continue;
        }
        // A word wider than the box is cut before this character.
        lines.push_back({start, i});
        start = i;
    }
    return lines;
}

std::string TqzFieldText::Begin(std::string_view AFont, const std::string& ARGB) const {
    if (FShaped) return ARGB + " rg ";
    return "BT /" + EncodePDFName(AFont) + " " + N(FSize) + " Tf " + ARGB + " rg ";
}

std::string TqzFieldText::End() const { return FShaped ? std::string() : std::string("ET "); }

void TqzFieldText::Draw(size_t AFrom, size_t ATo, double AX, double AY, std::string_view, std::string& AContent,
                        TqzFieldShapedText& AShaped) const {
    if (ATo <= AFrom) return;
    const std::u16string_view text = std::u16string_view(FText).substr(AFrom, ATo - AFrom);
    if (!FShaped) {
        std::string literal = "(";
        for (char b : PDWinAnsiBytes(text)) {
            if (b == '(' || b == ')' || b == '\\') literal += '\\';
            literal += b;
        }
        AContent += "1 0 0 1 " + N(AX) + " " + N(AY) + " Tm " + literal + ") Tj ";
        return;
    }
    if (AShaped.Runs.empty()) {
        AShaped.Font = FFont;
        AContent += kShapedTextMark;
    }
    AShaped.Runs.push_back({std::u16string(text), AX, AY});
}

void PDWriteShapedText(TqzPDDocument& ADoc, TqzPDStream& AStream, const TqzFieldShapedText& AShaped,
                       std::string_view ATail) {
    TqzPDDictionary* dict = AStream.GetDict();
    if (!dict) return;
    TqzPDDictionary* resources = AsPDDict(dict->LookUp("Resources"));
    if (!resources) {
        dict->SetKeyValue("Resources", std::make_unique<TqzPDDictionary>(ADoc.GetBaseDoc()));
        resources = AsPDDict(dict->LookUp("Resources"));
    }
    TqzPDDictionary* fonts = AsPDDict(resources->LookUp("Font"));
    if (!fonts) {
        resources->SetKeyValue("Font", std::make_unique<TqzPDDictionary>(ADoc.GetBaseDoc()));
        fonts = AsPDDict(resources->LookUp("Font"));
    }
    TAppearanceTarget target(ADoc, *fonts);
    {
        TqzPDContentStream writer(&ADoc, &target, &AStream);
        // The writer places a line by its top; the runs by their baselines.
        const double size = AShaped.Font.GetSize();
        for (const auto& run : AShaped.Runs)
            writer.UniCodeTextOut(run.Text, AShaped.Font, run.X, run.Y + size, TqzWritingMode::wmHorizontal, 0);
        writer.WriteOperator(ATail);
        dict->SetKeyValue("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(writer.GetDataSize())));
    }
    AStream.SetIsChanged(true);
}
