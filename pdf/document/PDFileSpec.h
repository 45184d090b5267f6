#pragma once
// A file spec: a plain string naming a file, or a dictionary with
// the name (/F), a description, a file system, a volatility flag and maybe
// the file itself embedded (/EF /F). Getters read the wrapped object and
// keep what they read; setters write through to a wrapped object and keep
// the value. Names are the PDF's bytes; nothing here opens them.

#include "PDElement.h"
#include "PDObjectAccess.h"

#include <cstdint>
#include <string>
#include <string_view>

class TqzPDDictionary;
class TqzPDStream;

enum class TqzPDFileSystem : uint8_t { fsNone, fsURL };

class TqzPDFileSpec : public TqzPDElement {
public:
    TqzPDFileSpec() = default;
    // Over a string or a file dictionary (owned by the document).
    explicit TqzPDFileSpec(TqzPDBaseObject* AFileSpecObj);

    // A dictionary's /F, a string's own bytes, else the stored name.
    const std::string& GetFileName();
    // A dictionary gets /F replaced or added; a wrapped string takes the
    // new name as its bytes.
    void SetFileName(std::string_view Value);
    const std::string& GetDescription();
    void SetDescription(std::string_view Value);
    // /FS /URL reads fsURL; fsNone removes /FS.
    TqzPDFileSystem GetFileSystem();
    void SetFileSystem(TqzPDFileSystem Value);
    bool GetIsVolatile();
    void SetIsVolatile(bool Value);
    // True exactly when a wrapped dictionary had /EF.
    bool GetIsEmbedded();
    void SetIsEmbedded(bool Value) { FIsEmbedded = Value; }
    // The embedded file's stream object (/EF /F) when it is one, else
    // nullptr; its data decode through the stream's filters.
    TqzPDStream* GetEmbeddedFileStream();
    void SetEmbeddedFileStream(TqzPDStream* Value) { FEmbeddedStream = Value; }
    // The entry of AHolder the file spec was read from: the first setter
    // makes that entry's dictionary its own (copy on write).
    void SetOwnerEntry(TqzPDDictionary* AHolder, std::string_view AKey) { FOwner = {AHolder, std::string(AKey)}; }

private:
    TqzPDDictionary* Dict() const;
    // The dictionary the setters write into (see SetOwnerEntry).
    TqzPDDictionary* OwnDict();

    std::string FFileName;
    bool FIsVolatile = false;
    std::string FDescription;
    bool FIsEmbedded = false;
    TqzPDStream* FEmbeddedStream = nullptr;  // not owned
    TqzPDDictionary* FEFObj = nullptr;       // not owned
    TqzPDFileSystem FFileSystem = TqzPDFileSystem::fsNone;
    TqzPDOwnerSlot FOwner;
};
