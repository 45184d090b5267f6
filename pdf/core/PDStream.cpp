/*
 * Pairs a data stream with a dictionary and forwards reading, writing and seeking to the stream.
 * Reset throws when the stream is missing, while the other forwarding calls quietly do without it.
 * Window operations depend on a run-time check of the stream's type. Clone shares both parts,
 * whereas Assign shares the data but builds a dictionary of its own.
 */
#include "PDStream.h"

#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDDictionary.h"

#include <vector>

TqzPDStream::TqzPDStream(TqzStreamRef AStream, std::shared_ptr<TqzPDDictionary> ADict,
                         uint32_t AObjNumber, uint32_t AGenNumber)
    : TqzPDBaseObject(AObjNumber, AGenNumber), FStream(std::move(AStream)), FDict(std::move(ADict)) {
    // The dictionary must exist before the next line asks it for its document.
    if (!FDict) FDict = std::make_shared<TqzPDDictionary>();
    FParentDoc = FDict->GetParentDoc();
}

TqzPDStream::TqzPDStream(TqzStreamRef AStream, std::shared_ptr<TqzPDDictionary> ADict)
    : TqzPDStream(std::move(AStream), std::move(ADict), kDirect, kDirect) {}

TqzPDStream::TqzPDStream(TqzPDObjectSource* AParentDoc)
    : FDict(std::make_shared<TqzPDDictionary>(AParentDoc)), FParentDoc(AParentDoc) {}

TqzPDStream::~TqzPDStream() = default;

TqzPDObjectPtr TqzPDStream::Clone() {
    auto copy = std::make_unique<TqzPDStream>(FStream, FDict, FObjNumber, GetGenNumber());
    // The constructor took the document from the dictionary, which can differ from the one set by
    // SetParentDoc. The data stream is shared, so reading through the copy also moves the
    // original's position.
    copy->FParentDoc = FParentDoc;
    return copy;
}

void TqzPDStream::Assign(TqzPDBaseObject* ASourceObj) { AssignFrom(ASourceObj, 0); }

void TqzPDStream::AssignFrom(TqzPDBaseObject* ASourceObj, int ADepth) {
    AssignNumbers(ASourceObj);
    if (!ASourceObj || !ASourceObj->IsStream()) return;
    auto* src = static_cast<TqzPDStream*>(ASourceObj);
    FStream = src->FStream ? TqzStreamRef::share(src->FStream->GetBaseStream()) : TqzStreamRef();
    // The new dictionary is given this object's document, not the source's, and is filled before
    // it replaces FDict. An exception during the copy thus leaves the old dictionary in place, and
    // clones that share the old one keep it.
    auto dict = std::make_shared<TqzPDDictionary>(FParentDoc);
    if (src->FDict) AssignPDObject(dict.get(), src->FDict.get(), ADepth + 1);
    FDict = std::move(dict);
}

void TqzPDStream::SetDict(std::shared_ptr<TqzPDDictionary> ADict) { FDict = std::move(ADict); }

bool TqzPDStream::Isof(std::string_view ADictType) const {
    return FDict && FDict->IsDict(ADictType);
}

TqzBaseStream* TqzPDStream::Window() const { return dynamic_cast<TqzBaseStream*>(FStream.get()); }

int TqzPDStream::GetChar() { return FStream ? FStream->GetChar() : -1; }

int TqzPDStream::LookChar() { return FStream ? FStream->LookChar() : -1; }

void TqzPDStream::Reset() {
    if (!FStream) throw ExInvalidStream();
    try {
        FStream->Reset();
    } catch (const std::exception&) {
        // Callers see one exception type whatever the stream threw, provided that it derives from
        // std::exception.
        throw ExInvalidStream();
    }
}

void TqzPDStream::Close() {
    if (FStream) FStream->Close();
}

int64_t TqzPDStream::GetPosition() { return FStream ? FStream->GetPosition() : 0; }

void TqzPDStream::SetPosition(int64_t Offset, TSeekOrigin Origin) {
    if (FStream) FStream->SetPosition(Offset, Origin);
}

uint32_t TqzPDStream::Read(std::span<uint8_t> Buffer) { return FStream ? FStream->Read(Buffer) : 0; }

uint32_t TqzPDStream::Read(std::string& Buffer, uint32_t Count) {
    return FStream ? FStream->Read(Buffer, Count) : 0;
}

uint32_t TqzPDStream::Write(std::span<const uint8_t> Buffer) {
    return FStream ? FStream->Write(Buffer) : 0;
}

uint32_t TqzPDStream::Write(std::string_view Buffer) { return FStream ? FStream->Write(Buffer) : 0; }

std::string TqzPDStream::ReadLine(int32_t Count) {
    if (Count <= 0) return {};
    // The result has Count characters even without a data stream: ReadLine(5) then gives five zero
    // bytes, so its length does not tell how much was read.
    std::string line(static_cast<size_t>(Count), '\0');
    if (FStream)
        FStream->ReadLine(std::span<uint8_t>(reinterpret_cast<uint8_t*>(line.data()), line.size()),
                          Count);
    return line;
}

int64_t TqzPDStream::GetStart() {
    TqzBaseStream* w = Window();
    // A result of 0 can mean a window at the start or no window at all.
    return w ? w->GetStart() : 0;
}

void TqzPDStream::MoveStart(int64_t Delta) {
    if (TqzBaseStream* w = Window()) w->MoveStart(Delta);
}

std::unique_ptr<TqzPDStream> TqzPDStream::MakeSubStream(int64_t AStart, int64_t ALength,
                                                        bool ALimited,
                                                        std::shared_ptr<TqzPDDictionary> ADict) {
    TqzBaseStream* w = Window();
    if (!w) return nullptr;
    TqzRef<TqzBaseStream> sub = w->MakeSubStream(AStart, ALength, ALimited);
    if (!sub) return nullptr;
    auto result = std::make_unique<TqzPDStream>(TqzStreamRef(std::move(sub)), std::move(ADict));
    // The constructor took the document from ADict; the new object gets this one's document
    // instead.
    result->FParentDoc = FParentDoc;
    return result;
}
