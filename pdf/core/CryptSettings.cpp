#include "CryptSettings.h"

bool TqzEncryptionSettings::IsStreamEncrypted(std::string_view ATypeName) const {
    if (ATypeName == "XRef") return false;
    if (ATypeName == "Metadata" && !FEncryptMetadata) return false;
    return true;
}

