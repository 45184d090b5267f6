#include "LazyFilterStream.h"

#include "PDFilterManager.h"

TqzLazyFilterStream::TqzLazyFilterStream(std::shared_ptr<TqzPDDictionary> ADict, TqzStreamRef ARaw)
    : FDict(ADict), FRaw(std::move(ARaw)) {}

TqzStream* TqzLazyFilterStream::Chain() {
    if (FChain) return FChain.get();
    std::shared_ptr<TqzPDDictionary> dict = FDict.lock();
    std::unique_ptr<TqzPDStream> decoded;
    if (dict) decoded = TqzPDFilterManager::GetFilter(dict, FRaw);
    // A /Filter that is neither a name nor an array leaves the data as it is.
    FChain = decoded && decoded->GetStream() ? TqzStreamRef::share(decoded->GetStream()) : FRaw;
    return FChain.get();
}

void TqzLazyFilterStream::Close() {
    if (!FChain) return;
    FChain->Close();
    if (FChain.get() != FRaw.get()) FChain = nullptr;
}
