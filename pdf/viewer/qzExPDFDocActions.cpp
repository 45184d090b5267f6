// Document- and page-level actions.

#include "PDAction.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "qzExPDFDoc.h"
#include "qzPDFAction.h"

#include <stdexcept>

namespace {
// The engine action of a component action to write: for a go-to one a
// readied copy (AKeep holds it), so the caller's action keeps its lengths
// and can be used again; nullptr when there is none.
TqzPDAction* Prepared(TqzCustomPDFDocument& ADoc, TqzPDFAction* AAction, std::unique_ptr<TqzPDAction>& AKeep) {
    // A component action without an engine action counts as no action, so callers need to test
    // only the pointer they get back.
    TqzPDAction* engine = AAction ? AAction->GetEngineAction() : nullptr;
    if (!engine) return nullptr;
    // A null copy means the engine action can be written as it stands. Otherwise the returned
    // pointer is owned by AKeep and is valid only while AKeep lives.
    AKeep = ADoc.ResolvedGoToCopy(AAction);
    return AKeep ? AKeep.get() : engine;
}
}  // namespace

// Fills up to two independent triggers in the catalog: OpenAction goes to atBeforeDocOpen whatever
// TriggerType says, and AdditionalAction goes to the trigger that TriggerType names. Either may be
// null and is then skipped; without a document nothing happens.
void TqzExPDFDocument::AddDocumentLevelAction(const TqzPDFDocumentLevelAction& AAction) {
    const TqzDocumentLock lock(FDocumentLock);
    TqzPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr;
    if (!catalog) return;
    // Declared outside the if statements so that a readied copy outlives the AddAction call that
    // reads it; both are destroyed on return.
    std::unique_ptr<TqzPDAction> openCopy, moreCopy;
    if (TqzPDAction* open = Prepared(*this, AAction.OpenAction, openCopy))
        catalog->AddAction(*open, TqzDocActionTrigger::atBeforeDocOpen);
    // The cast carries the number over unchanged, so both trigger enums must keep the same values
    // for the same triggers.
    if (TqzPDAction* more = Prepared(*this, AAction.AdditionalAction, moreCopy))
        catalog->AddAction(*more, static_cast<TqzDocActionTrigger>(AAction.TriggerType));
}

void TqzExPDFDocument::AddPageLevelAction(const TqzPDFPageLevelAction& AAction, int32_t APageNo) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    // Checked after the document, so a missing action throws only while a document is open.
    if (!AAction.AdditionalAction) throw std::invalid_argument("No page action given");
    TqzPDPage* page = CheckedPage(APageNo, false);
    // Any trigger other than aatAfterPageClose is written as atBeforePageOpen;
    // RemoveExistingPageActions maps triggers the same way, so it reaches what was added here.
    if (TqzPDAction* engine = AAction.AdditionalAction->GetEngineAction(); engine && page)
        page->AddAction(*engine, AAction.TriggerType == TqzPageActionTriggers::aatAfterPageClose
                                     ? TqzPageActionTrigger::atAfterPageClose
                                     : TqzPageActionTrigger::atBeforePageOpen);
}

void TqzExPDFDocument::RemoveExistingDocActions(TqzDocActionTriggers ATriggerType) {
    const TqzDocumentLock lock(FDocumentLock);
    // Relies on the same matching enum values as AddDocumentLevelAction.
    if (TqzPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr)
        catalog->RemoveAction(static_cast<TqzDocActionTrigger>(ATriggerType));
}

void TqzExPDFDocument::RemoveExistingPageActions(int32_t APageNo, TqzPageActionTriggers ATriggerType) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    if (TqzPDPage* page = CheckedPage(APageNo, false))
        page->RemoveAction(ATriggerType == TqzPageActionTriggers::aatAfterPageClose
                               ? TqzPageActionTrigger::atAfterPageClose
                               : TqzPageActionTrigger::atBeforePageOpen);
}
