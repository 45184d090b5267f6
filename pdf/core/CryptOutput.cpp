#include "CryptOutput.h"

#include "CryptEncrypt.h"

std::string TqzPDOutputCrypt::Encrypt(std::string_view AData, uint32_t AObjNum, uint32_t AGenNum) const {
    return TqzEncrypt::EncryptData(Level, FileKey, AData, AObjNum, AGenNum);
}
