#include "PDFormPrune.h"

#include "PDBaseDoc.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDSignatureField.h"

#include <unordered_set>
#include <vector>

namespace {

// The object numbers /Annots of page APage lists by reference.
void ListedAnnots(TqzPDPage* APage, std::unordered_set<uint32_t>& AOut) {
    TqzPDDictionary* dict = APage ? APage->GetDict() : nullptr;
    TqzPDArray* annots = dict ? AsPDArray(dict->LookUp("Annots")) : nullptr;
    for (int32_t i = 0; annots && i < annots->GetLength(); ++i)
        if (TqzPDBaseObject* e = annots->GetRefObj(i); e && e->IsIndirectRef()) AOut.insert(e->GetObjNumber());
}

// Takes the nodes numbered in Gone out of an array (/Fields or a node's
// /Kids) and out of the field tree below it; a node whose kids all went
// goes too. The numbers of the nodes taken out are kept in Taken.
struct TFieldPrune {
    const std::unordered_set<uint32_t>& Gone;
    std::unordered_set<const TqzPDBaseObject*> Visited;
    std::vector<uint32_t> Taken;

    // Whether anything was taken out of AArray.
    bool Prune(TqzPDArray& AArray, int ADepth) {
        if (ADepth > TqzPDCatalog::kMaxFieldDepth || !Visited.insert(&AArray).second) return false;
        bool changed = false;
        for (int32_t i = AArray.GetLength() - 1; i >= 0; --i) {
            TqzPDBaseObject* stored = AArray.GetRefObj(i);
            if (!stored || !stored->IsIndirectRef()) continue;
            bool drop = Gone.count(stored->GetObjNumber()) > 0;
            if (TqzPDDictionary* node = drop ? nullptr : AsPDDict(AArray.Get(i)))
                if (TqzPDArray* kids = AsPDArray(node->LookUp("Kids"));
                    kids && kids->GetLength() > 0 && Prune(*kids, ADepth + 1)) {
                    node->SetIsChanged(true);
                    drop = kids->GetLength() == 0;
                }
            if (!drop) continue;
            Taken.push_back(stored->GetObjNumber());
            AArray.Remove(i);
            changed = true;
        }
        if (changed) AArray.SetIsChanged(true);
        return changed;
    }
};

}  // namespace

void PDDropFieldsOfPages(TqzPDDocument& ADoc, int32_t FirstPage, int32_t LastPage) {
    TqzPDDictionary* root = ADoc.GetBaseDoc() ? ADoc.GetBaseDoc()->GetDocRoot() : nullptr;
    TqzPDDictionary* form = root ? AsPDDict(root->LookUp("AcroForm")) : nullptr;
    TqzPDArray* fields = form ? AsPDArray(form->LookUp("Fields")) : nullptr;
    if (!fields || fields->GetLength() == 0) return;
    std::unordered_set<uint32_t> gone;
    for (int32_t p = FirstPage; p <= LastPage; ++p) ListedAnnots(ADoc.GetPage(p), gone);
    if (gone.empty()) return;
    // A widget a page that stays lists as well stays in the form.
    std::unordered_set<uint32_t> kept;
    const int32_t count = ADoc.PageCount();
    for (int32_t p = 1; p <= count; ++p)
        if (p < FirstPage || p > LastPage) ListedAnnots(ADoc.GetPage(p), kept);
    std::erase_if(gone, [&kept](uint32_t ANumber) { return kept.count(ANumber) > 0; });
    TFieldPrune prune{gone, {}, {}};
    if (!prune.Prune(*fields, 0)) return;
    form->SetIsChanged(true);
    // A field the next save was to sign that goes with its page takes the
    // signing with it.
    if (TqzPDBaseDoc* base = ADoc.GetBaseDoc())
        for (uint32_t number : prune.Taken)
            if (TqzPDDictionary* field = AsPDDict(base->GetObject(number)))
                TqzPDSignatureField::ForgetPendingSignature(ADoc, *field);
    if (TqzPDCatalog* catalog = ADoc.GetCatalog())
        for (uint32_t number : prune.Taken) catalog->RemoveFormObject(number);
}
