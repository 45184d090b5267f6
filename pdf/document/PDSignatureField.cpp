/*
 * Reads a signature field's value on first use and prepares a new signature for the next save.
 * Fill refuses a document that is already marked for signing, keeps the signer's data, has
 * MakeSignatureValueDict add the reserved dictionary and copy the data to the base document's
 * signature record, then points /V at that dictionary and sets the signing mark. Mark and record
 * belong to the base document, so all fields of a document share them; ForgetPendingSignature
 * clears both when the reserved field goes.
 */
#include "PDSignatureField.h"

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDName.h"
#include "PDObjectAccess.h"
#include "qzCommon.h"

namespace {

// The key and the size of the room the signing save fills in.
constexpr std::string_view kReservationKey = "Pendrake";
constexpr size_t kReservationRoom = 15500;

}  // namespace

TqzPDSignatureField::TqzPDSignatureField() { FFieldType = TqzFormFieldType::ftSignature; }

TqzPDSignatureField::TqzPDSignatureField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                         TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject) {}

TqzPDSignatureField::~TqzPDSignatureField() = default;

TqzPDSignature* TqzPDSignatureField::GetSignature() {
    // Built once and then kept, so a later change of /V does not show in it.
    if (FSignature) return FSignature.get();
    FSignature = std::make_unique<TqzPDSignature>();
    TqzPDDictionary* v = AsPDDict(Entry("V"));
    // Without a value dictionary the caller gets the constructor's defaults, never null.
    if (!v) return FSignature.get();
    TqzPDSignature& s = *FSignature;
    const auto text = [&](std::string_view AKey, std::string& AOut) {
        if (AsPDString(v->LookUp(AKey))) AOut = PDFTextToUTF8(PDStringBytes(v->LookUp(AKey)));
    };
    text("Name", s.Author);
    text("Reason", s.Reason);
    text("Location", s.Location);
    text("ContactInfo", s.ContactInfo);
    if (TqzPDName* filter = AsPDName(v->LookUp("Filter"))) s.Filter = filter->GetValue();
    // A sub-filter name that is not in the table keeps the default, sfPkcs7Sha1.
    if (TqzPDName* sub = AsPDName(v->LookUp("SubFilter"))) PDSubfilterFromName(sub->GetValue(), s.SubFilter);
    if (TqzPDArray* range = AsPDArray(v->LookUp("ByteRange")); range && range->GetLength() == 4) {
        int32_t o[4] = {};
        bool ok = true;
        // The four numbers are taken together or not at all: [0 840 32000 1200] is stored, while
        // one negative or non-integer element leaves all four offsets at 0.
        for (int32_t i = 0; i < 4; ++i) ok = ok && PDIntegerValue(range->Get(i), o[i]) && o[i] >= 0;
        if (ok)
            s.SetByteOffset(static_cast<uint32_t>(o[0]), static_cast<uint32_t>(o[1]), static_cast<uint32_t>(o[2]),
                            static_cast<uint32_t>(o[3]));
    }
    return FSignature.get();
}

void TqzPDSignatureField::CheckNoPendingSignature(TqzPDDocument& ADoc) {
    if (ADoc.GetBaseDoc() && ADoc.GetBaseDoc()->GetSignDoc())
        throw ExSignError("Signing error: the document already holds a signature that its next save makes; save it "
                          "and open the saved file before adding another");
}

void TqzPDSignatureField::ForgetPendingSignature(TqzPDDocument& ADoc, TqzPDDictionary& AField) {
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    if (!base || !base->GetSignDoc()) return;
    const auto* type = AsPDName(AField.LookUp("FT"));
    TqzPDDictionary* value = AsPDDict(AField.LookUp("V"));
    // The reservation key tells the field waiting for the next save from one that was loaded with
    // a finished signature; removing the latter must not cancel the pending signing.
    if (!type || type->GetValue() != "Sig" || !value || !value->LookupRefObj(kReservationKey)) return;
    base->SetSignDoc(false);
    *base->GetSignature() = TqzSignature{};
}

uint32_t TqzPDSignatureField::MakeSignatureValueDict(TqzPDDocument& ADoc, const TqzPDSignature& ASignature) {
    // Checked before an object number is taken, so a refused call adds nothing to the document.
    CheckNoPendingSignature(ADoc);
    TqzPDBaseDoc* base = ADoc.GetBaseDoc();
    const uint32_t number = ADoc.NewObjectNumber();
    auto dict = std::make_unique<TqzPDDictionary>(number, 0, base);
    auto room = std::make_unique<TqzPDName>("");
    room->SetName(std::string(kReservationRoom, ' '));
    dict->Add(kReservationKey, std::move(room));
    dict->SetIsChanged(true);
    // The base document owns the dictionary from here on; the caller links to it by the returned
    // number.
    base->AddToCollection(std::move(dict));

    // The signer's data goes into this record and not into the new dictionary, which holds just
    // the reserved room.
    TqzSignature* record = base->GetSignature();
    record->Author = UTF8ToWideStr(ASignature.Author);
    record->ContactInfo = UTF8ToWideStr(ASignature.ContactInfo);
    record->Location = UTF8ToWideStr(ASignature.Location);
    record->Reason = UTF8ToWideStr(ASignature.Reason);
    record->Filter = UTF8ToWideStr(ASignature.Filter);
    record->PFXFileName = UTF8ToWideStr(ASignature.PFXFileName);
    record->PFXPassWord = UTF8ToWideStr(ASignature.PFXPassword);
    record->Subfilter = UTF8ToWideStr(PDSubfilterName(ASignature.SubFilter));
    record->DateTime = ASignature.DateTime;
    return number;
}

// The author is not among the arguments: the record takes what was put in GetSignature()->Author
// before this call.
void TqzPDSignatureField::Fill(std::string_view APFXFileName, std::string_view APFXPassword, double ADateTime,
                               std::string_view AReason, std::string_view ALocation, std::string_view AContactInfo) {
    TqzPDSignature* s = GetSignature();
    // A field whose /V is a dictionary already is left alone, and none of the arguments is kept.
    if (AsPDDict(Entry("V"))) return;
    // Refused before anything of the signer is kept.
    if (TqzPDDocument* doc = GetDocument(); doc && GetDict()) CheckNoPendingSignature(*doc);
    s->PFXFileName = APFXFileName;
    s->PFXPassword = APFXPassword;
    s->Reason = AReason;
    s->Location = ALocation;
    s->ContactInfo = AContactInfo;
    s->DateTime = ADateTime;
    TqzPDDocument* doc = GetDocument();
    // Without a dictionary or a document the data stays in the signature object only, and nothing
    // is marked for signing.
    if (!GetDict() || !doc || !doc->GetBaseDoc()) return;
    const uint32_t number = MakeSignatureValueDict(*doc, *s);
    PutEntry("V", std::make_unique<TqzPDIndirectRef>(number, 0));
    // Set last, because MakeSignatureValueDict raises ExSignError on a document that is already
    // marked.
    doc->GetBaseDoc()->SetSignDoc(true);
}

const std::string& TqzPDSignatureField::GetNormalCaption() {
    ReadMKText("CA", FNormalCaption);
    return FNormalCaption;
}

void TqzPDSignatureField::SetNormalCaption(std::string_view Value) {
    FNormalCaption = Value;
    WriteMKText("CA", Value);
}
