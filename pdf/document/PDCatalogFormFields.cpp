// The catalog's form-field list: the walk of /AcroForm /Fields that makes
// one field object per field, with its fully qualified name and the values
// it inherits from the nodes above it.

#include "PDArray.h"
#include "PDCatalog.h"
#include "PDDAFont.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDObjectAccess.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

struct TqzPDCatalog::TFormFields {
    std::vector<std::unique_ptr<TqzPDFormField>> Owned;
    std::vector<TqzPDFormField*> Items;
    // The place in Items of the first field over each dictionary, so a
    // widget finds its field without a walk of the whole list.
    std::unordered_map<const TqzPDBaseObject*, size_t> FirstByDict;

    void Index(size_t AFrom) {
        for (size_t i = AFrom; i < Items.size(); ++i) FirstByDict.emplace(Items[i]->GetBaseObject(), i);
    }
};

void TqzPDCatalog::TFormFieldsDeleter::operator()(TFormFields* AFields) const { delete AFields; }

namespace {

struct TFieldWalk {
    TqzPDDocument* Doc;
    TqzPDCatalog* Catalog;
    std::vector<std::unique_ptr<TqzPDFormField>>& Owned;
    std::vector<TqzPDFormField*>& Items;
    // Dictionaries met on the way, so a /Kids cycle ends.
    std::unordered_set<const TqzPDBaseObject*> Seen;

    // Whether a kid of ADict is a field node of its own (has /T) rather
    // than a widget.
    static bool HasFieldKids(TqzPDDictionary& ADict) {
        TqzPDArray* kids = AsPDArray(ADict.LookUp("Kids"));
        for (int32_t i = 0; kids && i < kids->GetLength(); ++i)
            if (TqzPDDictionary* kid = AsPDDict(kids->Get(i)); kid && kid->LookUp("T")) return true;
        return false;
    }

    void Walk(TqzPDDictionary& ADict, TqzFormFieldVals ARec, int ADepth) {
        if (ADepth > TqzPDCatalog::kMaxFieldDepth || !Seen.insert(&ADict).second) return;
        PDIntegerValue(ADict.LookUp("F"), ARec.FFlag);
        PDIntegerValue(ADict.LookUp("Ff"), ARec.FfFlag);
        if (AsPDString(ADict.LookUp("DV"))) ARec.DefaultValue = PDTextBytes(ADict.LookUp("DV"));
        if (AsPDString(ADict.LookUp("DA"))) ARec.DAValue = PDStringBytes(ADict.LookUp("DA"));
        if (TqzPDDictionary* dr = AsPDDict(ADict.LookUp("DR")))
            if (TqzPDBaseObject* font = AsPDDict(dr->LookUp("Font"))) ARec.FontDict = font;
        const std::string parentName = ARec.FieldName;
        if (AsPDString(ADict.LookUp("T"))) {
            const std::string t = PDFieldNameText(ADict.LookUp("T"));
            ARec.FieldName = parentName.empty() ? t : parentName + "." + t;
        }
        TqzPDName* ft = AsPDName(ADict.LookUp("FT"));
        // A terminal node without a type of its own takes the one above it.
        // Only terminal nodes are fields: a node whose kids are fields
        // themselves only hands its entries down.
        if ((ft || !ARec.FieldType.empty()) && !HasFieldKids(ADict)) {
            if (auto field = TqzPDFormField::MakeFormField(Doc, Catalog, &ADict, ARec)) {
                field->SetFullQualifiedName(ARec.FieldName);
                field->SetLoadedFont(ParseDAFont(ARec.DAValue, AsPDDict(ARec.FontDict)));
                Items.push_back(field.get());
                Owned.push_back(std::move(field));
                // The widgets below a field are the field's, not fields.
                return;
            }
        }
        if (ft) ARec.FieldType = ft->GetValue();
        TqzPDArray* kids = AsPDArray(ADict.LookUp("Kids"));
        for (int32_t i = 0; kids && i < kids->GetLength(); ++i)
            if (TqzPDDictionary* kid = AsPDDict(kids->Get(i))) Walk(*kid, ARec, ADepth + 1);
    }
};

}  // namespace

const std::vector<TqzPDFormField*>& TqzPDCatalog::GetFormFields() {
    if (FFormFields) return FFormFields->Items;
    FFormFields.reset(new TFormFields);
    TqzPDDictionary* form = Root() ? AsPDDict(Root()->LookUp("AcroForm")) : nullptr;
    TqzPDArray* fields = form ? AsPDArray(form->LookUp("Fields")) : nullptr;
    if (!fields) return FFormFields->Items;
    TqzFormFieldVals start;
    if (TqzPDDictionary* dr = AsPDDict(form->LookUp("DR"))) start.FontDict = AsPDDict(dr->LookUp("Font"));
    start.DAValue = PDStringBytes(form->LookUp("DA"));
    TFieldWalk walk{FDoc, this, FFormFields->Owned, FFormFields->Items, {}};
    for (int32_t i = 0; i < fields->GetLength(); ++i)
        if (TqzPDDictionary* field = AsPDDict(fields->Get(i))) walk.Walk(*field, start, 0);
    FFormFields->Index(0);
    return FFormFields->Items;
}

TqzPDFormField* TqzPDCatalog::GetAcroFormField(TqzPDBaseObject* AFormFieldObj) {
    TqzPDDictionary* dict = AsPDDict(AFormFieldObj);
    if (!dict) return nullptr;
    TqzPDBaseObject* parent = dict->LookUp("Parent");
    const std::vector<TqzPDFormField*>& fields = GetFormFields();
    // The first field in the list over the dictionary or over its parent.
    size_t first = fields.size();
    for (const TqzPDBaseObject* own : {static_cast<const TqzPDBaseObject*>(dict), static_cast<const TqzPDBaseObject*>(parent)})
        if (const auto it = own ? FFormFields->FirstByDict.find(own) : FFormFields->FirstByDict.end();
            it != FFormFields->FirstByDict.end())
            first = std::min(first, it->second);
    return first < fields.size() ? fields[first] : nullptr;
}

void TqzPDCatalog::AddFormObject(std::unique_ptr<TqzPDFormField> AField) {
    if (!FFormFields) return;
    FFormFields->Items.push_back(AField.get());
    FFormFields->Owned.push_back(std::move(AField));
    FFormFields->Index(FFormFields->Items.size() - 1);
}

void TqzPDCatalog::RemoveFormObject(uint32_t AObjNumber) {
    if (!FFormFields) return;
    std::erase_if(FFormFields->Items, [AObjNumber](TqzPDFormField* AField) {
        const TqzPDDictionary* d = AField->GetDict();
        return d && !d->IsDirect() && d->GetObjNumber() == AObjNumber;
    });
    FFormFields->FirstByDict.clear();
    FFormFields->Index(0);
}

void TqzPDCatalog::ForgetPage(const TqzPDPage* APage) {
    if (!FFormFields) return;
    for (const std::unique_ptr<TqzPDFormField>& field : FFormFields->Owned) {
        field->ForgetPage(APage);
        if (field->GetParentElement() == APage) field->SetParentElement(this);
    }
}
