// The document's form-field operations: new fields onto pages, the
// signature fields and their values, and adding a signature.

#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDSignatureField.h"

// Passes form-field, signature and action requests on to the page or the catalog they concern, and
// keeps two lists of the document's signature fields and signatures. The lists are built on first
// request by walking the pages, the second from the first, and are then handed out as stored.
// Operations that change a page's fields call ResetSignatureLists before the page is touched, and
// a new one that adds or removes fields must do the same. A page that cannot be found makes these
// calls do nothing or return null or false.
void TqzPDDocument::AddFormField(TqzPDFormField& AFormField, int32_t APageNumber) {
    TqzPDPage* page = GetPage(APageNumber);
    if (!page) return;
    ResetSignatureLists();
    page->AddFormField(AFormField);
}

const std::vector<TqzPDSignatureField*>& TqzPDDocument::GetSignatureFields() {
    // The test is on the pointer, not on the size, so a document without signature fields is not
    // searched again on each call.
    if (FSignatureFields) return *FSignatureFields;
    FSignatureFields = std::make_unique<std::vector<TqzPDSignatureField*>>();
    // Pages and the fields on a page are both counted from 1, so both loops include their upper
    // bound.
    for (int32_t p = 1; p <= PageCount(); ++p) {
        TqzPDPage* page = GetPage(p);
        if (!page) continue;
        for (int32_t i = 1; i <= page->GetFormFieldCount(); ++i)
            if (auto* sig = dynamic_cast<TqzPDSignatureField*>(page->GetFormField(i))) FSignatureFields->push_back(sig);
    }
    return *FSignatureFields;
}

const std::vector<TqzPDSignature*>& TqzPDDocument::GetSignatures() {
    if (FSignatures) return *FSignatures;
    FSignatures = std::make_unique<std::vector<TqzPDSignature*>>();
    // One entry goes in for each signature field and in the same order, so index i means the same
    // field in both lists.
    for (TqzPDSignatureField* field : GetSignatureFields()) FSignatures->push_back(field->GetSignature());
    return *FSignatures;
}

bool TqzPDDocument::IsSigned() { return !GetSignatures().empty(); }

int32_t TqzPDDocument::AddSignature(std::string_view APFXFileName, std::string_view APFXPassword,
                                    int32_t APageNumber, const TqzPDRect& APosition, std::string_view AFieldName,
                                    std::string_view AReason, std::string_view ALocation,
                                    std::string_view AContactInfo, double ADateTime, uint8_t ATextDisplayOptions,
                                    const TqzPDColorValue& ABackGroundColor, const TqzFont* AFont,
                                    TqzSigSubfilter ASubfilter) {
    // The field is a local that ends with this call; AddFormField gets it by reference and must
    // finish with it before returning.
    TqzPDSignatureField field;
    field.SetFieldName(AFieldName);
    field.SetRect(APosition);
    field.SetBackGroundColor(ABackGroundColor);
    field.SetFont(AFont ? *AFont : TqzFont("Arial", 10, 0, 0));
    // A reference into the field's own signature, so the values set below travel with the field.
    // They have to be set before AddFormField hands it to the page. The PFX name and password are
    // only stored here; no signing takes place in this method.
    TqzPDSignature& sig = *field.GetSignature();
    sig.Reason = AReason;
    sig.Location = ALocation;
    sig.ContactInfo = AContactInfo;
    sig.PFXFileName = APFXFileName;
    sig.PFXPassword = APFXPassword;
    sig.DateTime = ADateTime;
    sig.SigDispOptions = ATextDisplayOptions;
    sig.SubFilter = ASubfilter;
    AddFormField(field, APageNumber);
    return 0;
}

TqzPDFormField* TqzPDDocument::GetFormField(int32_t APageNo, int32_t Index) {
    TqzPDPage* page = GetPage(APageNo);
    return page ? page->GetFormField(Index) : nullptr;
}

TqzPDFormField* TqzPDDocument::GetFormField(int32_t APageNo, std::string_view AFieldName) {
    TqzPDPage* page = GetPage(APageNo);
    return page ? page->GetFormField(AFieldName) : nullptr;
}

// Searches the catalog instead of one page, so the caller needs no page number; null without a
// catalog.
TqzPDFormField* TqzPDDocument::GetFormFieldByRef(TqzPDBaseObject* AFormFieldRef) {
    return FCatalog ? FCatalog->GetAcroFormField(AFormFieldRef) : nullptr;
}

void TqzPDDocument::RemoveFormField(int32_t APageNo, int32_t Index) {
    TqzPDPage* page = GetPage(APageNo);
    if (!page) return;
    ResetSignatureLists();
    page->RemoveFormField(Index);
}

void TqzPDDocument::RemoveFormField(int32_t APageNo, std::string_view AFieldName) {
    TqzPDPage* page = GetPage(APageNo);
    if (!page) return;
    ResetSignatureLists();
    page->RemoveFormField(AFieldName);
}

bool TqzPDDocument::RemoveFormFieldWidgets(int32_t APageNo, TqzPDFormField* AField) {
    TqzPDPage* page = GetPage(APageNo);
    if (!page) return false;
    ResetSignatureLists();
    return page->RemoveFormFieldWidgets(AField);
}

void TqzPDDocument::AddAction(TqzPDAction& AAction, TqzDocActionTrigger ATriggerType) {
    if (FCatalog) FCatalog->AddAction(AAction, ATriggerType);
}

void TqzPDDocument::RemoveAction(TqzDocActionTrigger ATriggerType) {
    if (FCatalog) FCatalog->RemoveAction(ATriggerType);
}
