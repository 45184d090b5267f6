#pragma once
// The parsed file behind a document: it owns the reader, holds the trailer,
// catalog, information and encryption dictionaries, checks the password once
// (keeping the file key), and is the object cache through which arrays and
// dictionaries resolve references. Every object fetched is cached under its
// number and belongs to the document; callers never free it.

#include "CryptOutput.h"
#include "CryptSettings.h"
#include "PDBaseObject.h"
#include "PDCollection.h"
#include "PDObjectSource.h"
#include "PDReader.h"
#include "PDSaveFlags.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class TqzPDDictionary;
class TqzPDWriter;

class TqzSignature {
public:
    std::u16string Author, ContactInfo, Location, Reason, Filter, PFXFileName, PFXPassWord, Subfilter;
    int32_t CerificationLevel = 0;
    double DateTime = 0;
};

class TqzPDBaseDoc : public TqzObject, public TqzPDObjectSource {
public:
    // The producer text of an information dictionary the document creates.
    static constexpr std::string_view kProducer = "Pendrake Varnello v 4.0";
    // GetLinearized looks at no more objects than this from the file start.
    static constexpr int kLinearizedSearch = 8;

    TqzPDBaseDoc();
    ~TqzPDBaseDoc() override;

    // Reads the cross-reference data and checks the password of an
    // encrypted file (ExInvalidPassword when it is wrong). Whatever the last
    // load left is dropped first; a load that fails leaves the document
    // empty.
    void LoadDocument(std::shared_ptr<TqzPlatformStream> Stream, std::string_view APassword);
    void LoadDocument(const std::filesystem::path& FileName, std::string_view APassword);

    // The indirect object with that number (cached), or nullptr.
    TqzPDBaseObject* GetObject(uint32_t ObjectNumber) override;
    TqzPDBaseObject* GetObject(std::string_view) { return nullptr; }
    // Registers a new indirect object; the document owns it from now on.
    TqzPDBaseObject* AddToCollection(TqzPDObjectPtr Value);
    // Whether the save under way has written object ObjectNumber (false
    // outside a save).
    bool IsObjectWritten(uint32_t ObjectNumber);
    TqzPDCollection* GetCollection();
    TqzPDReader* GetReader() const { return FReader.get(); }
    // The writer of the save under way, else nullptr.
    TqzPDWriter* GetWriter() const { return FWriter.get(); }

    TqzPDDictionary* GetTrailer();
    // Raises ExBadRootObj / ExNoPageTreeObj.
    TqzPDDictionary* GetDocRoot();
    TqzPDDictionary* GetDocInfo();
    TqzPDDictionary* GetEncrypt();
    TqzPDDictionary* GetLinearized();
    TqzPDBaseObject* GetHintTable() { return nullptr; }
    // The stored values of the /ID strings; unchanged without an /ID array.
    void GetDocID(std::string& InstanceID, std::string& PermanentID);
    void SetDocID(std::string_view InstanceID, std::string_view PermanentID);

    bool GetIsEncrypted() const { return FIsEncrypted; }
    bool GetIsOwner() const { return FIsOwner; }
    const std::string& GetPassword() const { return FPassword; }
    // The document's security values, with the file key once the password
    // was accepted.
    TqzEncryptionSettings* GetEncryptSettings() const { return FEncryptSettings.get(); }
    TqzEncryptionSettings* GetUserEncryptionSettings() const { return FUserEncryptionSettings.get(); }
    // New settings for the next save: it is then written in full, encrypted
    // with new /ID, /O, /U, /P and key when Value is enabled, in clear when
    // not. Without a call a save keeps the loaded encryption as it is.
    // nullptr is ignored.
    void SetUserEncryptionSettings(std::unique_ptr<TqzEncryptionSettings> Value);
    // Whether SetUserEncryptionSettings was called since loading.
    bool GetUserEncryptionChanged() const { return FUserEncryptionChanged; }
    TqzUserPermissions GetPermissions(TqzUserPermissions AUserPermissions);
    // How the loaded file encrypts strings and streams (disabled for an
    // unencrypted document).
    TqzPDOutputCrypt GetLoadedCrypt() const;
    // Number of the encryption dictionary (0 when none or direct).
    uint32_t GetEncryptNum() const { return FEncryptNum; }
    // Whether strings and streams of object ANum are encrypted in the file.
    bool ShouldDecrypt(uint32_t ANum) const override;
    const TqzEncryptionSettings* GetDecryption() const override {
        return FIsEncrypted ? FEncryptSettings.get() : nullptr;
    }

    // Saving. Incremental appends the changed objects to a copy of the
    // loaded file; otherwise the document is written in full, starting with
    // Header (its line end added when missing; empty: the loaded file's
    // header line; a newer version of the loaded file is kept). A document
    // marked for signing is always saved incrementally and signed
    // (ExSignError when signing fails). The options go to the writer of
    // each save.
    void SetSaveOptions(std::string_view Header, bool Incremental, bool Full, bool Copy, bool Linearize,
                        bool UniDirectional, bool UnCompressed, bool Compressed, bool KeepModDate);
    void SetSaveOptions(TqzPDSaveOptions Options) { FSaveOptions = std::move(Options); }
    const TqzPDSaveOptions& GetSaveOptions() const { return FSaveOptions; }
    // Writes the document to Stream from its current position; nullptr
    // raises ExInvalidStream, a failing write ExFileWriteError.
    void SaveDocument(TqzPlatformStream* Stream);
    // ExInvalidFileName for an empty name, ExFileCreateError when the file
    // cannot be made. The document is written to a temporary file in the
    // target's folder, flushed and renamed over the target, so a failed save
    // leaves an existing file as it was (the loaded file too: the reader
    // keeps reading the old one until the document is loaded again).
    void SaveDocument(std::string_view FileName);
    // The same with these save options (they stay the document's options).
    void SaveDocument(TqzPlatformStream* Stream, TqzPDSaveOptions Options);
    void SaveDocument(std::string_view FileName, TqzPDSaveOptions Options);
    // A save needs a target: without one ExInvalidFileName is raised rather
    // than returning as if the document had been saved.
    [[noreturn]] void SaveDocument();
    [[noreturn]] void SaveDocument(TqzPDSaveOptions Options);
    bool GetDocSaved() const { return FDocSaved; }
    TqzSignature* GetSignature();
    bool GetSignDoc() const { return FSignDoc; }
    void SetSignDoc(bool Value) { FSignDoc = Value; }

    // Called once for every object of the document, in the order of their
    // numbers (each fetched, and so cached, on the way); numbers that hold no
    // object are skipped.
    using TqzEnumObjectsEvent = std::function<void(TqzPDBaseObject& AObject)>;
    void EnumerateObjects(const TqzEnumObjectsEvent& EnumObjects);
    // The whole document is kept in memory and written at a save: there is
    // no intermediate state to flush and no storage limit to set.
    void ForceIntermediateSave() {}
    void SetMaxDocStorage(uint32_t) {}

    void CloseDocument() {}
    bool IsFullCompressed() const { return false; }
    bool IsPartialCompressed() const { return false; }
    bool IsLinearized() const { return false; }
    int GetMajorVersion() const { return 0; }
    int GetMinorVersion() const { return 0; }

private:
    // Every member that belongs to one loaded file back to its empty state.
    void ClearLoadState();
    void LoadFromStream(std::shared_ptr<TqzPlatformStream> Stream, std::string_view APassword);
    bool ReadEncryptDict();
    void RunWriter(const std::function<void(TqzPDWriter&)>& ASave);

    std::unique_ptr<TqzPDReader> FReader;
    std::unique_ptr<TqzPDWriter> FWriter;
    std::unique_ptr<TqzPDCollection> FCollection;
    TqzPDSaveOptions FSaveOptions;
    std::string FPassword;
    std::unique_ptr<TqzEncryptionSettings> FEncryptSettings;
    std::unique_ptr<TqzEncryptionSettings> FUserEncryptionSettings;
    bool FUserEncryptionChanged = false;
    bool FIsOwner = false;
    std::unique_ptr<TqzPDDictionary> FTrailer;
    std::unique_ptr<TqzPDDictionary> FLinearizedObject;
    bool FLinearizedSearched = false;
    // Borrowed from the cache (or from the trailer, when given directly).
    TqzPDDictionary* FCatalog = nullptr;
    TqzPDDictionary* FEncrypt = nullptr;
    TqzPDDictionary* FDocInfo = nullptr;
    uint32_t FDocInfoNum = 0, FCatalogNum = 0, FEncryptNum = 0;
    bool FEncryptKnown = false;
    bool FIsEncrypted = false;
    std::unique_ptr<TqzSignature> FSignature;
    bool FSignDoc = false;
    bool FDocSaved = false;
};
