/*
 * Answers questions about a document's encryption from the stored values: explicit settings win,
 * and the level fills in what was not set. It also decides whether a stored owner key can still be
 * reused, by comparing the present state with a snapshot taken in SetOwnerKey.
 */
#include "CryptSettings.h"

bool TqzEncryptionSettings::IsStreamEncrypted(std::string_view ATypeName) const {
    if (ATypeName == "XRef") return false;
    if (ATypeName == "Metadata" && !FEncryptMetadata) return false;
    return true;
}


namespace {
int levelKeyLength(TqzPDFEncryptionLevel ALevel) { return ALevel == TqzPDFEncryptionLevel::elRC4_40Bit ? 5 : 16; }
}  // namespace

int TqzEncryptionSettings::GetKeyLength() const { return FKeyLength > 0 ? FKeyLength : levelKeyLength(FLevel); }

int TqzEncryptionSettings::GetRevision() const {
    if (FRevision > 0) return FRevision;
    switch (FLevel) {
    case TqzPDFEncryptionLevel::elRC4_40Bit: return 2;
    case TqzPDFEncryptionLevel::elRC4_128Bit: return 3;
    case TqzPDFEncryptionLevel::elAES_128Bit: return 4;
    }
    return 3;
}

std::optional<TqzCryptMethod> TqzEncryptionSettings::GetCryptFilter(std::string_view AName) const {
    // Tested before the table, so an entry stored under this name has no effect.
    if (AName == "Identity") return TqzCryptMethod::None;
    auto it = FCryptFilters.find(AName);
    if (it == FCryptFilters.end()) return std::nullopt;
    return it->second;
}

TqzCryptMethod TqzEncryptionSettings::Resolve(TqzCryptMethod AMethod) const {
    if (AMethod != TqzCryptMethod::FromLevel) return AMethod;
    // The level alone decides here; FAlgorithm is not consulted.
    return FLevel == TqzPDFEncryptionLevel::elAES_128Bit ? TqzCryptMethod::AESV2 : TqzCryptMethod::RC4;
}

void TqzEncryptionSettings::SetOwnerKey(std::string AValue) {
    FOwnerKey = std::move(AValue);
    // The snapshot copies the present values, so set passwords, level and key length first.
    FOwnerKeyOwner = FOwnerPassword;
    FOwnerKeyUser = FUserPassword;
    FOwnerKeyLength = GetKeyLength();
}

// The view points into FOwnerKey and lasts only until that string changes. A key set under a
// 7-byte length is not kept, since levels give 5 or 16.
std::string_view TqzEncryptionSettings::KeptOwnerKey() const {
    // A save makes its /O with the level's key length.
    if (FOwnerKey.size() != 32 || FOwnerPassword != FOwnerKeyOwner || FUserPassword != FOwnerKeyUser ||
        FOwnerKeyLength != levelKeyLength(FLevel))
        return {};
    return FOwnerKey;
}
