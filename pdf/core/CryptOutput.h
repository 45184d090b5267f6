#pragma once
// How strings and stream data of a save's output are encrypted: the file key
// and level the saved file's encryption dictionary stands for.

#include "CryptSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TqzPDOutputCrypt {
    bool Enabled = false;
    TqzPDFEncryptionLevel Level = TqzPDFEncryptionLevel::elRC4_128Bit;
    std::string FileKey;
    // False: metadata streams stay in clear (the dictionary says so).
    bool EncryptMetadata = true;

    // AData encrypted for object AObjNum, generation AGenNum.
    std::string Encrypt(std::string_view AData, uint32_t AObjNum, uint32_t AGenNum) const;
};
