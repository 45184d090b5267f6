#include "PDChoiceField.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDObjectAccess.h"
#include "PDString.h"

#include <algorithm>
#include <unordered_map>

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

namespace {

// Whether an /Opt entry is an option of the list: a text, or an
// [export display] pair of texts.
bool IsOption(TqzPDBaseObject* AEntry) {
    if (TqzPDArray* pair = AsPDArray(AEntry))
        return pair->GetLength() == 2 && AsPDString(pair->Get(0)) && AsPDString(pair->Get(1));
    return AsPDString(AEntry) != nullptr;
}

}  // namespace

std::vector<int32_t> TqzPDFormChoiceBox::OptPositions() {
    // /I counts every entry of /Opt, the ones the option list skips too.
    std::vector<int32_t> positions;
    if (TqzPDArray* opt = AsPDArray(Entry("Opt")))
        for (int32_t i = 0; i < opt->GetLength(); ++i)
            if (IsOption(opt->Get(i))) positions.push_back(i);
    return positions;
}

int32_t TqzPDFormChoiceBox::OptPosition(int32_t AListed) {
    if (AListed < 0) return -1;
    const std::vector<int32_t> positions = OptPositions();
    return AListed < static_cast<int32_t>(positions.size()) ? positions[static_cast<size_t>(AListed)] : -1;
}

std::string TqzPDFormChoiceBox::StoredValue(int32_t AOptPosition) {
    TqzPDArray* opt = AsPDArray(Entry("Opt"));
    TqzPDBaseObject* e = opt && AOptPosition >= 0 ? opt->Get(AOptPosition) : nullptr;
    if (TqzPDArray* pair = AsPDArray(e)) e = pair->Get(0);
    return PDFTextToUTF8(PDStringBytes(e));
}

int32_t TqzPDFormChoiceBox::OptionIndexOf(std::string_view Value) { return OptPosition(OptionListIndexOf(Value)); }

void TqzPDFormChoiceBox::WriteValue(std::string_view Value) {
    const int32_t found = FChosenPosition >= 0 ? FChosenPosition : Value.empty() ? -1 : OptionIndexOf(Value);
    // An editable combo box holds what is typed; an empty value is no
    // selection. Anything else that is no option is refused, so /V and the
    // appearance never part.
    if (found < 0 && !Value.empty() && !AcceptsTypedText())
        throw ExBadFieldValue("Bad field value: the " + std::string(dynamic_cast<TqzPDFormListBox*>(this) ? "list box" : "combo box") +
                              " \"" + GetFieldName() + "\" has no option \"" + std::string(Value) + "\"");
    // An [export display] pair is chosen by its export value, which /V
    // holds whichever of the two the caller named.
    const std::string stored = found >= 0 ? StoredValue(found) : std::string(Value);
    FValue = stored;
    PutText("V", stored);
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

std::vector<std::string> TqzPDFormChoiceBox::ShownTextsOf(std::span<const std::string> AValues) {
    // A value holds what an option stores (a pair's export value) and shows
    // as that option's text, even where the export value is another
    // option's text; a value stored as a text shows as it is. The first
    // option storing a value is the one shown.
    std::vector<std::string> out(AValues.begin(), AValues.end());
    if (std::all_of(out.begin(), out.end(), [](const std::string& v) { return v.empty(); })) return out;
    LoadOptions();
    const std::vector<int32_t> positions = OptPositions();
    std::unordered_map<std::string, std::string> shown;
    for (size_t listed = 0; listed < std::min(positions.size(), FValueList->size()); ++listed)
        shown.emplace(StoredValue(positions[listed]), (*FValueList)[listed]);
    for (std::string& v : out)
        if (const auto found = shown.find(v); found != shown.end()) v = found->second;
    return out;
}

std::string TqzPDFormChoiceBox::ShownText() {
    if (FValue.empty()) return FValue;
    return ShownTextsOf(std::span<const std::string>(&FValue, 1)).front();
}

bool TqzPDFormChoiceBox::SetSelectedValues(const std::vector<std::string>& AValues) {
    LoadOptions();
    std::vector<int32_t> listed;
    for (const std::string& v : AValues) {
        const int32_t index = OptionListIndexOf(v);
        if (index < 0) return false;
        listed.push_back(index);
    }
    return SelectOptions(std::move(listed));
}

bool TqzPDFormChoiceBox::SelectOptions(std::vector<int32_t> AListed) {
    LoadOptions();
    std::vector<int32_t>& listed = AListed;
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    if (listed.empty() || listed.front() < 0 || listed.back() >= static_cast<int32_t>(FValueList->size())) return false;
    const std::vector<int32_t> opt = OptPositions();
    // The first selected option is the value the appearance shows, written
    // as that option itself: another option may show the same text.
    const size_t first = static_cast<size_t>(listed.front());
    FChosenPosition = first < opt.size() ? opt[first] : -1;
    struct TDone {
        int32_t& Position;
        ~TDone() { Position = -1; }
    } done{FChosenPosition};
    SetValue(FChosenPosition >= 0 ? StoredValue(FChosenPosition) : (*FValueList)[first]);
    if (listed.size() == 1 || !GetDict()) return true;
    // As for one option: /V the values the options store, /I their
    // positions in /Opt, every entry counted.
    auto values = std::make_unique<TqzPDArray>();
    auto positions = std::make_unique<TqzPDArray>();
    for (int32_t i : listed) {
        const int32_t position = i < static_cast<int32_t>(opt.size()) ? opt[static_cast<size_t>(i)] : -1;
        values->Add(MakePDFTextString(position >= 0 ? StoredValue(position) : (*FValueList)[static_cast<size_t>(i)]));
        if (position >= 0) positions->Add(std::make_unique<TqzPDInteger>(position));
    }
    PutEntry("V", std::move(values));
    // Options /Opt does not hold (added to the lists alone) have no position.
    if (positions->GetLength() == static_cast<int32_t>(listed.size())) PutEntry("I", std::move(positions));
    else if (TqzPDDictionary* dict = GetDict(); dict->LookupRefObj("I")) {
        dict->Remove("I");
        dict->SetIsChanged(true);
    }
    return true;
}
