// Searching the text of pages and reading the text inside a region.
#include "qzExProPDFDoc.h"

#include "PDDocument.h"
#include "PDRect.h"
#include "PDSearchDev.h"
#include "PDShownTextRemoval.h"
#include "PDTextElements.h"
#include "PDPage.h"
#include "qzShownSpace.h"

#include <QChar>
#include <QColor>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {
int32_t Near(double V) {
    if (!std::isfinite(V)) return 0;
    return static_cast<int32_t>(std::nearbyint(std::clamp(V, -2147483648.0, 2147483647.0)));
}

// Upper case one unit at a time, so positions in the result are those of
// the original.
std::u16string Upper(std::u16string_view S) {
    std::u16string r(S);
    for (char16_t& c : r)
        if (!QChar::isSurrogate(c)) c = static_cast<char16_t>(QChar::toUpper(static_cast<char32_t>(c)));
    return r;
}

// Box edges in points, grown over characters: left and top take the
// smallest non-zero value, right and bottom the largest.
struct TBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Set = false;
    void Add(const TqzPDRect& R) {
        if (!Set) {
            Left = R.GetLeft();
            Top = R.GetTop();
            Right = R.GetRight();
            Bottom = R.GetBottom();
            Set = true;
            return;
        }
        auto smaller = [](double& Edge, double V) {
            if (V != 0 && (Edge == 0 || V < Edge)) Edge = V;
        };
        smaller(Left, R.GetLeft());
        smaller(Top, R.GetTop());
        Right = std::max(Right, R.GetRight());
        Bottom = std::max(Bottom, R.GetBottom());
    }
    // Pixels at 96 per inch.
    TqzIntRect Pixels() const {
        return {Near(Left * 4 / 3), Near(Top * 4 / 3), Near(Right * 4 / 3), Near(Bottom * 4 / 3)};
    }
};
}  // namespace

int32_t TqzExProPDFDocument::FindSearchText(std::u16string_view Text, std::u16string_view Line,
                                            TqzSearchTypes Options, int32_t Start) {
    if (Text.empty() || Start < 1) return 0;
    std::u16string text(Text), line(Line);
    if (Options.Contains(TqzSearchType::stWholeWord)) {
        // A word ends at a blank or the end of the line and starts at a
        // blank or the start of the line.
        text = u" " + text + u" ";
        line = u" " + line + u" ";
    }
    if (!Options.Contains(TqzSearchType::stCaseSensitive)) {
        text = Upper(text);
        line = Upper(line);
    }
    // With the leading blank added, position p in the padded line is the
    // word's start at p in the original.
    const size_t from = static_cast<size_t>(Start - 1);
    if (from > line.size()) return 0;
    const size_t at = line.find(text, from);
    return at == std::u16string::npos ? 0 : static_cast<int32_t>(at + 1);
}

void TqzExProPDFDocument::ExtractPageLines(TqzWideStringList& AList, int32_t APage) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return;
    TqzSearchDevice device(&AList);
    device.SetFontList(&GetSystemFontList());
    FPDDoc->DisplayPage(device, APage, 72, 72, 0, true, false, false, false);
}

void TqzExProPDFDocument::SearchInPage(int32_t PageNum, std::u16string_view Asearchtext, TqzSearchTypes AOptions,
                                       TqzStringList& SearchList) {
    if (Asearchtext.empty()) return;
    TqzWideStringList lines;
    ExtractPageLines(lines, PageNum);
    const auto length = static_cast<int32_t>(Asearchtext.size());
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        const std::u16string text = lines.Get(i);
        const auto* line = dynamic_cast<const TqzLine*>(lines.qzGetObject(i));
        for (int32_t start = 1;;) {
            const int32_t a = FindSearchText(Asearchtext, text, AOptions, start);
            if (a == 0) break;
            auto element = std::make_unique<TqzSearchElement>(PageNum, a, text);
            TBox box;
            for (int32_t c = a; line && c < a + length; ++c)
                if (const TqzPDRect* r = line->GetRect(c - 1)) box.Add(*r);
            element->FRect = box.Pixels();
            element->FSearchIndex = SearchList.GetCount();
            SearchList.AddObject(text, std::move(element));
            start = a + length;
        }
    }
}

TqzSearchElement* TqzExProPDFDocument::SearchFirst(std::u16string_view Asearchtext, TqzSearchTypes AOptions,
                                                   int32_t PageNum) {
    const int32_t count = PageCount();
    FCurrentSearchPage = PageNum >= 1 && PageNum <= count ? PageNum : 1;
    FSearchStr = std::u16string(Asearchtext);
    FSearchOptions = AOptions;
    FSearchList = std::make_unique<TqzStringList>();
    if (PageNum != 0) {
        SearchInPage(FCurrentSearchPage, FSearchStr, FSearchOptions, *FSearchList);
    } else {
        for (; FCurrentSearchPage <= count; ++FCurrentSearchPage) {
            SearchInPage(FCurrentSearchPage, FSearchStr, FSearchOptions, *FSearchList);
            if (FSearchList->GetCount() > 0 || FCurrentSearchPage == count) break;
        }
    }
    return dynamic_cast<TqzSearchElement*>(FSearchList->qzGetObject(0));
}

TqzSearchElement* TqzExProPDFDocument::SearchNext(TqzSearchElement* aCurrentSearchElement) {
    if (!FSearchList) return nullptr;
    const int32_t at = aCurrentSearchElement ? aCurrentSearchElement->FSearchIndex : -1;
    if (aCurrentSearchElement && at >= 0 && at + 1 < FSearchList->GetCount() &&
        FSearchList->qzGetObject(at) == aCurrentSearchElement) {
        auto* next = dynamic_cast<TqzSearchElement*>(FSearchList->qzGetObject(at + 1));
        if (next) next->FSearchIndex = at + 1;
        return next;
    }
    if (++FCurrentSearchPage > PageCount()) return nullptr;
    FSearchList = std::make_unique<TqzStringList>();
    SearchInPage(FCurrentSearchPage, FSearchStr, FSearchOptions, *FSearchList);
    if (FSearchList->GetCount() > 0) return dynamic_cast<TqzSearchElement*>(FSearchList->qzGetObject(0));
    // A page without hits: an empty entry, so the next call moves on again.
    auto empty = std::make_unique<TqzSearchElement>(FCurrentSearchPage, 0, std::u16string());
    empty->FSearchIndex = 0;
    TqzSearchElement* result = empty.get();
    FSearchList->AddObject(u"", std::move(empty));
    return result;
}

void TqzExProPDFDocument::SearchAll(std::u16string_view Asearchtext, TqzSearchTypes AOptions,
                                    const TqzSearchEvent& SearchEvent, int32_t StartPage) {
    for (int32_t page = std::max(StartPage, 1); page <= PageCount(); ++page) {
        TqzStringList list;
        SearchInPage(page, Asearchtext, AOptions, list);
        bool Continue = true;
        if (SearchEvent) SearchEvent(*this, list, page, Continue);
        if (!Continue) break;
    }
}

void TqzExProPDFDocument::SearchAll(std::u16string_view Asearchtext, TqzSearchTypes AOptions,
                                    TqzStringList& SearchList, int32_t StartPage) {
    for (int32_t page = std::max(StartPage, 1); page <= PageCount(); ++page)
        SearchInPage(page, Asearchtext, AOptions, SearchList);
}

void TqzExProPDFDocument::SearchAll(const std::vector<std::u16string>& AsearchTextList, TqzSearchTypes AOptions,
                                    TqzStringList& SearchList, int32_t StartPage) {
    for (const std::u16string& text : AsearchTextList) SearchAll(text, AOptions, SearchList, StartPage);
}

int32_t TqzExProPDFDocument::SearchAndReplace(std::u16string_view Asearchtext, std::u16string_view AReplaceHTMLText,
                                              int32_t AStartPage, TqzSearchTypes ASearchOptions) {
    int32_t count = 0;
    // The old text leaves the page's content before anything is written
    // on the page, so the replacement is never taken for it: all the
    // page's hits at once, when its first hit comes.
    int32_t cleared = 0;
    const auto clear = [&](int32_t APage) {
        std::vector<QRectF> boxes;
        for (int32_t i = 0; FSearchList && i < FSearchList->GetCount(); ++i) {
            const auto* hit = dynamic_cast<const TqzSearchElement*>(FSearchList->qzGetObject(i));
            if (!hit || hit->PageNum() != APage || hit->Line().empty()) continue;
            // Pixels at 96 per inch back to points, with the half pixel
            // each edge was rounded by.
            const TqzIntRect& r = hit->BoundingRect();
            boxes.push_back(QRectF(QPointF(r.Left * 0.75, r.Top * 0.75), QPointF(r.Right * 0.75, r.Bottom * 0.75))
                                .normalized()
                                .adjusted(-0.375, -0.375, 0.375, 0.375));
        }
        const TqzDocumentLock lock(FDocumentLock);
        if (FPDDoc && GetIsLoaded()) RemoveShownText(*FPDDoc, APage, boxes, &GetSystemFontList());
    };
    // A hit's box is in pixels of 96 to the inch whatever the component's
    // unit; the mask and the text read their places in that unit, so they
    // are handed the box in pixels with the unit held at pixels meanwhile
    // (a print job leaves points set, and a box read as points or inches
    // lands off the hit, or off the page).
    struct TPixelsMeanwhile {
        TqzExProPDFDocument& Doc;
        const TqzMeasurementUnit Saved;
        explicit TPixelsMeanwhile(TqzExProPDFDocument& ADoc) : Doc(ADoc), Saved(ADoc.GetMeasurementUnit()) {
            Doc.SetMeasurementUnit(muPixels);
        }
        ~TPixelsMeanwhile() { Doc.SetMeasurementUnit(Saved); }
        TPixelsMeanwhile(const TPixelsMeanwhile&) = delete;
        TPixelsMeanwhile& operator=(const TPixelsMeanwhile&) = delete;
    };
    // A hit's box is measured on the media box turned by /Rotate, from its
    // top-left corner; the mask and the text are placed on the page as
    // shown (the crop box turned): each box goes through the shown-space
    // conversion every placement uses.
    const auto shown = [&](int32_t APage, const TqzIntRect& APixels) -> std::optional<QRectF> {
        const TqzDocumentLock lock(FDocumentLock);
        TqzPDPage* page = FPDDoc && APage >= 1 && APage <= FPDDoc->PageCount() ? FPDDoc->GetPage(APage) : nullptr;
        if (!page || !page->GetMediabox()) return std::nullopt;
        const TqzPageFrame frame = PageFrameOf(*page);
        return QRectF(frame.FromMedia(QPointF(APixels.Left, APixels.Top)),
                      frame.FromMedia(QPointF(APixels.Right, APixels.Bottom)))
            .normalized();
    };
    // Each page is searched once, before anything is written on it, so a
    // replacement that holds the text searched for is not found again.
    for (TqzSearchElement* e = SearchFirst(Asearchtext, ASearchOptions, AStartPage); e; e = SearchNext(e)) {
        if (e->Line().empty()) continue;
        if (e->PageNum() != cleared) {
            clear(e->PageNum());
            cleared = e->PageNum();
        }
        const std::optional<QRectF> r = shown(e->PageNum(), e->BoundingRect());
        if (!r) continue;
        const TPixelsMeanwhile pixels(*this);
        MaskRect(e->PageNum(),
                 QRect(QPoint(Near(r->left()), Near(r->top())), QPoint(Near(r->right()) - 1, Near(r->bottom()) - 1)),
                 QColor(Qt::white));
        const std::string page = std::to_string(e->PageNum());
        TextOut(AReplaceHTMLText, std::u16string(page.begin(), page.end()), Near(r->left()), Near(r->top()));
        ++count;
    }
    return count;
}

void TqzExProPDFDocument::GetText(int32_t PageNum, const QRect& aRegion, TqzStringList& AResultList) {
    const double dpi = GetScreenDPI();
    const double left = std::floor(aRegion.left() * 72 / dpi), top = std::floor(aRegion.top() * 72 / dpi);
    const double right = std::ceil((aRegion.left() + aRegion.width()) * 72 / dpi);
    const double bottom = std::ceil((aRegion.top() + aRegion.height()) * 72 / dpi);
    TqzWideStringList lines;
    ExtractPageLines(lines, PageNum);
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto* line = dynamic_cast<const TqzLine*>(lines.qzGetObject(i));
        const std::u16string text = lines.Get(i);
        if (!line || line->GetRectSize() == 0) continue;
        const TqzPDRect* first = line->GetRect(0);
        const bool inside = top < first->GetTop() && first->GetBottom() < bottom;
        const bool around = first->GetTop() < top && bottom < first->GetBottom();
        if (!inside && !around) continue;
        std::u16string collected;
        TBox box;
        for (int32_t c = 0; c < line->GetRectSize() && c < static_cast<int32_t>(text.size()); ++c) {
            const TqzPDRect* r = line->GetRect(c);
            const bool hIn = left < r->GetLeft() && r->GetRight() < right;
            const bool hAround = r->GetLeft() < left && right < r->GetRight();
            if (!hIn && !hAround) continue;
            collected.push_back(text[static_cast<size_t>(c)]);
            box.Add(*r);
        }
        if (collected.empty()) continue;
        auto element = std::make_unique<TqzSearchElement>(PageNum, 1, text);
        element->FRect = box.Pixels();
        AResultList.AddObject(collected, std::move(element));
    }
}
