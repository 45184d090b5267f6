/*
 * Reads the properties of a form XObject from its stream dictionary when they are asked for. Most
 * getters look the entry up on each call, while the form type and the form's own resources are
 * kept once found. Absent entries lead to an empty optional, a default or the inherited resources.
 */
#include "PDForm.h"

#include "PDArray.h"
#include "PDBoolean.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDStream.h"
#include "PDValues.h"

#include <algorithm>
#include <cmath>

TqzPDForm::TqzPDForm(TqzPDDocumentServices* ADoc, TqzPDResourceServices* AInherited, TqzPDBaseObject* ABaseObject)
    : TqzPDXObject(AInherited, ABaseObject), FDoc(ADoc) {
    SetSubType(xtForm);
}

TqzPDForm::~TqzPDForm() = default;

// Any missing link, from the stream to its /Subtype name, gives false.
bool TqzPDForm::IsFormStream(TqzPDBaseObject* AObject) {
    auto* stream = PDAs<TqzPDStream>(AObject);
    TqzPDDictionary* dict = stream ? stream->GetDict() : nullptr;
    auto* subtype = dict ? dict->NameEntry("Subtype") : nullptr;
    return subtype && subtype->GetValue() == "Form";
}

std::optional<std::array<double, 4>> TqzPDForm::GetBBox() const { return ReadBBox(StreamDict()); }

int32_t TqzPDForm::GetFormType() {
    // -1 stands for not read yet; without an integer entry it stays, and the next call looks
    // again.
    if (FFormType == -1) {
        TqzPDDictionary* dict = StreamDict();
        TqzPDBaseObject* type = dict ? dict->LookUp("FormType") : nullptr;
        if (type && type->IsInteger()) PDIntegerValue(type, FFormType);
    }
    return FFormType;
}

std::optional<std::array<double, 4>> ReadBBox(TqzPDDictionary* dict) {
    auto* box = dict ? dict->ArrayEntry("BBox") : nullptr;
    if (!box || box->GetLength() < 4) return std::nullopt;
    std::array<double, 4> v{};
    for (int32_t i = 0; i < 4; ++i)
        if (!PDNumberValue(box->Get(i), v[static_cast<size_t>(i)]) || !std::isfinite(v[static_cast<size_t>(i)]))
            return std::nullopt;
    // The corners may come in any order, so [100 200 0 0] becomes [0 0 100 200], lower values
    // first.
    return std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                                 std::max(v[1], v[3])};
}

TqzPDMatrix TqzPDForm::GetMatrix() const {
    TqzPDDictionary* dict = StreamDict();
    return dict ? TqzPDMatrix(dict->LookUp("Matrix")) : TqzPDMatrix();
}

std::optional<TqzPDTransparencyGroup> TqzPDForm::GetTransparencyGroup() const {
    TqzPDDictionary* dict = StreamDict();
    auto* group = dict ? dict->DictEntry("Group") : nullptr;
    auto* kind = group ? group->NameEntry("S") : nullptr;
    if (!kind || kind->GetValue() != "Transparency") return std::nullopt;
    // A flag that is absent or not a boolean counts as false.
    const auto flag = [group](std::string_view AKey) {
        TqzPDBaseObject* v = group->LookUp(AKey);
        return v && v->IsBoolean() && static_cast<TqzPDBoolean*>(v)->GetValue();
    };
    return TqzPDTransparencyGroup{flag("I"), flag("K")};
}

TqzPDResourceServices* TqzPDForm::GetResources() {
    if (FOwnResources) return FOwnResources.get();
    TqzPDDictionary* dict = StreamDict();
    auto* own = dict ? dict->DictEntry("Resources") : nullptr;
    // Without its own dictionary the form uses the resources passed in at construction, which it
    // does not own.
    if (!own) return FResources;
    FOwnResources = std::make_unique<TqzPDDictResources>(own, FDoc);
    return FOwnResources.get();
}
