// Form flattening: the visible value of each field stamped on its page as
// an overlay text watermark where its widget was, then the field removed.
//
// Stamps are placed in points from the top of the page from the widget's
// /Rect: 2 points in from the left edge (or from the right edge, the text
// ending there, for right-justified fields; centred ones in the middle),
// one line centred in the box's height, several lines from its top.

#include "qzExPDFDoc.h"

#include "PDCheckBoxField.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDPage.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "qzCommon.h"
#include "qzFormField.h"
#include "qzWatermark.h"

#include <algorithm>
#include <cmath>

namespace {

// A standard face's cell (ascent plus descent) in ems, as the watermark
// writer sets a line.
constexpr double kLineEms = 1.117;
// Inset of a stamp from the widget's left or right edge, in points.
constexpr double kInset = 2;

bool IsBreakChar(char16_t C) {
    return C == u' ' || C == u',' || C == u'-' || C == u'.' || C == u':' || C == u';';
}

std::u16string SymbolChar(TqzSelectionSymbol ASymbol) {
    // Check, circle, cross, diamond, square, star in ZapfDingbats.
    static constexpr char16_t kChars[] = {u'4', u'l', u'6', u'u', u'n', u'H'};
    const auto i = static_cast<size_t>(ASymbol);
    return std::u16string(1, i < std::size(kChars) ? kChars[i] : u'4');
}

}  // namespace

double TqzExPDFDocument::GetFieldTextWidth(std::u16string_view AText, const TqzTemplateFont& AFont) {
    const TqzDocumentLock lock(FDocumentLock);
    return WatermarkTextWidth(AFont, AText);
}

std::u16string TqzExPDFDocument::WrapFieldText(std::u16string_view AText, const TqzTemplateFont& AFont,
                                               double AWidth) {
    std::u16string out, line;
    // Words (a word keeps the break character that ends it) added to the
    // line while the line stays within the width.
    const auto flushWord = [&](std::u16string_view AWord) {
        if (AWord.empty()) return;
        std::u16string candidate = line + std::u16string(AWord);
        // Trailing blanks do not count towards the width.
        std::u16string_view measured = candidate;
        while (!measured.empty() && measured.back() == u' ') measured.remove_suffix(1);
        if (!line.empty() && GetFieldTextWidth(measured, AFont) > AWidth) {
            while (!line.empty() && line.back() == u' ') line.pop_back();
            out += line + u"\r\n";
            line = std::u16string(AWord);
        } else {
            line = std::move(candidate);
        }
    };
    size_t start = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i];
        if (c == u'\r' || c == u'\n') {
            flushWord(AText.substr(start, i - start));
            out += line + u"\r\n";
            line.clear();
            if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
            start = i + 1;
        } else if (IsBreakChar(c)) {
            flushWord(AText.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    flushWord(AText.substr(start));
    while (!line.empty() && line.back() == u' ') line.pop_back();
    return out + line;
}

void TqzExPDFDocument::StampFieldText(TqzFormField& AField, std::u16string_view AText, const TqzTemplateFont& AFont,
                                      double ALeft, double ATop, double ARight, double ABottom, bool AMultiLine) {
    if (AText.empty()) return;
    const TqzAdditionalPreferences prefs = AField.GetAdditionalPreferences();
    if (!AField.GetVisible() || (prefs & AdditionalPreferenceBit(afpHidden))) return;
    // The widest line decides where a right-justified or centred text starts.
    double w = 0;
    int lines = 1;
    size_t from = 0;
    for (size_t i = 0; i <= AText.size(); ++i) {
        if (i < AText.size() && AText[i] != u'\r' && AText[i] != u'\n') continue;
        w = std::max(w, GetFieldTextWidth(AText.substr(from, i - from), AFont));
        if (i + 1 < AText.size() && AText[i] == u'\r' && AText[i + 1] == u'\n') ++i;
        if (i < AText.size()) ++lines;
        from = i + 1;
    }
    TqzTextWatermarkTemplate stamp;
    stamp.Overlay = true;
    stamp.OpacityStroke = 100;
    stamp.Text = std::u16string(AText);
    stamp.Font = AFont;
    switch (AField.GetJustification()) {
    case TqzPDFFieldJustification::fjRightJustified: stamp.X = ARight - w - kInset; break;
    case TqzPDFFieldJustification::fjCentered: stamp.X = ALeft + (ARight - ALeft - w) / 2; break;
    default: stamp.X = ALeft + kInset; break;
    }
    const double height = ABottom - ATop, lineHeight = kLineEms * AFont.Size;
    stamp.Y = AMultiLine || lines > 1 ? ATop + std::min(kInset, std::max(0.0, height - lineHeight) / 2)
                                      : ATop + (height - lineHeight) / 2;
    const TqzMeasurementUnit unit = GetMeasurementUnit();
    SetMeasurementUnit(muPoints);
    try {
        InsertWatermark(stamp, UTF8ToWideStr(std::to_string(AField.GetPageNum())));
    } catch (...) {
        SetMeasurementUnit(unit);
        throw;
    }
    SetMeasurementUnit(unit);
}

void TqzExPDFDocument::FlattenFormField(TqzFormField& AField) {
    // Stamps are placed here, never by the watermark writer's fixed
    // placement; whatever a host left in FFlag is cleared for the field and
    // stays cleared after it.
    FFlag = false;
    std::u16string text;
    TqzTemplateFont font;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool multiLine = false;
    {
        // The field is read under the document lock; the stamp is written
        // after it (the watermark writer tells linked controls once it lets go
        // of the lock, and they may wait for a rendering thread that needs it).
        const TqzDocumentLock lock(FDocumentLock);
        TqzPDFormField* field = AField.Field();
        TqzPDPage* page = FPDDoc ? FPDDoc->GetPage(AField.GetPageNum()) : nullptr;
        if (!field || !page || field->GetFormFieldType() == TqzFormFieldType::ftSignature) return;

        TqzFontInfo& info = AField.GetDefaultFont();
        font.Name = info.Name.empty() ? u"Helvetica" : info.Name;
        font.Size = static_cast<int32_t>(std::lround(info.ActualSize));
        font.Style = field->GetFont().GetStyle();
        try {
            font.Color = StringToColor(info.Color);
        } catch (const EConvertError&) {
            font.Color = 0;
        }

        TqzRect r = AField.GetFieldRect();
        const auto mark = [&](TqzSelectionSymbol ASymbol) {
            font.Name = u"ZapfDingbats";
            if (font.Size == 0) font.Size = 8;
            text = SymbolChar(ASymbol);
        };
        if (auto* box = dynamic_cast<TqzPDFormCheckBox*>(field)) {
            if (box->GetIsChecked()) mark(box->GetSymbol());
        } else if (auto* radio = dynamic_cast<TqzPDFormRadioButton*>(field)) {
            // The selected widget shows the mark; a group with nothing on
            // leaves nothing.
            const int32_t selected = radio->GetSelectedItemIndex();
            const std::string& value = radio->GetValue();
            if (selected >= 0 && !value.empty() && value != "Off") {
                if (TqzPDRadioItem* item = radio->GetRadioItem(selected))
                    if (const TqzPDRect* ir = item->GetPDFRect())
                        r = {ir->GetLeft(), ir->GetTop(), ir->GetRight(), ir->GetBottom()};
                mark(radio->GetSymbol());
            }
        } else if (auto* button = dynamic_cast<TqzPDFormPushButton*>(field)) {
            text = UTF8ToWideStr(button->GetNormalCaption());
        } else {
            text = AField.GetFieldValue();
            multiLine = AField.GetMultiLine();
            // A list box's several selected values, one to a line.
            if (AField.GetFieldType() == TqzPDFFormFieldType::ftListBox &&
                text.find(u'\t') != std::u16string::npos) {
                std::replace(text.begin(), text.end(), u'\t', u'\n');
                multiLine = true;
            }
        }
        if (text.empty()) return;

        // The box in points from the top of the page, as the drawing API
        // measures (its height is the page's, turned with /Rotate).
        const double ph = page->ConvertYToPDF(0);
        left = std::min(r.Left, r.Right);
        right = std::max(r.Left, r.Right);
        top = ph - std::max(r.Top, r.Bottom);
        bottom = ph - std::min(r.Top, r.Bottom);
        // A size of 0 means "fit the box": one line as high as the box allows,
        // 12 points at most.
        if (font.Size <= 0)
            font.Size = static_cast<int32_t>(std::clamp(std::floor((bottom - top - 2) / kLineEms), 4.0, 12.0));
        if (!dynamic_cast<TqzPDFormCheckBox*>(field) && !dynamic_cast<TqzPDFormRadioButton*>(field)) {
            const double available = std::max(0.0, right - left - 2 * kInset);
            if (multiLine || text.find_first_of(u"\r\n") != std::u16string::npos ||
                GetFieldTextWidth(text, font) > available)
                text = WrapFieldText(text, font, available);
        }
    }
    StampFieldText(AField, text, font, left, top, right, bottom, multiLine);
    FFlag = false;
}

bool TqzExPDFDocument::FlattenFormFields(int32_t FieldNo) {
    {
        std::unique_ptr<TqzFormField> field = GetFormField(FieldNo);
        TqzPDFormField* engine = field ? field->Field() : nullptr;
        if (!engine) return false;
        FlattenFormField(*field);
        RemovePageFormField(field->GetPageNum(), field->Field());
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
    return true;
}

void TqzExPDFDocument::FlattenFormFields(std::u16string_view FieldName) {
    {
        std::unique_ptr<TqzFormField> field = GetFormField(FieldName);
        FlattenFormField(*field);
        RemovePageFormField(field->GetPageNum(), field->Field());
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

void TqzExPDFDocument::FlattenFormFieldsOnPage(std::u16string_view APageRange) {
    TqzPageNumbers pages;
    {
        const TqzDocumentLock lock(FDocumentLock);
        if (!FPDDoc) return;
        ParsePageRange(APageRange, PageCount(), pages);
    }
    for (int32_t p : pages) {
        // Each page's fields are listed once and taken from the last, so
        // the others keep their places on the page.
        std::vector<uint32_t> numbers;
        {
            const TqzDocumentLock lock(FDocumentLock);
            for (TqzPDFormField* f : PageFormFields(p))
                if (const TqzPDDictionary* d = f->GetDict(); d && !d->IsDirect()) numbers.push_back(d->GetObjNumber());
        }
        for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
            TqzFormField wrapper(this, p, *it);
            if (!wrapper.Field()) continue;
            FlattenFormField(wrapper);
            RemovePageFormField(p, wrapper.Field());
        }
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}
