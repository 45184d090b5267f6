#include "PDBaseObject.h"

#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDObjectWriter.h"
#include "PDXRef.h"

bool TqzPDBaseObject::IsName(std::string_view) const { return false; }
bool TqzPDBaseObject::IsCommand(std::string_view) const { return false; }
bool TqzPDBaseObject::IsDict(std::string_view) const { return false; }

void TqzPDBaseObject::AssignNumbers(const TqzPDBaseObject* ASourceObj) {
    if (!ASourceObj) return;
    FObjNumber = ASourceObj->FObjNumber;
    FGenNumber = ASourceObj->FGenNumber;
    FGenIsDirect = ASourceObj->FGenIsDirect;
}

void TqzPDBaseObject::Assign(TqzPDBaseObject* ASourceObj) { AssignNumbers(ASourceObj); }

void TqzPDBaseObject::WriteBody(TqzPDObjectWriter&) {}

uint32_t TqzPDBaseObject::SaveToStream(TqzStream* Stream, bool OnlyChanged, TqzPDXRef* XRef) {
    if (!Stream) throw ExInvalidStream();
    if (IsCommand() || IsEOF() || IsError()) return 0;
    TqzPDBaseDoc* doc = XRef ? XRef->GetParentDoc() : nullptr;
    TqzPDObjectWriter writer(Stream, XRef, doc,
                             OnlyChanged ? TqzPDObjectWriter::TNumbering::Keep : TqzPDObjectWriter::TNumbering::Renumber,
                             OnlyChanged);
    if (doc) writer.SetCrypt(doc->GetLoadedCrypt());
    if (doc) writer.SetClearObject(doc->GetEncryptNum());
    writer.WriteRoot(this);
    writer.Flush();
    return static_cast<uint32_t>(writer.Written());
}

TqzPDObjTypes TqzPDBaseObject::GetType() const {
    if (IsBoolean()) return otBoolean;
    if (IsInteger()) return otInteger;
    if (IsReal()) return otReal;
    if (IsString()) return otString;
    if (IsName()) return otName;
    if (IsNull()) return otNull;
    if (IsArray()) return otArray;
    if (IsDict()) return otDict;
    if (IsStream()) return otStream;
    if (IsIndirectRef()) return otIndirectRef;
    if (IsCommand()) return otCommand;
    if (IsError()) return otError;
    if (IsEOF()) return otEOF;
    return otNone;
}

const char* TqzPDBaseObject::GetTypeName() const {
    static const char* const kNames[] = {"boolean", "integer", "real", "AnsiString", "name",
                                         "command", "null", "eof", "error", "array", "dict",
                                         "indirect ref", "stream", "none"};
    return kNames[GetType()];
}
