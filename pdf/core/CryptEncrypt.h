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

class TqzEncrypt : public TqzEncode {
public:
    // Values from the settings' passwords, level and permissions; the file
    // identifier is the MD5 of AName followed by ACreateDate. An empty owner
    // password takes the user password.
    TqzEncrypt(const TqzEncryptionSettings& Settings, std::string_view ACreateDate,
               std::string_view AName = "Output1.pdf");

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

    // One string's or stream's bytes encrypted under a file key (AES: a
    // random IV first, PKCS#7 padding last).
    static std::string EncryptData(TqzPDFEncryptionLevel ALevel, std::string_view AFileKey, std::string_view ASrc,
                                   uint32_t AObjNum, uint32_t AGenNum);
    // /P for a permission set at a level (revision 2 knows only the first four).
    static int32_t PermissionValue(TqzUserPermissions APermissions, TqzPDFEncryptionLevel ALevel);
    // /O for the two passwords (ISO 32000-1 Algorithm 3).
    static std::string OwnerKey(std::string_view AOwnerPassword, std::string_view AUserPassword,
                                TqzPDFEncryptionLevel ALevel);

private:
    TqzPDFEncryptionLevel FLevel;
    std::string FFileID;
    std::string FOwnerKey;
    std::string FUserKey;
    std::string FFileKey;
    int32_t FPermission = 0;
};
