// Form-field wrappers handed out by the extended component, and new fields
// written onto pages through them.

#include "qzExPDFDoc.h"

#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDRadioButtonField.h"
#include "qzCommon.h"
#include "qzFormField.h"
#include "qzPDFFormField.h"

#include <QString>

namespace {

uint32_t ObjNumber(const TqzPDFormField* AField) {
    const TqzPDDictionary* d = AField ? AField->GetDict() : nullptr;
    return d && !d->IsDirect() ? d->GetObjNumber() : 0;
}

std::u16string Lower(std::u16string_view S) {
    return QString::fromStdU16String(std::u16string(S)).toLower().toStdU16String();
}

std::unique_ptr<TqzPDFFormField> TypedWrapper(TqzCustomPDFDocument* AOwner, int32_t APage, TqzPDFormField& AField) {
    const uint32_t n = ObjNumber(&AField);
    switch (AField.GetFormFieldType()) {
    case TqzFormFieldType::ftCheckBox: return std::make_unique<TqzPDFFormCheckBox>(AOwner, APage, n);
    case TqzFormFieldType::ftRadio: return std::make_unique<TqzPDFFormRadioButton>(AOwner, APage, n);
    case TqzFormFieldType::ftButton: return std::make_unique<TqzPDFFormPushButton>(AOwner, APage, n);
    case TqzFormFieldType::ftSignature: return std::make_unique<TqzPDFFormSignature>(AOwner, APage, n);
    case TqzFormFieldType::ftListBox: return std::make_unique<TqzPDFFormListBox>(AOwner, APage, n);
    case TqzFormFieldType::ftComboBox: return std::make_unique<TqzPDFFormComboBox>(AOwner, APage, n);
    default: return std::make_unique<TqzPDFFormTextField>(AOwner, APage, n);
    }
}

}  // namespace

std::unique_ptr<TqzFormField> TqzExPDFDocument::GetFormField(int32_t FieldNo) {
    const TqzDocumentLock lock(FDocumentLock);
    int32_t page = 0;
    TqzPDFormField* field = FindFormField(FieldNo, page);
    if (!field || !ObjNumber(field)) return nullptr;
    return std::make_unique<TqzFormField>(this, page, ObjNumber(field));
}

std::unique_ptr<TqzPDFFormField> TqzExPDFDocument::GetPDFFormField(int32_t FieldNo) {
    const TqzDocumentLock lock(FDocumentLock);
    int32_t page = 0;
    TqzPDFormField* field = FindFormField(FieldNo, page);
    if (!field || !ObjNumber(field)) return nullptr;
    return TypedWrapper(this, page, *field);
}

std::vector<std::unique_ptr<TqzPDFFormField>> TqzExPDFDocument::GetPDFFormFieldsOfPage(int32_t APage) {
    const TqzDocumentLock lock(FDocumentLock);
    std::vector<std::unique_ptr<TqzPDFFormField>> out;
    for (TqzPDFormField* field : PageFormFields(APage))
        if (ObjNumber(field)) out.push_back(TypedWrapper(this, APage, *field));
    return out;
}

namespace {

// The first field of AName (qualified or partial, any case) and its page.
TqzPDFormField* FieldNamed(TqzCustomPDFDocument& ADoc, std::u16string_view AName, int32_t& APage) {
    const std::u16string wanted = Lower(AName);
    for (int32_t p = 1; p <= ADoc.PageCount(); ++p)
        for (TqzPDFormField* f : ADoc.PageFormFields(p)) {
            if (!ObjNumber(f)) continue;
            if (Lower(UTF8ToWideStr(f->GetFullQualifiedName())) == wanted ||
                Lower(UTF8ToWideStr(f->GetFieldName())) == wanted) {
                APage = p;
                return f;
            }
        }
    throw EFieldNotFound("Field (" + WideStrToUTF8(AName) + ") does not exist");
}

}  // namespace

std::unique_ptr<TqzFormField> TqzExPDFDocument::GetFormField(std::u16string_view FieldName) {
    const TqzDocumentLock lock(FDocumentLock);
    int32_t page = 0;
    TqzPDFormField* field = FieldNamed(*this, FieldName, page);
    return std::make_unique<TqzFormField>(this, page, ObjNumber(field));
}

std::unique_ptr<TqzPDFFormField> TqzExPDFDocument::GetPDFFormField(std::u16string_view FieldName) {
    const TqzDocumentLock lock(FDocumentLock);
    int32_t page = 0;
    TqzPDFormField* field = FieldNamed(*this, FieldName, page);
    return TypedWrapper(this, page, *field);
}

namespace {

// The form's /Fields of ADoc (nullptr without one).
TqzPDArray* FormFieldsArray(TqzPDDocument& ADoc) {
    TqzPDDictionary* root = ADoc.GetBaseDoc() ? ADoc.GetBaseDoc()->GetDocRoot() : nullptr;
    TqzPDDictionary* form = root ? AsPDDict(root->LookUp("AcroForm")) : nullptr;
    return form ? AsPDArray(form->LookUp("Fields")) : nullptr;
}

}  // namespace

bool TqzExPDFDocument::AddFormField(TqzPDFFormField& AFormField, int32_t APageNumber) {
    {
        const TqzDocumentLock lock(FDocumentLock);
        if (!FPDDoc || APageNumber < 1 || APageNumber > PageCount() || AFormField.GetObjNumber() != 0) return false;
        TqzPDFormField* field = AFormField.Field();
        TqzPDPage* page = FPDDoc->GetPage(APageNumber);
        // A radio item is a widget of its group, no field of its own: the
        // page writes no such thing (the group places its items).
        if (!field || !page || dynamic_cast<TqzPDRadioItem*>(field)) return false;
        const TqzMeasurementUnit unit = AFormField.GetMeasurementUnit();
        const bool unitSet = AFormField.GetIsSetMeasurementUnit();
        AFormField.KeepPlacedUnit();
        AFormField.PlaceActions(*this);
        // The page appends the new field's reference to the form's /Fields:
        // the wrapper is bound to that entry, and only when there is one
        // more (a kind the page does not write adds nothing, and then the
        // last field there is another field).
        const TqzPDArray* before = FormFieldsArray(*FPDDoc);
        const int32_t count = before ? before->GetLength() : 0;
        // Through the document, which drops its signature lists.
        FPDDoc->AddFormField(*field, APageNumber);
        TqzPDArray* fields = FormFieldsArray(*FPDDoc);
        TqzPDBaseObject* last =
            fields && fields->GetLength() == count + 1 ? fields->GetRefObj(fields->GetLength() - 1) : nullptr;
        if (!last || !last->IsIndirectRef()) {
            AFormField.RestoreUnit(unit, unitSet);
            return false;
        }
        AFormField.Bind(this, APageNumber, last->GetObjNumber());
    }
    // Told once the lock is let go: a viewer's rendering thread may wait for it.
    NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
    return true;
}
