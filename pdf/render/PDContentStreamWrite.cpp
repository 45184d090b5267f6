// The writing half of the content stream: path, colour and state operators
// appended to a page's content stream, one operator per line.
//
// The writer keeps the order PDF demands: once a path is begun only path
// operators may follow until a painting operator (or n) ends it, so a
// state operator written inside a path is refused rather than emitted;
// q and Q are counted so a Q never closes a level this writer did not open.

#include "PDContentStream.h"

#include "BaseStream.h"
#include "PDContentTarget.h"
#include "PDDictionary.h"
#include "PDName.h"
#include "PDReal.h"
#include "PDStream.h"
#include "qzCommon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using C = TqzPDContentStream;

C::TqzPDContentStream(TqzPDDocumentServices* ADoc, TqzPDContentTarget* AParentElement, TqzPDBaseObject* ABaseObject)
    : TqzPDContentStream(ADoc, ABaseObject) {
    FParentElement = AParentElement;
}

std::unique_ptr<C> C::Clone() const {
    return std::make_unique<C>(FParentDoc, FParentElement, FBaseObject);
}

std::string C::FormatNum(double AValue) {
    if (!std::isfinite(AValue)) throw EPDContentValue("content value is not a finite number");
    if (std::fabs(AValue) > kMaxWriteNumber) throw EPDContentValue("content value out of range: " + FloatToPDFStr(AValue));
    return FloatToPDFStr(AValue);
}

int64_t C::GetDataSize() const {
    if (!FBaseObject || !FBaseObject->IsStream()) return 0;
    TqzStream* data = static_cast<TqzPDStream*>(FBaseObject)->GetStream();
    return data ? data->GetSize() : 0;
}

void C::Append(std::string_view AText) {
    if (!FBaseObject || !FBaseObject->IsStream()) return;
    TqzStream* data = static_cast<TqzPDStream*>(FBaseObject)->GetStream();
    if (!data) return;
    // Readers of the stream move its position; writing always adds at the end.
    data->SetPosition(0, TSeekOrigin::soEnd);
    data->Write(AText);
}

void C::WriteOperator(std::string_view AText) {
    std::string line(AText);
    line += "\r\n";
    Append(line);
}

void C::WriteStateOp(std::string_view AText) {
    if (FInPath) throw EPDContentOrder("graphics state changed inside a path");
    WriteOperator(AText);
}

void C::WritePathOp(std::string AText) {
    WriteOperator(AText);
    FInPath = true;
}

void C::WritePaintOp(std::string_view AOp) {
    WriteOperator(AOp);
    FInPath = false;
}

// ---- coordinates --------------------------------------------------------------

void C::ShiftToBoxOrigin(double& x, double& y) {
    if (!FParentElement) return;
    const auto box = FParentElement->GetWriteBox();
    x += box[0];
    y += box[1];
}

void C::MapToPage(double& x, double& y) {
    if (!FParentElement) return;
    const auto [l, b, r, t] = FParentElement->GetWriteBox();
    const double px = x, py = y;
    // The page as shown is the box turned clockwise by the rotation; its
    // lower-left corner is the box corner that lands there.
    switch (FParentElement->GetWriteRotation()) {
    case 90: x = r - py, y = b + px; break;
    case 180: x = r - px, y = t - py; break;
    case 270: x = l + py, y = t - px; break;
    default: x = l + px, y = b + py; break;
    }
}

std::string C::Point(double AX, double AY) {
    // Checked before mapping so the message names the caller's number.
    FormatNum(AX);
    FormatNum(AY);
    MapToPage(AX, AY);
    return FormatNum(AX) + " " + FormatNum(AY);
}

// ---- path construction and painting ---------------------------------------------

void C::MoveTo(double AX, double AY) { WritePathOp(Point(AX, AY) + " m"); }

void C::LineTo(double AX, double AY) { WritePathOp(Point(AX, AY) + " l"); }

void C::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
    std::string text = Point(X1, Y1) + " " + Point(X2, Y2) + " " + Point(X3, Y3) + " c";
    WritePathOp(std::move(text));
}

void C::Rectangle(double X1, double Y1, double X2, double Y2) {
    for (double v : {X1, Y1, X2, Y2}) FormatNum(v);
    // Both corners through the page's mapping: on a turned page the
    // rectangle's sides swap, so its corner and size come from the mapped
    // corners.
    double ax = X1, ay = Y1, bx = X2, by = Y2;
    MapToPage(ax, ay);
    MapToPage(bx, by);
    const double x = std::min(ax, bx), y = std::min(ay, by);
    WritePathOp(FormatNum(x) + " " + FormatNum(y) + " " + FormatNum(std::fabs(bx - ax)) + " " + FormatNum(std::fabs(by - ay)) + " re");
}

void C::ClosePath() {
    if (FInPath) WriteOperator("h");
}

void C::StrokePath() { WritePaintOp("S"); }
void C::CloseAndStrokePath() { WritePaintOp("s"); }
void C::FillPath() { WritePaintOp(FEvenOddFillMode ? "f*" : "f"); }
void C::FillAndStrokePath() { WritePaintOp(FEvenOddFillMode ? "B*" : "B"); }
void C::CloseFillAndStrokePath() { WritePaintOp(FEvenOddFillMode ? "b*" : "b"); }
void C::EndPath() { WritePaintOp("n"); }

// ---- graphics state ---------------------------------------------------------------

void C::Save() {
    WriteStateOp("q");
    ++FSaveDepth;
}

void C::Restore() {
    if (FSaveDepth <= 0) throw EPDContentOrder("Q without a matching q");
    WriteStateOp("Q");
    --FSaveDepth;
}

void C::SaveRotated(double AAngle, double AX, double AY) {
    FormatNum(AAngle);
    MapToPage(AX, AY);
    const double rad = AAngle * std::numbers::pi / 180.0;
    // Exact quarter turns keep exact matrices.
    double c = std::cos(rad), s = std::sin(rad);
    if (std::fabs(c) < 1e-12) c = 0;
    if (std::fabs(s) < 1e-12) s = 0;
    // Turn about (AX, AY): translate there, turn, translate back.
    const double e = AX - c * AX + s * AY, f = AY - s * AX - c * AY;
    const std::string cm = FormatNum(c) + " " + FormatNum(s) + " " + FormatNum(-s) + " " + FormatNum(c) + " " + FormatNum(e) + " " + FormatNum(f) + " cm";
    Save();
    WriteOperator(cm);
}

void C::SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB) { WriteStateOp(RGBToPDFColorStr(AR, AG, AB) + " RG"); }

void C::SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB) { WriteStateOp(RGBToPDFColorStr(AR, AG, AB) + " rg"); }

void C::SetPenWidth(double AValue) {
    FormatNum(AValue);
    // A negative width means the thinnest line, as 0 does.
    WriteStateOp(FormatNum(std::max(AValue, 0.0)) + " w");
}

void C::SetTextRenderMode(TTextRenderMode AValue) {
    WriteStateOp(std::to_string(static_cast<int>(AValue)) + " Tr");
}

void C::SetDashPattern() {
    std::string text;
    switch (FPenStyle) {
    case TqzPenStyle::psSolid: text = "[]0 d "; break;
    case TqzPenStyle::psDash: text = "[16 8]0 d "; break;
    case TqzPenStyle::psDot: text = "[3 4]0 d "; break;
    case TqzPenStyle::psDashDot: text = "[8 4 2 4]0 d "; break;
    case TqzPenStyle::psDashDotDot: text = "[8 4 2 4 2 8]0 d "; break;
    default: break;
    }
    switch (FPenJoinStyle) {
    case TqzPenJoinStyle::pjsBevel: text += "2 j "; break;
    case TqzPenJoinStyle::pjsMiter: text += "0 j "; break;
    case TqzPenJoinStyle::pjsRound: text += "1 j "; break;
    case TqzPenJoinStyle::pjsNone: break;
    }
    switch (FPenCapStyle) {
    case TqzPenCapStyle::pcsRound: text += "1 J "; break;
    case TqzPenCapStyle::pcsSquare: text += "2 J "; break;
    case TqzPenCapStyle::pcsFlat: text += "0 J "; break;
    case TqzPenCapStyle::pcsNone: break;
    }
    if (text.empty()) return;
    if (FInPath) throw EPDContentOrder("graphics state changed inside a path");
    // Several operators on one line, each followed by a space.
    Append(text);
}

std::string C::GetPattern(TqzBrushStyle aBrushStyle) {
    switch (aBrushStyle) {
    case TqzBrushStyle::bsHorizontal: return "PH";
    case TqzBrushStyle::bsVertical: return "PV";
    case TqzBrushStyle::bsFDiagonal: return "PFD";
    case TqzBrushStyle::bsBDiagonal: return "PBD";
    case TqzBrushStyle::bsCross: return "PC";
    case TqzBrushStyle::bsDiagCross: return "PDC";
    default: return {};
    }
}

void C::SetOpacity(int32_t AStrokeValue, int32_t AFillValue) {
    if (FInPath) throw EPDContentOrder("graphics state changed inside a path");
    const double s = std::clamp(AStrokeValue, 0, 100) / 100.0;
    const double f = std::clamp(AFillValue, 0, 100) / 100.0;
    if (FPrevGStateTag.empty() || s != FPrevStrokeAlpha || f != FPrevFillAlpha) {
        if (!FParentElement) return;
        auto dict = std::make_unique<TqzPDDictionary>(nullptr);
        dict->Add("Type", std::make_unique<TqzPDName>("ExtGState"));
        dict->Add("ca", std::make_unique<TqzPDReal>(f));
        dict->Add("CA", std::make_unique<TqzPDReal>(s));
        TqzPDBaseObject* stored = FParentElement->AddNewObject(std::move(dict));
        FPrevGStateTag = FParentElement->NewResourceName(TqzPDResourceType::resExtGState);
        FParentElement->AddResourceRef(TqzPDResourceType::resExtGState, FPrevGStateTag, *stored);
        FPrevStrokeAlpha = s;
        FPrevFillAlpha = f;
    }
    WriteOperator("/" + EncodePDFName(FPrevGStateTag) + " gs");
}

// ---- text helpers -----------------------------------------------------------------------

void C::SplitTextLines(std::u16string_view Text, int32_t& Count, std::u16string& EscapedText,
                       std::vector<std::u16string>& Lines) {
    Count = 0;
    EscapedText.clear();
    Lines.clear();
    if (Text.empty()) return;
    std::u16string line;
    auto close = [&] {
        ++Count;
        EscapedText += line;
        Lines.push_back(std::move(line));
        line.clear();
    };
    for (size_t i = 0; i < Text.size(); ++i) {
        const char16_t ch = Text[i];
        switch (ch) {
        case u'(': line += u"\\("; break;
        case u')': line += u"\\)"; break;
        case u'\\': line += u"\\\\"; break;
        case 9: line += u"        "; break;
        case 8: case 12: break;
        case 10: close(); break;
        case 13:
            if (i + 1 >= Text.size() || Text[i + 1] != 10) close();
            break;
        default: line += ch; break;
        }
    }
    close();
}

void C::DrawTextDecoration(uint32_t AColor, double AWidth, double AThickness, double AOffset, double x, double y) {
    SetPenColor(static_cast<uint8_t>(AColor & 0xFF), static_cast<uint8_t>((AColor >> 8) & 0xFF),
                static_cast<uint8_t>((AColor >> 16) & 0xFF));
    SetPenWidth(AThickness / 2);
    MoveTo(x, y + AOffset + AThickness);
    LineTo(x + AWidth, y + AOffset + AThickness);
    StrokePath();
}
