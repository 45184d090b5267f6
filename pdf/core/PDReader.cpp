/*
 * Turns a path or an open stream into a cross-reference table, then hands out objects and the
 * trailer through it. Both ways of loading end in LoadFromStream; until it has run, Fetch and
 * GetTrailer give nullptr.
 */
#include "PDReader.h"

#include "PDBaseExceptions.h"
#include "PDDictionary.h"

#include <system_error>

void TqzPDReader::LoadFromFile(const std::filesystem::path& Filename) {
    std::error_code ec;
    // With the error_code overload a failed check returns false instead of throwing, so it too
    // ends as ExFileNotFound.
    if (!std::filesystem::exists(Filename, ec)) throw ExFileNotFound();
    std::shared_ptr<TqzPlatformStream> file;
    try {
        file = std::make_shared<TqzPlatformFileStream>(Filename, TqzPlatformFileStream::fmOpenRead);
    } catch (const std::system_error&) {
        throw ExFileOpenError();
    }
    LoadFromStream(std::move(file));
}

void TqzPDReader::LoadFromStream(std::shared_ptr<TqzPlatformStream> Stream) {
    FFile = std::move(Stream);
    FStream = TqzMakeRef<TqzFileStream>(FFile, 0, 0, false);
    FXRef = std::make_unique<TqzPDXRef>(FParentDoc, TqzBaseStreamRef(FStream));
    FXRef->GenerateTable();
}

TqzPDObjectPtr TqzPDReader::Fetch(uint32_t ObjectNumber) {
    if (!FXRef) return nullptr;
    TqzPDObjectPtr object = FXRef->Fetch(ObjectNumber);
    // An error token becomes nullptr here, so callers have one failure value to test.
    if (!object || object->IsError()) return nullptr;
    object->SetIsWritten(false);
    return object;
}

std::unique_ptr<TqzPDDictionary> TqzPDReader::GetTrailer() {
    if (!FXRef || !FXRef->GetTrailorDict()) return nullptr;
    // release() passes ownership of the clone to the returned pointer.
    return std::unique_ptr<TqzPDDictionary>(
        static_cast<TqzPDDictionary*>(FXRef->GetTrailorDict()->Clone().release()));
}
