#pragma once
// The entries of a choice field (a list or combo box), each known by its
// index among the option texts and by what it stores when chosen (/V then
// holds it: a pair's export value, else the entry's text). Shown texts may
// repeat ("Same" storing a, "Same" storing b): only the index and the
// stored value tell such entries apart, so nothing here goes by text.

#include <cstdint>
#include <string>
#include <vector>

class TqzPDFormChoiceBox;

// What each entry stores, in the order of the option texts.
std::vector<std::string> ChoiceEntryValues(TqzPDFormChoiceBox& AField);
// The entries the field has chosen, ascending: for each value of /V the
// entry /I names where that entry stores it, else the first entry storing
// it, else the first whose text it is (a value stored as a text). Values
// that are no entry's are left out.
std::vector<int32_t> ChosenChoiceEntries(TqzPDFormChoiceBox& AField);
// An entry is chosen by its index itself (TqzPDFormChoiceBox::SelectOptions):
// no value names one of two entries that show and store the same text.
