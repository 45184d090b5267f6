#include "PDChoiceField.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDObjectAccess.h"
#include "PDString.h"

#include <algorithm>

namespace {

std::unique_ptr<TqzPDArray> Pair(std::string_view AExport, std::string_view ADisplay) {
    auto pair = std::make_unique<TqzPDArray>();
    pair->Add(MakePDFTextString(AExport));
    pair->Add(MakePDFTextString(ADisplay));
    return pair;
}

}  // namespace

TqzPDFormChoiceBox::TqzPDFormChoiceBox()
    : FOptions(std::make_unique<std::vector<std::string>>()),
      FValueList(std::make_unique<std::vector<std::string>>()) {}

TqzPDFormChoiceBox::TqzPDFormChoiceBox(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                       TqzPDBaseObject* ABaseObject)
    : TqzPDFormField(AParentDoc, AParentElement, ABaseObject) {}

TqzPDFormChoiceBox::~TqzPDFormChoiceBox() = default;

void TqzPDFormChoiceBox::LoadOptions() {
    if (FValueList) return;
    FValueList = std::make_unique<std::vector<std::string>>();
    TqzPDArray* opt = AsPDArray(Entry("Opt"));
    if (!opt) return;
    for (int32_t i = 0; i < opt->GetLength(); ++i) {
        TqzPDBaseObject* e = opt->Get(i);
        if (TqzPDArray* pair = AsPDArray(e)) {
            // [export display]; anything else in an array is skipped.
            if (pair->GetLength() != 2 || !AsPDString(pair->Get(0)) || !AsPDString(pair->Get(1))) continue;
            if (!FOptions) FOptions = std::make_unique<std::vector<std::string>>();
            FValueList->push_back(PDFTextToUTF8(PDStringBytes(pair->Get(1))));
            FOptions->push_back(PDFTextToUTF8(PDStringBytes(pair->Get(0))));
        } else if (AsPDString(e)) {
            FValueList->push_back(PDFTextToUTF8(PDStringBytes(e)));
        }
    }
}

std::string TqzPDFormChoiceBox::GetOptions(int32_t Index) {
    LoadOptions();
    if (Index < 0 || Index >= static_cast<int32_t>(FValueList->size())) return {};
    return (*FValueList)[static_cast<size_t>(Index)];
}

int32_t TqzPDFormChoiceBox::GetOptionCount() {
    LoadOptions();
    return static_cast<int32_t>(FValueList->size());
}

std::vector<std::string>& TqzPDFormChoiceBox::OptionTexts() {
    LoadOptions();
    return *FValueList;
}

const std::vector<std::string>& TqzPDFormChoiceBox::GetExportValues() {
    LoadOptions();
    if (!FOptions) FOptions = std::make_unique<std::vector<std::string>>();
    return *FOptions;
}

std::vector<std::string> TqzPDFormChoiceBox::GetSelectedValues() {
    std::vector<std::string> values;
    if (TqzPDArray* v = AsPDArray(Entry("V"))) {
        for (int32_t i = 0; i < v->GetLength(); ++i)
            if (AsPDString(v->Get(i))) values.push_back(PDFTextToUTF8(PDStringBytes(v->Get(i))));
    } else if (!GetValue().empty()) {
        values.push_back(FValue);
    }
    return values;
}

int32_t TqzPDFormChoiceBox::AddItem(std::string_view Item) {
    LoadOptions();
    if (TqzPDArray* opt = AsPDArray(Entry("Opt"))) {
        opt->Add(Pair(Item, Item));
        opt->SetIsChanged(true);
        MarkChanged();
    }
    if (!FOptions) FOptions = std::make_unique<std::vector<std::string>>();
    FValueList->emplace_back(Item);
    FOptions->emplace_back(Item);
    // Its position among the options (counted from 1).
    return static_cast<int32_t>(FValueList->size());
}

int32_t TqzPDFormChoiceBox::AddItem(std::string_view DisplayValue, std::string_view Value) {
    LoadOptions();
    if (TqzPDArray* opt = AsPDArray(Entry("Opt"))) {
        opt->Add(Pair(Value, DisplayValue));
        opt->SetIsChanged(true);
        MarkChanged();
    }
    if (!FOptions) FOptions = std::make_unique<std::vector<std::string>>();
    // In step with /Opt: the shown text among the option texts, the
    // export value among the export values.
    FValueList->emplace_back(DisplayValue);
    FOptions->emplace_back(Value);
    return static_cast<int32_t>(FValueList->size());
}

void TqzPDFormChoiceBox::SetOptions(int32_t AIndex, std::string_view AValue) {
    LoadOptions();
    TqzPDArray* opt = AsPDArray(Entry("Opt"));
    if (!opt || AIndex < 0) return;
    if (AIndex < opt->GetLength()) {
        TqzPDBaseObject* e = opt->Get(AIndex);
        if (TqzPDArray* pair = AsPDArray(e); pair && pair->GetLength() == 2) {
            pair->SetValue(MakePDFTextString(AValue), 0);
            pair->SetIsChanged(true);
        } else if (AsPDString(e)) {
            opt->SetValue(MakePDFTextString(AValue), AIndex);
        } else {
            return;
        }
        if (AIndex < static_cast<int32_t>(FValueList->size())) (*FValueList)[static_cast<size_t>(AIndex)] = AValue;
    } else if (AIndex == opt->GetLength()) {
        opt->Add(MakePDFTextString(AValue));
        FValueList->emplace_back(AValue);
    } else {
        return;
    }
    opt->SetIsChanged(true);
    MarkChanged();
}

int32_t TqzPDFormChoiceBox::OptionListIndexOf(std::string_view Value) {
    LoadOptions();
    // An option's text first (a later equal text wins, as /I has always
    // said), then its export value: /Opt read with the same rules as the
    // texts, so the indices agree.
    int32_t found = -1;
    for (size_t i = 0; i < FValueList->size(); ++i)
        if ((*FValueList)[i] == Value) found = static_cast<int32_t>(i);
    if (found >= 0) return found;
    TqzPDArray* opt = AsPDArray(Entry("Opt"));
    int32_t index = 0;
    for (int32_t i = 0; opt && i < opt->GetLength(); ++i) {
        TqzPDBaseObject* e = opt->Get(i);
        if (TqzPDArray* pair = AsPDArray(e)) {
            if (pair->GetLength() != 2 || !AsPDString(pair->Get(0)) || !AsPDString(pair->Get(1))) continue;
            if (PDFTextToUTF8(PDStringBytes(pair->Get(0))) == Value) return index;
            ++index;
        } else if (AsPDString(e)) {
            ++index;
        }
    }
    return -1;
}

int32_t TqzPDFormChoiceBox::OptionIndexOf(std::string_view Value) {
    // /I counts every entry of /Opt, the ones the option list skips too.
    const int32_t listed = OptionListIndexOf(Value);
    TqzPDArray* opt = listed >= 0 ? AsPDArray(Entry("Opt")) : nullptr;
    int32_t index = 0;
    for (int32_t i = 0; opt && i < opt->GetLength(); ++i) {
        TqzPDBaseObject* e = opt->Get(i);
        TqzPDArray* pair = AsPDArray(e);
        const bool option = pair ? pair->GetLength() == 2 && AsPDString(pair->Get(0)) && AsPDString(pair->Get(1))
                                 : AsPDString(e) != nullptr;
        if (option && index++ == listed) return i;
    }
    return -1;
}

void TqzPDFormChoiceBox::WriteValue(std::string_view Value) {
    const int32_t found = Value.empty() ? -1 : OptionIndexOf(Value);
    // An editable combo box holds what is typed; an empty value is no
    // selection. Anything else that is no option is refused, so /V and the
    // appearance never part.
    if (found < 0 && !Value.empty() && !AcceptsTypedText())
        throw ExBadFieldValue("Bad field value: the " + std::string(dynamic_cast<TqzPDFormListBox*>(this) ? "list box" : "combo box") +
                              " \"" + GetFieldName() + "\" has no option \"" + std::string(Value) + "\"");
    PutText("V", Value);
    if (found < 0) {
        if (TqzPDDictionary* dict = GetDict(); dict && dict->LookupRefObj("I")) {
            dict->Remove("I");
            dict->SetIsChanged(true);
        }
        return;
    }
    auto indices = std::make_unique<TqzPDArray>();
    indices->Add(std::make_unique<TqzPDInteger>(found));
    PutEntry("I", std::move(indices));
}

std::string TqzPDFormChoiceBox::ShownText() {
    // A value that is an option's export value shows that option's text.
    const int32_t index = FValue.empty() ? -1 : OptionListIndexOf(FValue);
    return index >= 0 ? GetOptions(index) : FValue;
}

bool TqzPDFormChoiceBox::SetSelectedValues(const std::vector<std::string>& AValues) {
    LoadOptions();
    std::vector<int32_t> indices;
    for (const std::string& v : AValues) {
        const auto it = std::find(FValueList->begin(), FValueList->end(), v);
        if (it == FValueList->end()) return false;
        indices.push_back(static_cast<int32_t>(it - FValueList->begin()));
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty()) return false;
    // The first selected option is the value the appearance shows.
    SetValue((*FValueList)[static_cast<size_t>(indices.front())]);
    if (indices.size() == 1 || !GetDict()) return true;
    auto values = std::make_unique<TqzPDArray>();
    auto positions = std::make_unique<TqzPDArray>();
    for (int32_t i : indices) {
        values->Add(MakePDFTextString((*FValueList)[static_cast<size_t>(i)]));
        positions->Add(std::make_unique<TqzPDInteger>(i));
    }
    PutEntry("V", std::move(values));
    PutEntry("I", std::move(positions));
    return true;
}
