// Tab between the text fields of the pages: within a page in the order of
// its widgets, then on to the next page that has one (or back to the
// previous one).

#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzPDFFormField.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// How far below the top of the view the first field of a page comes.
constexpr int kFieldTopMargin = 100;

// The text fields of a surface that take input, in widget order.
std::vector<TqzEdit*> TextWidgets(const TqzPageSurface& ASurface) {
    std::vector<TqzEdit*> out;
    for (const auto& w : ASurface.Widgets())
        if (auto* edit = dynamic_cast<TqzEdit*>(w.get()); edit && edit->isEnabled()) out.push_back(edit);
    return out;
}

// AWidget's place in the page's widget list, if it is there.
std::optional<size_t> IndexOf(const TqzViewerWidgetList& AList, const TqzPDFViewerWidget* AWidget) {
    if (!AWidget) return std::nullopt;
    for (size_t i = 0; i < AList.Count(); ++i)
        if (AList.GetItem(i) == AWidget) return i;
    return std::nullopt;
}

void Activate(TqzPageSurface& ASurface, TqzEdit& AEdit) {
    ASurface.SetCurrentWidget(&AEdit);
    AEdit.ActivateInput();
}

// Whether a widget of page APage may take the Tab: a text field going
// forward; backward also a list or a combo box (FocusLast's choice). Read
// from the document, so pages without such fields are passed over without
// a surface made for them.
bool MayTakeTab(TqzPDFViewer& AViewer, int32_t APage, bool ABackward) {
    TqzExProPDFDocument* doc = AViewer.GetPDFDocument();
    if (!doc) return false;
    try {
        for (const auto& field : doc->GetPDFFormFieldsOfPage(APage)) {
            if (!field) continue;
            switch (field->GetFieldType()) {
            case TqzPDFFormFieldType::ftText: return true;
            case TqzPDFFormFieldType::ftChoice:
            case TqzPDFFormFieldType::ftListBox:
            case TqzPDFFormFieldType::ftComboBox:
                if (ABackward) return true;
                break;
            default: break;
            }
        }
    } catch (const std::exception&) {
        // A page whose fields cannot be read has none to move to.
    }
    return false;
}

// The pages from AFrom on in the walk's direction: forward on to the last
// page, then round from the first to AFrom itself; backward down to page 1
// only.
std::vector<int32_t> WalkFrom(int32_t AFrom, int32_t APages, bool ABackward) {
    std::vector<int32_t> out;
    if (ABackward) {
        for (int32_t p = std::min(AFrom, APages + 1) - 1; p >= 1; --p) out.push_back(p);
    } else {
        for (int32_t k = 1; k <= APages; ++k) out.push_back((AFrom - 1 + k) % APages + 1);
    }
    return out;
}

// The first page of AWalk that may take the Tab, 0 for none.
int32_t FirstToTry(TqzPDFViewer& AViewer, const std::vector<int32_t>& AWalk, bool ABackward) {
    for (const int32_t page : AWalk)
        if (MayTakeTab(AViewer, page, ABackward)) return page;
    return 0;
}

// Moving to another page may rebuild the surfaces, the one whose widget
// asked among them: the move waits until the key that asked is handled.
// A page whose fields turn out to take no input (hidden, read-only) is
// passed over for the next one of the walk.
void FocusOnPages(TqzPDFViewer& AViewer, std::vector<int32_t> AWalk, bool ABackward) {
    QPointer<TqzPDFViewer> viewer(&AViewer);
    QTimer::singleShot(0, &AViewer, [viewer, walk = std::move(AWalk), ABackward] {
        for (const int32_t page : walk) {
            if (!viewer) return;
            if (!MayTakeTab(*viewer, page, ABackward)) continue;
            viewer->SetCurrentPageIndex(page);
            // The host's page event may have deleted the viewer.
            if (!viewer) return;
            TqzPageSurface* surface = viewer->PageManager().SurfaceOf(page);
            if (surface && (ABackward ? surface->FocusLast() : surface->FocusFirst())) return;
        }
    });
}

}  // namespace

bool TqzPageSurface::IsTextField(const TqzPDFViewerWidget* AWidget) const {
    const auto* edit = dynamic_cast<const TqzEdit*>(AWidget);
    return edit && edit->isEnabled();
}

bool TqzPageSurface::FocusFirst() {
    const std::vector<TqzEdit*> edits = TextWidgets(*this);
    if (edits.empty()) return false;
    TqzEdit& edit = *edits.front();
    Activate(*this, edit);
    // The field comes 100 pixels below the top of the view, as far as the
    // scroll range allows.
    const int32_t pos = FViewer.GetVScrollPos() + y() + edit.y() - kFieldTopMargin;
    FViewer.SetVScrollPos(std::max(pos, 0));
    return true;
}

bool TqzPageSurface::FocusLast() {
    // The last widget that takes the focus: a text field (its editor opens)
    // or a widget whose editor is shown, such as a list or a combo box.
    for (size_t i = FWidgetList.Count(); i-- > 0;) {
        TqzPDFViewerWidget* w = FWidgetList.GetItem(i);
        if (!w) continue;
        if (auto* edit = dynamic_cast<TqzEdit*>(w); edit && IsTextField(edit)) {
            Activate(*this, *edit);
            return true;
        }
        if (w->CanFocus()) {
            SetCurrentWidget(w);
            w->SetFocus();
            return true;
        }
    }
    return false;
}

bool TqzPageSurface::FocusNext(TqzPDFViewerWidget* AWidget) {
    // The walk starts at AWidget's place among all the page's widgets, so a
    // combo or a list box in between does not hide the fields after it; a
    // widget not on this page starts it at the page's first widget.
    const size_t count = FWidgetList.Count();
    const std::optional<size_t> at = IndexOf(FWidgetList, AWidget);
    for (size_t i = at ? *at + 1 : 0; i < count; ++i)
        if (auto* edit = dynamic_cast<TqzEdit*>(FWidgetList.GetItem(i)); edit && IsTextField(edit)) {
            Activate(*this, *edit);
            return true;
        }
    // On to the next page with a text field, wherever it is; past the last
    // page round to the first. Back on this page itself, its first field.
    std::vector<int32_t> walk = WalkFrom(FConnectedPage, FViewer.PageCount(), false);
    const int32_t next = FirstToTry(FViewer, walk, false);
    if (next == 0 || next == FConnectedPage) return FocusFirst();
    FocusOnPages(FViewer, std::move(walk), false);
    return true;
}

bool TqzPageSurface::FocusPrior(TqzPDFViewerWidget* AWidget) {
    if (const std::optional<size_t> at = IndexOf(FWidgetList, AWidget))
        for (size_t i = *at; i-- > 0;)
            if (auto* edit = dynamic_cast<TqzEdit*>(FWidgetList.GetItem(i)); edit && IsTextField(edit)) {
                Activate(*this, *edit);
                return true;
            }
    // Back to the last field of the nearest page before with one; before
    // the document's first field the Tab leaves the pages.
    std::vector<int32_t> walk = WalkFrom(FConnectedPage, FViewer.PageCount(), true);
    if (FirstToTry(FViewer, walk, true) == 0) return false;
    FocusOnPages(FViewer, std::move(walk), true);
    return true;
}
