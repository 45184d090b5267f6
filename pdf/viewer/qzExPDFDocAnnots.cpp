// The extended component's annotations: wrappers over a page's, writing
// new ones into a page and taking them off.

#include "PDDocument.h"
#include "PDGoToAction.h"
#include "PDGoToRemoteAction.h"
#include "PDPage.h"
#include "qzExPDFDoc.h"
#include "qzPDFAction.h"
#include "qzPDFLinkAnnotation.h"
#include "qzPDFNoteAnnotations.h"
#include "qzPDFShapeAnnotations.h"

#include <algorithm>

namespace {

// Picks the wrapper class from the engine annotation's own type. AAnnot must not be null, as its
// type is read at once.
std::unique_ptr<TqzPDFAnnotation> WrapperFor(TqzPDAnnot* AAnnot) {
    switch (AAnnot->GetAnnotType()) {
    case TqzPDAnnotType::annotText: return std::make_unique<TqzPDFTextAnnotation>(AAnnot);
    case TqzPDAnnotType::annotLink: return std::make_unique<TqzPDFLinkAnnotation>(AAnnot);
    case TqzPDAnnotType::annotFreeText: return std::make_unique<TqzPDFFreeTextAnnotation>(AAnnot);
    case TqzPDAnnotType::annotLine: return std::make_unique<TqzPDFLineAnnotation>(AAnnot);
    case TqzPDAnnotType::annotSquare: return std::make_unique<TqzPDFSquareAnnotation>(AAnnot);
    case TqzPDAnnotType::annotCircle: return std::make_unique<TqzPDFCircleAnnotation>(AAnnot);
    case TqzPDAnnotType::annotFileAttachment: return std::make_unique<TqzPDFFileAttachment>(AAnnot);
    // Other kinds get the plain base wrapper instead of being left out, so a wrapper's place in
    // the list equals the annotation's place on the page.
    default: return std::make_unique<TqzPDFAnnotation>(AAnnot);
    }
}

// The kinds a page writes from a wrapper.
bool Writable(TqzPDFAnnotation& AAnnot) {
    // The casts also accept classes derived from the ones named. The plain wrapper that WrapperFor
    // makes for other kinds passes none of them, so InsertAnnotation refuses it.
    return dynamic_cast<TqzPDFLineAnnotation*>(&AAnnot) || dynamic_cast<TqzPDFShapeAnnotation*>(&AAnnot) ||
           dynamic_cast<TqzPDFLinkAnnotation*>(&AAnnot) || dynamic_cast<TqzPDFTextAnnotation*>(&AAnnot) ||
           dynamic_cast<TqzPDFFreeTextAnnotation*>(&AAnnot) || dynamic_cast<TqzPDFFileAttachment*>(&AAnnot);
}

}  // namespace

// Returns nullptr only when no document is open; a page without annotations gives an empty list,
// so callers can tell the two apart.
std::unique_ptr<TqzAnnotationList> TqzExPDFDocument::GetAnnotations(int32_t PageNum) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return nullptr;
    TqzPDPage* page = CheckedPage(PageNum, false);
    auto list = std::make_unique<TqzAnnotationList>();
    const auto* annots = page ? page->GetAnnots() : nullptr;
    if (!annots) return list;
    // Made on first use and then shared by the wrappers of every later call; it holds a pointer
    // back to this document.
    if (!FAnnotSource) FAnnotSource = std::make_shared<TqzAnnotSource>(TqzAnnotSource{this});
    for (size_t i = 0; i < annots->size(); ++i) {
        auto wrapper = WrapperFor((*annots)[i]);
        // Each wrapper records the load serial, page and zero-based index it came from.
        wrapper->Attach(FAnnotSource, GetLoadSerial(), page, PageNum, i);
        list->Add(std::move(wrapper));
    }
    return list;
}

// Readies a link's go-to destination, hands the wrapper's engine annotation to the page, and
// reports true only if the page's list grew.
bool TqzExPDFDocument::InsertAnnotation(TqzPDFAnnotation& Annot, int32_t PageNumber) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return false;
    TqzPDPage* page = CheckedPage(PageNumber, false);
    if (!page) return false;
    // The flag lives on the link, so inserting the same wrapper again skips the conversion. It is
    // set only after ResolveActionDestination returns, so an exception there leaves it unset.
    if (auto* link = dynamic_cast<TqzPDFLinkAnnotation*>(&Annot); link && !link->GetActionResolved()) {
        TqzPDFAction* action = link->GetAction();
        TqzPDAction* engine = action ? action->GetEngineAction() : nullptr;
        // Once only: readying converts the destination's lengths in place.
        if (dynamic_cast<TqzPDGoToAction*>(engine) || dynamic_cast<TqzPDGoToRemoteAction*>(engine)) {
            ResolveActionDestination(action);
            link->SetActionResolved(true);
        }
    }
    // The wrapper keeps this unit after the call, also when the insert is refused just below.
    Annot.SetMeasurementUnit(GetMeasurementUnit());
    TqzPDAnnot* engine = Annot.GetEngineAnnot();
    if (!engine || !Writable(Annot)) return false;
    // Success is judged by the list's length. A page with no list counts as 0, and the list is
    // fetched again after the insert because it may not have existed before: null, then one entry,
    // gives 1 > 0 and true.
    const size_t before = page->GetAnnots() ? page->GetAnnots()->size() : 0;
    page->InsertAnnotation(*engine);
    const size_t after = page->GetAnnots() ? page->GetAnnots()->size() : 0;
    return after > before;
}

bool TqzExPDFDocument::InsertFileAttachment(TqzPDFFileAttachment& AFile, int32_t PageNumber) {
    return InsertAnnotation(AFile, PageNumber);
}

// AnnotIndex counts from 0 in the order GetAnnotations lists: with three annotations 0 to 2 are
// accepted, while 3 or -1 returns false and removes nothing.
bool TqzExPDFDocument::RemoveAnnotation(int32_t PageIndex, int32_t AnnotIndex) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return false;
    TqzPDPage* page = CheckedPage(PageIndex, false);
    const auto* annots = page ? page->GetAnnots() : nullptr;
    if (!annots || AnnotIndex < 0 || static_cast<size_t>(AnnotIndex) >= annots->size()) return false;
    page->RemoveAnnot(AnnotIndex);
    return true;
}

bool TqzExPDFDocument::RemoveAnnotation(int32_t PageIndex, TqzPDFAnnotation& AnnotObject) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return false;
    TqzPDPage* page = CheckedPage(PageIndex, false);
    const auto* annots = page ? page->GetAnnots() : nullptr;
    TqzPDAnnot* engine = AnnotObject.GetEngineAnnot();
    if (!annots || !engine) return false;
    // Matches by the engine annotation's address, not its content, so a wrapper around an equal
    // but separate annotation is not found and the result is false.
    const auto it = std::find(annots->begin(), annots->end(), engine);
    if (it == annots->end()) return false;
    // The iterator's distance from the start is the index RemoveAnnot takes; a match in the third
    // place gives 2.
    page->RemoveAnnot(static_cast<int32_t>(it - annots->begin()));
    return true;
}
