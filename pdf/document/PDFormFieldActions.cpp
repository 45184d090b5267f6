// The actions of a form field as the component's wrappers change them: the
// field's action and trigger lists, read from a loaded field's /A and /AA
// and written back there, so a save keeps what was changed.

#include "PDFormField.h"

#include "PDAction.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDObjectAccess.h"
#include "PDPage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::string_view, 10> kTriggerKeys = {"E", "X", "D", "U", "Fo", "Bl", "K", "F", "V", "C"};

std::unique_ptr<TqzPDDictionary> DirectCopy(TqzPDDictionary& ADict) {
    TqzPDObjectPtr copy = ADict.Clone();
    copy->SetObjNumber(TqzPDBaseObject::kDirect);
    copy->SetGenNumber(TqzPDBaseObject::kDirect);
    return std::unique_ptr<TqzPDDictionary>(static_cast<TqzPDDictionary*>(copy.release()));
}

}  // namespace

std::string_view TqzPDFormField::TriggerKey(TqzFormFieldActionTriggers ATrigger) {
    const auto i = static_cast<size_t>(ATrigger);
    return i < kTriggerKeys.size() ? kTriggerKeys[i] : kTriggerKeys[0];
}

TqzFormFieldActionTriggers TqzPDFormField::DefaultTrigger() const {
    return FFieldType == TqzFormFieldType::ftButton ? TqzFormFieldActionTriggers::fftMouseUp
                                                    : TqzFormFieldActionTriggers::fftOnEnter;
}

std::unique_ptr<TqzPDAction> TqzPDFormField::MakeFieldAction(std::unique_ptr<TqzPDDictionary> ADict) {
    if (!ADict) return nullptr;
    std::unique_ptr<TqzPDAction> action = TqzPDAction::MakeAction(GetDocument(), this, ADict.get());
    // Kinds read without a class of their own wrap nothing: they could not
    // be written back.
    if (!action || !action->GetDict()) return nullptr;
    FActionDicts.push_back(std::move(ADict));
    return action;
}

bool TqzPDFormField::ListAction(std::unique_ptr<TqzPDDictionary> ADict) {
    std::unique_ptr<TqzPDAction> action = MakeFieldAction(std::move(ADict));
    if (!action) return false;
    GetActions().push_back(std::move(action));
    return true;
}

void TqzPDFormField::DropActionDict(const TqzPDAction* AAction) {
    const TqzPDDictionary* dict = AAction ? AAction->GetDict() : nullptr;
    std::erase_if(FActionDicts, [dict](const std::unique_ptr<TqzPDDictionary>& d) { return d.get() == dict; });
}

void TqzPDFormField::LoadFieldActions() {
    if (FFieldActionsLoaded) return;
    FFieldActionsLoaded = true;
    auto& actions = GetActions();
    if (GetDict()) {
        // The actions made on first use read the field's own dictionaries:
        // they are read again over copies.
        actions.clear();
        FTriggers.clear();
        if (TqzPDDictionary* a = AsPDDict(Entry("A")); a && ListAction(DirectCopy(*a))) {
            FTriggers.push_back(TqzFormFieldActionTriggers::fftMouseUp);
            FActivationFirst = FActivationEntry = true;
        }
        if (TqzPDDictionary* aa = AsPDDict(Entry("AA")))
            for (size_t k = 0; k < kTriggerKeys.size(); ++k)
                if (TqzPDDictionary* entry = AsPDDict(aa->LookUp(kTriggerKeys[k]));
                    entry && ListAction(DirectCopy(*entry))) {
                    FTriggers.push_back(static_cast<TqzFormFieldActionTriggers>(k));
                    FReadTriggerKeys |= static_cast<uint16_t>(1u << k);
                }
    }
    if (FTriggers.size() < actions.size()) FTriggers.resize(actions.size(), DefaultTrigger());
}

TqzPDAction* TqzPDFormField::AddFieldAction(std::unique_ptr<TqzPDAction> AAction, TqzFormFieldActionTriggers ATrigger,
                                            bool AFirst) {
    if (!AAction) return nullptr;
    LoadFieldActions();
    auto& actions = GetActions();
    // A trigger waiting for an action goes: this one has its own.
    FTriggers.resize(actions.size(), DefaultTrigger());
    TqzPDAction* added = AAction.get();
    if (AFirst) {
        actions.insert(actions.begin(), std::move(AAction));
        FTriggers.insert(FTriggers.begin(), ATrigger);
        // The action read from /A is no longer first.
        FActivationFirst = false;
    } else {
        actions.push_back(std::move(AAction));
        FTriggers.push_back(ATrigger);
    }
    return added;
}

TqzPDAction* TqzPDFormField::ReplaceFirstFieldAction(std::unique_ptr<TqzPDAction> AAction) {
    if (!AAction) return nullptr;
    LoadFieldActions();
    auto& actions = GetActions();
    if (actions.empty()) {
        const TqzFormFieldActionTriggers trigger = FTriggers.empty() ? DefaultTrigger() : FTriggers.front();
        return AddFieldAction(std::move(AAction), trigger);
    }
    std::unique_ptr<TqzPDAction> old = std::exchange(actions.front(), std::move(AAction));
    DropActionDict(old.get());
    return actions.front().get();
}

void TqzPDFormField::SetFirstTrigger(TqzFormFieldActionTriggers ATrigger) {
    LoadFieldActions();
    if (FTriggers.empty()) FTriggers.push_back(ATrigger);
    else FTriggers.front() = ATrigger;
}

bool TqzPDFormField::FirstActionIsActivation() {
    LoadFieldActions();
    if (GetActions().empty()) return false;
    if (FFieldType == TqzFormFieldType::ftButton) return true;
    return FActivationFirst && !FTriggers.empty() && FTriggers.front() == TqzFormFieldActionTriggers::fftMouseUp;
}

std::unique_ptr<TqzPDDictionary> TqzPDFormField::FieldActionDict(TqzPDAction& AAction, TqzPDPage* ABuildingPage) {
    if (TqzPDDictionary* own = AAction.GetDict()) return DirectCopy(*own);
    if (ABuildingPage) return ABuildingPage->MakeActionDict(AAction);
    return MakeActionDict(AAction, TqzActionDictCopy::Page, GetDocument(), nullptr);
}

void TqzPDFormField::WriteFieldActions() {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    LoadFieldActions();
    auto& actions = GetActions();
    TqzPDPage* page = GetPage();
    size_t first = 0;
    if (FirstActionIsActivation()) {
        PutEntry("A", FieldActionDict(*actions.front(), page));
        FActivationEntry = true;
        first = 1;
    } else if (FActivationEntry) {
        // The action /A held now triggers otherwise (or is gone); an /A
        // of a kind no class reads is left alone.
        dict->Remove("A");
        FActivationEntry = false;
        MarkChanged();
    }
    // The entries read into the lists are written from them; the others
    // (kinds without a class) stay as they were.
    auto aa = std::make_unique<TqzPDDictionary>(dict->GetParentDoc());
    if (TqzPDDictionary* old = AsPDDict(Entry("AA")))
        for (int32_t i = 0; i < old->GetLength(); ++i) {
            const std::string key = old->GetKey(i);
            const auto k = std::find(kTriggerKeys.begin(), kTriggerKeys.end(), key);
            if (k != kTriggerKeys.end() && (FReadTriggerKeys & (1u << (k - kTriggerKeys.begin())))) continue;
            if (TqzPDBaseObject* v = old->GetValueRefObj(i)) aa->SetKeyValue(key, v->Clone());
        }
    bool calculate = false;
    uint16_t written = 0;
    for (size_t i = first; i < actions.size(); ++i) {
        const TqzFormFieldActionTriggers trigger = i < FTriggers.size() ? FTriggers[i] : DefaultTrigger();
        calculate = calculate || trigger == TqzFormFieldActionTriggers::fftCalculate;
        aa->SetKeyValue(TriggerKey(trigger), FieldActionDict(*actions[i], page));
        written |= static_cast<uint16_t>(1u << static_cast<unsigned>(trigger));
    }
    // What is in /AA now is what a later write replaces.
    FReadTriggerKeys = written;
    if (aa->GetLength() > 0) PutEntry("AA", std::move(aa));
    else if (Entry("AA")) {
        dict->Remove("AA");
        MarkChanged();
    }
    // A calculated field is listed in the form's calculation order.
    TqzPDDictionary* form = AcroForm();
    if (!calculate || !form || dict->IsDirect()) return;
    TqzPDArray* co = AsPDArray(form->LookUp("CO"));
    if (!co) {
        form->SetKeyValue("CO", std::make_unique<TqzPDArray>(form->GetParentDoc()));
        co = AsPDArray(form->LookUp("CO"));
    }
    for (int32_t i = 0; i < co->GetLength(); ++i)
        if (TqzPDBaseObject* e = co->GetRefObj(i); e && e->IsIndirectRef() && e->GetObjNumber() == dict->GetObjNumber())
            return;
    co->Add(std::make_unique<TqzPDIndirectRef>(dict->GetObjNumber(), dict->GetGenNumber()));
    co->SetIsChanged(true);
    form->SetIsChanged(true);
}
