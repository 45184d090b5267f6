#include "PDWriter.h"

#include "AtomicFile.h"
#include "FileStream.h"
#include "FlateEncode.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDDictionary.h"
#include "PDEnvelope.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDReader.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"
#include "PDXRef.h"
#include "CryptStandardSecurity.h"
#include "qzCommon.h"
#include "CryptEncrypt.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <system_error>
#include <unordered_set>

namespace {

constexpr std::string_view kBinaryComment = "\x25\xE2\xE3\xCF\xD3\x0D\x0A";
constexpr std::string_view kMarkerKey = "Pendrake";
// Hex digits of the signature and the ">" after them.
constexpr int64_t kContentsRoom = 15001;
// The same for adbe.x509.rsa_sha1 (a 4096-bit RSA signature in DER is 517 bytes).
constexpr int64_t kX509ContentsRoom = 2049;
// "/ByteRange [" four numbers of at most ten digits, three spaces and "]".
constexpr size_t kMaxByteRangeText = 12 + 40 + 3 + 1;

std::string hexOf(std::string_view ABytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(ABytes.size() * 2);
    for (unsigned char c : ABytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// A string's bytes, whatever form it was stored in.
std::string stringBytes(const TqzPDString& AString) {
    return AString.IsHexString() ? StandardSecurity::HexToBytes(AString.GetString()) : AString.GetString();
}

// Text for a PDF text string: ASCII as it is, anything else UTF-16BE with its mark.
std::string textStringBytes(std::u16string_view AText) {
    if (std::all_of(AText.begin(), AText.end(), [](char16_t c) { return c < 0x80; }))
        return std::string(AText.begin(), AText.end());
    std::string out = "\xFE\xFF";
    for (char16_t c : AText) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

std::string narrow(std::u16string_view AText) { return WideStrToUTF8(AText); }

// A date and time counted in days from 30 December 1899, as a PDF date.
std::string pdfDate(double ADateTime) {
    using namespace std::chrono;
    const double whole = std::floor(ADateTime);
    const sys_days day = sys_days(year(1899) / December / 30) + days(static_cast<int64_t>(whole));
    const year_month_day ymd(day);
    int64_t seconds = std::llround((ADateTime - whole) * 86400.0);
    seconds = std::clamp<int64_t>(seconds, 0, 86399);
    TqzPDFDate date;
    date.Year = static_cast<uint16_t>(std::clamp(static_cast<int>(ymd.year()), 0, 9999));
    date.Month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
    date.Day = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
    date.Hour = static_cast<uint16_t>(seconds / 3600);
    date.Minute = static_cast<uint16_t>(seconds / 60 % 60);
    date.Second = static_cast<uint16_t>(seconds % 60);
    return FormatPDFDate(date);
}

// The version of the header line "%PDF-M.m" at the start of AText as
// 10 * M + m; -1 when AText does not start with one.
int headerVersion(std::string_view AText) {
    if (AText.size() < 8 || !AText.starts_with("%PDF-") || AText[6] != '.') return -1;
    const char major = AText[5], minor = AText[7];
    if (major < '0' || major > '9' || minor < '0' || minor > '9') return -1;
    return (major - '0') * 10 + (minor - '0');
}

std::string headerLine(int AVersion) {
    return "%PDF-" + std::to_string(AVersion / 10) + "." + std::to_string(AVersion % 10);
}

// The version in the loaded file's header line (found within its first KiB,
// as the reader finds it); -1 without a loaded file or a header.
int loadedHeaderVersion(TqzPDReader* AReader) {
    if (!AReader || !AReader->GetFileStream()) return -1;
    std::string head(1024 + 8, '\0');
    head.resize(AReader->GetFileStream()->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(head.data()), head.size())));
    const size_t at = head.find("%PDF-");
    return at == std::string::npos ? -1 : headerVersion(std::string_view(head).substr(at));
}

// Seed of the file identifier of a newly encrypted save. The identifier
// makes the file key together with the passwords, so it must differ between
// documents saved with the same passwords (two files sharing an RC4 key
// stream give each other away): the time, the loaded file's length and
// random bytes go in with the creation date.
std::string fileIdentifierSeed(TqzPDReader* AReader) {
    std::string seed = "Output1.pdf";
    seed += std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    seed += ' ';
    seed += std::to_string(AReader && AReader->GetFileStream() ? AReader->GetFileStream()->GetSize() : 0);
    std::random_device random;
    for (int i = 0; i < 4; ++i) {
        const uint32_t r = random();
        seed.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return seed;
}

// The text an object writer puts out for AWrite, with the writer's crypt
// and current object.
std::string renderText(const TqzPDOutputCrypt& ACrypt, uint32_t AObjNum,
                       const std::function<void(TqzPDObjectWriter&)>& AWrite) {
    TqzRef<TqzMemoryStream> memory = MakeMemoryStream();
    TqzPDObjectWriter writer(memory.get(), nullptr, nullptr, TqzPDObjectWriter::TNumbering::Keep, false);
    writer.SetCrypt(ACrypt);
    writer.SetRoomObject(AObjNum);
    writer.SetCurrentObject(AObjNum, 0);
    AWrite(writer);
    writer.Flush();
    return std::string(memory->GetMemStream()->View());
}

// A platform stream the window stream may hold without owning it.
std::shared_ptr<TqzPlatformStream> borrowed(TqzPlatformStream* AStream) {
    return std::shared_ptr<TqzPlatformStream>(std::shared_ptr<void>(), AStream);
}

void writeAt(TqzPlatformStream& AStream, int64_t AOffset, std::string_view AText) {
    AStream.Seek(AOffset, TSeekOrigin::soBeginning);
    try {
        if (AStream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AText.data()), AText.size())) !=
            AText.size())
            throw ExFileWriteError("File write error: the output took only part of the data");
    } catch (const std::system_error& e) {
        throw ExFileWriteError(std::string("File write error: ") + e.code().message());
    }
}

std::string readAt(TqzPlatformStream& AStream, int64_t AOffset, size_t ALength) {
    std::string out(ALength, '\0');
    const size_t got = AStream.ReadAt(AOffset, std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()), ALength));
    if (got != ALength) throw ExSignError("Signing error: the saved output cannot be read back");
    return out;
}

// The numbers of the objects met in AValue and the direct values inside it.
void collectReferences(TqzPDBaseObject* AValue, std::vector<uint32_t>& AOut, int ADepth) {
    if (!AValue || ADepth >= kPDMaxNesting) return;
    if (auto* ref = PDAs<TqzPDIndirectRef>(AValue)) {
        AOut.push_back(ref->GetObjNumber());
    } else if (auto* stream = PDAs<TqzPDStream>(AValue)) {
        collectReferences(stream->GetDict(), AOut, ADepth + 1);
    } else if (auto* array = PDAs<TqzPDArray>(AValue)) {
        for (auto& e : array->GetStore()->FElements) collectReferences(e.get(), AOut, ADepth + 1);
    } else if (auto* dict = PDAs<TqzPDDictionary>(AValue)) {
        for (auto& e : dict->GetStore()->FEntries) collectReferences(e.second.get(), AOut, ADepth + 1);
    }
}

// Which object numbers the trailer's /Root, /Info and /Encrypt reach,
// following references through the document (objects not yet read are
// read on the way). A work list: a chain of any length costs no stack.
// A set, not a table by number: a reference may name any number.
std::unordered_set<uint32_t> reachableObjects(TqzPDBaseDoc& ADoc, TqzPDDictionary& ATrailer) {
    std::unordered_set<uint32_t> reached;
    std::vector<uint32_t> work;
    for (std::string_view key : {"Root", "Info", "Encrypt"}) collectReferences(ATrailer.LookupRefObj(key), work, 0);
    while (!work.empty()) {
        const uint32_t number = work.back();
        work.pop_back();
        if (number == TqzPDBaseObject::kDirect || reached.contains(number)) continue;
        TqzPDBaseObject* object = ADoc.GetObject(number);
        if (!object) continue;
        reached.insert(number);
        collectReferences(object, work, 0);
    }
    return reached;
}

}  // namespace

// What a signing save needs, all settled before anything is written.
struct TqzSigningPlan {
    uint32_t ObjNum = 0;       // the reserved signature dictionary
    std::string DictText;      // "/Type /Sig ... /Contents<"
    size_t Room = 0;           // bytes between its "<<" and ">>"
    bool Detached = true;
    bool X509 = false;  // adbe.x509.rsa_sha1: a PKCS#1 signature, the certificate in /Cert
    int64_t ContentsRoom = kContentsRoom;
    std::shared_ptr<TqzPFXIdentity> Identity;
};

namespace {

// The /V dictionary of the first signature field in /AcroForm /Fields that
// holds the reservation marker; 0 when there is none.
uint32_t findReservedSignature(TqzPDBaseDoc& ADoc) {
    TqzPDDictionary* root = ADoc.GetDocRoot();
    auto* form = PDAs<TqzPDDictionary>(root->LookUp("AcroForm"));
    auto* fields = form ? PDAs<TqzPDArray>(form->LookUp("Fields")) : nullptr;
    if (!fields) return 0;
    for (int32_t i = 0; i < fields->GetLength(); ++i) {
        auto* field = PDAs<TqzPDDictionary>(fields->Get(i));
        if (!field) continue;
        auto* type = PDAs<TqzPDName>(field->LookUp("FT"));
        auto* value = PDAs<TqzPDDictionary>(field->LookUp("V"));
        auto* ref = PDAs<TqzPDIndirectRef>(field->LookupRefObj("V"));
        if (type && type->GetValue() == "Sig" && value && ref && value->LookupRefObj(kMarkerKey))
            return ref->GetObjNumber();
    }
    return 0;
}

std::unique_ptr<TqzSigningPlan> planSigning(TqzPDBaseDoc& ADoc, const TqzPDOutputCrypt& ACrypt) {
    auto plan = std::make_unique<TqzSigningPlan>();
    TqzSignature* sig = ADoc.GetSignature();
    std::string subFilter = narrow(sig->Subfilter);
    if (subFilter.empty()) subFilter = "adbe.pkcs7.detached";
    if (subFilter == "adbe.pkcs7.detached") plan->Detached = true;
    else if (subFilter == "adbe.pkcs7.sha1") plan->Detached = false;
    else if (subFilter == "adbe.x509.rsa_sha1") {
        // A bare RSA signature is far smaller than a PKCS#7 message: the
        // room it leaves holds the certificate.
        plan->X509 = true;
        plan->ContentsRoom = kX509ContentsRoom;
    }
    else throw ExSignError("Signing error: the sub-filter " + subFilter + " is not supported");
    std::string filter = narrow(sig->Filter);
    if (filter.empty()) filter = "Adobe.PPKLite";

    plan->ObjNum = findReservedSignature(ADoc);
    if (plan->ObjNum == 0) throw ExSignError("Signing error: the document has no reserved signature field");
    auto* reserved = PDAs<TqzPDDictionary>(ADoc.GetObject(plan->ObjNum));
    if (!reserved) throw ExSignError("Signing error: the document has no reserved signature field");
    const std::string body = renderText(ACrypt, plan->ObjNum, [&](TqzPDObjectWriter& w) { w.WriteDictionary(*reserved); });
    plan->Room = body.size() >= 4 ? body.size() - 4 : 0;
    // The certificate first: adbe.x509.rsa_sha1 writes it into the dictionary.
    plan->Identity = TqzPKCS7::GetPFXCertWithPvtKey(narrow(sig->PFXFileName), narrow(sig->PFXPassWord));

    plan->DictText = renderText(ACrypt, plan->ObjNum, [&](TqzPDObjectWriter& w) {
        w.Put("/Type /Sig /Filter ");
        w.WriteName(filter);
        w.Put(" /SubFilter ");
        w.WriteName(subFilter);
        const std::pair<const char*, const std::u16string*> texts[] = {
            {" /Name ", &sig->Author}, {" /Reason ", &sig->Reason}, {" /Location ", &sig->Location},
            {" /ContactInfo ", &sig->ContactInfo}};
        for (const auto& [key, text] : texts) {
            if (text->empty()) continue;
            w.Put(key);
            w.WriteString(TqzPDString(textStringBytes(*text), false));
        }
        if (sig->DateTime != 0) {
            w.Put(" /M ");
            w.WriteString(TqzPDString(pdfDate(sig->DateTime), false));
        }
        if (plan->X509) {
            w.Put(" /Cert ");
            const std::string der = TqzPKCS7::CertificateDER(*plan->Identity);
            w.WriteString(TqzPDString(hexOf(der), true));
        }
        w.Put(" /Contents<");
    });
    if (plan->DictText.size() + static_cast<size_t>(plan->ContentsRoom) + kMaxByteRangeText > plan->Room)
        throw ExSignError("Signing error: the signature texts do not fit the room reserved for the signature");
    return plan;
}

}  // namespace

TqzPDWriter::TqzPDWriter(TqzPDBaseDoc* ParentDoc, TqzPDSaveOptions Options)
    : FParentDoc(ParentDoc), FOptions(std::move(Options)) {}

TqzPDWriter::~TqzPDWriter() = default;

bool TqzPDWriter::IsObjectWritten(uint32_t ObjectNumber) const {
    return FObjects && FObjects->IsWritten(ObjectNumber);
}

void TqzPDWriter::SaveDocument(std::string_view Filename) {
    if (Filename.empty()) throw ExInvalidFileName();
    std::unique_ptr<TqzAtomicFile> file;
    try {
        file = std::make_unique<TqzAtomicFile>(std::filesystem::path(Filename));
    } catch (const std::system_error& e) {
        throw ExFileCreateError(std::string("File create error: ") + e.code().message());
    }
    SaveDocument(&file->Stream());
    try {
        file->Commit();
    } catch (const std::system_error& e) {
        throw ExFileWriteError(std::string("File write error: ") + e.code().message());
    }
}

void TqzPDWriter::WriteHeader() {
    std::string header = FOptions.Header;
    // The loaded file's version is kept when it is newer than the one asked
    // for: a 2.0 file written as 1.7 would claim less than it uses.
    const int loaded = loadedHeaderVersion(FParentDoc->GetReader());
    if (header.empty()) {
        header = headerLine(loaded >= 0 ? loaded : 17);
        // AES needs 1.6 at least.
        if (FObjects->GetCrypt().Enabled && FObjects->GetCrypt().Level == TqzPDFEncryptionLevel::elAES_128Bit &&
            headerVersion(header) < 16)
            header = headerLine(16);
    } else if (const int asked = headerVersion(header); asked >= 0 && loaded > asked) {
        header = headerLine(loaded);
    }
    if (header.back() != '\n' && header.back() != '\r') header += "\r\n";
    FObjects->Put(header);
    FObjects->Put(kBinaryComment);
}

void TqzPDWriter::PrepareIncrementalSave() {
    TqzPlatformStream* loaded = FParentDoc->GetReader()->GetFileStream();
    const int64_t size = loaded->GetSize();
    std::string chunk(1 << 20, '\0');
    std::string tail;
    for (int64_t at = 0; at < size;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - at));
        const size_t got = loaded->ReadAt(at, std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), want));
        if (got == 0) throw ExFileWriteError("File write error: the loaded file cannot be read");
        FObjects->Put(std::string_view(chunk.data(), got));
        tail.append(chunk.data(), got);
        if (tail.size() > 24) tail.erase(0, tail.size() - 24);
        at += static_cast<int64_t>(got);
    }
    // The loaded file's own marker (with its line end) ends the update too.
    const size_t eof = tail.find("%%EOF");
    FEOFBytes = eof == std::string::npos || eof == 0 ? "%%EOF" : tail.substr(eof);
    if (FEOFBytes.find("\r\n") == std::string::npos) {
        FObjects->Put("\r\n");
        FEOFBytes = "%%EOF\r\n";
    }
}

void TqzPDWriter::SaveDocument(TqzPlatformStream* Stream) {
    if (!Stream) throw ExInvalidStream();
    const int64_t start = Stream->GetPosition();
    int64_t end = start;
    {
        // The window seeks its stream back to its start when it goes: the
        // object writer that uses it goes first, and the stream is left at
        // the end of what was written afterwards.
        TqzRef<TqzFileStream> window = TqzMakeRef<TqzFileStream>(borrowed(Stream), start, 0, false);
        struct TRelease {
            std::unique_ptr<TqzPDObjectWriter>& Objects;
            ~TRelease() { Objects.reset(); }
        } release{FObjects};
        end = start + WriteDocument(Stream, window.get());
    }
    Stream->Seek(end, TSeekOrigin::soBeginning);
}

// One save's decisions, and the numbers of the objects its trailer names.
struct TqzPDWriter::TSave {
    TqzPDReader* Reader = nullptr;
    TqzPDXRef* LoadedXRef = nullptr;
    TqzPDDictionary* Trailer = nullptr;
    bool Incremental = false;
    // New security settings were given: new values, or none at all.
    bool NewSecurity = false;
    TqzPDOutputCrypt Crypt;
    // The new encryption values; nullptr when the save keeps the loaded ones
    // or writes in clear.
    std::unique_ptr<TqzEncrypt> Encoder;
    std::unique_ptr<TqzSigningPlan> Signing;
    uint32_t RootNum = 0, InfoNum = 0, EncryptNum = 0;
    uint32_t RootGen = 0, InfoGen = 0, EncryptGen = 0;
};

int64_t TqzPDWriter::WriteDocument(TqzPlatformStream* Stream, TqzStream* AOut) {
    TSave save;
    save.Reader = FParentDoc->GetReader();
    save.LoadedXRef = save.Reader ? save.Reader->GetXRef() : nullptr;
    save.Trailer = FParentDoc->GetTrailer();
    if (!save.Trailer) throw ExBadRootObj();
    FFile = Stream;
    const int64_t start = Stream->GetPosition();
    FXRef = std::make_unique<TqzPDXRef>(FParentDoc, TqzBaseStreamRef());

    PlanSave(save);
    FObjects = std::make_unique<TqzPDObjectWriter>(
        AOut, FXRef.get(), FParentDoc,
        save.Incremental ? TqzPDObjectWriter::TNumbering::Keep : TqzPDObjectWriter::TNumbering::Renumber,
        save.Incremental);
    FObjects->SetCrypt(save.Crypt);
    if (!save.NewSecurity) FObjects->SetClearObject(FParentDoc->GetEncryptNum());
    if (save.Signing) FObjects->SetRoomObject(save.Signing->ObjNum);

    if (save.Incremental) WriteIncrementalBody(save);
    else WriteFullBody(save);
    WriteXRefAndTrailer(save);
    FObjects->Flush();
    if (save.Signing) SignInPlace(*Stream, start, *save.Signing);
    return FObjects->Position();
}

void TqzPDWriter::PlanSave(TSave& ASave) {
    TqzPDBaseDoc& doc = *FParentDoc;
    const bool signing = doc.GetSignDoc();
    ASave.NewSecurity = doc.GetUserEncryptionChanged();
    ASave.Incremental = FOptions.Incremental && ASave.Reader;
    if (signing) {
        if (!ASave.Reader) throw ExSignError("Signing error: only a loaded document can be signed");
        if (ASave.NewSecurity) throw ExSignError("Signing error: a signing save cannot change the encryption");
        ASave.Incremental = true;
    }
    // New security settings always make a full save.
    if (ASave.NewSecurity) ASave.Incremental = false;
    // A file whose only cross-reference subsection is numbered from 1 while
    // listing object 0 first is read with its rows shifted, an allowance the
    // reader makes only while that is the file's one section: an update would
    // end it and every object would be read from the wrong row. Such a file
    // is saved in full instead.
    if (ASave.Incremental && !signing && ASave.LoadedXRef && ASave.LoadedXRef->GetStartObjectNumber() == 1)
        if (TqzPDDictionary* last = ASave.LoadedXRef->GetTrailorDict();
            last && !last->LookupRefObj("Prev") && !last->LookupRefObj("XRefStm"))
            ASave.Incremental = false;

    PlanEncryption(ASave);
    if (!ASave.Incremental) {
        // A full save writes only what the reader can reach: a catalog or
        // page tree it cannot read (a damaged file) would come out as a
        // document without pages, so the save fails instead.
        auto* root = PDAs<TqzPDDictionary>(ASave.Trailer->LookUp("Root"));
        if (!root) throw ExBadRootObj();
        if (!PDAs<TqzPDDictionary>(root->LookUp("Pages"))) throw ExNoPageTreeObj();
    }
    if (signing) ASave.Signing = planSigning(doc, ASave.Crypt);
}

void TqzPDWriter::PlanEncryption(TSave& ASave) {
    // The output's encryption: new values, none, or the loaded file's own.
    if (!ASave.NewSecurity) {
        ASave.Crypt = FParentDoc->GetLoadedCrypt();
        return;
    }
    const TqzEncryptionSettings* user = FParentDoc->GetUserEncryptionSettings();
    if (!user || !user->GetEnabled()) return;
    std::string created;
    if (auto* info = PDAs<TqzPDDictionary>(ASave.Trailer->LookUp("Info")))
        if (auto* date = PDAs<TqzPDString>(info->LookUp("CreationDate"))) created = stringBytes(*date);
    ASave.Encoder = std::make_unique<TqzEncrypt>(*user, created, fileIdentifierSeed(ASave.Reader));
    ASave.Crypt.Enabled = true;
    ASave.Crypt.Level = ASave.Encoder->GetLevel();
    ASave.Crypt.FileKey = ASave.Encoder->GetFileKey();
}

uint32_t TqzPDWriter::WriteTrailerTarget(const TSave& ASave, std::string_view AKey, bool AClear, uint32_t& AGen) {
    // A trailer entry's object: numbered (and queued) by reference, or a
    // direct dictionary written as an object of its own.
    AGen = 0;
    TqzPDBaseObject* stored = ASave.Trailer->LookupRefObj(AKey);
    if (!stored || stored->IsNull()) return 0;
    if (auto* ref = PDAs<TqzPDIndirectRef>(stored)) {
        if (ASave.Incremental) {
            // An update names the object it was given, at its generation:
            // the one the loaded file stores it under.
            const uint32_t n = ref->GetObjNumber();
            const TqzPDBaseObject* object = FParentDoc->GetObject(n);
            const uint32_t gen = object && !object->IsDirect() ? object->GetGenNumber() : ref->GetGenNumber();
            AGen = gen > TqzPDBaseObject::kMaxGeneration ? 0 : gen;
            return n;
        }
        const uint32_t n = FObjects->NumberFor(ref->GetObjNumber());
        FObjects->DrainQueue();
        return n;
    }
    if (!stored->IsDict()) return 0;
    const uint32_t n = ASave.Incremental ? NewUpdateNumber(ASave) : FXRef->GetLastObjectNumber() + 1;
    if (!ASave.Incremental) FXRef->SetLastObjectNumber(n);
    FObjects->WriteIndirect(stored, n, 0, AClear);
    FObjects->DrainQueue();
    return n;
}

uint32_t TqzPDWriter::NewUpdateNumber(const TSave& ASave) {
    // An update adds to the loaded file's objects: a number of its own is
    // past every number the file uses (its /Size included) and every number
    // the document handed out since loading. It is taken from the loaded
    // table's counter, which the document numbers its new objects from, so
    // neither hands it out again.
    TqzPDXRef* loaded = ASave.LoadedXRef;
    uint64_t n = loaded ? uint64_t(loaded->GetLastObjectNumber()) + 1 : 1;
    n = std::max<uint64_t>(n, FParentDoc->GetCollection()->GetCapacity());
    // (The counter starts past /Size as far as the file could hold that
    // many objects: a /Size no file could hold costs no table that large.)
    if (loaded) n = std::max<uint64_t>(n, loaded->GetSize());
    for (size_t i = FXRef->GetSize(); i-- > n;)
        if (FXRef->GetEntry(i)->GetOffset() != TqzPDXRefEntry::kUnfilledOffset) {
            n = i + 1;
            break;
        }
    if (n > TqzPDXRef::kMaxEntries) throw ExImproperCrossRefTableOrStream();
    const auto number = static_cast<uint32_t>(n);
    if (loaded) loaded->SetLastObjectNumber(number);
    return number;
}

void TqzPDWriter::WriteIncrementalBody(TSave& ASave) {
    PrepareIncrementalSave();
    // Every object changed or made since loading, under its own number, as
    // far as the update's trailer reaches it (/Root, /Info, /Encrypt): an
    // object made and then left unreferenced is not written.
    TqzPDCollection* cache = FParentDoc->GetCollection();
    std::vector<uint32_t> pending;
    for (size_t i = 1; i < cache->GetCapacity(); ++i) {
        TqzPDBaseObject* object = cache->GetObject(static_cast<uint32_t>(i));
        if (!object || object->GetObjNumber() != i) continue;
        const TqzPDXRefEntry* entry = ASave.LoadedXRef ? ASave.LoadedXRef->GetEntry(i) : nullptr;
        const bool isNew = !entry || entry->GetEntryType() == xeFree;
        const bool reserved = ASave.Signing && ASave.Signing->ObjNum == i;
        if (isNew || reserved || TqzPDObjectWriter::IsDeepChanged(object)) pending.push_back(static_cast<uint32_t>(i));
    }
    if (!pending.empty()) {
        const std::unordered_set<uint32_t> reached = reachableObjects(*FParentDoc, *ASave.Trailer);
        for (const uint32_t i : pending) {
            if (!reached.contains(i)) continue;
            TqzPDBaseObject* object = cache->GetObject(i);
            const uint32_t gen = object->GetGenNumber();
            FObjects->WriteIndirect(object, i, gen == TqzPDBaseObject::kDirect ? 0 : gen);
        }
    }
    ASave.RootNum = WriteTrailerTarget(ASave, "Root", false, ASave.RootGen);
    ASave.InfoNum = WriteTrailerTarget(ASave, "Info", false, ASave.InfoGen);
    if (KeepsLoadedEncryption(ASave)) ASave.EncryptNum = WriteTrailerTarget(ASave, "Encrypt", true, ASave.EncryptGen);
}

void TqzPDWriter::WriteFullBody(TSave& ASave) {
    WriteHeader();
    ASave.RootNum = WriteTrailerTarget(ASave, "Root", false, ASave.RootGen);
    if (ASave.RootNum == 0) throw ExBadRootObj();
    ASave.InfoNum = WriteTrailerTarget(ASave, "Info", false, ASave.InfoGen);
    if (ASave.Encoder) ASave.EncryptNum = BuildEncryptDict(*ASave.Encoder);
    else if (KeepsLoadedEncryption(ASave)) ASave.EncryptNum = WriteTrailerTarget(ASave, "Encrypt", true, ASave.EncryptGen);
}

bool TqzPDWriter::KeepsLoadedEncryption(const TSave& ASave) const {
    // The loaded /Encrypt goes on only when the file was read through it: an
    // /Encrypt that names no dictionary (a number, an array, a missing
    // object) left the file read as unencrypted, and the saved file's
    // objects are written in the clear; naming it would make readers take
    // it for an encrypted file they cannot open.
    return !ASave.NewSecurity && FParentDoc->GetIsEncrypted();
}

uint32_t TqzPDWriter::BuildEncryptDict(const TqzEncrypt& AEncoder) {
    const std::string id = hexOf(AEncoder.GetFileID());
    FParentDoc->SetDocID(id, id);
    TqzPDDictionary dict;
    dict.Add("Filter", std::make_unique<TqzPDName>("Standard"));
    const TqzPDFEncryptionLevel level = AEncoder.GetLevel();
    const bool aes = level == TqzPDFEncryptionLevel::elAES_128Bit;
    const int v = level == TqzPDFEncryptionLevel::elRC4_40Bit ? 1 : aes ? 4 : 2;
    const int r = level == TqzPDFEncryptionLevel::elRC4_40Bit ? 2 : aes ? 4 : 3;
    dict.Add("V", std::make_unique<TqzPDInteger>(v));
    dict.Add("R", std::make_unique<TqzPDInteger>(r));
    dict.Add("Length", std::make_unique<TqzPDInteger>(level == TqzPDFEncryptionLevel::elRC4_40Bit ? 40 : 128));
    dict.Add("P", std::make_unique<TqzPDInteger>(AEncoder.GetPermissionValue()));
    dict.Add("O", std::make_unique<TqzPDString>(hexOf(AEncoder.GetOwnerKey()), true));
    dict.Add("U", std::make_unique<TqzPDString>(hexOf(AEncoder.GetUserKey()), true));
    if (aes) {
        auto stdcf = std::make_unique<TqzPDDictionary>();
        stdcf->Add("Length", std::make_unique<TqzPDInteger>(16));
        stdcf->Add("AuthEvent", std::make_unique<TqzPDName>("DocOpen"));
        stdcf->Add("CFM", std::make_unique<TqzPDName>("AESV2"));
        auto cf = std::make_unique<TqzPDDictionary>();
        cf->Add("StdCF", std::move(stdcf));
        dict.Add("CF", std::move(cf));
        dict.Add("StmF", std::make_unique<TqzPDName>("StdCF"));
        dict.Add("StrF", std::make_unique<TqzPDName>("StdCF"));
    }
    const uint32_t n = FXRef->GetLastObjectNumber() + 1;
    FXRef->SetLastObjectNumber(n);
    FObjects->WriteIndirect(&dict, n, 0, true);
    return n;
}

uint32_t TqzPDWriter::TrailerSize(const TSave& ASave) const {
    uint32_t size = FXRef->GetLastObjectNumber() + 1;
    if (!ASave.Incremental) return size;
    // The loaded file's extent and the highest number the update writes:
    // numbers handed out to objects that were not written do not count.
    size = std::max<uint32_t>(size, ASave.LoadedXRef ? static_cast<uint32_t>(ASave.LoadedXRef->GetSize()) : 1);
    for (size_t i = FXRef->GetSize(); i-- > 0;)
        if (FXRef->GetEntry(i)->GetOffset() != TqzPDXRefEntry::kUnfilledOffset) {
            size = std::max<uint32_t>(size, static_cast<uint32_t>(i) + 1);
            break;
        }
    // The file's /Size counts as far as the reader bounds it (by what the
    // file could hold), the bound its new object numbers start from too: a
    // /Size no file could hold numbers no cross-reference stream past it,
    // nor a table that large.
    if (auto* s = PDAs<TqzPDInteger>(ASave.Trailer->LookUp("Size")); s && s->GetValue64() > 0) {
        const int64_t limit = ASave.LoadedXRef ? static_cast<int64_t>(ASave.LoadedXRef->EntryLimit())
                                               : static_cast<int64_t>(TqzPDXRef::kMaxEntries);
        size = std::max<uint32_t>(size, static_cast<uint32_t>(std::min<int64_t>(s->GetValue64(), limit)));
    }
    return size;
}

void TqzPDWriter::PutTrailerEntries(const TSave& ASave) {
    TqzPDObjectWriter& w = *FObjects;
    auto ref = [&](std::string_view AKey, uint32_t ANum, uint32_t AGen) {
        if (ANum == 0) return;
        w.Put(AKey);
        w.PutInt(ANum);
        w.Put(' ');
        w.PutInt(AGen);
        w.Put(" R ");
    };
    ref("/Root ", ASave.RootNum, ASave.RootGen);
    ref("/Info ", ASave.InfoNum, ASave.InfoGen);
    ref("/Encrypt ", ASave.EncryptNum, ASave.EncryptGen);
    if (auto* ids = PDAs<TqzPDArray>(ASave.Trailer->LookUp("ID")); ids && ids->GetLength() >= 2) {
        w.Put("/ID [");
        for (int32_t i = 0; i < 2; ++i) {
            auto* s = PDAs<TqzPDString>(ids->Get(i));
            w.Put('<');
            if (s) w.Put(hexOf(stringBytes(*s)));
            w.Put('>');
        }
        w.Put("] ");
    }
    if (ASave.Incremental && ASave.LoadedXRef) {
        w.Put("/Prev ");
        w.PutInt(ASave.LoadedXRef->GetStartXref());
        w.Put(' ');
    }
}

void TqzPDWriter::WriteXRefAndTrailer(const TSave& ASave) {
    TqzPDObjectWriter& w = *FObjects;
    // A file with bytes before its header counts its offsets from the
    // header, /Prev included: the update's offsets count from there too.
    const int64_t base = ASave.Incremental && ASave.LoadedXRef ? ASave.LoadedXRef->GetHeaderOffset() : 0;
    if (base > 0)
        for (size_t i = 0; i < FXRef->GetSize(); ++i)
            if (TqzPDXRefEntry* e = FXRef->GetEntry(i);
                e->GetEntryType() == xeUnCompressed && e->GetOffset() != TqzPDXRefEntry::kUnfilledOffset)
                e->SetOffset(e->GetOffset() - static_cast<uint64_t>(base));

    uint32_t size = TrailerSize(ASave);
    // The head of the free list: an update lists it too, so its section is
    // never empty.
    FXRef->SetEntry(0, TqzPDXRefEntry(0, 65535, xeFree));
    const int64_t startXRef = w.Position() - base;
    if (ASave.Incremental && ASave.LoadedXRef && ASave.LoadedXRef->GetWriteAsStream()) {
        // An update of a file with cross-reference streams is one too.
        // Past every number handed out in the document, so that none of
        // its objects will ever share a number with the section's stream.
        const uint32_t own = std::max<uint32_t>(size, ASave.LoadedXRef->GetLastObjectNumber() + 1);
        size = own + 1;
        FXRef->SetEntry(own, TqzPDXRefEntry(static_cast<uint64_t>(startXRef), 0, xeUnCompressed));
        std::string rows;
        std::string index;
        const auto subsections = FXRef->GetSubsections();
        // Offsets take 4 bytes, or 8 in a file past 4 GB.
        uint64_t largest = 0;
        for (const auto& [first, count] : subsections)
            for (uint32_t n = first; n < first + count; ++n) largest = std::max(largest, FXRef->GetEntry(n)->GetOffset());
        const int offsetBytes = largest > 0xFFFFFFFFull ? 8 : 4;
        for (const auto& [first, count] : subsections) {
            index += std::to_string(first) + " " + std::to_string(count) + " ";
            for (uint32_t n = first; n < first + count; ++n) {
                const TqzPDXRefEntry* e = FXRef->GetEntry(n);
                const uint64_t off = e->GetOffset();
                const uint32_t gen = e->GetGenNum();
                rows.push_back(static_cast<char>(e->GetEntryType()));
                for (int b = offsetBytes - 1; b >= 0; --b) rows.push_back(static_cast<char>(off >> (8 * b)));
                rows.push_back(static_cast<char>(gen >> 8));
                rows.push_back(static_cast<char>(gen));
            }
        }
        const std::string packed = TqzFlateEncode::CompressBytes(rows);
        w.PutInt(own);
        w.Put(" 0 obj\r\n<</Type /XRef /Size ");
        w.PutInt(size);
        w.Put(' ');
        PutTrailerEntries(ASave);
        w.Put("/Index [");
        w.Put(index);
        w.Put("] /W [1 ");
        w.PutInt(offsetBytes);
        w.Put(" 2] /Filter /FlateDecode /Length ");
        w.PutInt(static_cast<int64_t>(packed.size()));
        w.Put(">>\r\nstream\r\n");
        w.Put(packed);
        w.Put("\r\nendstream\r\nendobj\r\n");
    } else {
        w.Put(FXRef->TableText());
        w.Put("trailer\r\n<</Size ");
        w.PutInt(size);
        w.Put(' ');
        PutTrailerEntries(ASave);
        w.Put(">>\r\n");
    }
    w.Put("startxref\r\n");
    w.PutInt(startXRef);
    w.Put("\r\n");
    w.Put(FEOFBytes);
}

void TqzPDWriter::SignInPlace(TqzPlatformStream& AStream, int64_t AStart, const TqzSigningPlan& APlan) {
    // Fill the reserved dictionary in place and sign the byte ranges.
    const int64_t body = FObjects->BodyOffset(APlan.ObjNum);
    if (body < 0) throw ExSignError("Signing error: the reserved signature dictionary was not written");
    const int64_t p0 = body + 2;
    const int64_t p = p0 + static_cast<int64_t>(APlan.DictText.size());
    const int64_t total = FObjects->Position();
    const int64_t after = p + APlan.ContentsRoom;
    const std::string ranges = "/ByteRange [0 " + std::to_string(p - 1) + " " + std::to_string(after) + " " +
                               std::to_string(total - after) + "]";
    if (APlan.DictText.size() + static_cast<size_t>(APlan.ContentsRoom) + ranges.size() > APlan.Room)
        throw ExSignError("Signing error: the signature does not fit the room reserved for it");
    writeAt(AStream, AStart + p0, APlan.DictText);
    writeAt(AStream, AStart + after, ranges);
    std::string signedBytes = readAt(AStream, AStart, static_cast<size_t>(p - 1));
    signedBytes += readAt(AStream, AStart + after, static_cast<size_t>(total - after));
    const std::string blob =
        APlan.X509       ? TqzPKCS7::SignRSASHA1(*APlan.Identity, signedBytes)
        : APlan.Detached ? TqzPKCS7::SignMessage(*APlan.Identity, signedBytes, true)
                         : TqzPKCS7::SignMessage(*APlan.Identity, TqzPKCS7::ComputeHash(signedBytes), false);
    std::string hex = hexOf(blob);
    if (hex.size() > static_cast<size_t>(APlan.ContentsRoom - 1))
        throw ExSignError("Signing error: the signature is larger than the room reserved for it");
    hex.resize(static_cast<size_t>(APlan.ContentsRoom - 1), '0');
    hex.push_back('>');
    writeAt(AStream, AStart + p, hex);
}
