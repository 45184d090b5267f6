#pragma once
// Typed looks at PDF values. Each answers nullptr or a default for a value of
// another kind, so a hostile file reads as "absent" and callers need no
// runtime cast. The kind is asked of the value itself (IsDict, IsArray, ...),
// which every kind answers for itself and for what derives from it.
// Dictionaries and arrays offer the same looks at their entries
// (NumberOr, DictEntry, NumberAt, DictAt, ...).

#include "PDBaseObject.h"
#include "PDBoolean.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReal.h"

#include <cstdint>
#include <memory>
#include <string>

class TqzPDArray;
class TqzPDCommand;
class TqzPDDictionary;
class TqzPDIndirectRef;
class TqzPDNull;
class TqzPDStream;
class TqzPDString;

// The one way to read a number from a PDF object: an integer or a real gives
// true and its value; anything else (or nothing) false, AValue untouched.
inline bool PDNumberValue(const TqzPDBaseObject* AObject, double& AValue) {
    if (!AObject) return false;
    if (AObject->IsInteger()) {
        AValue = static_cast<double>(static_cast<const TqzPDInteger*>(AObject)->GetValue64());
        return true;
    }
    if (AObject->IsReal()) {
        AValue = static_cast<const TqzPDReal*>(AObject)->GetValue();
        return true;
    }
    return false;
}
// The value of a number (integer or real), else ADefault.
inline double PDNumberOr(const TqzPDBaseObject* AObject, double ADefault) {
    double value = ADefault;
    return PDNumberValue(AObject, value) ? value : ADefault;
}
// True and the value when AObject is an integer (its low 32 bits, as a
// signed number); false for anything else (reals included).
inline bool PDIntegerValue(const TqzPDBaseObject* AObject, int32_t& AValue) {
    if (!AObject || !AObject->IsInteger()) return false;
    AValue = static_cast<const TqzPDInteger*>(AObject)->GetValue();
    return true;
}
// The value of an integer, else ADefault.
inline int32_t PDIntegerOr(const TqzPDBaseObject* AObject, int32_t ADefault) {
    int32_t value = ADefault;
    return PDIntegerValue(AObject, value) ? value : ADefault;
}
// A boolean's value, else ADefault.
inline bool PDBoolOr(const TqzPDBaseObject* AObject, bool ADefault) {
    return AObject && AObject->IsBoolean() ? static_cast<const TqzPDBoolean*>(AObject)->GetValue() : ADefault;
}
// A name's decoded text, else the empty string.
inline const std::string& PDNameOrEmpty(const TqzPDBaseObject* AObject) {
    static const std::string kEmpty;
    return AObject && AObject->IsName() ? static_cast<const TqzPDName*>(AObject)->GetValue() : kEmpty;
}

// Whether AObject is of kind T.
template <class T> bool PDIsKind(const TqzPDBaseObject& AObject);
template <> inline bool PDIsKind<TqzPDBoolean>(const TqzPDBaseObject& AObject) { return AObject.IsBoolean(); }
template <> inline bool PDIsKind<TqzPDInteger>(const TqzPDBaseObject& AObject) { return AObject.IsInteger(); }
template <> inline bool PDIsKind<TqzPDReal>(const TqzPDBaseObject& AObject) { return AObject.IsReal(); }
template <> inline bool PDIsKind<TqzPDString>(const TqzPDBaseObject& AObject) { return AObject.IsString(); }
template <> inline bool PDIsKind<TqzPDName>(const TqzPDBaseObject& AObject) { return AObject.IsName(); }
template <> inline bool PDIsKind<TqzPDNull>(const TqzPDBaseObject& AObject) { return AObject.IsNull(); }
template <> inline bool PDIsKind<TqzPDArray>(const TqzPDBaseObject& AObject) { return AObject.IsArray(); }
template <> inline bool PDIsKind<TqzPDDictionary>(const TqzPDBaseObject& AObject) { return AObject.IsDict(); }
template <> inline bool PDIsKind<TqzPDStream>(const TqzPDBaseObject& AObject) { return AObject.IsStream(); }
template <> inline bool PDIsKind<TqzPDIndirectRef>(const TqzPDBaseObject& AObject) { return AObject.IsIndirectRef(); }
template <> inline bool PDIsKind<TqzPDCommand>(const TqzPDBaseObject& AObject) { return AObject.IsCommand(); }

// AObject as kind T, or nullptr when it is absent or of another kind (T's
// header must be included where this is used).
template <class T> T* PDAs(TqzPDBaseObject* AObject) {
    return AObject && PDIsKind<T>(*AObject) ? static_cast<T*>(AObject) : nullptr;
}
template <class T> const T* PDAs(const TqzPDBaseObject* AObject) {
    return AObject && PDIsKind<T>(*AObject) ? static_cast<const T*>(AObject) : nullptr;
}
template <class T> T* PDAs(const TqzPDObjectPtr& AObject) { return PDAs<T>(AObject.get()); }
template <class T> T* PDAs(const std::shared_ptr<TqzPDBaseObject>& AObject) { return PDAs<T>(AObject.get()); }
