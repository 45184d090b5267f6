#pragma once
// The values a newly encrypted save needs (file identifier, /O, /U, /P and
// the file key of the standard security handler, revisions 2 and 3; AES-128
// takes the revision 3 values with revision 4 in the dictionary) and the
// encryption of single strings and streams with them.

#include "EncodeIntf.h"
#include "CryptSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

class TqzStream;

class TqzEncrypt : public TqzEncode {
public:
    // Values from the settings' passwords, level and permissions; the file
    // identifier is the MD5 of AName followed by ACreateDate. An empty owner
    // password takes the user password; settings that still fit the owner
    // key a password check left in them keep that key as /O.
    TqzEncrypt(const TqzEncryptionSettings& Settings, std::string_view ACreateDate,
               std::string_view AName = "Output1.pdf");
    // Stream form: encrypts the data of AStream (not owned) for object
    // AObjNum, AGenNum.
    TqzEncrypt(TqzStream* AStream, std::string_view ACreateDate, const TqzEncryptionSettings& Settings,
               uint32_t AObjNum, uint32_t AGenNum);
    // String form: encrypts AString for object AObjNum, AGenNum.
    TqzEncrypt(std::string AString, std::string_view ACreateDate, const TqzEncryptionSettings& Settings,
               uint32_t AObjNum, uint32_t AGenNum);
    // Stream form under values already fixed: a loaded document's level and
    // the file key its password gave, which an incremental save keeps. Such
    // an encoder knows no file identifier, /O or /U of its own (empty).
    TqzEncrypt(TqzStream* AStream, TqzPDFEncryptionLevel ALevel, std::string AFileKey, uint32_t AObjNum,
               uint32_t AGenNum);

    // Encrypts the next ADataSize bytes of the encoder's data (fewer when it
    // ends first) for object AObjNum, AGenNum and writes them to AStream.
    void EncryptStream(TqzStream* AStream, uint32_t ADataSize, uint32_t AObjNum, uint32_t AGenNum);
    // EncryptStream of Count bytes for the encoder's own object; Count, or 0
    // when anything failed.
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;
    // The first Count bytes of Buffer encrypted for the encoder's object,
    // replacing the encoder's data from its start; the inner write's count.
    uint32_t Write(std::string_view Buffer, uint32_t Count) override;

    // Appends the encryption of ASrc for object AObjNum, AGenNum to ADest.
    void EncryptBuffer(std::string_view ASrc, std::string& ADest, uint32_t AObjNum, uint32_t AGenNum) const;
    std::string Encrypt(std::string_view ASrc, uint32_t AObjNum, uint32_t AGenNum) const;

    // Raw bytes: 16, 32 and 32 of them; the file key is 5 or 16.
    const std::string& GetFileID() const { return FFileID; }
    const std::string& GetOwnerKey() const { return FOwnerKey; }
    const std::string& GetUserKey() const { return FUserKey; }
    const std::string& GetFileKey() const { return FFileKey; }
    int32_t GetPermissionValue() const { return FPermission; }
    TqzPDFEncryptionLevel GetLevel() const { return FLevel; }

    // /P for a permission set at a level (revision 2 knows only the first four).
    static int32_t PermissionValue(TqzUserPermissions APermissions, TqzPDFEncryptionLevel ALevel);
    // /O for the two passwords (ISO 32000-1 Algorithm 3).
    static std::string OwnerKey(std::string_view AOwnerPassword, std::string_view AUserPassword,
                                TqzPDFEncryptionLevel ALevel);

    uint32_t GetObjNum() const { return FObjNum; }
    uint32_t GetGenNum() const { return FGenNum; }
    // The string form's data (after a buffer write: its encryption).
    const std::string& GetString() const { return FString; }

private:
    TqzPDFEncryptionLevel FLevel;
    std::string FFileID;
    std::string FOwnerKey;
    std::string FUserKey;
    std::string FFileKey;
    int32_t FPermission = 0;
    uint32_t FObjNum = 0;
    uint32_t FGenNum = 0;
    TqzStream* FStream = nullptr;
    std::string FString;
    size_t FStringPos = 0;
};
