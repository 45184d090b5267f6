#pragma once
// The password algorithms of the standard security handler (revisions 2 to
// 4: RC4 40-bit, RC4 128-bit, AES 128-bit) as functions over bytes, and the
// per-object data decryption. The decryptor and the crypt stream build on
// these; they keep no state between calls.

#include "CryptPrimitives.h"
#include "CryptSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace StandardSecurity {

// What the password algorithms need of a document's encryption dictionary.
struct TqzSecurityValues {
    TqzPDFEncryptionLevel Level = TqzPDFEncryptionLevel::elRC4_128Bit;
    TqzPasswordBlock OwnerKey{};              // /O, zero-filled after its bytes
    TqzPasswordBlock UserKey{};               // /U
    std::array<std::uint8_t, 4> Permissions{};  // /P, least significant byte first
    std::string FileID;                       // first /ID string as bytes
    bool EncryptMetadata = true;
    // The file key's length in bytes and the algorithms' revision; 0: the
    // level's (5 or 16; 2, 3 or 4).
    int KeyLength = 0;
    int Revision = 0;
};

// 5 at 40 bits, 16 otherwise.
int FileKeyLength(TqzPDFEncryptionLevel ALevel);
// The values' key length and revision, the level's where they give none.
int KeyLength(const TqzSecurityValues& AValues);
int Revision(const TqzSecurityValues& AValues);

// The key strings of the document's settings: "<hex>" gives the hex digits as
// bytes, anything else the characters between the first and the last as
// bytes; at most 32 bytes are used. An empty value changes nothing.
void SetKeyFromText(TqzPasswordBlock& AKey, std::string_view AValue);
// The file identifier of the document's settings: "<hex>" and "(bytes)"
// forms say what they are; bare text longer than 31 characters made only of
// hex digits is hex text; any other text is the identifier's bytes.
std::string FileIDFromText(std::string_view AValue);
// Hex digits to bytes; other characters are skipped; an odd final digit
// counts as followed by 0.
std::string HexToBytes(std::string_view AHex);
std::int32_t PermissionValue(const std::array<std::uint8_t, 4>& APermissions);
std::array<std::uint8_t, 4> PermissionBytes(std::int32_t AP);

// The values of a document's settings, as the decryptor takes them.
TqzSecurityValues ValuesFromSettings(const TqzEncryptionSettings& ASettings);

// The file key for a user password (ISO 32000-1 Algorithm 2).
std::string ComputeFileKey(const TqzSecurityValues& AValues, std::string_view APassword);
// /U for a file key (Algorithms 4 and 5); at 128 bits the last 16 bytes are
// arbitrary, and zero here.
TqzPasswordBlock ComputeUserKey(const TqzSecurityValues& AValues, std::string_view AFileKey);
// The file key when APassword is the user password (Algorithm 6).
std::optional<std::string> UserCheck(const TqzSecurityValues& AValues, std::string_view APassword);

struct TqzOwnerCheckResult {
    std::string UserPassword;  // decrypted out of /O
    std::string FileKey;
};
// Success when APassword is the owner password (Algorithm 7).
std::optional<TqzOwnerCheckResult> OwnerCheck(const TqzSecurityValues& AValues, std::string_view APassword);

// The owner password a user-password opening is given, since the real one
// cannot be known: the brand word, the local time as "yyyymmddhhnnss" and a
// random number from 0 to 2147483646 in decimal (23 to 32 characters, new at
// every call).
std::string FreshOwnerPassword();

// Permissions a user-password opening grants for /P.
TqzUserPermissions PermissionsFromP(TqzPDFEncryptionLevel ALevel, std::int32_t AP);

// MD5 context over file key, three low bytes of the object number and two of
// the generation (Algorithm 1, before any "sAlT").
TqzMD5Context ObjectKeyContext(std::string_view AFileKey, std::uint32_t AObjNo, std::uint32_t AGenNo);
// The RC4 object key: the first min(n + 5, 16) bytes of that digest.
std::string RC4ObjectKey(std::string_view AFileKey, std::uint32_t AObjNo, std::uint32_t AGenNo);
// Decrypts one string's or stream's bytes. AFileKey is the document's file
// key (5 to 16 bytes).
std::string DecryptData(TqzPDFEncryptionLevel ALevel, std::string_view AFileKey, std::string_view AData,
                        std::uint32_t AObjNo, std::uint32_t AGenNo);
// The same by method (FromLevel counts as RC4; None gives the data as it is).
std::string DecryptData(TqzCryptMethod AMethod, std::string_view AFileKey, std::string_view AData,
                        std::uint32_t AObjNo, std::uint32_t AGenNo);

}  // namespace StandardSecurity
