// Form flattening: the visible value of each field stamped on its page as
// an overlay text watermark where its widget was, then the field removed.
//
// A field shown on several pages is stamped in each of its widgets, each on
// its own page; flattening one page takes only that page's widgets, and the
// field goes with its last one.
//
// Stamps are placed in points from the top of the page as shown (its crop
// box turned by /Rotate) from each widget's /Rect: 2 points in from the
// left edge (or from the right edge, the text
// ending there, for right-justified fields; centred ones in the middle),
// one line centred in the box's height, several lines from its top.

#include "qzExPDFDoc.h"

#include "PDArray.h"
#include "PDCheckBoxField.h"
#include "PDDictionary.h"
#include "PDName.h"
#include "PDObjectAccess.h"
#include "PDValues.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDPage.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "qzCommon.h"
#include "qzFormField.h"
#include "qzNumberCheck.h"
#include "qzShownSpace.h"
#include "qzWatermark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <vector>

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

enum class TWidgetFilter { All, On, One, First };
using TPageRect = std::array<double, 4>;

// A widget's /Rect (page space); false without four numbers a page can
// hold (a widget a million points out shows nowhere, and no stamp could be
// written there).
bool RectOf(TqzPDBaseObject* AWidget, TPageRect& AOut) {
    TqzPDDictionary* d = AsPDDict(AWidget);
    TqzPDArray* a = d ? AsPDArray(d->LookUp("Rect")) : nullptr;
    if (!a || a->GetLength() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!PDNumberValue(a->Get(static_cast<int32_t>(i)), AOut[i]) || !std::isfinite(AOut[i]) ||
            std::fabs(AOut[i]) > kMaxNumberCoordinate)
            return false;
    return true;
}

// Whether a widget shows its on state (no /AS: taken as on).
bool IsOn(TqzPDBaseObject* AWidget) {
    TqzPDDictionary* d = AsPDDict(AWidget);
    const TqzPDBaseObject* as = d ? d->LookUp("AS") : nullptr;
    return !as || !as->IsName() || static_cast<const TqzPDName*>(as)->GetValue() != "Off";
}

// The rectangles of AField's widgets that APage lists, in its /Annots
// order of the field's widgets: the field itself when it is its own
// widget, else its kids listed there.
std::vector<TPageRect> WidgetRectsOnPage(TqzPDPage& APage, TqzPDFormField& AField, TWidgetFilter AFilter,
                                         uint32_t AOnly) {
    std::vector<TPageRect> out;
    TqzPDDictionary* field = AField.GetDict();
    TqzPDDictionary* page = APage.GetDict();
    TqzPDArray* annots = page ? AsPDArray(page->LookUp("Annots")) : nullptr;
    if (!field) return out;
    TqzPDArray* kids = AsPDArray(field->LookUp("Kids"));
    // Only a field with widgets of its own needs the page's list.
    std::unordered_set<uint32_t> listed;
    for (int32_t i = 0; kids && annots && i < annots->GetLength(); ++i)
        if (TqzPDBaseObject* e = annots->GetRefObj(i); e && e->IsIndirectRef()) listed.insert(e->GetObjNumber());
    std::vector<std::pair<uint32_t, TqzPDBaseObject*>> widgets;
    if (!kids || (!field->IsDirect() && listed.contains(field->GetObjNumber())))
        widgets.emplace_back(field->IsDirect() ? 0 : field->GetObjNumber(), field);
    for (int32_t k = 0; kids && k < kids->GetLength(); ++k)
        if (TqzPDBaseObject* ref = kids->GetRefObj(k); ref && ref->IsIndirectRef() && listed.contains(ref->GetObjNumber()))
            widgets.emplace_back(ref->GetObjNumber(), kids->Get(k));
    TPageRect r{};
    for (const auto& [number, widget] : widgets) {
        if (AFilter == TWidgetFilter::One && number != AOnly) continue;
        if (AFilter == TWidgetFilter::On && kids && !IsOn(widget)) continue;
        if (!RectOf(widget, r)) continue;
        out.push_back(r);
        if (AFilter == TWidgetFilter::First) break;
    }
    return out;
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
    struct TStamp {
        std::u16string Text;
        TqzTemplateFont Font;
        TqzRect Box;  // shown points, y from the top
        bool MultiLine = false;
    };
    std::vector<TStamp> stamps;
    {
        // The field is read under the document lock; the stamps are written
        // after it (the watermark writer tells linked controls once it lets
        // go of the lock, and they may wait for a rendering thread that
        // needs it).
        const TqzDocumentLock lock(FDocumentLock);
        TqzPDFormField* field = AField.Field();
        TqzPDPage* page = FPDDoc && field ? FPDDoc->GetPage(AField.GetPageNum()) : nullptr;
        if (!field || !page || field->GetFormFieldType() == TqzFormFieldType::ftSignature) return;

        TqzTemplateFont font;
        TqzFontInfo& info = AField.GetDefaultFont();
        font.Name = info.Name.empty() ? u"Helvetica" : info.Name;
        font.Size = static_cast<int32_t>(std::lround(info.ActualSize));
        font.Style = field->GetFont().GetStyle();
        try {
            font.Color = StringToColor(info.Color);
        } catch (const EConvertError&) {
            font.Color = 0;
        }

        std::u16string text;
        bool multiLine = false, marked = false;
        // The widgets that show the value: every one of the field on this
        // page, but a radio group's selected item only, and a check box's
        // widgets that are on.
        TWidgetFilter filter = TWidgetFilter::All;
        uint32_t only = 0;
        const auto mark = [&](TqzSelectionSymbol ASymbol) {
            font.Name = u"ZapfDingbats";
            if (font.Size == 0) font.Size = 8;
            text = SymbolChar(ASymbol);
            marked = true;
        };
        if (auto* box = dynamic_cast<TqzPDFormCheckBox*>(field)) {
            if (box->GetIsChecked()) mark(box->GetSymbol());
            filter = TWidgetFilter::On;
        } else if (auto* radio = dynamic_cast<TqzPDFormRadioButton*>(field)) {
            // The selected widget shows the mark; a group with nothing on
            // leaves nothing.
            const int32_t selected = radio->GetSelectedItemIndex();
            const std::string& value = radio->GetValue();
            if (selected >= 0 && !value.empty() && value != "Off") {
                TqzPDRadioItem* item = radio->GetRadioItem(selected);
                const TqzPDDictionary* d = item ? item->GetDict() : nullptr;
                if (d && !d->IsDirect()) only = d->GetObjNumber();
                filter = only ? TWidgetFilter::One : TWidgetFilter::First;
                mark(radio->GetSymbol());
            }
        } else if (auto* button = dynamic_cast<TqzPDFormPushButton*>(field)) {
            text = UTF8ToWideStr(button->GetNormalCaption());
        } else {
            // The value as the field holds it: the entry points handed the
            // viewers' input over before taking the lock.
            text = FieldValueText(*field);
            multiLine = AField.GetMultiLine();
            // A list box's several selected values, one to a line.
            if (AField.GetFieldType() == TqzPDFFormFieldType::ftListBox &&
                text.find(u'\t') != std::u16string::npos) {
                std::replace(text.begin(), text.end(), u'\t', u'\n');
                multiLine = true;
            }
        }
        if (text.empty()) return;

        for (const TPageRect& r : WidgetRectsOnPage(*page, *field, filter, only)) {
            TStamp stamp{text, font, PageRectToShown(*page, r[0], r[1], r[2], r[3]), multiLine};
            const TqzRect& b = stamp.Box;
            // A size of 0 means "fit the box": one line as high as the box
            // allows, 12 points at most.
            if (stamp.Font.Size <= 0)
                stamp.Font.Size =
                    static_cast<int32_t>(std::clamp(std::floor((b.Bottom - b.Top - 2) / kLineEms), 4.0, 12.0));
            if (!marked) {
                const double available = std::max(0.0, b.Right - b.Left - 2 * kInset);
                if (multiLine || text.find_first_of(u"\r\n") != std::u16string::npos ||
                    GetFieldTextWidth(text, stamp.Font) > available)
                    stamp.Text = WrapFieldText(text, stamp.Font, available);
            }
            stamps.push_back(std::move(stamp));
        }
    }
    for (const TStamp& s : stamps)
        StampFieldText(AField, s.Text, s.Font, s.Box.Left, s.Box.Top, s.Box.Right, s.Box.Bottom, s.MultiLine);
    FFlag = false;
}

bool TqzExPDFDocument::FlattenFormFields(int32_t FieldNo) {
    // Text still in a viewer's open editor is stamped: the field and its
    // editor go. Handed over before the field is looked up, since the
    // host's value event may change the document.
    const TqzReadGate gate(*this);
    {
        std::unique_ptr<TqzFormField> field = GetFormField(FieldNo);
        if (!field || !field->Field()) return false;
        FlattenWholeField(*field);
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
    return true;
}

void TqzExPDFDocument::FlattenFormFields(std::u16string_view FieldName) {
    const TqzReadGate gate(*this);
    {
        std::unique_ptr<TqzFormField> field = GetFormField(FieldName);
        FlattenWholeField(*field);
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

void TqzExPDFDocument::FlattenWholeField(TqzFormField& AField) {
    // Stamped on every page that shows one of its widgets, each page's
    // widgets on their own page; then the field goes with all of them.
    const uint32_t number = AField.GetObjNumber();
    std::vector<int32_t> pages;
    {
        const TqzDocumentLock lock(FDocumentLock);
        for (int32_t p = 1; p <= PageCount(); ++p)
            if (ResolveFormField(p, number)) pages.push_back(p);
    }
    for (int32_t p : pages) {
        TqzFormField onPage(this, p, number);
        FlattenFormField(onPage);
    }
    const TqzDocumentLock lock(FDocumentLock);
    if (TqzPDFormField* field = AField.Field()) RemovePageFormField(AField.GetPageNum(), field);
}

void TqzExPDFDocument::FlattenFormFieldsOnPage(std::u16string_view APageRange) {
    const TqzReadGate gate(*this);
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
            // Only this page's widgets go; the field stays while another
            // page shows one of its widgets.
            const TqzDocumentLock lock(FDocumentLock);
            if (TqzPDFormField* field = wrapper.Field(); field && !FPDDoc->RemoveFormFieldWidgets(p, field))
                RemovePageFormField(p, field);
        }
    }
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}
