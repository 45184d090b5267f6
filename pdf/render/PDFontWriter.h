#pragma once
// Helpers the font writers share: new PDF objects numbered from the
// document's last object number, and descriptor values of the standard
// fonts.

#include "PDBaseObject.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TqzPDDictionary;
class TqzPDDocumentServices;

// Takes the next object number of ADoc (1 up without a document) for AObject
// and appends it to AObjects; returns the object.
TqzPDBaseObject* AddNewObject(TqzPDDocumentServices* ADoc, std::vector<TqzPDObjectPtr>& AObjects,
                              TqzPDObjectPtr AObject);

// An indirect reference to an object that has its number.
TqzPDObjectPtr RefTo(const TqzPDBaseObject* AObject);

// Descriptor flags of a standard font from its name: FixedPitch for
// Courier, Serif for Times, Symbolic for Symbol and ZapfDingbats (else
// Nonsymbolic), Italic for the oblique and italic faces.
uint32_t StandardFontFlags(std::string_view AName);

void AddName(TqzPDDictionary& ADict, std::string_view AKey, std::string_view AName);
void AddInt(TqzPDDictionary& ADict, std::string_view AKey, int32_t AValue);
void AddReal(TqzPDDictionary& ADict, std::string_view AKey, double AValue);
