// Watermarks of the document component: templates turned into calls of
// the engine page's drawing API, page by page, and the page variables of
// watermark text. Text reaches the page only through the content writer,
// which escapes it (simple fonts) or shapes it (anything WinAnsi lacks).

#include "qzCstPDFDoc.h"

#include "PDDocument.h"
#include "FontProcessor.h"
#include "qzCommon.h"
#include "PD8bitFont.h"
#include "PDPage.h"
#include "PDWrittenFonts.h"
#include "qzUniscribe.h"
#include "qzWatermark.h"

#include <QBuffer>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Case is ignored one UTF-16 unit at a time (simple case folding), so a
// match found stands at the same place and length in the text itself:
// folding a whole text may change its length ("İ" lower-cased is two
// units), and positions found in it would then cut the text wrongly.
char16_t Folded(char16_t C) { return static_cast<char16_t>(QChar::toCaseFolded(static_cast<char32_t>(C))); }

bool SameIgnoringCase(std::u16string_view A, std::u16string_view B) {
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

size_t FindIgnoringCase(std::u16string_view AText, std::u16string_view APattern, size_t AFrom) {
    for (size_t at = AFrom; at + APattern.size() <= AText.size(); ++at)
        if (SameIgnoringCase(AText.substr(at, APattern.size()), APattern)) return at;
    return std::u16string_view::npos;
}

// Every occurrence of APattern (any case) replaced.
std::u16string ReplaceAll(std::u16string_view AText, std::u16string_view APattern, std::u16string_view AWith) {
    if (APattern.empty()) return std::u16string(AText);
    std::u16string out;
    size_t at = 0;
    for (size_t hit; (hit = FindIgnoringCase(AText, APattern, at)) != std::u16string_view::npos;
         at = hit + APattern.size())
        out.append(AText.substr(at, hit - at)).append(AWith);
    return out.append(AText.substr(std::min(at, AText.size())));
}

std::u16string Num(int64_t V) { return QString::number(V).toStdU16String(); }

// Whether WinAnsiEncoding holds every character, so a simple font can
// write the text; anything else is shaped into a composite font.
bool WinAnsiText(std::u16string_view AText) {
    for (char16_t c : AText) {
        if (c == u'\r' || c == u'\n') continue;
        if (c < 0x20 || c == 0x7F || WinAnsiCode(c) < 0) return false;
    }
    return true;
}

// A face's ascent and descent in ems (both positive): Arial's, which its
// metric alias shares, when the face does not say.
struct TqzCell {
    double Ascent = 0.905, Descent = 0.212;
};

uint8_t R(uint32_t c) { return static_cast<uint8_t>(c & 0xFF); }
uint8_t G(uint32_t c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
uint8_t B(uint32_t c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

double Pt(TqzMeasurementUnit U, double V) { return MeasurementUnitToPoints(U, V); }

// The page's width and height as it is shown (points): its box turned by
// /Rotate with the angle taken as the content writer takes it (-90 is 270),
// so a place worked out here is where the writer, which maps shown places
// onto the page, puts it.
struct TqzShownSize {
    double Width = 0, Height = 0;
};
TqzShownSize ShownSize(TqzPDPage& APage) {
    const TqzPageSize size = APage.GetPageSize();
    const int32_t turn = APage.GetWriteRotation();
    if (turn == 90 || turn == 270) return {size.Height, size.Width};
    return {size.Width, size.Height};
}

}  // namespace

std::u16string TqzCustomPDFDocument::ReplaceVariables(std::u16string_view Text, int32_t PageNo) {
    if (Text.empty()) return {};
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    std::u16string s = ReplaceAll(Text, u"<%PageNo%>", Num(PageNo));
    s = ReplaceAll(s, u"<%TotPage%>", Num(PageCount()));
    s = ReplaceAll(s, u"<%ShortDate%>", locale.toString(now.date(), QLocale::ShortFormat).toStdU16String());
    s = ReplaceAll(s, u"<%ShortTime%>", locale.toString(now.time(), QLocale::ShortFormat).toStdU16String());
    s = ReplaceAll(s, u"<%LongDate%>", locale.toString(now.date(), QLocale::LongFormat).toStdU16String());
    s = ReplaceAll(s, u"<%LongTime%>", locale.toString(now.time(), QLocale::LongFormat).toStdU16String());
    if (!OnCalcVariables) return s;
    // User variables: each marked name offered once per pass, every
    // occurrence replaced by the host's value. A value may itself hold
    // marks; the scan goes on after the value, so it cannot loop.
    size_t from = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const size_t open = s.find(u"<%", from);
        if (open == std::u16string::npos) break;
        const size_t close = s.find(u"%>", open + 2);
        if (close == std::u16string::npos) break;
        const size_t inner = s.find(u"<%", open + 2);
        if (inner != std::u16string::npos && inner < close) {
            from = open + 2;
            continue;
        }
        const std::u16string name = s.substr(open + 2, close - open - 2);
        if (name.empty() || SameIgnoringCase(name, u"PageNo") || SameIgnoringCase(name, u"TotPage")) {
            from = close + 2;
            continue;
        }
        std::u16string value;
        OnCalcVariables(*this, name, value, PageNo);
        const std::u16string mark = u"<%" + name + u"%>";
        // Occurrences before this one were passed over already; replace from here.
        const std::u16string head = s.substr(0, open);
        s = head + ReplaceAll(std::u16string_view(s).substr(open), mark, value);
        from = open + value.size();
    }
    return s;
}

void TqzCustomPDFDocument::InsertWatermark(TqzWatermarkTemplate& Template) {
    InsertWatermark(Template, u"1-" + Num(PageCount()));
}

void TqzCustomPDFDocument::InsertWatermark(TqzWatermarkTemplate& Template, std::u16string_view PageRange) {
    TqzChangeNotice notice{*this};
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    TqzPageNumbers pages;
    ParsePageRange(PageRange, PageCount(), pages);
    for (int32_t p : pages) {
        TqzPDPage* page = FPDDoc->GetPage(p);
        if (!page) continue;
        if (auto* text = dynamic_cast<TqzTextWatermarkTemplate*>(&Template)) {
            DrawTextWatermark(*text, *page, p);
        } else if (auto* shape = dynamic_cast<TqzShapeWatermark*>(&Template)) {
            page->SetRenderMode(TRenderMode::rmOverLay);
            DrawShapeWatermark(*shape, *page);
        } else if (auto* image = dynamic_cast<TqzImageWatermarkTemplate*>(&Template)) {
            DrawImageWatermark(*image, *page);
        }
    }
    notice.Armed = true;
}

void TqzCustomPDFDocument::DrawTextWatermark(TqzTextWatermarkTemplate& T, TqzPDPage& APage, int32_t APageNo) {
    TqzFont font(QString::fromStdU16String(T.Font.Name).toStdString(), T.Font.Size, T.Font.Style, T.Font.Color);
    font.SetEncoding(T.FontEncoding);
    // Full embedding: the installed font file itself goes into the document
    // (subsets are left to the shaped text, which always embeds one).
    if (T.EmbedTrueTypeFonts == TqzFontEmbedding::tfeFull) {
        std::string file;
        int32_t index = 0;
        if (FindSystemFontFile(font.GetName(), T.Font.Style & fsBold, T.Font.Style & fsItalic, file, index)) {
            font.SetFileName(file);
            font.SetFaceIndex(index);
        }
    }
    APage.SetRenderMode(T.Overlay ? TRenderMode::rmOverLay : TRenderMode::rmUnderLay);
    APage.SetPenColor(R(T.StrokeColor), G(T.StrokeColor), B(T.StrokeColor));
    APage.SetBrushColor(R(T.Font.Color), G(T.Font.Color), B(T.Font.Color));
    APage.SetOpacity(T.OpacityStroke, T.OpacityStroke);
    APage.SetTextRenderMode(static_cast<TTextRenderMode>(T.RenderMode));
    const TqzShownSize shown = ShownSize(APage);
    const double pw = shown.Width, ph = shown.Height;
    const std::u16string text = ReplaceVariables(T.Text, APageNo);
    // The widest line, as it will be drawn.
    double widest = 0;
    size_t start = 0;
    int breaks = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        widest = std::max(widest, WatermarkTextWidth(T.Font, std::u16string_view(text).substr(start, i - start)));
        if (i < text.size()) ++breaks;
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // A screen canvas puts the top of the character cell (the ascent above
    // the base line) at the position, and its line is ascent plus descent
    // high; the content writer puts a simple font's base line 0.75 of the
    // size below the position and shaped text's a whole size below. The
    // position moves by the difference so the text stands where the
    // template's placement put its cell.
    const bool simple = WinAnsiText(text);
    TqzCell cell;
    if (simple)
        if (TqzPDWrittenFonts* fonts = FPDDoc->GetWrittenFonts()) {
            const TqzPD8bitFont& f = fonts->SimpleFont(font);
            if (f.GetAscent() > 0 && f.GetAscent() < 2000) {
                cell.Ascent = f.GetAscent() / 1000;
                cell.Descent = std::min(2.0, std::fabs(f.GetDescent()) / 1000);
            }
        }
    const double lineHeight = std::round((cell.Ascent + cell.Descent) * T.Font.Size * 96.0 / 72.0);
    // Every further line stands a size lower (as the writer sets it): a
    // block of lines is that much taller than one, so a watermark of
    // several lines at the bottom or the middle stays on the page.
    const double w = widest, h = Pt(muPixels, lineHeight) + breaks * T.Font.Size;
    TqzFloatPoint at = T.CalcWatermarkPosition(pw, ph, w, h, GetMeasurementUnit(), T.Angle);
    if (FFlag) at = {T.X + 20, T.Y + 18};
    const double drop = (cell.Ascent - (simple ? 0.75 : 1.0)) * T.Font.Size;
    const double angle = T.Angle * std::numbers::pi / 180;
    // Down the text's own vertical, which turns with it.
    at.X += drop * std::sin(angle);
    at.Y += drop * std::cos(angle);
    const auto mode =
        T.WritingMode == TqzWrtMode::wmVertical ? TqzWritingMode::wmVertical : TqzWritingMode::wmHorizontal;
    if (simple)
        APage.TextOut(text, font, at.X, at.Y, mode, T.Angle);
    else
        APage.UniCodeTextOut(text, font, at.X, at.Y, mode, T.Angle);
}

double TqzCustomPDFDocument::WatermarkTextWidth(const TqzTemplateFont& AFont, std::u16string_view AText) {
    if (AText.empty()) return 0;
    if (WinAnsiText(AText) && FPDDoc)
        if (TqzPDWrittenFonts* fonts = FPDDoc->GetWrittenFonts()) {
            TqzFont font(QString::fromStdU16String(AFont.Name).toStdString(), AFont.Size, AFont.Style, AFont.Color);
            // One written font serves every size of its face: its widths
            // are for the size it was made with.
            TqzPD8bitFont& f = fonts->SimpleFont(font);
            return f.GetSize() > 0 ? f.GetWidth(AText) * AFont.Size / f.GetSize() : 0;
        }
    // Shaped text: the advances of the glyphs the shaper picks (other faces
    // than the named one where it lacks the script), as the writer sets them.
    TqzFont shaping(QString::fromStdU16String(AFont.Name).toStdString(), 1000, AFont.Style, AFont.Color);
    double total = 0;
    TqzGlyphInfo::StringAnalyze(AText, shaping,
                                [&](std::u16string_view, int32_t, int32_t, bool, TqzGlyphInfoList& AGlyphs) {
                                    for (const TqzGlyphInfo& g : AGlyphs) total += g.AdvWidth();
                                });
    return total * AFont.Size / 1000.0;
}

void TqzCustomPDFDocument::DrawImageWatermark(TqzImageWatermarkTemplate& T, TqzPDPage& APage) {
    const QImage& image = T.GetImage();
    if (image.isNull()) return;
    APage.SetRenderMode(T.Overlay ? TRenderMode::rmOverLay : TRenderMode::rmUnderLay);
    APage.SetOpacity(100, T.OpacityFill);
    // Placed on the page as shown, at the template's own angle, as text is:
    // the writer stands the picture upright on a turned page itself, so
    // the page's /Rotate is no angle of the picture's (taken as one, it put
    // a centred picture 40 to 200 pixels off the middle).
    const TqzShownSize shown = ShownSize(APage);
    const TqzMeasurementUnit u = GetMeasurementUnit();
    const double w = T.Width != 0 ? Pt(u, T.Width) : Pt(muPixels, image.width());
    const double h = T.Height != 0 ? Pt(u, T.Height) : Pt(muPixels, image.height());
    const TqzFloatPoint at = T.CalcWatermarkPosition(shown.Width, shown.Height, w, h, u, T.Angle);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const char* kinds[] = {"BMP", "PPM", "PBM", "JPEG"};
    image.save(&buffer, kinds[T.ImageFormat]);
    const auto out = static_cast<TqzImageOutFormat>(T.OutputImageFormat);
    APage.InsertImage(at.X, at.Y, std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()),
                      T.ImageFormat, T.GetInLine(), w, h, T.Angle, out);
}

void TqzCustomPDFDocument::DrawShapeWatermark(TqzShapeWatermark& T, TqzPDPage& APage) {
    const TqzMeasurementUnit u = GetMeasurementUnit();
    auto pen = [&] { APage.SetPenColor(R(T.StrokeColor), G(T.StrokeColor), B(T.StrokeColor)); };
    if (auto* open = dynamic_cast<TqzOpenShapeWatermark*>(&T)) {
        pen();
        APage.SetOpacity(T.OpacityStroke, 100);
        APage.SetPenWidth(T.PenWidth);
        const double x1 = Pt(u, open->InitialPoint.X), y1 = Pt(u, open->InitialPoint.Y);
        const double x2 = Pt(u, open->EndPoint.X), y2 = Pt(u, open->EndPoint.Y);
        APage.MoveTo(x1, y1);
        if (auto* curve = dynamic_cast<TqzCurveWaterMarkTemplate*>(&T)) {
            TqzFloatPoint c1 = curve->FirstControlPoint, c2 = curve->SecondControlPoint;
            if (c1.X == 0 && c1.Y == 0)
                c1 = open->InitialPoint;
            else if (c2.X == 0 && c2.Y == 0)
                c2 = open->EndPoint;
            APage.CurveTo(Pt(u, c1.X), Pt(u, c1.Y), Pt(u, c2.X), Pt(u, c2.Y), x2, y2);
        } else {
            APage.LineTo(x2, y2);
        }
        APage.StrokePath();
        return;
    }
    auto* closed = dynamic_cast<TqzClosedShapeWatermark*>(&T);
    if (!closed) return;
    const bool stroke = closed->StrokeColor != clNone, fill = closed->Fillcolor != clNone;
    APage.SetPenWidth(T.PenWidth);
    APage.SetOpacity(T.OpacityStroke, closed->OpacityFill);
    if (stroke) pen();
    if (fill) APage.SetBrushColor(R(closed->Fillcolor), G(closed->Fillcolor), B(closed->Fillcolor));
    if (auto* rect = dynamic_cast<TqzRectangleWatermarkTemplate*>(&T)) {
        APage.Rectangle(Pt(u, rect->InitialPoint.X), Pt(u, rect->InitialPoint.Y), Pt(u, rect->EndPoint.X),
                        Pt(u, rect->EndPoint.Y));
    } else {
        APage.SetEvenOddFillMode(true);
        TqzFloatPoint centre;
        double rx = 0, ry = 0;
        if (auto* circle = dynamic_cast<TqzCircleWaterMarkTemplate*>(&T)) {
            centre = circle->Center;
            rx = ry = Pt(u, circle->Radius);
        } else if (auto* ellipse = dynamic_cast<TqzEllipseWaterMarkTemplate*>(&T)) {
            centre = ellipse->Center;
            rx = Pt(u, ellipse->MajorRadius);
            ry = Pt(u, ellipse->MinorRadius);
        } else if (auto* polygon = dynamic_cast<TqzPolygonWatermark*>(&T)) {
            const int32_t n = polygon->NoOfSides;
            if (n < 3) return;
            const double cx = Pt(u, polygon->Center.X), cy = Pt(u, polygon->Center.Y);
            const double r = Pt(u, polygon->SideLength) / (2 * std::sin(std::numbers::pi / n));
            for (int32_t i = 0; i <= n; ++i) {
                const double a = 2 * std::numbers::pi * (i % n) / n + std::numbers::pi / 2;
                const double x = cx + r * std::cos(a), y = cy - r * std::sin(a);
                if (i == 0)
                    APage.MoveTo(x, y);
                else
                    APage.LineTo(x, y);
            }
        } else {
            return;
        }
        if (!dynamic_cast<TqzPolygonWatermark*>(&T)) {
            if (rx <= 0 && ry <= 0) return;
            constexpr double k = 0.5522847498;
            const double cx = Pt(u, centre.X), cy = Pt(u, centre.Y);
            APage.MoveTo(cx, cy + ry);
            APage.CurveTo(cx + k * rx, cy + ry, cx + rx, cy + k * ry, cx + rx, cy);
            APage.CurveTo(cx + rx, cy - k * ry, cx + k * rx, cy - ry, cx, cy - ry);
            APage.CurveTo(cx - k * rx, cy - ry, cx - rx, cy - k * ry, cx - rx, cy);
            APage.CurveTo(cx - rx, cy + k * ry, cx - k * rx, cy + ry, cx, cy + ry);
        }
    }
    if (stroke && fill)
        APage.FillAndStrokePath();
    else if (fill)
        APage.FillPath();
    else
        APage.StrokePath();
}
