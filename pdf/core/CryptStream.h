#pragma once
// The decryption stage of an encrypted document's strings and streams: the
// innermost filter of a stream's decoding chain. The decryptor takes the
// document's security values; when they already carry the file key (the
// document checked its password once), no password check runs per object.

#include "DecodeIntf.h"
#include "CryptSettings.h"
#include "FilterStream.h"
#include "CryptStandardSecurity.h"
#include "CryptEncrypt.h"

#include <memory>

#include <string>
#include <string_view>

class TqzDecrypt : public TqzDecode {
public:
    // Stream form: the encrypted bytes are read from AStream on Reset, and
    // decrypted by AMethod (FromLevel: the settings' stream method).
    TqzDecrypt(TqzStream* AStream, const TqzEncryptionSettings& ASettings, uint32_t AObjNum,
               uint32_t AGenNum, TqzCryptMethod AMethod = TqzCryptMethod::FromLevel);
    // String form.
    TqzDecrypt(std::string AString, const TqzEncryptionSettings& ASettings, uint32_t AObjNum,
               uint32_t AGenNum);

    // Owner password first, then user password. On success the file key is
    // kept and Settings is filled: an owner opening gets every permission
    // and the user password taken out of /O; a user opening gets the
    // permissions of /P, a fresh owner password (the real one cannot be
    // known) and the document's /O as owner key, which a later encrypted
    // save from these settings keeps, so the real owner password goes on
    // working.
    bool CheckPassword(TqzEncryptionSettings* Settings, std::string_view Password) override;

    // The bytes of object AObjNo, AGenNo decrypted with the checked file key
    // (a key of zeros before a check: garbage, no error). AES data lose their
    // IV and padding.
    void DecryptString(std::string_view AInputStr, std::string& AOutputStr, uint32_t AObjNo, uint32_t AGenNo) const;
    // Reads ADataSize bytes from AInputStream (fewer when it ends first),
    // decrypts them as DecryptString does and writes the result to
    // AOutputStream. A missing stream raises ExInvalidStream.
    void DecryptStream(TqzStream* AInputStream, TqzStream* AOutputStream, uint32_t ADataSize, uint32_t AObjNo,
                       uint32_t AGenNo) const;

    int LookChar() override;
    int GetChar() override;
    void Reset() override;
    uint32_t Read(std::span<uint8_t> Buffer) override;

    const std::string& GetFileKey() const { return FFileKey; }
    bool GetIsOwner() const { return FIsOwner; }

private:
    StandardSecurity::TqzSecurityValues FValues;
    // The cipher of the data: the settings' stream method (stream form) or
    // string method (string form).
    TqzCryptMethod FMethod;
    std::string FFileKey;
    bool FIsOwner = false;
    TqzStream* FStream = nullptr;
    std::string FString;
    std::string FBuffer;
    size_t FPos = 0;
    uint32_t FObjNum;
    uint32_t FGenNum;
};

class TqzCryptStream : public TqzFilterStream {
public:
    using TqzFilterStream::Read;
    using TqzFilterStream::Write;

    // Over AStream, which the crypt stream keeps alive; AMethod as the
    // decryptor takes it (a stream's own crypt filter).
    TqzCryptStream(TqzStream* AStream, const TqzEncryptionSettings& ASettings, uint32_t AObjNum,
                   uint32_t AGenNum, TqzCryptMethod AMethod = TqzCryptMethod::FromLevel);
    // Over a copy of AString.
    TqzCryptStream(std::string AString, const TqzEncryptionSettings& ASettings, uint32_t AObjNum,
                   uint32_t AGenNum);
    // Both sides over AStream (kept alive): decoding as above, and writes
    // encrypted for the same object under values computed from the settings'
    // passwords and ACreateDate.
    TqzCryptStream(TqzStream* AStream, std::string_view ACreateDate, const TqzEncryptionSettings& ASettings,
                   uint32_t AObjNum, uint32_t AGenNum);
    // The writing side over AStream (kept alive): writes go through
    // AEncoder, whose data AStream is; nothing decodes.
    TqzCryptStream(TqzStream* AStream, std::unique_ptr<TqzEncrypt> AEncoder);

    TqzStreamType GetType() override { return stCrypt; }
    int64_t GetSize() override { return 0; }
};
