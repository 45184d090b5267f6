#include "PDFileSpec.h"

#include "PDObjectAccess.h"
#include "PDStream.h"

TqzPDFileSpec::TqzPDFileSpec(TqzPDBaseObject* AFileSpecObj) {
    FBaseObject = AFileSpecObj;
    if (TqzPDDictionary* d = Dict()) FEFObj = AsPDDict(d->LookUp("EF"));
}

TqzPDDictionary* TqzPDFileSpec::Dict() const { return AsPDDict(FBaseObject); }

const std::string& TqzPDFileSpec::GetFileName() {
    if (TqzPDDictionary* d = Dict()) {
        // /UF is the Unicode form; /F is the one every reader knows.
        if (AsPDString(d->LookUp("F"))) FFileName = PDTextBytes(d->LookUp("F"));
    } else if (AsPDString(FBaseObject)) {
        FFileName = PDTextBytes(FBaseObject);
    }
    return FFileName;
}

void TqzPDFileSpec::SetFileName(std::string_view Value) {
    if (TqzPDDictionary* d = Dict()) SetPDTextEntry(*d, "F", Value);
    else if (TqzPDString* s = AsPDString(FBaseObject)) {
        s->SetIsHex(false);
        s->SetString(std::string(Value));
        s->SetIsChanged(true);
    }
    FFileName = Value;
}

const std::string& TqzPDFileSpec::GetDescription() {
    if (FDescription.empty())
        if (TqzPDDictionary* d = Dict()) FDescription = PDTextBytes(d->LookUp("Desc"));
    return FDescription;
}

void TqzPDFileSpec::SetDescription(std::string_view Value) {
    if (TqzPDDictionary* d = Dict()) SetPDTextEntry(*d, "Desc", Value);
    FDescription = Value;
}

TqzPDFileSystem TqzPDFileSpec::GetFileSystem() {
    if (TqzPDDictionary* d = Dict())
        if (TqzPDName* n = AsPDName(d->LookUp("FS")); n && n->GetValue() == "URL") FFileSystem = TqzPDFileSystem::fsURL;
    return FFileSystem;
}

void TqzPDFileSpec::SetFileSystem(TqzPDFileSystem Value) {
    if (TqzPDDictionary* d = Dict()) {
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
    if (TqzPDDictionary* d = Dict()) SetPDBoolEntry(*d, "V", Value);
    FIsVolatile = Value;
}

bool TqzPDFileSpec::GetIsEmbedded() {
    if (FBaseObject) FIsEmbedded = FEFObj != nullptr;
    return FIsEmbedded;
}

TqzPDStream* TqzPDFileSpec::GetEmbeddedFileStream() {
    if (FBaseObject && !FEmbeddedStream && FEFObj) {
        TqzPDBaseObject* f = FEFObj->LookUp("F");
        if (f && f->IsStream()) FEmbeddedStream = static_cast<TqzPDStream*>(f);
    }
    return FEmbeddedStream;
}
