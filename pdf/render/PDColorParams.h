#pragma once
// Reading the parameters of the calibrated and Lab spaces: fixed-length
// number arrays in their dictionary.

#include "PDDictionary.h"

#include <array>
#include <string_view>

// The array under AKey when it has exactly N elements (an element that is
// not a number gives 0); ADefault when the key is absent; zeros when it is
// present in any other form.
template <size_t N>
std::array<double, N> ReadNumberArray(TqzPDDictionary* ADict, std::string_view AKey,
                                      const std::array<double, N>& ADefault);

// The dictionary at element 1 of a colour-space array, or nullptr.
TqzPDDictionary* ColorSpaceParamDict(TqzPDBaseObject* ABaseObject);

extern template std::array<double, 3> ReadNumberArray<3>(TqzPDDictionary*, std::string_view,
                                                         const std::array<double, 3>&);
extern template std::array<double, 4> ReadNumberArray<4>(TqzPDDictionary*, std::string_view,
                                                         const std::array<double, 4>&);
extern template std::array<double, 9> ReadNumberArray<9>(TqzPDDictionary*, std::string_view,
                                                         const std::array<double, 9>&);
