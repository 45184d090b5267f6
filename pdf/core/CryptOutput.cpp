/*
 * Chooses the cipher for a string or stream of the saved file and runs the data through a crypt
 * stream into memory. Encrypt does not consult Enabled or EncryptMetadata, so callers decide
 * beforehand whether the data is to be encrypted.
 */
#include "CryptOutput.h"

#include "CryptStream.h"
#include "MemoryStream.h"
#include "StreamExceptions.h"

#include <limits>

// Identity is answered before the lookup, so a map entry of that name has no effect.
std::optional<TqzCryptMethod> TqzPDOutputCrypt::CryptFilter(std::string_view AName) const {
    if (AName == "Identity") return TqzCryptMethod::None;
    auto it = CryptFilters.find(AName);
    if (it == CryptFilters.end()) return std::nullopt;
    return it->second;
}

std::string TqzPDOutputCrypt::Encrypt(std::string_view AData, uint32_t AObjNum, uint32_t AGenNum,
                                      bool AStream, TqzCryptMethod AMethod) const {
    // An explicit AMethod wins, then the stream or string method, and the level decides only if
    // both say FromLevel.
    TqzCryptMethod method = AMethod != TqzCryptMethod::FromLevel ? AMethod : AStream ? StreamMethod : StringMethod;
    if (method == TqzCryptMethod::FromLevel)
        method = Level == TqzPDFEncryptionLevel::elAES_128Bit ? TqzCryptMethod::AESV2 : TqzCryptMethod::RC4;
    if (method == TqzCryptMethod::None) return std::string(AData);
    // Through the crypt stream's encoder, under the kept file key; the level
    // given to it only picks the cipher (the key's length is its own).
    const TqzPDFEncryptionLevel cipher =
        method == TqzCryptMethod::AESV2 ? TqzPDFEncryptionLevel::elAES_128Bit : TqzPDFEncryptionLevel::elRC4_128Bit;
    // Declared before crypt, which holds a plain pointer to it, so it is destroyed after crypt.
    TqzRef<TqzMemoryStream> data = MakeMemoryStream(AData);
    TqzRef<TqzMemoryStream> out = MakeMemoryStream();
    auto crypt = TqzStreamRef::adopt(new TqzCryptStream(
        data.get(), std::make_unique<TqzEncrypt>(data.get(), cipher, FileKey, AObjNum, AGenNum)));
    // Checked before the cast, which would otherwise cut the size to its low 32 bits.
    if (AData.size() > std::numeric_limits<uint32_t>::max()) throw ExInvalidStream();
    const auto size = static_cast<uint32_t>(AData.size());
    if (crypt->Write(out.get(), size) != size) throw ExInvalidStream();
    return std::string(out->GetMemStream()->View());
}
