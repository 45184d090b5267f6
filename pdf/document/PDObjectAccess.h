#pragma once
// Typed looks at PDF values for the navigation elements (destinations,
// file specs, actions, outline items): each answers nullptr or a
// default for a value of another kind, so hostile files read as "absent".

#include "PDArray.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDString.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TqzPDDocument;

inline TqzPDDictionary* AsPDDict(TqzPDBaseObject* AObject) { return PDAs<TqzPDDictionary>(AObject); }
inline TqzPDArray* AsPDArray(TqzPDBaseObject* AObject) { return PDAs<TqzPDArray>(AObject); }
inline TqzPDString* AsPDString(TqzPDBaseObject* AObject) { return PDAs<TqzPDString>(AObject); }
inline TqzPDName* AsPDName(TqzPDBaseObject* AObject) { return PDAs<TqzPDName>(AObject); }
inline TqzPDBoolean* AsPDBoolean(TqzPDBaseObject* AObject) { return PDAs<TqzPDBoolean>(AObject); }

// The bytes a string holds (a hex string decoded), else empty.
inline std::string PDStringBytes(TqzPDBaseObject* AObject) {
    TqzPDString* s = AsPDString(AObject);
    if (!s) return {};
    if (!s->IsHexString()) return s->GetString();
    std::string bytes;
    HexTextToBytes(s->GetString(), bytes);
    return bytes;
}

// A text string as UTF-8: UTF-16BE with its mark is converted; other
// bytes come back as they are.
inline std::string PDTextBytes(TqzPDBaseObject* AObject) {
    std::string bytes = PDStringBytes(AObject);
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF)
        return WideStrToUTF8(UTF16BEToWideStr(bytes));
    return bytes;
}

// Sets a string entry of ADict to the text AText (UTF-8), written as a text
// string: PDFDocEncoding when every character has a code there, else
// UTF-16BE with its mark. Whatever string was there is replaced (one named
// by reference stays as it was for whoever else names it).
void SetPDTextEntry(TqzPDDictionary& ADict, std::string_view AKey, std::string_view AText);
// Sets a boolean entry: an existing boolean changes in place, anything else
// is replaced by a new boolean.
void SetPDBoolEntry(TqzPDDictionary& ADict, std::string_view AKey, bool AValue);
// The value of AKey in ADict, made ADict's own before it is written into:
// a value named by reference (which other dictionaries may name too: many
// widgets share one /MK, annotations one /BS or /Rect) is replaced by a
// direct copy of it first. A stream stays as it is; nullptr without the
// entry.
TqzPDBaseObject* PDOwnEntry(TqzPDDictionary& ADict, std::string_view AKey);
// The entry an element's object was read from (a link's /A, an
// attachment's /FS). An object named by reference may be named by other
// entries too: before the element first writes into it, the entry gets a
// direct copy of its own to write into (copy on write), so the others keep
// what they named.
struct TqzPDOwnerSlot {
    TqzPDDictionary* Holder = nullptr;  // not owned
    std::string Key;
    // The object to write into: AObject itself, or the entry's own copy
    // of it when the entry names AObject by reference. Once owned, AObject
    // is given as it is.
    TqzPDBaseObject* Own(TqzPDBaseObject* AObject);
};
// The object numbers of an indirect object as a new reference.
TqzPDObjectPtr MakePDRef(const TqzPDBaseObject& AObject);

// A dictionary written directly inside an array or another dictionary
// lives only as long as that slot holds it: replacing the array (a page
// tree written back, /Annots renewed) or the entry (an outline item
// relinked) frees it under every page, annotation or outline item that
// points at it. Such an element's dictionary therefore gets an object
// number of its own when it is loaded, and the slot a reference to it (the
// dictionary object itself moves into the document's object table, so a
// pointer taken to it before stays good), as qpdf does with a page written
// into /Kids. Both give the dictionary now in the
// slot, numbered, or nullptr when the slot holds no dictionary; one that
// is numbered already is given as it is.
TqzPDDictionary* PDIndirectDictAt(TqzPDDocument& ADoc, TqzPDArray& AHolder, int32_t AIndex);
TqzPDDictionary* PDIndirectDictEntry(TqzPDDocument& ADoc, TqzPDDictionary& AHolder, std::string_view AKey);
