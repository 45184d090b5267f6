/*
 * Works out what each entry of a choice field stores and which entries its current values choose.
 * Both public functions rebuild the filtered /Opt list on each call and keep nothing between
 * calls. An index in that list is taken to be the index of the field's option text, so the filter
 * here must accept the same entries as the field does.
 */
#include "qzChoiceEntries.h"

#include "PDChoiceField.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDObjectAccess.h"

#include <algorithm>

namespace {

TqzPDArray* OptOf(TqzPDFormChoiceBox& AField) {
    TqzPDDictionary* dict = AField.GetDict();
    return dict ? AsPDArray(dict->LookUp("Opt")) : nullptr;
}

// The /Opt entries that are options (a text, or an [export display] pair
// of texts), with their positions in /Opt, as the field lists them.
struct TEntry {
    int32_t Position;
    std::string Stored;
};
std::vector<TEntry> Entries(TqzPDFormChoiceBox& AField) {
    std::vector<TEntry> out;
    TqzPDArray* opt = OptOf(AField);
    for (int32_t i = 0; opt && i < opt->GetLength(); ++i) {
        TqzPDBaseObject* e = opt->Get(i);
        if (TqzPDArray* pair = AsPDArray(e)) {
            // A skipped entry still uses up its place in /Opt: with [(a) 5 (b)] the list holds
            // positions 0 and 2 at indexes 0 and 1.
            if (pair->GetLength() != 2 || !AsPDString(pair->Get(0)) || !AsPDString(pair->Get(1))) continue;
            out.push_back({i, PDFTextToUTF8(PDStringBytes(pair->Get(0)))});
        } else if (AsPDString(e)) {
            out.push_back({i, PDFTextToUTF8(PDStringBytes(e))});
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ChoiceEntryValues(TqzPDFormChoiceBox& AField) {
    const int32_t count = AField.GetOptionCount();
    std::vector<std::string> out;
    // A negative count cast to size_t would ask for an enormous reserve.
    out.reserve(static_cast<size_t>(std::max(count, 0)));
    const std::vector<TEntry> entries = Entries(AField);
    // Options added to the lists alone (no /Opt behind them) store their text.
    for (int32_t i = 0; i < count; ++i)
        out.push_back(i < static_cast<int32_t>(entries.size()) ? entries[static_cast<size_t>(i)].Stored
                                                                : AField.GetOptions(i));
    return out;
}

std::vector<int32_t> ChosenChoiceEntries(TqzPDFormChoiceBox& AField) {
    const std::vector<std::string> values = AField.GetSelectedValues();
    if (values.empty()) return {};
    const std::vector<std::string> stored = ChoiceEntryValues(AField);
    const std::vector<TEntry> entries = Entries(AField);
    // /I: the positions in /Opt of the chosen entries, as listed indices.
    std::vector<int32_t> named;
    // /I counts places in /Opt, so each number is translated to a list index; in the example
    // above, 2 becomes 1. Stopping at stored.size() keeps the later stored[e] lookups in range.
    if (TqzPDDictionary* dict = AField.GetDict())
        if (TqzPDArray* indices = AsPDArray(dict->LookUp("I")))
            for (int32_t k = 0; k < indices->GetLength(); ++k)
                if (auto* n = PDAs<TqzPDInteger>(indices->Get(k)))
                    for (size_t e = 0; e < entries.size() && e < stored.size(); ++e)
                        if (entries[e].Position == n->GetValue()) named.push_back(static_cast<int32_t>(e));
    std::vector<int32_t> out;
    for (const std::string& v : values) {
        int32_t found = -1;
        // An entry already taken is passed over, so equal values claim different entries: with
        // stored a, a, values a, a and /I [1], the first takes 1 and the second falls through to
        // 0.
        for (const int32_t e : named)
            if (stored[static_cast<size_t>(e)] == v && std::find(out.begin(), out.end(), e) == out.end()) {
                found = e;
                break;
            }
        for (size_t e = 0; found < 0 && e < stored.size(); ++e)
            if (stored[e] == v && std::find(out.begin(), out.end(), static_cast<int32_t>(e)) == out.end())
                found = static_cast<int32_t>(e);
        // This search ignores what is already taken, so a repeat is dropped below.
        for (int32_t e = 0; found < 0 && e < AField.GetOptionCount(); ++e)
            if (AField.GetOptions(e) == v) found = e;
        if (found >= 0 && std::find(out.begin(), out.end(), found) == out.end()) out.push_back(found);
    }
    std::sort(out.begin(), out.end());
    return out;
}
