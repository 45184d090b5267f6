// Tab between the text fields of the pages: within a page in the order of
// its widgets, then on to the next page (or back to the previous one).

#include "qzFormWidget.h"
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

// Moving to another page may rebuild the surfaces, the one whose widget
// asked among them: the move waits until the key that asked is handled.
void FocusOnPage(TqzPDFViewer& AViewer, int32_t APage, bool ALast) {
    QPointer<TqzPDFViewer> viewer(&AViewer);
    QTimer::singleShot(0, &AViewer, [viewer, APage, ALast] {
        if (!viewer) return;
        viewer->SetCurrentPageIndex(APage);
        if (TqzPageSurface* surface = viewer->PageManager().SurfaceOf(APage))
            ALast ? surface->FocusLast() : surface->FocusFirst();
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
    const int32_t pages = FViewer.PageCount();
    if (FConnectedPage >= pages) return FocusFirst();
    FocusOnPage(FViewer, FConnectedPage + 1, false);
    return true;
}

bool TqzPageSurface::FocusPrior(TqzPDFViewerWidget* AWidget) {
    if (const std::optional<size_t> at = IndexOf(FWidgetList, AWidget))
        for (size_t i = *at; i-- > 0;)
            if (auto* edit = dynamic_cast<TqzEdit*>(FWidgetList.GetItem(i)); edit && IsTextField(edit)) {
                Activate(*this, *edit);
                return true;
            }
    if (FConnectedPage <= 1) return false;
    FocusOnPage(FViewer, FConnectedPage - 1, true);
    return true;
}
