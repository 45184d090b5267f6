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
#include "PDSaveFlags.h"
#include "PlatformStream.h"
#include "qzObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TqzEncrypt;
class TqzPDBaseDoc;
class TqzPDDictionary;
class TqzPDXRef;
class TqzFileStream;
class TqzStream;
struct TqzSigningPlan;

class TqzPDWriter : public TqzObject {
public:
    // Options: what this save writes (the document's save options).
    TqzPDWriter(TqzPDBaseDoc* ParentDoc, TqzPDSaveOptions Options);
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
    struct TSave;
    // The whole save into AOut (a window on Stream); returns the bytes
    // written. Its steps, in order:
    int64_t WriteDocument(TqzPlatformStream* Stream, TqzStream* AOut);
    // Full or incremental, the output's encryption, the signing plan;
    // failures that must come before anything is written.
    void PlanSave(TSave& ASave);
    void PlanEncryption(TSave& ASave);
    // The loaded file copied, then every object changed or made since.
    void WriteIncrementalBody(TSave& ASave);
    // Header, then everything reachable from the trailer, renumbered.
    void WriteFullBody(TSave& ASave);
    bool KeepsLoadedEncryption(const TSave& ASave) const;
    void WriteHeader();
    void PrepareIncrementalSave();
    // The new encryption dictionary and /ID; returns its number.
    uint32_t BuildEncryptDict(const TqzEncrypt& AEncoder);
    // The trailer's object under AKey written (a full save, or a direct
    // dictionary) and numbered; AGen receives the generation to name it by.
    uint32_t WriteTrailerTarget(const TSave& ASave, std::string_view AKey, bool AClear, uint32_t& AGen);
    // A number for an object an update adds, past every number in use.
    uint32_t NewUpdateNumber(const TSave& ASave);
    // Cross-reference table or stream, trailer, "startxref" and the marker.
    void WriteXRefAndTrailer(const TSave& ASave);
    uint32_t TrailerSize(const TSave& ASave) const;
    void PutTrailerEntries(const TSave& ASave);
    // Fills the reserved signature dictionary of the written output and
    // signs its byte ranges (AStart: where the output begins in AStream).
    void SignInPlace(TqzPlatformStream& AStream, int64_t AStart, const TqzSigningPlan& APlan);

    std::string FEOFBytes = "%%EOF";
    TqzPlatformStream* FFile = nullptr;
    std::unique_ptr<TqzPDXRef> FXRef;
    TqzPDBaseDoc* FParentDoc;
    TqzPDSaveOptions FOptions;
    std::unique_ptr<TqzPDObjectWriter> FObjects;
};
