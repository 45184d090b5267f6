#pragma once
// Writes a base document to a platform stream: in full (header, every object
// reachable from the trailer renumbered from 1, cross-reference table,
// trailer) or as an incremental update appended to a copy of the loaded
// file (only the objects changed or created since loading, each under its
// own number). Encryption follows the document: an encrypted document keeps
// its file key, /ID, /O, /U and /P unless new settings were given, which
// always makes a full save with new values. A document marked for signing
// is saved incrementally and its reserved signature dictionary is filled
// and signed in place.

#include "PDObjectWriter.h"
#include "PlatformStream.h"
#include "qzObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TqzPDBaseDoc;
class TqzPDDictionary;
class TqzPDXRef;
class TqzFileStream;

class TqzPDWriter : public TqzObject {
public:
    explicit TqzPDWriter(TqzPDBaseDoc* ParentDoc);
    ~TqzPDWriter() override;

    // ExInvalidFileName for an empty name. The file is written under a
    // temporary name in the target's folder, flushed and renamed over the
    // target; a failure leaves the target as it was.
    void SaveDocument(std::string_view Filename);
    // ExInvalidStream for nullptr. The stream is written from its current
    // position on (an incremental save copies the loaded file there first).
    // Write failures raise ExFileWriteError, signing failures ExSignError.
    void SaveDocument(TqzPlatformStream* Stream);

    TqzPlatformStream* GetFileStream() const { return FFile; }
    TqzPDXRef* GetXRef() const { return FXRef.get(); }
    // Whether the save under way has written the object that has this
    // number in the document.
    bool IsObjectWritten(uint32_t ObjectNumber) const;

    // The text of the end-of-file marker the save ends with.
    const std::string& GetEOFBytes() const { return FEOFBytes; }

private:
    // The whole save into AOut (a window on Stream); returns the bytes written.
    int64_t WriteDocument(TqzPlatformStream* Stream, class TqzStream* AOut);
    void WriteHeader();
    void PrepareIncrementalSave();
    void WriteTrailer(bool AIncremental, uint32_t ASize);
    void WriteXRefStream(bool AIncremental);

    std::string FEOFBytes = "%%EOF";
    TqzPlatformStream* FFile = nullptr;
    std::unique_ptr<TqzPDXRef> FXRef;
    TqzPDBaseDoc* FParentDoc;
    std::unique_ptr<TqzPDObjectWriter> FObjects;
};
