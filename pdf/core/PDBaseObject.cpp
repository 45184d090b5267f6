/*
 * Supplies the value family's defaults: name, command and dictionary matches fail unless a kind
 * overrides them, and the type is found by asking the virtual Is tests in turn.
 */
#include "PDBaseObject.h"


bool TqzPDBaseObject::IsName(std::string_view) const { return false; }
bool TqzPDBaseObject::IsCommand(std::string_view) const { return false; }
bool TqzPDBaseObject::IsDict(std::string_view) const { return false; }

void TqzPDBaseObject::AssignNumbers(const TqzPDBaseObject* ASourceObj) {
    if (!ASourceObj) return;
    FObjNumber = ASourceObj->FObjNumber;
    FGenNumber = ASourceObj->FGenNumber;
    // A direct generation is stored as 65535 plus this flag; without the flag the copy would
    // report 65535 instead of kDirect. The changed and written marks stay the target's own.
    FGenIsDirect = ASourceObj->FGenIsDirect;
}

void TqzPDBaseObject::Assign(TqzPDBaseObject* ASourceObj) { AssignNumbers(ASourceObj); }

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
    // Indexed by the enum value, so the names must keep the order of TqzPDObjTypes: otCommand is 5
    // and gives "command".
    return kNames[GetType()];
}
