#pragma once
// Names for resources added to a page: "QV", a part for the kind and a
// random number below 2147483647, one not yet used for that kind in the
// resources. The random numbers come from a source the caller can replace
// (tests give a fixed sequence); the default is one generator for the
// process, seeded once.

#include <cstdint>
#include <functional>
#include <string>

class TqzPDDictionary;

enum class TqzResourceKind : uint8_t { ExtGState, ColorSpace, Pattern, Shading, XObject, Font, ProcSet, Properties };

using TqzRandomSource = std::function<uint32_t()>;

// The process-wide source.
const TqzRandomSource& DefaultRandomSource();
// AResources: the /Resources dictionary in force (may be nullptr).
std::string NewResourceName(TqzPDDictionary* AResources, TqzResourceKind AKind, const TqzRandomSource& ARandom);
