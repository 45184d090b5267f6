// Text output of the content writer: simple-font text as literal strings,
// shaped glyphs of composite fonts as hexadecimal codes, and Unicode text
// shaped line by line.
//
// Every text object sets its own text matrix (position, the caller's angle
// and the page's rotation together), so nothing of it stays in force for
// later content. Each line's glyphs are written once, where that line is.

#include "PDContentStream.h"

#include "PD8bitFont.h"
#include "PDCIDFont.h"
#include "qzCommon.h"
#include "FontProcessor.h"
#include "PDContentTarget.h"
#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDRect.h"
#include "PDWrittenFonts.h"
#include "qzFont.h"
#include "qzUniscribe.h"
#include "PDName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

using C = TqzPDContentStream;

namespace {

// The text's lines: broken at LF, CR LF and lone CR.
std::vector<std::u16string_view> Lines(std::u16string_view AText) {
    std::vector<std::u16string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != u'\n' && AText[i] != u'\r') continue;
        out.push_back(AText.substr(start, i - start));
        if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    out.push_back(AText.substr(start));
    return out;
}

struct TqzTurn {
    double c, s;
};

// cos and sin of a whole-degree angle, exact at quarter turns.
TqzTurn Turn(int64_t ADegrees) {
    const int64_t d = ((ADegrees % 360) + 360) % 360;
    switch (d) {
    case 0: return {1, 0};
    case 90: return {0, 1};
    case 180: return {-1, 0};
    case 270: return {0, -1};
    default: break;
    }
    const double rad = static_cast<double>(d) * std::numbers::pi / 180.0;
    return {std::cos(rad), std::sin(rad)};
}

std::string Hex4(uint32_t AValue) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", AValue & 0xFFFF);
    return buf;
}

// A PDF text string as UTF-16BE hexadecimal with its mark.
std::string HexText(std::u16string_view AText) {
    std::string out = "<FEFF";
    for (char16_t c : AText) out += Hex4(c);
    return out + ">";
}

// WinAnsiEncoding bytes of a text; characters it lacks become "?".
std::string WinAnsi(std::u16string_view AText) {
    std::string out;
    for (char16_t c : AText) {
        const int code = c < 0x20 ? -1 : WinAnsiCode(c);
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

// A literal string's bytes escaped.
std::string Escaped(std::string_view ABytes) {
    std::string out;
    for (char b : ABytes) {
        if (b == '(' || b == ')' || b == '\\') out += '\\';
        out += b;
    }
    return out;
}

}  // namespace

TqzPDWrittenFonts& C::WrittenFonts() {
    if (FParentDoc)
        if (TqzPDWrittenFonts* shared = FParentDoc->GetWrittenFonts()) return *shared;
    if (!FOwnFonts) FOwnFonts = std::make_unique<TqzPDWrittenFonts>(FParentDoc);
    return *FOwnFonts;
}

std::string C::FontResource(const TqzPDFont& AFont) {
    for (const auto& [font, name] : FFontNames)
        if (font == &AFont) return name;
    std::string name = AFont.GetTag();
    if (FParentElement && AFont.GetBaseObject()) {
        name = FParentElement->NewResourceName(TqzPDResourceType::resFont);
        FParentElement->AddResourceRef(TqzPDResourceType::resFont, name, *AFont.GetBaseObject());
    }
    FFontNames.emplace_back(&AFont, name);
    return name;
}

// ---- simple fonts -----------------------------------------------------------------

void C::TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, TqzWritingMode AWritingMode,
                int32_t AAngle) {
    WriteSimpleText(Text, AFont, AX, AY, nullptr, AWritingMode, AAngle);
}

void C::TextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, const TqzPDRect& aClipRect,
                TqzWritingMode AWritingMode, int32_t AAngle) {
    WriteSimpleText(Text, AFont, AX, AY, &aClipRect, AWritingMode, AAngle);
}

void C::WriteSimpleText(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                        const TqzPDRect* aClipRect, TqzWritingMode AWritingMode, int32_t AAngle) {
    FormatNum(AX);
    FormatNum(AY);
    std::string clip;
    if (aClipRect) {
        double x1 = aClipRect->GetLeft(), y1 = aClipRect->GetTop(), x2 = aClipRect->GetRight(),
               y2 = aClipRect->GetBottom();
        for (double v : {x1, y1, x2, y2}) FormatNum(v);
        MapToPage(x1, y1);
        MapToPage(x2, y2);
        clip = FormatNum(std::min(x1, x2)) + " " + FormatNum(std::min(y1, y2)) + " " + FormatNum(std::fabs(x2 - x1)) +
               " " + FormatNum(std::fabs(y2 - y1)) + " re W n";
    }
    if (Text.empty() || AFont.GetSize() < 1) return;
    if (FInPath) throw EPDContentOrder("text inside a path");
    TqzPD8bitFont& font = WrittenFonts().SimpleFont(AFont);
    const std::string name = FontResource(font);
    const int32_t size = AFont.GetSize();
    const TqzTurn line = Turn(AAngle);
    const int32_t rotation = FParentElement ? FParentElement->GetWriteRotation() : 0;
    const TqzTurn text = Turn(int64_t(AAngle) + rotation);
    // The baseline of the first line lies 0.75 of the size below the top.
    const double drop = 0.75 * size;

    std::string out;
    auto block = [&](const std::string& ABytes, double AX0, double AY0) {
        double x = AX0, y = AY0;
        MapToPage(x, y);
        out += "BT\r\n/" + EncodePDFName(name) + " " + std::to_string(size) + " Tf\r\n";
        out += FormatNum(text.c) + " " + FormatNum(text.s) + " " + FormatNum(-text.s) + " " + FormatNum(text.c) + " " +
               FormatNum(x) + " " + FormatNum(y) + " Tm\r\n";
        const double spacing = AWritingMode == TqzWritingMode::wmVertical ? 0 : font.GetPDFCharSpacing(ABytes);
        out += FormatNum(spacing) + " Tc\r\n(" + Escaped(ABytes) + ") Tj\r\nET\r\n";
    };
    const std::vector<std::u16string_view> lines = Lines(Text);
    struct TDecoration {
        double Width, X, Y;
    };
    std::vector<TDecoration> decorations;
    for (size_t k = 0; k < lines.size(); ++k) {
        // Each line's baseline start, stepped down across the angle.
        const double down = drop + static_cast<double>(k) * size;
        double x = AX + down * line.s, y = AY - down * line.c;
        if (AWritingMode == TqzWritingMode::wmVertical) {
            const double h = font.GetHeight(lines[k]) > 0 ? font.GetHeight(lines[k]) : size;
            for (char16_t ch : lines[k]) {
                const std::u16string one(1, ch);
                block(WinAnsi(one), x, y);
                if (ch != u' ') decorations.push_back({font.GetWidth(one), x, y});
                x += h * line.s;
                y -= h * line.c;
            }
            continue;
        }
        if (lines[k].empty()) continue;
        block(WinAnsi(lines[k]), x, y);
        // Decoration lines follow unturned text only.
        if (line.s == 0 && line.c == 1) decorations.push_back({font.GetWidth(lines[k]), x, y});
    }
    if (!clip.empty()) out = "q\r\n" + clip + "\r\n" + out + "Q\r\n";
    Append(out);
    if (!(AFont.GetStyle() & (fsUnderline | fsStrikeOut))) return;
    const TqzFontProcessor* face = font.GetFontProcessor();
    const double thickness = face ? std::max(0.0, face->GetUnderscoreSize()) * size / 1000.0 : size / 20.0;
    const double under = face ? face->GetUnderscorePosition() * size / 1000.0 : -size / 10.0;
    const double strike = (font.GetAscent() + font.GetDescent()) / 2 * size / 1000.0;
    for (const TDecoration& d : decorations) {
        if (AFont.GetStyle() & fsUnderline) DrawTextDecoration(AFont.GetColor(), d.Width, thickness, under, d.X, d.Y);
        if (AFont.GetStyle() & fsStrikeOut) DrawTextDecoration(AFont.GetColor(), d.Width, thickness, strike, d.X, d.Y);
    }
}

// ---- shaped text ------------------------------------------------------------------

void C::WriteGlyphRun(const TqzPDCIDFont& AFont, const std::string& AName, int32_t ASize, double AX, double AY,
                      int32_t AAngle, const TqzGlyphInfoList& AGlyphs, size_t AFrom, size_t ATo) {
    const int32_t rotation = FParentElement ? FParentElement->GetWriteRotation() : 0;
    const TqzTurn text = Turn(int64_t(AAngle) + rotation);
    double x = AX, y = AY;
    MapToPage(x, y);
    std::string out = "BT\r\n/" + EncodePDFName(AName) + " " + std::to_string(ASize) + " Tf\r\n";
    out += FormatNum(text.c) + " " + FormatNum(text.s) + " " + FormatNum(-text.s) + " " + FormatNum(text.c) + " " +
           FormatNum(x) + " " + FormatNum(y) + " Tm\r\n";
    // Kerning and mark offsets as displacements between the glyphs (in
    // thousandths of the size, which is what the glyphs are given in);
    // vertical offsets as text rise.
    std::string array = "[";
    int32_t pending = 0, rise = 0;
    auto closeArray = [&] {
        if (array.size() > 1) out += array + "] TJ\r\n";
        array = "[";
    };
    for (size_t i = AFrom; i < ATo; ++i) {
        const TqzGlyphInfo& g = AGlyphs[i];
        if (g.YOffset() != rise) {
            closeArray();
            rise = g.YOffset();
            out += FormatNum(rise * ASize / 1000.0) + " Ts\r\n";
        }
        pending -= g.XOffset();
        if (pending != 0) array += std::to_string(pending);
        array += "<" + Hex4(AFont.GlyphCode(g.ID())) + ">";
        pending = g.NominalAdvance() - g.AdvWidth() + g.XOffset();
    }
    closeArray();
    if (rise != 0) out += "0 Ts\r\n";
    out += "ET\r\n";
    Append(out);
}

void C::TextOutEx(std::u16string_view Text, const TqzFont& AFont, double AX, double AY, bool AIsComplex,
                  const TqzGlyphInfoList& AGlyphInfoList, TqzWritingMode AWritingMode, int32_t AAngle) {
    FormatNum(AX);
    FormatNum(AY);
    if (AGlyphInfoList.empty() || AFont.GetSize() < 1) return;
    if (FInPath) throw EPDContentOrder("text inside a path");
    // The font of the face that shaped the glyphs, so their indices hold.
    TqzFont face = AFont;
    if (const auto& shaped = AGlyphInfoList.front().Face()) {
        face.SetName(shaped->Family);
        face.SetFileName(shaped->File);
        face.SetFaceIndex(shaped->Index);
    }
    TqzPDCIDFont& font = WrittenFonts().CompositeFont(face);
    std::vector<TqzShapedGlyph> used;
    used.reserve(AGlyphInfoList.size());
    for (const TqzGlyphInfo& g : AGlyphInfoList) used.emplace_back(g.ID(), g.NominalAdvance(), g.Chars());
    font.ProcessUniscribe(Text, used);
    if (!FOwnFonts) {
        // A document completes its fonts when it saves.
    } else {
        font.Update();
    }
    const std::string name = FontResource(font);
    const int32_t size = AFont.GetSize();
    const TqzTurn line = Turn(AAngle);
    // The baseline lies one size below the top-left corner.
    const double x = AX + size * line.s, y = AY - size * line.c;

    // Where glyphs and characters do not pair up one to one in reading
    // order (ligatures, clusters whose glyphs are reordered, right-to-left
    // text) the text goes with the glyphs as a span's replacement text.
    // Right-to-left glyphs stand in visual order, and text extractors
    // (pdftotext among them) take a span's text as standing in that order
    // too and turn right-to-left stretches back themselves: such a span
    // holds its characters in visual order, so the extracted text comes out
    // in logical order.
    const bool rtl = AGlyphInfoList.front().Cluster() > AGlyphInfoList.back().Cluster();
    bool plain = !AIsComplex && !rtl;
    for (const TqzGlyphInfo& g : AGlyphInfoList) plain = plain && g.Chars().size() == 1;
    if (!plain) {
        std::u16string spanText(Text);
        if (rtl) {
            std::reverse(spanText.begin(), spanText.end());
            // Surrogate pairs keep their order.
            for (size_t i = 0; i + 1 < spanText.size(); ++i)
                if (spanText[i] >= 0xDC00 && spanText[i] < 0xE000 && spanText[i + 1] >= 0xD800 && spanText[i + 1] < 0xDC00)
                    std::swap(spanText[i], spanText[i + 1]), ++i;
        }
        WriteOperator("/Span <</ActualText " + HexText(spanText) + ">> BDC");
    }
    if (AWritingMode == TqzWritingMode::wmVertical) {
        // One glyph cluster under the other, a size apart.
        double gx = x, gy = y;
        for (size_t i = 0; i < AGlyphInfoList.size();) {
            size_t j = i + 1;
            while (j < AGlyphInfoList.size() && AGlyphInfoList[j].Cluster() == AGlyphInfoList[i].Cluster()) ++j;
            WriteGlyphRun(font, name, size, gx, gy, AAngle, AGlyphInfoList, i, j);
            gx += size * line.s;
            gy -= size * line.c;
            i = j;
        }
    } else {
        WriteGlyphRun(font, name, size, x, y, AAngle, AGlyphInfoList, 0, AGlyphInfoList.size());
    }
    if (!plain) WriteOperator("EMC");
    if (AWritingMode == TqzWritingMode::wmVertical || line.s != 0 || line.c != 1) return;
    if (!(AFont.GetStyle() & (fsUnderline | fsStrikeOut))) return;
    double width = 0;
    for (const TqzGlyphInfo& g : AGlyphInfoList) width += g.AdvWidth() * size / 1000.0;
    const TqzFontProcessor* face0 = font.GetFontProcessor();
    const double thickness = face0 ? std::max(0.0, face0->GetUnderscoreSize()) * size / 1000.0 : size / 20.0;
    const double under = face0 ? face0->GetUnderscorePosition() * size / 1000.0 : -size / 10.0;
    const double strike = (font.GetAscent() + font.GetDescent()) / 2 * size / 1000.0;
    if (AFont.GetStyle() & fsUnderline) DrawTextDecoration(AFont.GetColor(), width, thickness, under, x, y);
    if (AFont.GetStyle() & fsStrikeOut) DrawTextDecoration(AFont.GetColor(), width, thickness, strike, x, y);
}

void C::UniCodeTextOut(std::u16string_view Text, const TqzFont& AFont, double AX, double AY,
                       TqzWritingMode AWritingMode, int32_t AAngle) {
    FormatNum(AX);
    FormatNum(AY);
    if (Text.empty() || AFont.GetSize() < 1) return;
    if (FInPath) throw EPDContentOrder("text inside a path");
    const int32_t size = AFont.GetSize();
    const TqzTurn turn = Turn(AAngle);
    TqzFont shapingFont = AFont;
    shapingFont.SetSize(1000);
    const std::vector<std::u16string_view> lines = Lines(Text);
    for (size_t k = 0; k < lines.size(); ++k) {
        // Line k starts k sizes further down, across the angle.
        double penX = AX + static_cast<double>(k) * size * turn.s;
        double penY = AY - static_cast<double>(k) * size * turn.c;
        // Runs of one face are written together; a run without glyphs (no
        // font has them) is left out without losing what came before it.
        std::u16string pendingText;
        TqzGlyphInfoList pending;
        bool pendingComplex = false;
        auto flush = [&] {
            if (pending.empty()) return;
            TextOutEx(pendingText, AFont, penX, penY, pendingComplex, pending, AWritingMode, AAngle);
            double advance = 0;
            if (AWritingMode == TqzWritingMode::wmVertical) {
                int32_t clusters = 0;
                for (size_t i = 0; i < pending.size(); ++i)
                    clusters += (i == 0 || pending[i].Cluster() != pending[i - 1].Cluster()) ? 1 : 0;
                // Vertical text moves down the line, not along it.
                penX += clusters * size * turn.s;
                penY -= clusters * size * turn.c;
            } else {
                for (const TqzGlyphInfo& g : pending) advance += g.AdvWidth() * size / 1000.0;
                penX += advance * turn.c;
                penY += advance * turn.s;
            }
            pending.clear();
            pendingText.clear();
            pendingComplex = false;
        };
        TqzGlyphInfo::StringAnalyze(
            lines[k], shapingFont,
            [&](std::u16string_view ARunText, int32_t, int32_t, bool AIsComplex, TqzGlyphInfoList& AGlyphs) {
                if (AGlyphs.empty()) return;
                if (!pending.empty() && pending.front().Face() != AGlyphs.front().Face()) flush();
                pendingText += ARunText;
                pendingComplex = pendingComplex || AIsComplex;
                for (TqzGlyphInfo& g : AGlyphs) pending.push_back(std::move(g));
            });
        flush();
    }
}
