#include "PDBaseDoc.h"

#include "CryptStream.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDLexer.h"
#include "PDName.h"
#include "PDParser.h"
#include "PDString.h"
#include "FileStream.h"
#include "PDValues.h"
#include "PDWriter.h"
#include "qzCommon.h"

#include <system_error>

namespace {

// A string in the delimited form that says how it was written.
std::string tokenForm(const TqzPDString* AString) {
    if (!AString) return {};
    return AString->IsHexString() ? "<" + AString->GetString() + ">" : "(" + AString->GetString() + ")";
}

}  // namespace

TqzPDBaseDoc::TqzPDBaseDoc() = default;

TqzPDBaseDoc::~TqzPDBaseDoc() {
    FWriter.reset();
    FLinearizedObject.reset();
    try {
        FCollection.reset();
    } catch (...) {
    }
    FReader.reset();
}

void TqzPDBaseDoc::LoadDocument(const std::filesystem::path& FileName, std::string_view APassword) {
    std::error_code ec;
    if (!std::filesystem::exists(FileName, ec)) throw ExFileNotFound();
    std::shared_ptr<TqzPlatformStream> file;
    try {
        file = std::make_shared<TqzPlatformFileStream>(FileName, TqzPlatformFileStream::fmOpenRead);
    } catch (const std::system_error&) {
        throw ExFileOpenError();
    }
    LoadDocument(std::move(file), APassword);
}

void TqzPDBaseDoc::ClearLoadState() {
    // Whatever the previous file left goes first: its catalog, information
    // and encryption dictionaries live in the cache dropped here, and its
    // security settings are not this file's.
    FCatalog = FEncrypt = FDocInfo = nullptr;
    FCatalogNum = FEncryptNum = FDocInfoNum = 0;
    FEncryptKnown = false;
    FLinearizedObject.reset();
    FLinearizedSearched = false;
    FTrailer.reset();
    // Settings for the next save, signing and the saved mark were the last
    // file's: a save of this one must not encrypt or sign it with them.
    FUserEncryptionSettings.reset();
    FUserEncryptionChanged = false;
    FSignDoc = false;
    // Cleared in place: a caller may still hold the record.
    if (FSignature) *FSignature = TqzSignature{};
    FDocSaved = false;
    FEncryptSettings.reset();
    FIsEncrypted = false;
    FIsOwner = false;
    FPassword.clear();
    FCollection.reset();
    FReader.reset();
}

void TqzPDBaseDoc::LoadDocument(std::shared_ptr<TqzPlatformStream> Stream, std::string_view APassword) {
    ClearLoadState();
    try {
        LoadFromStream(std::move(Stream), APassword);
    } catch (...) {
        // A file that could not be loaded (or not with this password) leaves
        // nothing behind: its objects would read undecrypted.
        ClearLoadState();
        throw;
    }
}

void TqzPDBaseDoc::LoadFromStream(std::shared_ptr<TqzPlatformStream> Stream, std::string_view APassword) {
    FReader = std::make_unique<TqzPDReader>(this);
    FCollection = std::make_unique<TqzPDCollection>();
    FReader->LoadFromStream(std::move(Stream));
    FCollection = std::make_unique<TqzPDCollection>(FReader->GetXRef()->GetSize());
    FTrailer = FReader->GetTrailer();
    if (!FTrailer) throw ExImproperCrossRefTableOrStream();
    FTrailer->SetParentDoc(this);

    if (!FEncryptKnown) GetEncrypt();
    FIsEncrypted = ReadEncryptDict();
    if (!FIsEncrypted) return;

    TqzCryptStream check(std::string(), *FEncryptSettings, 0, 0);
    auto user = std::make_unique<TqzEncryptionSettings>();
    user->SetAlgorithm(FEncryptSettings->GetAlgorithm());
    user->SetLevel(FEncryptSettings->GetLevel());
    user->SetKeyLength(FEncryptSettings->GetKeyLength());
    user->SetRevision(FEncryptSettings->GetRevision());
    user->SetEncryptMetadata(FEncryptSettings->GetEncryptMetadata());
    if (!check.CheckPassword(user.get(), APassword)) throw ExInvalidPassword();
    FIsOwner = user->GetIsOwner();
    FPassword = std::string(APassword);
    // The file key is derived once here; every string and stream uses it.
    FEncryptSettings->SetFileKey(user->GetFileKey());
    FUserEncryptionSettings = std::move(user);
    // Anything read before the key was known was read undecrypted: read it
    // again on demand (the encryption dictionary itself is never encrypted).
    auto fresh = std::make_unique<TqzPDCollection>(FReader->GetXRef()->GetSize());
    if (FEncrypt && FEncryptNum != 0) {
        // Read afresh (never decrypted), so it counts as unchanged.
        TqzPDObjectPtr copy = FReader->Fetch(FEncryptNum);
        if (!copy || !copy->IsDict()) {
            copy = FEncrypt->Clone();
            copy->SetObjNumber(FEncryptNum);
        }
        FEncrypt = static_cast<TqzPDDictionary*>(fresh->Add(std::move(copy)));
    }
    FCollection = std::move(fresh);
}

bool TqzPDBaseDoc::ReadEncryptDict() {
    TqzPDDictionary* enc = FEncrypt;
    if (!enc) return false;
    auto settings = std::make_unique<TqzEncryptionSettings>();
    // The identifier's form follows the string's own hex flag.
    std::string fileID;
    if (auto* ids = FTrailer->ArrayEntry("ID"))
        fileID = tokenForm(ids->StringAt(0));
    const std::string o = tokenForm(enc->StringEntry("O"));
    const std::string u = tokenForm(enc->StringEntry("U"));
    auto* meta = PDAs<TqzPDBoolean>(enc->LookUp("EncryptMetadata"));
    settings->SetEncryptMetadata(!(meta && !meta->GetValue()));

    settings->SetAlgorithm(TqzCryptAlgorithm::cryptRC4);
    settings->SetFileID(fileID);
    settings->SetOwnerPassword(o);
    settings->SetUserPassword(u);
    // /P is a 32-bit word; writers put it as signed or as unsigned.
    if (auto* p = PDAs<TqzPDInteger>(enc->LookUp("P"))) settings->SetPermission(p->GetValue());
    auto refuse = [](const std::string& AWhy) { throw ExUnsupportedEncryption("Encrypted PDF: " + AWhy + " is not supported"); };
    if (auto* filter = enc->NameEntry("Filter"); filter && filter->GetValue() != "Standard")
        refuse("the security handler /" + filter->GetValue());
    const int64_t v = PDAs<TqzPDInteger>(enc->LookUp("V")) ? static_cast<TqzPDInteger*>(enc->LookUp("V"))->GetValue64() : 0;
    const int64_t r = PDAs<TqzPDInteger>(enc->LookUp("R")) ? static_cast<TqzPDInteger*>(enc->LookUp("R"))->GetValue64() : 0;
    if (v >= 5 || r >= 5) refuse("AES-256 encryption (/V " + std::to_string(v) + " /R " + std::to_string(r) + ")");
    if (v < 0 || r < 0) refuse("the encryption /V " + std::to_string(v) + " /R " + std::to_string(r));
    if (v == 4) {
        // The crypt filters /StmF and /StrF name give the ciphers of stream
        // data and of strings, whatever their names (/Identity: none);
        // revision 4 keys are 128 bits (the top-level /Length is optional
        // there and often absent or wrong).
        auto method = [&](std::string_view AKey) {
            auto* name = enc->NameEntry(AKey);
            const std::string filterName = name ? name->GetValue() : "Identity";
            if (filterName == "Identity") return TqzCryptMethod::None;
            TqzPDDictionary* filter = nullptr;
            if (auto* cf = enc->DictEntry("CF")) filter = cf->DictEntry(filterName);
            if (!filter) refuse("the crypt filter /" + filterName + " (not in /CF)");
            // A filter without /CFM has always been read as RC4 here (as
            // poppler reads it); an explicit /None leaves decryption to a
            // handler of the file's own.
            auto* cfm = filter->NameEntry("CFM");
            const std::string m = cfm ? cfm->GetValue() : "V2";
            if (m == "V2") return TqzCryptMethod::RC4;
            if (m == "AESV2") return TqzCryptMethod::AESV2;
            refuse("the crypt filter method /" + m);
            return TqzCryptMethod::None;
        };
        const TqzCryptMethod streams = method("StmF");
        const TqzCryptMethod strings = method("StrF");
        // Every filter of /CF a stream may name for itself in its own /Crypt
        // stage; one whose method is not known is left out, and a stream
        // naming it gives no data.
        if (auto* cf = enc->DictEntry("CF"))
            for (int32_t i = 0; i < cf->GetLength(); ++i) {
                const std::string cfName = cf->GetKey(i);
                auto* filter = cf->DictEntry(cfName);
                if (!filter) continue;
                auto* cfm = filter->NameEntry("CFM");
                const std::string m = cfm ? cfm->GetValue() : "V2";
                if (m == "V2") settings->SetCryptFilter(cfName, TqzCryptMethod::RC4);
                else if (m == "AESV2") settings->SetCryptFilter(cfName, TqzCryptMethod::AESV2);
            }
        const bool aes = streams == TqzCryptMethod::AESV2 || strings == TqzCryptMethod::AESV2;
        settings->SetAlgorithm(aes ? TqzCryptAlgorithm::cryptAES : TqzCryptAlgorithm::cryptRC4);
        settings->SetLevel(aes ? TqzPDFEncryptionLevel::elAES_128Bit : TqzPDFEncryptionLevel::elRC4_128Bit);
        settings->SetStreamMethod(streams);
        settings->SetStringMethod(strings);
        settings->SetKeyLength(16);
        settings->SetRevision(r >= 4 ? 4 : r >= 2 ? static_cast<int>(r) : 4);
    } else {
        // /V 1 is always 40 bits. /V 2 and 3 say their key length in /Length
        // (40 to 128 bits), and /R the algorithms: revision 2 always takes
        // 5 bytes, revision 3 the length given, short or long.
        const int64_t length = v == 1 ? 40 : PDAs<TqzPDInteger>(enc->LookUp("Length"))
                                                 ? static_cast<TqzPDInteger*>(enc->LookUp("Length"))->GetValue64()
                                                 : 40;
        if (length < 40 || length > 128)
            refuse("an RC4 key of " + std::to_string(length) + " bits");
        const int revision = r >= 3 ? static_cast<int>(r) : r == 2 ? 2 : length == 40 ? 2 : 3;
        settings->SetRevision(revision);
        if (revision == 2) {
            settings->SetLevel(TqzPDFEncryptionLevel::elRC4_40Bit);
            settings->SetKeyLength(5);
        } else {
            // The revision 3 algorithms (and /P's later bits), whatever the
            // key's length.
            settings->SetLevel(TqzPDFEncryptionLevel::elRC4_128Bit);
            settings->SetKeyLength(static_cast<int>(length / 8));
        }
    }
    settings->SetEnabled(true);
    FEncryptSettings = std::move(settings);
    return true;
}

bool TqzPDBaseDoc::ShouldDecrypt(uint32_t ANum) const {
    return FIsEncrypted && !(FEncryptNum != 0 && ANum == FEncryptNum);
}

TqzPDBaseObject* TqzPDBaseDoc::GetObject(uint32_t ObjectNumber) {
    if (!FCollection) FCollection = std::make_unique<TqzPDCollection>();
    if (TqzPDBaseObject* cached = FCollection->GetObject(ObjectNumber)) return cached;
    if (!FReader) return nullptr;
    TqzPDObjectPtr fetched = FReader->Fetch(ObjectNumber);
    if (!fetched) return nullptr;
    return FCollection->Add(std::move(fetched));
}

TqzPDBaseObject* TqzPDBaseDoc::AddToCollection(TqzPDObjectPtr Value) {
    return GetCollection()->Add(std::move(Value));
}

TqzPDCollection* TqzPDBaseDoc::GetCollection() {
    if (!FCollection) FCollection = std::make_unique<TqzPDCollection>();
    return FCollection.get();
}

bool TqzPDBaseDoc::IsObjectWritten(uint32_t ObjectNumber) {
    return FWriter && FWriter->IsObjectWritten(ObjectNumber);
}

TqzPDOutputCrypt TqzPDBaseDoc::GetLoadedCrypt() const {
    TqzPDOutputCrypt crypt;
    if (!FIsEncrypted || !FEncryptSettings) return crypt;
    crypt.Enabled = true;
    crypt.Level = FEncryptSettings->GetLevel();
    crypt.FileKey = FEncryptSettings->GetFileKey();
    crypt.EncryptMetadata = FEncryptSettings->GetEncryptMetadata();
    crypt.StringMethod = FEncryptSettings->GetStringMethod();
    crypt.StreamMethod = FEncryptSettings->GetStreamMethod();
    crypt.CryptFilters = FEncryptSettings->GetCryptFilters();
    return crypt;
}

void TqzPDBaseDoc::RunWriter(const std::function<void(TqzPDWriter&)>& ASave) {
    FWriter = std::make_unique<TqzPDWriter>(this, FSaveOptions);
    // The writer goes however the save ends; the document stays as it was
    // (objects keep their numbers, the cache stays valid for its users).
    struct TDone {
        std::unique_ptr<TqzPDWriter>& Writer;
        ~TDone() { Writer.reset(); }
    } done{FWriter};
    ASave(*FWriter);
    FDocSaved = true;
}

void TqzPDBaseDoc::SaveDocument(TqzPlatformStream* Stream) {
    if (!Stream) throw ExInvalidStream();
    RunWriter([Stream](TqzPDWriter& AWriter) { AWriter.SaveDocument(Stream); });
}

void TqzPDBaseDoc::SaveDocument(std::string_view FileName) {
    if (FileName.empty()) throw ExInvalidFileName();
    RunWriter([FileName](TqzPDWriter& AWriter) { AWriter.SaveDocument(FileName); });
}

void TqzPDBaseDoc::SaveDocument(TqzPlatformStream* Stream, TqzPDSaveOptions Options) {
    SetSaveOptions(std::move(Options));
    SaveDocument(Stream);
}

void TqzPDBaseDoc::SaveDocument(std::string_view FileName, TqzPDSaveOptions Options) {
    SetSaveOptions(std::move(Options));
    SaveDocument(FileName);
}

void TqzPDBaseDoc::SaveDocument() { throw ExInvalidFileName(); }

void TqzPDBaseDoc::SaveDocument(TqzPDSaveOptions) { throw ExInvalidFileName(); }

void TqzPDBaseDoc::EnumerateObjects(const TqzEnumObjectsEvent& EnumObjects) {
    if (!EnumObjects || !FReader) return;
    // Objects made since loading may lie beyond the loaded table.
    const size_t count = std::max<size_t>(FReader->GetXRef()->GetSize(), GetCollection()->GetCapacity());
    for (size_t n = 1; n < count; ++n)
        if (TqzPDBaseObject* object = GetObject(static_cast<uint32_t>(n))) EnumObjects(*object);
}

TqzPDDictionary* TqzPDBaseDoc::GetTrailer() {
    if (FTrailer && FSaveOptions.Full) FTrailer->Remove("Prev");
    return FTrailer.get();
}

TqzPDDictionary* TqzPDBaseDoc::GetDocRoot() {
    if (FCatalog) return FCatalog;
    if (!FTrailer) throw ExBadRootObj();
    auto* root = FTrailer->DictEntry("Root");
    if (!root) throw ExBadRootObj();
    if (auto* ref = PDAs<TqzPDIndirectRef>(FTrailer->LookupRefObj("Root")))
        FCatalogNum = ref->GetObjNumber();
    if (!root->LookUp("Pages")) throw ExNoPageTreeObj();
    FCatalog = root;
    return FCatalog;
}

TqzPDDictionary* TqzPDBaseDoc::GetEncrypt() {
    if (FEncryptKnown) return FEncrypt;
    if (!FTrailer) return nullptr;
    FEncryptKnown = true;
    if (auto* ref = PDAs<TqzPDIndirectRef>(FTrailer->LookupRefObj("Encrypt")))
        FEncryptNum = ref->GetObjNumber();
    FEncrypt = FTrailer->DictEntry("Encrypt");
    return FEncrypt;
}

TqzPDDictionary* TqzPDBaseDoc::GetDocInfo() {
    if (FDocInfo) return FDocInfo;
    if (!FTrailer || !FReader) return nullptr;
    if (auto* info = FTrailer->DictEntry("Info")) {
        if (auto* ref = PDAs<TqzPDIndirectRef>(FTrailer->LookupRefObj("Info")))
            FDocInfoNum = ref->GetObjNumber();
        // The date becomes a literal string of the very bytes the hex digits
        // stand for (UTF-16 text stays UTF-16), so a save keeps the date.
        if (auto* date = info->StringEntry("CreationDate"); date && date->IsHexString()) {
            std::string bytes;
            HexTextToBytes(date->GetString(), bytes);
            info->SetKeyValue("CreationDate", std::make_unique<TqzPDString>(std::move(bytes), false));
        }
        FDocInfo = info;
        return FDocInfo;
    }
    TqzPDXRef* xref = FReader->GetXRef();
    const uint32_t number = xref->GetLastObjectNumber() + 1;
    xref->SetLastObjectNumber(number);
    auto dict = std::make_unique<TqzPDDictionary>(number, 0, this);
    dict->Add("Producer", std::make_unique<TqzPDString>(std::string(kProducer), false));
    FTrailer->Add("Info", std::make_unique<TqzPDIndirectRef>(number, 0));
    FDocInfoNum = number;
    FDocInfo = static_cast<TqzPDDictionary*>(AddToCollection(std::move(dict)));
    return FDocInfo;
}

TqzPDDictionary* TqzPDBaseDoc::GetLinearized() {
    if (FLinearizedSearched || !FReader) return FLinearizedObject.get();
    FLinearizedSearched = true;
    auto window = TqzMakeRef<TqzFileStream>(FReader->GetSharedFileStream(), 0, 0, false);
    TqzPDParser parser(FReader->GetXRef(), std::make_unique<TqzPDLexer>(TqzStreamRef(window)), true);
    // The dictionary must come first in the file: a few objects are enough.
    int ints = 0;
    bool sawObj = false;
    for (int i = 0; i < kLinearizedSearch * 4; ++i) {
        TqzPDObjectPtr o = parser.GetObject();
        if (o->IsEOF()) break;
        if (sawObj) {
            if (auto* d = PDAs<TqzPDDictionary>(o.get()); d && d->LookupRefObj("Linearized"))
                FLinearizedObject.reset(static_cast<TqzPDDictionary*>(o.release()));
            break;
        }
        if (o->IsInteger()) ++ints;
        else if (ints >= 2 && o->IsCommand("obj")) sawObj = true;
        else ints = 0;
    }
    return FLinearizedObject.get();
}

void TqzPDBaseDoc::GetDocID(std::string& InstanceID, std::string& PermanentID) {
    auto* ids = FTrailer ? FTrailer->ArrayEntry("ID") : nullptr;
    if (!ids) return;
    if (auto* a = ids->StringAt(0)) InstanceID = a->GetString();
    if (auto* b = ids->StringAt(1)) PermanentID = b->GetString();
}

void TqzPDBaseDoc::SetDocID(std::string_view InstanceID, std::string_view PermanentID) {
    if (!FTrailer) return;
    auto* ids = FTrailer->ArrayEntry("ID");
    if (!ids) {
        auto array = std::make_unique<TqzPDArray>(this);
        array->Add(std::make_unique<TqzPDString>(std::string(InstanceID), true));
        array->Add(std::make_unique<TqzPDString>(std::string(PermanentID), true));
        FTrailer->Add("ID", std::move(array));
        return;
    }
    const std::string_view values[2] = {InstanceID, PermanentID};
    for (int i = 0; i < 2; ++i)
        if (auto* s = ids->StringAt(i)) {
            s->SetString(std::string(values[i]));
            s->SetIsHex(true);
            s->SetIsChanged(false);
        }
}

void TqzPDBaseDoc::SetUserEncryptionSettings(std::unique_ptr<TqzEncryptionSettings> Value) {
    if (!Value) return;
    FUserEncryptionSettings = std::move(Value);
    FUserEncryptionChanged = true;
}

TqzUserPermissions TqzPDBaseDoc::GetPermissions(TqzUserPermissions AUserPermissions) {
    if (!FEncryptSettings) return AUserPermissions;
    using T = TqzUserPermissionsType;
    TqzUserPermissions set = FEncryptSettings->GetUserPermissions();
    const auto p = static_cast<uint32_t>(FEncryptSettings->GetPermission());
    auto merge = [&](uint32_t bit, T type) {
        if ((p & bit) || AUserPermissions.Contains(type)) set.Include(type);
    };
    merge(4, T::AllowPrint);
    merge(8, T::AllowModify);
    merge(16, T::AllowCopy);
    merge(32, T::AllowAnnotation);
    // Both 128-bit levels (RC4 and AES) carry the extended bits.
    if (FEncryptSettings->GetLevel() != TqzPDFEncryptionLevel::elRC4_40Bit) {
        merge(256, T::AllowFormFill);
        merge(512, T::AllowAccessibility);
        merge(1024, T::AllowDocAssembly);
        merge(2048, T::AllowHighResPrint);
    }
    FEncryptSettings->SetUserPermissions(set);
    return set;
}

void TqzPDBaseDoc::SetSaveOptions(std::string_view Header, bool Incremental, bool Full, bool Copy,
                                  bool Linearize, bool UniDirectional, bool UnCompressed, bool Compressed,
                                  bool KeepModDate) {
    // The first eight flags, in their order.
    const TqzPDSaveFlags flags{Incremental, Full, Copy, Linearize, UniDirectional, KeepModDate, UnCompressed, Compressed};
    FSaveOptions = {flags, std::string(Header)};
}

TqzSignature* TqzPDBaseDoc::GetSignature() {
    if (!FSignature) FSignature = std::make_unique<TqzSignature>();
    return FSignature.get();
}
