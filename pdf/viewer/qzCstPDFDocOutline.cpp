// The component's outline, action and viewer-preference operations.

#include "PDBookmark.h"
#include "PDDocument.h"
#include "PDGoToAction.h"
#include "PDGoToRemoteAction.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzPDFOutline.h"
#include "qzPDFViewerPreferences.h"
#include "qzWidestrings.h"

#include <QTreeWidget>

namespace {

// Walks the tree in reading order: an item, then its children, then its next sibling. A null
// AFirst adds nothing, which is how the recursion ends at a leaf.
void CollectTitles(TqzPDFOutline* AFirst, TqzWideStringList& AList) {
    for (TqzPDFOutline* item = AFirst; item; item = item->GetNext()) {
        AList.Add(item->GetTitle());
        CollectTitles(item->GetChild(), AList);
    }
}

// A template because the top level hangs on the tree widget and the deeper levels on an item.
// Either parent owns the nodes made under it, so none is deleted here.
template <class Parent>
void AddNodes(TqzPDFOutline* AFirst, Parent* AParent) {
    for (TqzPDFOutline* item = AFirst; item; item = item->GetNext()) {
        auto* node = new QTreeWidgetItem(AParent, QStringList(QString::fromStdU16String(item->GetTitle())));
        // An item without a destination leaves the role unset, so reading it back gives an invalid
        // QVariant rather than page 0.
        if (TqzPDFDestination* d = item->GetDestination()) node->setData(0, Qt::UserRole, d->GetPageNo());
        AddNodes(item->GetChild(), node);
    }
}

}  // namespace

// Pointers handed out earlier by GetBookmarkRoot or GetViewerPreferences dangle after this; the
// next call to either builds a new wrapper.
void TqzCustomPDFDocument::DropNavigation() {
    FPDFInfo.reset();
    FOutlines.reset();
    FViewerPref.reset();
}

void TqzCustomPDFDocument::OutlinePagesChanged() {
    const TqzDocumentLock lock(FDocumentLock);
    // Only the wrappers made so far hold page numbers; the rest read theirs
    // when they are made.
    if (FOutlines) FOutlines->PagesChanged();
}

// The wrapper is made on first use and stays the component's. A null result is not remembered, so
// a later call looks again. Callers here already hold FDocumentLock, so the lock must allow the
// same thread in twice.
TqzPDFOutline* TqzCustomPDFDocument::GetBookmarkRoot() {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FOutlines && FPDDoc)
        if (TqzPDBookmark* root = FPDDoc->GetBookmarkRoot())
            FOutlines = std::make_unique<TqzPDFOutline>(this, root, nullptr);
    return FOutlines.get();
}

TqzPDFOutline* TqzCustomPDFDocument::GetBookmark(std::u16string_view ATitle, TqzBookmarkTraversalDepth ADepth) {
    const TqzDocumentLock lock(FDocumentLock);
    TqzPDFOutline* root = GetBookmarkRoot();
    return root ? root->GetByTitle(WideStrToUTF8(ATitle), TqzBookmarkTraversalType::bttDepthFirst, ADepth) : nullptr;
}

std::unique_ptr<TqzWideStringList> TqzCustomPDFDocument::GetBookMarkAsString() {
    const TqzDocumentLock lock(FDocumentLock);
    auto list = std::make_unique<TqzWideStringList>();
    if (TqzPDFOutline* root = GetBookmarkRoot()) CollectTitles(root->GetChild(), *list);
    // Callers get at least one entry: a single blank stands for an outline without items.
    if (list->GetCount() == 0) list->Add(u" ");
    return list;
}

void TqzCustomPDFDocument::GetBookMarks(QTreeWidget& TreeView1) {
    const TqzDocumentLock lock(FDocumentLock);
    TreeView1.clear();
    TqzPDFOutline* root = GetBookmarkRoot();
    TqzPDFOutline* first = root ? root->GetChild() : nullptr;
    if (!first) {
        new QTreeWidgetItem(&TreeView1, QStringList(QStringLiteral(" ")));
        return;
    }
    AddNodes(first, &TreeView1);
}

// Converts the engine destination's rectangle in place, so it must run once per action: with a
// unit of 72 points, 1 becomes 72 and a second call would make it 5184.
void TqzCustomPDFDocument::ResolveActionDestination(TqzPDFAction* Action) {
    const TqzDocumentLock lock(FDocumentLock);
    TqzPDAction* engine = Action ? Action->GetEngineAction() : nullptr;
    if (!FPDDoc || !engine) return;
    if (TqzPDDestination* dest = engine->GetDestination()) {
        TqzPDRect& r = dest->GetRect();
        // With FitZoom the right value is not a length and keeps its number.
        const bool zoom = dest->GetDisplayOptions() == TqzPageDisplayOptions::FitZoom;
        r.SetValues(MeasurementUnitToPoints(FMeasurementUnit, r.GetLeft()),
                    MeasurementUnitToPoints(FMeasurementUnit, r.GetTop()),
                    zoom ? r.GetRight() : MeasurementUnitToPoints(FMeasurementUnit, r.GetRight()),
                    MeasurementUnitToPoints(FMeasurementUnit, r.GetBottom()));
        auto* goTo = dynamic_cast<TqzPDFGoToAction*>(Action);
        // A remote action's page belongs to another file, so it must not be looked up in this
        // document.
        if (goTo && !dynamic_cast<TqzPDFGoToRAction*>(Action)) dest->SetPage(FPDDoc->GetPage(goTo->GetPageNo()));
    }
}

// Resolves a copy, so the caller's action keeps its own units and can be used again. Returns null
// for a null action and for one that is not a go-to.
std::unique_ptr<TqzPDAction> TqzCustomPDFDocument::ResolvedGoToCopy(TqzPDFAction* Action) {
    const TqzDocumentLock lock(FDocumentLock);
    TqzPDAction* engine = Action ? Action->GetEngineAction() : nullptr;
    auto* goTo = dynamic_cast<TqzPDFGoToAction*>(Action);
    if (!engine || !goTo) return nullptr;
    TqzPDDestination* d = engine->GetDestination();
    TqzPDRect rect;
    if (d) rect = d->GetRect();
    auto destination = std::make_unique<TqzPDDestination>(
        nullptr, nullptr, d ? d->GetDisplayOptions() : TqzPageDisplayOptions::FitAll, &rect);
    if (auto* remote = dynamic_cast<TqzPDGoToRemoteAction*>(engine)) {
        auto copy = std::make_unique<TqzPDGoToRemoteAction>(std::move(destination));
        copy->SetFileName(remote->GetFileName());
        copy->SetOpenInNewWindow(remote->GetOpenInNewWindow());
        copy->SetPageNum(remote->GetPageNum());
        // The view only lends the copy the wrapper type that ResolveActionDestination takes; the
        // copy stays owned by the unique_ptr.
        TqzPDFGoToRAction view(copy.get());
        ResolveActionDestination(&view);
        return copy;
    }
    if (!dynamic_cast<TqzPDGoToAction*>(engine)) return nullptr;
    auto copy = std::make_unique<TqzPDGoToAction>(std::move(destination));
    TqzPDFGoToAction view(copy.get());
    // The page number must be set before resolving, which reads it back to find the page.
    view.SetPageNo(goTo->GetPageNo());
    ResolveActionDestination(&view);
    return copy;
}

TqzPDFViewerPreferences* TqzCustomPDFDocument::GetViewerPreferences() {
    const TqzDocumentLock lock(FDocumentLock);
    // Wraps the engine document of this moment and is returned until DropNavigation drops it.
    if (!FViewerPref) FViewerPref = std::make_unique<TqzPDFViewerPreferences>(FPDDoc.get());
    return FViewerPref.get();
}
