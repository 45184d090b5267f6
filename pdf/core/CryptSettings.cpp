#include "CryptSettings.h"

bool TqzEncryptionSettings::IsStreamEncrypted(std::string_view ATypeName) const {
    if (ATypeName == "XRef") return false;
    if (ATypeName == "Metadata" && !FEncryptMetadata) return false;
    return true;
}


void TqzEncryptionSettings::SetOwnerKey(std::string AValue) {
    FOwnerKey = std::move(AValue);
    FOwnerKeyOwner = FOwnerPassword;
    FOwnerKeyUser = FUserPassword;
    FOwnerKey40 = FLevel == TqzPDFEncryptionLevel::elRC4_40Bit;
}

std::string_view TqzEncryptionSettings::KeptOwnerKey() const {
    if (FOwnerKey.size() != 32 || FOwnerPassword != FOwnerKeyOwner || FUserPassword != FOwnerKeyUser ||
        (FLevel == TqzPDFEncryptionLevel::elRC4_40Bit) != FOwnerKey40)
        return {};
    return FOwnerKey;
}
