#pragma once
// Opens a PDF file (or any platform stream) and reads its cross-reference
// data; objects are then fetched one by one through it.

#include "FileStream.h"
#include "PDXRef.h"

#include <filesystem>
#include <memory>

class TqzPDDictionary;

class TqzPDReader : public TqzObject {
public:
    explicit TqzPDReader(TqzPDObjectSource* AParentDoc) : FParentDoc(AParentDoc) {}

    // ExFileNotFound when the file does not exist, ExFileOpenError when it
    // cannot be opened; then LoadFromStream.
    void LoadFromFile(const std::filesystem::path& Filename);
    // Reads the cross-reference chain (exceptions of the reader pass through).
    void LoadFromStream(std::shared_ptr<TqzPlatformStream> Stream);
    // Object ObjectNumber, owned by the caller, or nullptr.
    TqzPDObjectPtr Fetch(uint32_t ObjectNumber);
    // A clone of the trailer dictionary, or nullptr.
    std::unique_ptr<TqzPDDictionary> GetTrailer();
    TqzPDXRef* GetXRef() const { return FXRef.get(); }
    TqzPlatformStream* GetFileStream() const { return FFile.get(); }
    const std::shared_ptr<TqzPlatformStream>& GetSharedFileStream() const { return FFile; }

private:
    std::unique_ptr<TqzPDXRef> FXRef;
    TqzRef<TqzFileStream> FStream;
    std::shared_ptr<TqzPlatformStream> FFile;
    TqzPDObjectSource* FParentDoc;
};
