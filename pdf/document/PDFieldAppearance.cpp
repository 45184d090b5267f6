// Appearance streams of form fields: one form XObject per state, drawn with
// fixed operators from the field's colours, font and value. Loaded fields
// rebuild theirs when their value changes; new fields get theirs when a
// page writes them. Both draw text in a standard font of the form's /DR
// (made once, then reused) and check marks in ZapfDingbats.

#include "PDFieldAppearance.h"

#include "PDFieldText.h"
#include "FontProcessor.h"

#include "PDArray.h"
#include "PDBuiltInFontData.h"
#include "PDBaseDoc.h"
#include "PDCheckBoxField.h"
#include "PDChoiceField.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDEnvelope.h"
#include "PD8bitFont.h"
#include "PDFont.h"
#include "PDWrittenFonts.h"
#include "PDNumber.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDName.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDReal.h"
#include "PDSignatureField.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDTextField.h"
#include "MemoryStream.h"
#include "qzCommon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::string N(double AValue) { return FloatToPDFStr(AValue); }

// WinAnsiEncoding bytes of UTF-8 text; characters it lacks become "?".
std::string WinAnsiBytes(std::string_view AText) { return PDWinAnsiBytes(UTF8ToWideStr(AText)); }

std::string Colour3(const TqzPDColorValue& AColor) {
    const auto& v = AColor.Value;
    if (AColor.ColorSpace == TqzPDColorSpaceType::csDeviceGray) return N(v[0]) + " " + N(v[0]) + " " + N(v[0]);
    if (AColor.ColorSpace == TqzPDColorSpaceType::csDeviceCMYK)
        return N((1 - v[0]) * (1 - v[3])) + " " + N((1 - v[1]) * (1 - v[3])) + " " + N((1 - v[2]) * (1 - v[3]));
    return N(v[0]) + " " + N(v[1]) + " " + N(v[2]);
}

bool HasColour(const TqzPDColorValue& AColor) { return AColor.ColorSpace != TqzPDColorSpaceType::csNone; }

// "c rg" (fill) or "c RG" (stroke) of a colour; a field without that colour
// paints nothing there, so the fill or stroke after it is given an empty
// path instead of black.
std::string FillBox(const TqzPDColorValue& AColor, const std::string& ARect) {
    return HasColour(AColor) ? Colour3(AColor) + " rg " + ARect + " re f " : std::string();
}

// The font colour holds red in its lowest byte, then green, then blue, so 0x0000FF is passed on as
// 255, 0, 0.
std::string FontRGB(const TqzFont& AFont) {
    const uint32_t c = AFont.GetColor();
    return RGBToPDFColorStr(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                            static_cast<uint8_t>(c >> 16 & 0xFF));
}


std::unique_ptr<TqzPDArray> RealArray(std::initializer_list<double> AValues) {
    auto array = std::make_unique<TqzPDArray>();
    for (double v : AValues) array->Add(std::make_unique<TqzPDReal>(v));
    return array;
}

// A date given as days since 30 December 1899 as PDF date text without
// its "D:"; empty for 0 or a date out of range.
std::string SignatureDate(double ADays) {
    // The upper bound is the first day of the year 10000, which would no longer fit a four-digit
    // year. Written as a negated less-than, the test also turns away NaN, for which both plain
    // comparisons are false.
    if (ADays <= 0 || !(ADays < 2958466)) return {};
    using namespace std::chrono;
    // Rounding to whole seconds comes before the split into day and time, so a fraction just short
    // of midnight carries into the next day instead of giving 24:00:00. For example 1.75 becomes
    // 151200 seconds: day 1 and a rest of 64800, which is 18:00:00.
    const auto seconds = static_cast<int64_t>(std::llround(ADays * 86400.0));
    const sys_days day = sys_days(year{1899} / December / 30) + days(seconds / 86400);
    const year_month_day ymd(day);
    const int64_t rest = seconds % 86400;
    TqzPDFDate date;
    date.Year = static_cast<uint16_t>(static_cast<int>(ymd.year()));
    date.Month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
    date.Day = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
    date.Hour = static_cast<uint16_t>(rest / 3600);
    date.Minute = static_cast<uint16_t>(rest / 60 % 60);
    date.Second = static_cast<uint16_t>(rest % 60);
    std::string text = FormatPDFDate(date);
    return text.starts_with("D:") ? text.substr(2) : text;
}

}  // namespace

uint32_t PDNewStandardFont(TqzPDDocument& ADoc, std::string_view ABaseFont) {
    const uint32_t number = ADoc.NewObjectNumber();
    auto font = std::make_unique<TqzPDDictionary>(number, 0, ADoc.GetBaseDoc());
    font->Add("Type", std::make_unique<TqzPDName>("Font"));
    font->Add("Subtype", std::make_unique<TqzPDName>("Type1"));
    font->Add("BaseFont", std::make_unique<TqzPDName>(ABaseFont));
    if (ABaseFont != "ZapfDingbats") font->Add("Encoding", std::make_unique<TqzPDName>("WinAnsiEncoding"));
    font->SetIsChanged(true);
    // The collection takes ownership here, so the dictionary is handed back by number and callers
    // refer to it through an indirect reference.
    ADoc.GetBaseDoc()->AddToCollection(std::move(font));
    return number;
}

std::string PDLiteral(std::string_view AText) {
    std::string out = "(";
    // Works on the bytes after the conversion to WinAnsi, so the escapes match what is written. A
    // raw carriage return inside a literal string would be read back as a line feed, hence the
    // escape; brackets and backslashes would otherwise end or alter the string.
    for (char b : WinAnsiBytes(AText)) {
        if (b == '(' || b == ')' || b == '\\') out += '\\';
        if (b == '\r') out += "\\r";
        else if (b == '\n') out += "\\n";
        else out += b;
    }
    return out + ")";
}

// Decides in steps: the font's subtype, then a named encoding or the /BaseEncoding of an encoding
// dictionary, then the font's name, and last its descriptor flags. A named base encoding outside
// the three Latin ones is refused at once; the later steps serve fonts that name none.
bool PDShowsWinAnsi(TqzPDDictionary& AFont) {
    const std::string subtype = PDNameValue(AFont.LookUp("Subtype"));
    if (subtype != "Type1" && subtype != "TrueType" && subtype != "MMType1") return false;
    TqzPDBaseObject* encoding = AFont.LookUp("Encoding");
    // An encoding dictionary lists differences from a base, so the base decides. With no
    // /BaseEncoding the name comes out empty and the font itself is asked below.
    if (TqzPDDictionary* differences = AsPDDict(encoding)) encoding = differences->LookUp("BaseEncoding");
    const std::string base = PDNameValue(encoding);
    if (base == "WinAnsiEncoding" || base == "StandardEncoding" || base == "MacRomanEncoding") return true;
    if (!base.empty()) return false;
    // No encoding of its own: the font's built-in one, which for a symbol
    // font is no Latin text.
    std::string font = PDNameValue(AFont.LookUp("BaseFont"));
    // A subset font carries six letters and a plus sign before its name, so ABCDEF+Symbol must be
    // cut to Symbol before the names are compared.
    if (const size_t plus = font.find('+'); plus == 6) font = font.substr(7);
    if (font.starts_with("Symbol") || font.starts_with("ZapfDingbats") || font.find("Dingbat") != std::string::npos)
        return false;
    int32_t flags = 0;
    if (TqzPDDictionary* descriptor = AsPDDict(AFont.LookUp("FontDescriptor")))
        PDIntegerValue(descriptor->LookUp("Flags"), flags);
    // Bit value 4 of /Flags marks a symbolic font in the PDF standard. A font without a descriptor
    // leaves flags at 0 and counts as Latin.
    return (flags & 4) == 0;
}

std::string PDWinAnsiFontName(TqzPDDictionary& AFontDict, const std::string& AName) {
    std::string name = AName;
    for (int i = 1;; ++i) {
        TqzPDDictionary* there = AsPDDict(AFontDict.LookUp(name));
        // A name is taken when it is free or its font can show the text. An entry that is no
        // dictionary is passed over, not overwritten. If Helv is a composite font and Helv1 is
        // free, the answer is Helv1, which the caller still has to enter.
        if (!AFontDict.LookUp(name) || (there && PDShowsWinAnsi(*there))) return name;
        name = AName + IntToAnsiStr(i);
    }
}

// Takes signed differences of corners, since a /Rect may name its corners in either order. A
// rectangle of 100 by 20 turned by 90 degrees gives a content box 20 wide and 100 high, while
// RectW and RectH stay 100 and 20 for the matrix.
TqzFieldBox PDFieldBox(double AWidth, double AHeight, TqzFieldOrientation AOrientation) {
    TqzFieldBox box;
    box.RectW = std::abs(AWidth);
    box.RectH = std::abs(AHeight);
    const bool turned = AOrientation == TqzFieldOrientation::ffo90 || AOrientation == TqzFieldOrientation::ffo270;
    box.W = turned ? box.RectH : box.RectW;
    box.H = turned ? box.RectW : box.RectH;
    box.Orientation = AOrientation;
    return box;
}

// Appends to AFitted without clearing it, so a caller that tries several sizes has to empty the
// list before each try.
bool WrapSignatureText(const std::vector<std::string>& ALines, double ASize, std::vector<std::string>& AFitted,
                       double AWidth, TqzPD8bitFont* AFont, const std::array<double, 256>* AAdvances) {
    bool all = true;
    for (const std::string& line : ALines) {
        const TqzFieldText text(line, ASize, TqzFont(), false, AFont, AAdvances);
        if (text.Width() <= AWidth) {
            AFitted.push_back(line);
            continue;
        }
        all = false;
        // The pieces are ranges of the UTF-16 text, not of the UTF-8 line, so they are cut from
        // Text() and converted back.
        for (const TqzFieldText::TLine& piece : text.Wrap(AWidth))
            AFitted.push_back(WideStrToUTF8(std::u16string_view(text.Text()).substr(piece.From, piece.To - piece.From)));
    }
    return all;
}

bool FitSignatureTextHeight(const std::vector<std::string>& AFitted, double ASize, double AHeight,
                            double ADescender) {
    // Counts one size per line plus the descenders of the last: three lines at size 10 with 0.21
    // need 32.1 points. An empty list fits whatever the height, which ends the caller's shrinking
    // loop at once.
    return AFitted.empty() || ASize * (static_cast<double>(AFitted.size()) + ADescender) <= AHeight;
}

// The given top-left corner stays a corner of the result while the rest swings round it. With left
// 100, top 200, width 80 and height 20, 90 degrees gives 100, 120, 120, 200; 180 gives 20, 180,
// 100, 200; 270 gives 80, 200, 100, 280.
TqzFieldRect RotateFieldRect(const TqzFieldRect& ARect, TqzFieldOrientation AOrientation) {
    const double L = ARect.Left, T = ARect.Top;
    const double w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
    switch (AOrientation) {
    case TqzFieldOrientation::ffo90: return {L, T - w, L + h, T};
    case TqzFieldOrientation::ffo180: return {L - w, T - h, L, T};
    case TqzFieldOrientation::ffo270: return {L - h, T, L, T + w};
    default: return ARect;
    }
}

uint32_t PDFieldFontNumber(TqzPDDocument& ADoc, TqzPDDictionary& AFontDict, const std::string& AName,
                           std::string_view ABaseFont) {
    // Asks for the stored entry itself, not the object it points to, because a reference and a
    // direct dictionary are handled differently. A reference already carries the number wanted,
    // and nothing is marked as changed.
    TqzPDBaseObject* stored = AFontDict.LookupRefObj(AName);
    if (stored && stored->IsIndirectRef()) return stored->GetObjNumber();
    uint32_t number = 0;
    if (TqzPDDictionary* direct = AsPDDict(stored)) {
        // A direct font dictionary becomes a numbered one, so appearances
        // can refer to the same object.
        number = ADoc.NewObjectNumber();
        // The clone is made before SetKeyValue below replaces the direct entry it is copied from.
        // From then on the entry is a reference, so the next call for this name returns the same
        // number and adds no second object.
        TqzPDObjectPtr copy = direct->Clone();
        copy->SetObjNumber(number);
        copy->SetGenNumber(0);
        copy->SetIsChanged(true);
        ADoc.GetBaseDoc()->AddToCollection(std::move(copy));
    } else {
        number = PDNewStandardFont(ADoc, ABaseFont);
    }
    AFontDict.SetKeyValue(AName, std::make_unique<TqzPDIndirectRef>(number, 0));
    AFontDict.SetIsChanged(true);
    return number;
}

bool PDIsFormTextFont(const TqzFont& AFont) {
    if (AFont.GetStyle() & (fsBold | fsItalic)) return false;
    return AFont.GetName().empty() || TqzPD8bitFont::StandardNameFor(AFont.GetName()) == "Helvetica";
}

// AFonts is written in the last lines, after every step that can fail, so a false return leaves
// the caller with the font it had chosen before.
bool PDAddFieldFont(TqzPDDocument& ADoc, const TqzFont& AFont, TqzPDDictionary& ADRFont, TqzFieldFonts& AFonts,
                    TqzPDDictionary* AInUse) {
    TqzPDWrittenFonts* written = ADoc.GetWrittenFonts();
    if (!written) return false;
    TqzFont description = AFont;
    // Measured at a size of its own; the appearances scale the widths.
    description.SetSize(12);
    description.SetEncoding(TqzFontEncoding::feWinAnsiEncoding);
    TqzPD8bitFont* font = nullptr;
    try {
        font = &written->SimpleFont(description);
    } catch (const std::exception&) {
        return false;
    }
    const TqzPDBaseObject* dict = font->GetBaseObject();
    // Appearance resources refer to the font by object number, so a font without a numbered
    // dictionary cannot be used here.
    if (!dict || dict->IsDirect()) return false;
    const uint32_t number = dict->GetObjNumber();
    std::string name;
    // Looks for an entry that already refers to this font object, so building appearances
    // repeatedly does not fill /DR with new names for the same font.
    for (int32_t i = 0; i < ADRFont.GetLength() && name.empty(); ++i)
        if (TqzPDBaseObject* e = ADRFont.GetValueRefObj(i); e && e->IsIndirectRef() && e->GetObjNumber() == number)
            name = ADRFont.GetKey(i);
    // Runs when no entry was found: tries FF1, FF2 and so on until a name is free in the form's
    // fonts and, when given, in AInUse. With FF1 taken by another font the new one becomes FF2.
    for (int n = 1; name.empty(); ++n)
        if (std::string candidate = "FF" + IntToAnsiStr(n);
            !ADRFont.LookUp(candidate) && !(AInUse && AInUse->LookUp(candidate)))
            name = candidate;
    if (!ADRFont.LookUp(name)) {
        ADRFont.SetKeyValue(name, std::make_unique<TqzPDIndirectRef>(number, 0));
        ADRFont.SetIsChanged(true);
    }
    AFonts.Text = name;
    AFonts.TextNumber = number;
    AFonts.TextFont = font;
    return true;
}

// Builds the form XObject in the order dictionary, resources, stream, and passes the stream to the
// document, so the returned number can be put into /AP directly. AContent is split first, because
// the part after the mark may be written only once the shaped runs are in place.
uint32_t PDNewAppearanceStream(TqzPDDocument& ADoc, const TqzFieldBox& ABox, const TqzFieldFonts& AFonts,
                               bool AWithFont, std::string_view AContent, const TqzFieldShapedText* AShaped) {
    // Shaped text is written where the content marks its place.
    std::string_view tail;
    const size_t mark = AContent.find(kShapedTextMark);
    if (AShaped && !AShaped->Empty() && mark != std::string_view::npos) {
        tail = AContent.substr(mark + 1);
        AContent = AContent.substr(0, mark);
    } else {
        // Without runs or without a mark the content is written whole, and clearing the pointer
        // keeps the shaped step at the end from running.
        AShaped = nullptr;
    }
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    auto dict = std::make_shared<TqzPDDictionary>(base);
    dict->Add("Subtype", std::make_unique<TqzPDName>("Form"));
    dict->Add("BBox", RealArray({0, 0, ABox.W, ABox.H}));
    // The matrix turns the content box back onto the widget's rectangle and shifts it to start at
    // 0 0. For 90 degrees a point x, y lands at RectW - y, x: in a 100 by 20 rectangle the content
    // box is 20 by 100, its origin goes to 100, 0 and its far corner 20, 100 to 0, 20.
    switch (ABox.Orientation) {
    case TqzFieldOrientation::ffo90: dict->Add("Matrix", RealArray({0, 1, -1, 0, ABox.RectW, 0})); break;
    case TqzFieldOrientation::ffo180: dict->Add("Matrix", RealArray({-1, 0, 0, -1, ABox.RectW, ABox.RectH})); break;
    case TqzFieldOrientation::ffo270: dict->Add("Matrix", RealArray({0, -1, 1, 0, 0, ABox.RectH})); break;
    default: dict->Add("Matrix", RealArray({1, 0, 0, 1, 0, 0})); break;
    }
    auto resources = std::make_unique<TqzPDDictionary>(base);
    auto procset = std::make_unique<TqzPDArray>();
    procset->Add(std::make_unique<TqzPDName>("PDF"));
    procset->Add(std::make_unique<TqzPDName>("Text"));
    resources->Add("ProcSet", std::move(procset));
    if (AWithFont) {
        auto fonts = std::make_unique<TqzPDDictionary>(base);
        // A font number of 0 means there is no such font, and a reference to it would point
        // nowhere. The mark font is left out when it shares the text font's name, since a
        // dictionary holds a key once.
        if (AFonts.TextNumber) fonts->Add(AFonts.Text, std::make_unique<TqzPDIndirectRef>(AFonts.TextNumber, 0));
        if (AFonts.MarkNumber && AFonts.Mark != AFonts.Text)
            fonts->Add(AFonts.Mark, std::make_unique<TqzPDIndirectRef>(AFonts.MarkNumber, 0));
        resources->Add("Font", std::move(fonts));
    }
    dict->Add("Resources", std::move(resources));
    dict->Add("Length", std::make_unique<TqzPDInteger>(static_cast<int32_t>(AContent.size())));
    const uint32_t number = ADoc.NewObjectNumber();
    auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(AContent), std::move(dict), number, 0);
    stream->SetIsChanged(true);
    // The collection now owns the stream; the pointer it returns is what the shaped text is
    // written through.
    auto* stored = static_cast<TqzPDStream*>(base->AddToCollection(std::move(stream)));
    if (AShaped && stored) PDWriteShapedText(ADoc, *stored, *AShaped, tail);
    return number;
}

// ---- contents ----------------------------------------------------------------------

std::string PDCheckContent(const TqzPDColorValue& ABack, const TqzPDColorValue& ABorder, double W, double H,
                           const TqzFieldFonts& AFonts, int32_t ASize, const std::string& ARGB,
                           std::string_view AMark, bool AOn, bool ADown) {
    std::string c = "0 w " + FillBox(ABack, "0.6 0.6 " + N(W - 2) + " " + N(H - 2));
    // Painted after the background, so the pressed grey covers it across the whole box, and before
    // the border and the mark, which stay visible on top.
    if (ADown) c += "0.75 g 0 0 " + N(W) + " " + N(H) + " re f ";
    // This part ends without a blank, which is why the mark's part below starts with one.
    if (HasColour(ABorder)) c += Colour3(ABorder) + " RG 1 w 0.5 0.5 " + N(W - 1) + " " + N(H - 1) + " re s";
    if (!AOn) return c;
    // The mark is a ZapfDingbats character, scaled to the box when the
    // field leaves the size to the viewer.
    const double size = ASize > 0 ? ASize : std::max(1.0, std::min(W, H) * 0.8);
    const double x = (W - size * 0.78) / 2, y = (H - size * 0.7) / 2;
    c += " q 1 1 " + N(W - 2) + " " + N(H - 2) + " re W n BT /" + EncodePDFName(AFonts.Mark) + " " + N(size) + " Tf " + ARGB +
         " rg 1 0 0 1 " + N(x) + " " + N(y) + " Tm (" + std::string(AMark) + ") Tj ET Q";
    return c;
}

// AState picks the layout: 0 is multi-line, other values are a single line, or cells if the field
// is a comb. Background and border are drawn first, then the text inside a clip 1 point in from
// the edge. FTextFont and FTextAdvances must be set beforehand, as MakeAppearanceDict does.
std::string TqzPDFormTextField::AppearanceContent(int AState, double W, double H, std::string_view AFont) {
    const TqzPDColorValue bg = GetBackGroundColor(), bc = GetBorderColor();
    const double s = FFont.GetSize() > 0 ? FFont.GetSize() : 12;
    std::string c = FillBox(bg, "0 0 " + N(W) + " " + N(H));
    if (HasColour(bc)) c += Colour3(bc) + " RG 0.5 0.5 " + N(W - 1) + " " + N(H - 1) + " re S ";
    // A password is replaced by stars before it is measured or drawn, so its characters never
    // reach the appearance stream. The count is taken from the wide text, so a letter that needs
    // two UTF-8 bytes does not give two stars.
    const std::string value = GetIsPasswordField() ? std::string(UTF8ToWideStr(FValue).size(), '*') : FValue;
    const TqzFieldText text(value, s, FFont, true, FTextFont, FTextAdvances.get());
    // The /Tx BMC and EMC pair marks the part of the stream that a viewer replaces when the value
    // is edited; the background and border stay outside it.
    c += "/Tx BMC q 1 1 " + N(W - 2) + " " + N(H - 2) + " re W n " + text.Begin(AFont, FontRGB(FFont));
    // Each line starts where the field's quadding puts it: 2 points in
    // from the left or the right edge, or centred.
    const TqzFieldJustification quadding = GetJustification();
    const auto lineAt = [&](size_t AFrom, size_t ATo, double AY) {
        // Each line is measured by itself, so the lines of a centred text are centred one by one.
        // In a box 100 wide, a line of 40 starts at 30 when centred, at 58 when right-justified
        // and at 2 otherwise.
        const double w = text.Width(AFrom, ATo);
        const double x = quadding == TqzFieldJustification::fjCentered         ? (W - w) / 2
                         : quadding == TqzFieldJustification::fjRightJustified ? W - 2 - w
                                                                               : 2;
        text.Draw(AFrom, ATo, x, AY, AFont, c, FShapedText);
    };
    // The baseline is lifted by 0.22 of the size to leave room for descenders: a height of 20 and
    // a size of 12 give 4 + 2.64 = 6.64.
    const double middle = (H - s) / 2 + s * 0.22;
    const int32_t cells = GetMaxLength();
    if (AState == 0) {
        // Multi-line: one line per line of the value, from the top; lines
        // wholly below the box are not written.
        double y = H - s - 2;
        // Wrapping at W - 4 keeps the 2 point margin on both sides. With a height of 30 and a size
        // of 12 the baselines are 16, 4 and -8; the next, -20, is below -12 and ends the loop.
        for (const TqzFieldText::TLine& line : text.Wrap(W - 4)) {
            if (y < -s) break;
            lineAt(line.From, line.To, y);
            y -= s;
        }
    } else if (GetIsComb() && cells > 0) {
        // A comb field shows each character centred in its own cell.
        const double cell = W / cells;
        size_t at = 0;
        for (int32_t i = 0; i < cells && at < text.Text().size(); ++i) {
            // Low surrogates are taken along with the unit before them, so a character stored as a
            // surrogate pair fills one cell and is not cut in half.
            size_t next = at + 1;
            while (next < text.Text().size() && text.Text()[next] >= 0xDC00 && text.Text()[next] < 0xE000) ++next;
            const double x = cell * static_cast<double>(i) + (cell - text.Width(at, next)) / 2;
            text.Draw(at, next, x, middle, AFont, c, FShapedText);
            at = next;
        }
    } else {
        // One line, its baseline so the text sits in the middle of the box.
        lineAt(0, text.Text().size(), middle);
    }
    return c + text.End() + "Q EMC";
}

std::string TqzPDFormChoiceBox::AppearanceContent(int, double W, double H, std::string_view AFont) {
    // The value starts where a text field's does.
    const double s = FFont.GetSize() > 0 ? FFont.GetSize() : 12;
    const TqzPDColorValue bc = GetBorderColor();
    const TqzFieldText text(ShownText(), s, FFont, true, FTextFont, FTextAdvances.get());
    // After background and border come two L-shaped fills: a dark one along the left and top
    // edges, a light one along the bottom and right, which makes the box look sunken. The clip
    // that follows starts 2 points in, so the text cannot paint over this edge.
    std::string c = FillBox(GetBackGroundColor(), "0 0 " + N(W) + " " + N(H)) +
                    (HasColour(bc) ? Colour3(bc) + " RG 1 w 0.5 0.5 " + N(W - 1) + " " + N(H - 1) + " re s " : "") +
                    "0.502 g 1 1 m 1 " + N(H - 1) + " l " + N(W - 1) + " " + N(H - 1) + " l " + N(W - 2) + " " +
                    N(H - 2) + " l 2 " + N(H - 2) + " l 2 2 l f 0.7529 g " + N(W - 1) + " " + N(H - 1) + " m " +
                    N(W - 1) + " 1 l 1 1 l 2 2 l " + N(W - 2) + " 2 l " + N(W - 2) + " " + N(H - 2) +
                    " l f /Tx BMC q 2 2 " + N(W - 4) + " " + N(H - 4) + " re W n " + text.Begin(AFont, FontRGB(FFont));
    // A combo box shows its value in the middle; a list box from the top.
    const double y = dynamic_cast<TqzPDFormListBox*>(this) ? H - s - 2 : (H - s) / 2 + s * 0.22;
    text.Draw(0, text.Text().size(), 2, y, AFont, c, FShapedText);
    return c + text.End() + "Q EMC";
}

// AState is 0 for the normal caption, 1 for rollover and 2 for down, matching the /N, /R and /D
// entries MakeAppearanceDict makes. The edge is the reverse of a choice field's, white at the left
// and top and grey at the right and bottom, so the button looks raised.
std::string TqzPDFormPushButton::AppearanceContent(int AState, double W, double H, std::string_view AFont) {
    const std::string caption = AState == 0 ? GetNormalCaption() : AState == 1 ? GetRollOverCaption() : GetDownCaption();
    const double s = FFont.GetSize() > 0 ? FFont.GetSize() : 12;
    const double x = AState == 0 ? W : W - 2;
    const TqzFieldText text(caption, s, FFont, true, FTextFont, FTextAdvances.get());
    // The start is worked out from the normal caption in each state, so the three captions begin
    // at the same x. A caption wider than the button would give a negative start; it is held at 0
    // and the clip cuts the rest.
    const double cx = std::max(
        0.0, (W - TqzFieldText(GetNormalCaption(), s, FFont, true, FTextFont, FTextAdvances.get()).Width()) / 2);
    // For a height of 30 and a size of 12 this is 30 - (9 + 9) = 12. The absolute value keeps the
    // offset positive when the font is larger than the button.
    const double cy = H - (std::floor(std::abs(H - s) / 2) + s * 0.75);
    const TqzPDColorValue bc = GetBorderColor();
    std::string c =
        FillBox(GetBackGroundColor(), "0 0 " + N(W) + " " + N(H)) +
        (HasColour(bc) ? Colour3(bc) + " RG 0 w 1 1 " + N(x) + " " + N(H - 2) + " re s " : "") + "1 g 2 2 m 2 " +
        N(H - 2) + " l " + N(W - 2) + " " + N(H - 2) + " l " + N(W - 4) + " " + N(H - 4) + " l 4 " + N(H - 4) +
        " l 4 4 l f 0.502 g " + N(W - 2) + " " + N(H - 2) + " m " + N(W - 2) + " 2 l 2 2 l 4 4 l " + N(W - 4) +
        " 4 l " + N(W - 4) + " " + N(H - 4) + " l f q 4 4 " + N(W - 8) + " " + N(H - 8) + " re W n " +
        text.Begin(AFont, FontRGB(FFont));
    text.Draw(0, text.Text().size(), cx, cy, AFont, c, FShapedText);
    return c + text.End() + "Q";
}

std::string TqzPDSignatureField::AppearanceContent(int, double W, double H, std::string_view AFont) {
    TqzPDSignature* sig = GetSignature();
    std::vector<std::string> lines;
    // Text is gathered when a certificate file is set for signing. Otherwise the list stays empty
    // and the stream holds the box with an empty text object.
    if (!sig->PFXFileName.empty()) {
        const bool labels = sig->SigDispOptions & sdoLabels;
        // A line appears when its display option is on and it has text, so an unset reason leaves
        // no bare label behind. The order of the calls below is the order of the lines.
        const auto add = [&](TqzSigDisplayOption AOption, std::string_view ALabel, const std::string& AText) {
            if ((sig->SigDispOptions & AOption) && !AText.empty())
                lines.push_back((labels ? std::string(ALabel) : std::string()) + AText);
        };
        std::string signer = sig->Author;
        if (sig->SigDispOptions & sdoName) try {
                signer = TqzPKCS7::GetCertificateName(*TqzPKCS7::GetPFXCertWithPvtKey(sig->PFXFileName, sig->PFXPassword));
            } catch (const std::exception&) {
                // A certificate that cannot be opened fails the signing save
                // with its own error; the appearance names no one.
            }
        add(sdoName, "Digitally signed by: ", signer);
        add(sdoReason, "Reason: ", sig->Reason);
        add(sdoLocation, "Location: ", sig->Location);
        add(sdoDate, "Date: ", SignatureDate(sig->DateTime));
    }
    // The lines are wrapped into the box, and the font made smaller until
    // they stand in it too (or the size is no longer readable).
    int32_t s = FFont.GetSize() > 0 ? FFont.GetSize() : 10;
    std::vector<std::string> fitted;
    // Measured in the font the lines are drawn in, its descenders too.
    double descender = kHelveticaDescender;
    if (const TqzFontProcessor* proc = FTextFont ? FTextFont->GetFontProcessor() : nullptr;
        proc && proc->GetDescent() < 0)
        descender = -proc->GetDescent() / 1000.0;
    // Lines are wrapped afresh at each size, since smaller text may need fewer of them. The sizes
    // run 10, 8, 6, 4, 3, and 3 is accepted even if the text is still too tall. In a box 30 high,
    // three lines need 32.1 of 26 points at size 10 and 25.68 at size 8, so 8 is used.
    for (;;) {
        fitted.clear();
        // Wrapping leaves every line within the width; the height decides.
        WrapSignatureText(lines, s, fitted, W - 4, FTextFont, FTextAdvances.get());
        if (FitSignatureTextHeight(fitted, s, H - 4, descender)) break;
        if (s <= 3) break;
        s = std::max(s - 2, 3);
    }
    // The field keeps the size found here, so a later build starts from it and not from the size
    // first set.
    FFont.SetSize(s);
    const TqzPDColorValue bc = GetBorderColor();
    // The text matrix is put at 2, H - 2, and TD then moves down by one size and sets that as the
    // leading T* uses. The last of n baselines is therefore at H - 2 - n * s, which is the layout
    // FitSignatureTextHeight checks against H - 4.
    std::string c = FillBox(GetBackGroundColor(), "0 0 " + N(W) + " " + N(H)) +
                    (HasColour(bc) ? Colour3(bc) + " RG 0.5 0.5 " + N(W - 1) + " " + N(H - 1) + " re S " : "") +
                    "q BT /" + EncodePDFName(AFont) + " " + N(s) + " Tf " +
                    FontRGB(FFont) + " rg 1 0 0 1 2 " + N(H - 2) + " Tm 0 " + N(-s) + " TD ";
    // T* is left out after the last line, as nothing follows it. PDLiteral turns characters
    // outside WinAnsi into question marks here.
    for (size_t i = 0; i < fitted.size(); ++i) c += PDLiteral(fitted[i]) + (i + 1 < fitted.size() ? " Tj T* " : " Tj ");
    return c + "ET Q";
}

// ---- dictionaries ---------------------------------------------------------------------

std::unique_ptr<TqzPDDictionary> TqzPDFormField::MakeAppearanceDict(TqzPDDocument& ADoc, const TqzFieldBox& ABox,
                                                                    const TqzFieldFonts& AFonts) {
    auto ap = std::make_unique<TqzPDDictionary>(ADoc.GetBaseDoc());
    // Both must be set before the first stream is built, because the AppearanceContent methods
    // measure and draw with them.
    FTextFont = AFonts.TextFont;
    FTextAdvances = AFonts.TextAdvances;
    const auto stream = [&](int AState, bool AWithFont = true) {
        // Drawing collects shaped runs in this member, so it is emptied for each state; otherwise
        // the rollover stream of a button would also carry the runs of the down state. The content
        // has to be built before the stream is made, since that call fills the runs.
        FShapedText = {};
        const std::string content = AppearanceContent(AState, ABox.W, ABox.H, AFonts.Text);
        return std::make_unique<TqzPDIndirectRef>(
            PDNewAppearanceStream(ADoc, ABox, AFonts, AWithFont, content, &FShapedText), 0);
    };
    switch (FFieldType) {
    case TqzFormFieldType::ftButton:
        ap->Add("N", stream(0));
        ap->Add("D", stream(2));
        ap->Add("R", stream(1));
        break;
    case TqzFormFieldType::ftCheckBox: {
        // A check box needs a stream for on and off in both /N and /D. The on key comes from
        // OnStateName, so it matches the name the field's state uses, while Off is the name the
        // PDF standard fixes. The off streams draw no mark and so list no fonts.
        auto* box = static_cast<TqzPDFormCheckBox*>(this);
        const TqzPDColorValue bg = GetBackGroundColor(), bc = GetBorderColor();
        const std::string rgb = FontRGB(FFont);
        const std::string mark(PDSymbolChar(box->GetSymbol()));
        const auto check = [&](bool AOn, bool ADown) {
            const std::string content =
                PDCheckContent(bg, bc, ABox.W, ABox.H, AFonts, FFont.GetSize(), rgb, mark, AOn, ADown);
            return std::make_unique<TqzPDIndirectRef>(PDNewAppearanceStream(ADoc, ABox, AFonts, AOn, content), 0);
        };
        const std::string on = box->OnStateName();
        auto n = std::make_unique<TqzPDDictionary>(ADoc.GetBaseDoc());
        n->Add(on, check(true, false));
        n->Add("Off", check(false, false));
        auto d = std::make_unique<TqzPDDictionary>(ADoc.GetBaseDoc());
        d->Add(on, check(true, true));
        d->Add("Off", check(false, true));
        ap->Add("N", std::move(n));
        ap->Add("D", std::move(d));
        break;
    }
    case TqzFormFieldType::ftText:
        ap->Add("N", stream(static_cast<TqzPDFormTextField*>(this)->GetIsMultiLine() ? 0 : 1));
        break;
    case TqzFormFieldType::ftComboBox:
    case TqzFormFieldType::ftListBox:
    case TqzFormFieldType::ftSignature: ap->Add("N", stream(0)); break;
    // Other field types get an empty dictionary, not a null pointer.
    default: break;
    }
    return ap;
}

// The default appearance is looked for in the field, then in the value kept in its record, then in
// the form. The name runs from the first slash to the next blank or slash: "/Helv 12 Tf 0 g" gives
// Helv. With no slash the result is empty, and callers choose what that means.
std::string TqzPDFormField::DAFontName() {
    TqzPDDictionary* form = AcroForm();
    std::string da = PDStringBytes(Entry("DA"));
    if (da.empty()) da = FFieldRec.DAValue;
    if (da.empty() && form) da = PDStringBytes(form->LookUp("DA"));
    std::string name;
    if (const size_t slash = da.find('/'); slash != std::string::npos) {
        const size_t end = da.find_first_of(" \t\r\n/", slash + 1);
        name = da.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
    }
    // The operand is a name token: "/F#20a" names the font key "F a".
    return DecodePDFName(name);
}

TqzPDDictionary* TqzPDFormField::DAFontDict() {
    const std::string name = DAFontName();
    if (name.empty()) return nullptr;
    // The field's own resources are searched before the form's, the same order FieldFonts uses, so
    // both settle on the same font when a name occurs in both.
    for (TqzPDDictionary* dr : {AsPDDict(Entry("DR")), AcroForm() ? AsPDDict(AcroForm()->LookUp("DR")) : nullptr}) {
        TqzPDDictionary* fonts = dr ? AsPDDict(dr->LookUp("Font")) : nullptr;
        if (TqzPDDictionary* font = fonts ? AsPDDict(fonts->LookUp(name)) : nullptr) return font;
    }
    return nullptr;
}

// Picks the text font in three steps: the name in /DA, a Helvetica entry if that font cannot show
// WinAnsi bytes, and then the field's own font if one was set. It also changes the form, adding
// /DR, /Font and font entries that are lacking. Without a document or form the numbers stay 0 and
// nothing is added.
TqzFieldFonts TqzPDFormField::FieldFonts(bool AMark) {
    TqzFieldFonts fonts;
    TqzPDDocument* doc = GetDocument();
    TqzPDDictionary* form = AcroForm();
    if (!doc || !form) return fonts;
    TqzPDDictionary* dr = AsPDDict(form->LookUp("DR"));
    if (!dr) {
        form->SetKeyValue("DR", std::make_unique<TqzPDDictionary>(doc->GetBaseDoc()));
        // Looked up again because the new dictionary was handed over in the call before; dr has to
        // point at the one the form now holds.
        dr = AsPDDict(form->LookUp("DR"));
    }
    TqzPDDictionary* fontDict = AsPDDict(dr->LookUp("Font"));
    if (!fontDict) {
        dr->SetKeyValue("Font", std::make_unique<TqzPDDictionary>(doc->GetBaseDoc()));
        fontDict = AsPDDict(dr->LookUp("Font"));
    }
    form->SetIsChanged(true);
    std::string name = DAFontName();
    if (name.empty()) name = "Helv";
    // The field's own resources come first when they hold the font.
    TqzPDDictionary* ownDR = AsPDDict(Entry("DR"));
    TqzPDDictionary* ownFonts = ownDR ? AsPDDict(ownDR->LookUp("Font")) : nullptr;
    if (ownFonts && ownFonts->LookUp(name)) fontDict = ownFonts;
    // Our text is written as WinAnsi bytes: a font that reads its bytes
    // otherwise would show garbage, so the text goes into a simple
    // Helvetica of the form's (one that is there, else a new entry).
    FFallbackFont.clear();
    // A name with no entry is not a fallback case: PDFieldFontNumber below makes a Helvetica under
    // that name. In the fallback case the search moves to the form's fonts, even if the unsuitable
    // font came from the field's own.
    if (TqzPDDictionary* font = AsPDDict(fontDict->LookUp(name)); font && !PDShowsWinAnsi(*font)) {
        fontDict = AsPDDict(dr->LookUp("Font"));
        name = PDWinAnsiFontName(*fontDict, "Helv");
        FFallbackFont = name;
    }
    fonts.Text = name;
    fonts.TextNumber = PDFieldFontNumber(*doc, *fontDict, name, "Helvetica");
    // A font set on the field (not the one its /DA named) is its own.
    const bool changed = !FFontLoaded || FFont.GetName() != FLoadedFont.GetName() ||
                         (FFont.GetStyle() & (fsBold | fsItalic)) != (FLoadedFont.GetStyle() & (fsBold | fsItalic));
    // On success this replaces the name and number chosen above; on failure they stand, and the
    // text is drawn in the file's font.
    if (changed && !PDIsFormTextFont(FFont)) PDAddFieldFont(*doc, FFont, *AsPDDict(dr->LookUp("Font")), fonts);
    // Otherwise the text is drawn in the font the file has under that
    // name, and measured with its widths.
    if (!fonts.TextFont)
        if (TqzPDDictionary* font = AsPDDict(fontDict->LookUp(name))) fonts.TextAdvances = PDFontDictAdvances(doc, *font);
    if (AMark) {
        fonts.Mark = "ZaDb";
        fonts.MarkNumber = PDFieldFontNumber(*doc, *fontDict, fonts.Mark, "ZapfDingbats");
    }
    return fonts;
}

std::unique_ptr<TqzPDDictionary> TqzPDFormField::MakeAppearanceDict(TqzPDDictionary* AWidget) {
    TqzPDDocument* doc = GetDocument();
    if (!doc || !doc->GetBaseDoc()) return std::make_unique<TqzPDDictionary>();
    if (!AWidget) {
        const std::vector<TqzPDDictionary*> widgets = Widgets();
        // Without a given widget the first one sets the size, so a field shown in several places
        // is drawn to fit that one.
        AWidget = widgets.empty() ? nullptr : widgets.front();
    }
    TqzPDArray* rect = AWidget ? AsPDArray(AWidget->LookUp("Rect")) : nullptr;
    double r[4] = {0, 0, 0, 0};
    // Entries that are missing stay 0, so a field without a usable /Rect gets a box of size 0.
    for (int32_t i = 0; rect && i < 4 && i < rect->GetLength(); ++i) PDNumberValue(rect->Get(i), r[i]);
    const TqzFieldBox box = PDFieldBox(r[2] - r[0], r[3] - r[1], GetOrientation());
    const TqzFieldFonts fonts = FieldFonts(FFieldType == TqzFormFieldType::ftCheckBox);
    // The field's own font is the one its default appearance names too.
    if (fonts.TextFont && GetDict())
        PutEntry("DA", std::make_unique<TqzPDString>("/" + EncodePDFName(fonts.Text) + " " + IntToAnsiStr(std::max(FFont.GetSize(), 0)) +
                                                     " Tf " + FontRGB(FFont) + " rg"));
    return MakeAppearanceDict(*doc, box, fonts);
}
