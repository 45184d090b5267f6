#pragma once
// A document's security values, and the record a password check fills.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

enum class TqzPDFEncryptionLevel : std::uint8_t { elRC4_40Bit, elRC4_128Bit, elAES_128Bit };

enum class TqzCryptAlgorithm : std::uint8_t { cryptRC4, cryptAES };

// How one kind of data (strings, or stream data) is encrypted: as the level
// says (RC4, or AES-128 at the AES level), or as the file's crypt filter
// says: not at all (/Identity), RC4 (/V2) or AES-128 (/AESV2).
enum class TqzCryptMethod : std::uint8_t { FromLevel, None, RC4, AESV2 };

enum class TqzUserPermissionsType : std::uint8_t {
    AllowCopy,
    AllowModify,
    AllowPrint,
    AllowAnnotation,
    AllowFormFill,
    AllowAccessibility,
    AllowDocAssembly,
    AllowHighResPrint
};

// A set of permissions in one byte (bit n = the n-th value above; 255 = all).
class TqzUserPermissions {
public:
    constexpr TqzUserPermissions() = default;
    constexpr TqzUserPermissions(std::initializer_list<TqzUserPermissionsType> AItems) {
        for (auto t : AItems) Include(t);
    }
    static constexpr TqzUserPermissions All() { return FromByte(0xFF); }
    static constexpr TqzUserPermissions FromByte(std::uint8_t ABits) {
        TqzUserPermissions p;
        p.FBits = ABits;
        return p;
    }
    constexpr std::uint8_t ToByte() const { return FBits; }
    constexpr bool Contains(TqzUserPermissionsType AType) const { return FBits & Bit(AType); }
    constexpr void Include(TqzUserPermissionsType AType) { FBits = std::uint8_t(FBits | Bit(AType)); }
    constexpr void Exclude(TqzUserPermissionsType AType) { FBits = std::uint8_t(FBits & ~Bit(AType)); }
    constexpr bool Empty() const { return FBits == 0; }
    friend constexpr bool operator==(TqzUserPermissions, TqzUserPermissions) = default;

private:
    static constexpr std::uint8_t Bit(TqzUserPermissionsType AType) {
        return std::uint8_t(1u << static_cast<unsigned>(AType));
    }
    std::uint8_t FBits = 0;
};

// Used in two roles. As the document's security values, OwnerPassword and
// UserPassword hold the /O and /U strings in delimited text form ("<" hex
// ">" or "(" bytes ")"). As the record a password check fills, they hold real
// passwords; a document opened with its user password cannot know its owner
// password, so the check puts a fresh one there, and OwnerKey keeps the
// document's /O: an encrypted save from these settings keeps that /O, and
// with it the real owner password, as long as the passwords and the key
// length are the ones the check left.
class TqzEncryptionSettings {
public:
    TqzEncryptionSettings() = default;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool AValue) { FEnabled = AValue; }
    TqzCryptAlgorithm GetAlgorithm() const { return FAlgorithm; }
    void SetAlgorithm(TqzCryptAlgorithm AValue) { FAlgorithm = AValue; }
    TqzPDFEncryptionLevel GetLevel() const { return FLevel; }
    void SetLevel(TqzPDFEncryptionLevel AValue) { FLevel = AValue; }
    const std::string& GetOwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(std::string AValue) { FOwnerPassword = std::move(AValue); }
    const std::string& GetUserPassword() const { return FUserPassword; }
    void SetUserPassword(std::string AValue) { FUserPassword = std::move(AValue); }
    TqzUserPermissions GetUserPermissions() const { return FUserPermissions; }
    void SetUserPermissions(TqzUserPermissions AValue) { FUserPermissions = AValue; }
    bool GetEncryptMetadata() const { return FEncryptMetadata; }
    void SetEncryptMetadata(bool AValue) { FEncryptMetadata = AValue; }
    bool GetIsOwner() const { return FIsOwner; }
    void SetIsOwner(bool AValue) { FIsOwner = AValue; }
    const std::string& GetFileID() const { return FFileID; }
    void SetFileID(std::string AValue) { FFileID = std::move(AValue); }
    std::int32_t GetPermission() const { return FPermission; }
    void SetPermission(std::int32_t AValue) { FPermission = AValue; }
    // The file key's length in bytes (5 to 16): the encryption dictionary's
    // /Length at revision 3; the level's (5 or 16) unless set.
    int GetKeyLength() const;
    void SetKeyLength(int AValue) { FKeyLength = AValue; }
    // The revision of the password algorithms (/R: 2, 3 or 4); the level's
    // (2, 3 and 4) unless set.
    int GetRevision() const;
    void SetRevision(int AValue) { FRevision = AValue; }
    bool HasRevision() const { return FRevision > 0; }
    // How strings and stream data are encrypted, FromLevel resolved.
    TqzCryptMethod GetStringMethod() const { return Resolve(FStringMethod); }
    TqzCryptMethod GetStreamMethod() const { return Resolve(FStreamMethod); }
    void SetStringMethod(TqzCryptMethod AValue) { FStringMethod = AValue; }
    void SetStreamMethod(TqzCryptMethod AValue) { FStreamMethod = AValue; }
    // The method of the crypt filter a stream names for itself (its /Crypt
    // stage): /Identity is None, other names those of the encryption
    // dictionary's /CF whose method is known; nullopt for any other name.
    std::optional<TqzCryptMethod> GetCryptFilter(std::string_view AName) const;
    void SetCryptFilter(std::string AName, TqzCryptMethod AMethod) { FCryptFilters[std::move(AName)] = AMethod; }
    const std::map<std::string, TqzCryptMethod, std::less<>>& GetCryptFilters() const { return FCryptFilters; }

    // The file key a successful password check derived (5 or 16 bytes);
    // empty before. It is computed once per document: decryptors built from
    // settings that carry it need no password check of their own.
    const std::string& GetFileKey() const { return FFileKey; }
    void SetFileKey(std::string AValue) { FFileKey = std::move(AValue); }
    // The document's /O string as bytes (filled by a successful check). It
    // belongs to the passwords and level in force when it is set.
    const std::string& GetOwnerKey() const { return FOwnerKey; }
    void SetOwnerKey(std::string AValue);
    // The owner key while it still fits: both passwords as they were when it
    // was set and a key of the length a new save uses (the level's: /O is
    // made the same way at both 128-bit levels, and from the key length).
    // Empty once any of them changed: a new owner or user password needs a
    // new /O.
    std::string_view KeptOwnerKey() const;

    // False only for a metadata stream of a document whose /EncryptMetadata
    // is false, and for cross-reference streams, which are never encrypted.
    // ATypeName is the stream dictionary's /Type without the slash.
    bool IsStreamEncrypted(std::string_view ATypeName) const;

private:
    TqzCryptMethod Resolve(TqzCryptMethod AMethod) const;

    bool FIsOwner = true;
    bool FEnabled = false;
    TqzPDFEncryptionLevel FLevel = TqzPDFEncryptionLevel::elRC4_128Bit;
    std::string FOwnerPassword;
    std::string FUserPassword;
    TqzUserPermissions FUserPermissions;
    std::string FFileID;
    std::int32_t FPermission = 0;
    TqzCryptAlgorithm FAlgorithm = TqzCryptAlgorithm::cryptRC4;
    bool FEncryptMetadata = false;
    std::string FFileKey;
    std::string FOwnerKey;
    // What the owner key was set under.
    std::string FOwnerKeyOwner, FOwnerKeyUser;
    int FOwnerKeyLength = 0;
    int FKeyLength = 0;
    int FRevision = 0;
    TqzCryptMethod FStringMethod = TqzCryptMethod::FromLevel;
    TqzCryptMethod FStreamMethod = TqzCryptMethod::FromLevel;
    std::map<std::string, TqzCryptMethod, std::less<>> FCryptFilters;
};

