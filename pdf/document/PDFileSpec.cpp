/*
 * Gives one interface to a file spec that is a string, a dictionary or not yet backed by any
 * object. Dict tells the forms apart: getters refresh the members from the dictionary when there
 * is one, and setters first go through OwnDict, then update the member too. With no object behind
 * it, the spec simply holds the values it was given.
 */
#include "PDFileSpec.h"

#include "PDAnnot.h"
#include "PDDocInfo.h"
#include "PDObjectAccess.h"
#include "PDStream.h"

TqzPDFileSpec::TqzPDFileSpec(TqzPDBaseObject* AFileSpecObj) {
    FBaseObject = AFileSpecObj;
    // /EF is looked up only here; GetIsEmbedded and GetEmbeddedFileStream both work from this
    // pointer.
    if (TqzPDDictionary* d = Dict()) FEFObj = AsPDDict(d->LookUp("EF"));
}

TqzPDDictionary* TqzPDFileSpec::Dict() const { return AsPDDict(FBaseObject); }

TqzPDDictionary* TqzPDFileSpec::OwnDict() {
    // Own may hand back a different object, so FBaseObject is replaced and Dict is evaluated anew.
    // A setter must write through the returned pointer, not one taken from Dict earlier.
    if (Dict()) FBaseObject = FOwner.Own(FBaseObject);
    return Dict();
}

const std::string& TqzPDFileSpec::GetFileName() {
    if (TqzPDDictionary* d = Dict()) {
        // /UF is the Unicode form, read first as every reader does; /F is
        // the one older readers know.
        for (const char* key : {"UF", "F"})
            if (AsPDString(d->LookUp(key))) {
                // The first key holding a string wins even if that string is empty; with neither,
                // the stored name stays.
                FFileName = PDFStringToUTF8(d->LookUp(key));
                break;
            }
    } else if (AsPDString(FBaseObject)) {
        FFileName = PDFStringToUTF8(FBaseObject);
    }
    return FFileName;
}

void TqzPDFileSpec::SetFileName(std::string_view Value) {
    // The name is text: written alike into /UF and /F (an ASCII name is the
    // same bytes in both; any other is a text string older readers decode
    // the same way), so no reader finds an older name.
    if (TqzPDDictionary* d = OwnDict()) {
        SetPDTextEntry(*d, "UF", Value);
        SetPDTextEntry(*d, "F", Value);
    } else if (TqzPDString* s = AsPDString(FBaseObject)) {
        // A temporary string object picks the encoding; its bytes and hex flag are then copied
        // together into the wrapped string, which stays the same object for whatever refers to it.
        const auto text = MakePDFTextString(Value);
        const auto* encoded = AsPDString(text.get());
        s->SetIsHex(encoded->IsHexString());
        s->SetString(encoded->GetString());
        s->SetIsChanged(true);
    }
    FFileName = Value;
}

const std::string& TqzPDFileSpec::GetDescription() {
    if (FDescription.empty())
        if (TqzPDDictionary* d = Dict()) FDescription = PDFStringToUTF8(d->LookUp("Desc"));
    return FDescription;
}

void TqzPDFileSpec::SetDescription(std::string_view Value) {
    if (TqzPDDictionary* d = OwnDict()) SetPDTextEntry(*d, "Desc", Value);
    FDescription = Value;
}

TqzPDFileSystem TqzPDFileSpec::GetFileSystem() {
    // Only the name URL changes the member; anything else returns the value already stored.
    if (TqzPDDictionary* d = Dict())
        if (TqzPDName* n = AsPDName(d->LookUp("FS")); n && n->GetValue() == "URL") FFileSystem = TqzPDFileSystem::fsURL;
    return FFileSystem;
}

void TqzPDFileSpec::SetFileSystem(TqzPDFileSystem Value) {
    if (TqzPDDictionary* d = OwnDict()) {
        if (Value == TqzPDFileSystem::fsURL) d->SetKeyValue("FS", std::make_unique<TqzPDName>("URL"));
        else d->Remove("FS");
        d->SetIsChanged(true);
    }
    FFileSystem = Value;
}

bool TqzPDFileSpec::GetIsVolatile() {
    if (TqzPDDictionary* d = Dict())
        if (TqzPDBoolean* b = AsPDBoolean(d->LookUp("V"))) FIsVolatile = b->GetValue();
    return FIsVolatile;
}

void TqzPDFileSpec::SetIsVolatile(bool Value) {
    if (TqzPDDictionary* d = OwnDict()) SetPDBoolEntry(*d, "V", Value);
    FIsVolatile = Value;
}

bool TqzPDFileSpec::GetIsEmbedded() {
    // Over a wrapped object /EF decides and overrides SetIsEmbedded; the flag set by hand counts
    // only without one.
    if (FBaseObject) FIsEmbedded = FEFObj != nullptr;
    return FIsEmbedded;
}

TqzPDStream* TqzPDFileSpec::GetEmbeddedFileStream() {
    // A stream found earlier or given by SetEmbeddedFileStream is returned without another lookup.
    if (FBaseObject && !FEmbeddedStream && FEFObj) {
        TqzPDBaseObject* f = FEFObj->LookUp("F");
        if (f && f->IsStream()) FEmbeddedStream = static_cast<TqzPDStream*>(f);
    }
    return FEmbeddedStream;
}
