#pragma once
// How strings and stream data of a save's output are encrypted: the file key
// and level the saved file's encryption dictionary stands for.

#include "CryptSettings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct TqzPDOutputCrypt {
    bool Enabled = false;
    TqzPDFEncryptionLevel Level = TqzPDFEncryptionLevel::elRC4_128Bit;
    std::string FileKey;
    // False: metadata streams stay in clear (the dictionary says so).
    bool EncryptMetadata = true;
    // The ciphers of strings and of stream data: the level's unless the
    // file's crypt filters name others (None: written in clear).
    TqzCryptMethod StringMethod = TqzCryptMethod::FromLevel;
    TqzCryptMethod StreamMethod = TqzCryptMethod::FromLevel;
    // The named crypt filters the saved file's encryption dictionary
    // defines (its /CF: the loaded file's when its encryption is kept), for
    // streams that name their own.
    std::map<std::string, TqzCryptMethod, std::less<>> CryptFilters;

    // The method of a stream's own crypt filter in the saved file: /Identity
    // is None; nullopt for a name the saved file does not define.
    std::optional<TqzCryptMethod> CryptFilter(std::string_view AName) const;
    // AData (stream data, or a string when AStream is false) encrypted for
    // object AObjNum, generation AGenNum; AMethod, when given, in place of
    // the stream or string method.
    std::string Encrypt(std::string_view AData, uint32_t AObjNum, uint32_t AGenNum, bool AStream = true,
                        TqzCryptMethod AMethod = TqzCryptMethod::FromLevel) const;
};
