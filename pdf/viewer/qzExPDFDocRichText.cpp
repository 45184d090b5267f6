// Rich-text output: one line of lightly tagged text cut into runs of equal
// formatting, each written as an overlay text watermark right after the
// previous run, all on one base line. The tag reader never looks past the
// end of the text, whatever state a damaged tag leaves it in.

#include "qzExPDFDoc.h"

#include "qzWatermark.h"

#include <QString>

#include <array>
#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using TText = std::u16string_view;

bool Blank(char16_t c) { return c == u' '; }

std::u16string Upper(TText S) { return QString::fromStdU16String(std::u16string(S)).toUpper().toStdU16String(); }

constexpr std::array<std::pair<std::u16string_view, uint32_t>, 16> kColours{{
    {u"AQUA", 0xFFFF00},
    {u"BLACK", 0x000000},
    {u"BLUE", 0xFF0000},
    {u"FUCHSIA", 0xFF00FF},
    {u"GREEN", 0x008000},
    {u"GRAY", 0x808080},
    {u"LIME", 0x00FF00},
    {u"MAROON", 0x000080},
    {u"NAVY", 0x800000},
    {u"OLIVE", 0x008080},
    {u"PURPLE", 0x800080},
    {u"RED", 0x0000FF},
    {u"SILVER", 0xC0C0C0},
    {u"TEAL", 0x808000},
    {u"WHITE", 0xFFFFFF},
    {u"YELLOW", 0x00FFFF},
}};

constexpr std::array<std::pair<std::u16string_view, uint8_t>, 19> kCharsets{{
    {u"ANSI_CHARSET", 0},      {u"RUSSIAN_CHARSET", 204},    {u"SYMBOL_CHARSET", 2},        {u"SHIFTJIS_CHARSET", 128},
    {u"HANGEUL_CHARSET", 129}, {u"GB2312_CHARSET", 134},     {u"CHINESEBIG5_CHARSET", 136}, {u"OEM_CHARSET", 255},
    {u"JOHAB_CHARSET", 130},   {u"HEBREW_CHARSET", 177},     {u"ARABIC_CHARSET", 178},      {u"GREEK_CHARSET", 161},
    {u"TURKISH_CHARSET", 162}, {u"VIETNAMESE_CHARSET", 163}, {u"EASTEUROPE_CHARSET", 238},  {u"DEFAULT_CHARSET", 1},
    {u"MAC_CHARSET", 77},      {u"BALTIC_CHARSET", 186},     {u"THAI_CHARSET", 222},
}};

// A COLOR value: a colour name, else "#RRGGBB" as 0x00BBGGRR; black when
// it is neither.
uint32_t ColourValue(TText V) {
    const std::u16string up = Upper(V);
    for (const auto& [name, value] : kColours)
        if (up == name) return value;
    if (V.size() < 7) return 0;
    const std::u16string bgr =
        std::u16string(V.substr(5, 2)) + std::u16string(V.substr(3, 2)) + std::u16string(V.substr(1, 2));
    uint32_t out = 0;
    for (char16_t c : bgr) {
        int d = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
        if (d < 0) return 0;
        out = out * 16 + static_cast<uint32_t>(d);
    }
    return out;
}

int32_t SizeValue(TText V) {
    const std::string s = QString::fromStdU16String(std::u16string(V)).toStdString();
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        throw std::invalid_argument("'" + s + "' is not a valid integer value");
    return v;
}

// The attributes of a FONT tag from AAt up to its ">" into AFont; returns
// the position after the ">" (the end of the text when there is none).
size_t ReadFontAttributes(TText H, size_t AAt, TqzTemplateFont& AFont) {
    const size_t n = H.size();
    size_t p = AAt;
    auto skip = [&](bool AQuotes) {
        while (p < n && (Blank(H[p]) || (AQuotes && H[p] == u'"'))) ++p;
    };
    while (p < n && H[p] != u'>') {
        skip(true);
        if (p >= n || H[p] == u'>') break;
        const size_t nameStart = p;
        while (p < n && !Blank(H[p]) && H[p] != u'=' && H[p] != u'>') ++p;
        const std::u16string name = Upper(H.substr(nameStart, p - nameStart));
        skip(false);
        if (p >= n || H[p] != u'=') continue;  // no value: nothing to read
        ++p;
        skip(true);
        const size_t valueStart = p;
        if (name == u"FACE" || name == u"CHARSET") {
            // Up to the closing quote; without one, up to the ">".
            const size_t quote = H.find(u'"', p), close = H.find(u'>', p);
            const size_t end = quote != TText::npos && (close == TText::npos || quote < close)
                                   ? quote
                                   : (close == TText::npos ? n : close);
            const TText value = H.substr(valueStart, end - valueStart);
            p = end < n && H[end] == u'"' ? end + 1 : end;
            if (name == u"FACE") {
                AFont.Name = std::u16string(value);
            } else {
                const std::u16string up = Upper(value);
                for (const auto& [cs, number] : kCharsets)
                    if (up == cs) AFont.Charset = number;
            }
            continue;
        }
        while (p < n && !Blank(H[p]) && H[p] != u'"' && H[p] != u'>') ++p;
        const TText value = H.substr(valueStart, p - valueStart);
        // A value cut off by the end of the text is no value.
        if (value.empty() && p >= n) break;
        if (name == u"SIZE")
            AFont.Size = SizeValue(value);
        else if (name == u"COLOR")
            AFont.Color = ColourValue(value);
    }
    return p < n ? p + 1 : n;
}

}  // namespace

void TqzExPDFDocument::TextOut(std::u16string_view HTMLStr, double XPos, double YPos) {
    TextOut(HTMLStr, u"1-" + QString::number(PageCount()).toStdU16String(), XPos, YPos);
}

void TqzExPDFDocument::TextOut(std::u16string_view HTMLStr, std::u16string_view PageRange, double XPos, double YPos) {
    // The runs are placed in pixels of 96 to the inch, the scale text is
    // measured in, whatever the screen: points become pixels by 96/72, the
    // exact inverse of what the watermark does with them.
    const TqzMeasurementUnit unit = GetMeasurementUnit();
    auto toPixels = [unit](double V) { return unit == muPixels ? V : MeasurementUnitToPoints(unit, V) * 96.0 / 72.0; };
    XPos = toPixels(XPos);
    YPos = toPixels(YPos);
    struct TUnitGuard {
        TqzCustomPDFDocument& Doc;
        TqzMeasurementUnit Saved;
        ~TUnitGuard() { Doc.SetMeasurementUnit(Saved); }
    } guard{*this, unit};
    SetMeasurementUnit(muPixels);

    std::vector<TqzTemplateFont> stack(1);  // Arial 12, black, ANSI, plain
    TqzTextWatermarkTemplate t;
    t.X = XPos;
    t.Y = YPos;
    t.Font = stack.back();
    std::u16string run;
    auto flush = [&](const TqzTemplateFont& AFont) {
        t.RenderMode = TqzRenderMode::rmFill;
        t.Overlay = true;
        t.HorizPos = TqzHorizontalPosition::hpCustom;
        t.VertPos = TqzVerticalPosition::vpCustom;
        t.X += WatermarkTextWidth(t.Font, t.Text) * 96.0 / 72.0;
        t.Y = YPos;
        t.SetFont(AFont);
        t.Text = run;
        InsertWatermark(t, PageRange);
        run.clear();
    };

    const TText H = HTMLStr;
    const size_t n = H.size();
    size_t i = 0;
    while (i < n) {
        if (H[i] != u'<') {
            run += H[i++];
            continue;
        }
        size_t j = i + 1;
        while (j < n && !Blank(H[j]) && H[j] != u'>') ++j;
        const std::u16string tag = Upper(H.substr(i, j - i));
        static constexpr std::u16string_view kStyles = u"BIUS";
        const bool closing = tag.size() == 3 && tag.starts_with(u"</") && kStyles.find(tag[2]) != TText::npos;
        const bool opening = tag.size() == 2 && kStyles.find(tag[1]) != TText::npos;
        const bool fontOpen = tag == u"<FONT", fontClose = tag == u"</FONT";
        if (!closing && !opening && !fontOpen && !fontClose) {
            const size_t next = H.find(u'<', i + 1);
            const size_t end = next == TText::npos ? n : next;
            run.append(H.substr(i, end - i));
            i = end;
            continue;
        }
        const TqzTemplateFont working = stack.back();
        if (!run.empty()) flush(working);
        auto bit = [](char16_t c) -> uint8_t {
            return c == u'B' ? fsBold : c == u'I' ? fsItalic : c == u'U' ? fsUnderline : fsStrikeOut;
        };
        if (closing || fontClose) {
            if (closing)
                stack.back().Style &= static_cast<uint8_t>(~bit(tag[2]));
            else if (stack.size() > 1)
                stack.pop_back();
            // After the character that ended the name: what stands between
            // a blank and the ">" is read as text.
            i = j < n ? j + 1 : n;
        } else if (opening) {
            stack.back().Style |= bit(tag[1]);
            const size_t close = H.find(u'>', j);
            i = close == TText::npos ? n : close + 1;
        } else {
            TqzTemplateFont font;
            font.Style = stack.back().Style;
            i = ReadFontAttributes(H, j, font);
            stack.push_back(std::move(font));
        }
    }
    if (!run.empty()) flush(stack.back());
}
