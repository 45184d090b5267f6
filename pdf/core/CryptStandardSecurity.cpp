/*
 * Turns passwords and encryption dictionary values into keys, checks passwords and decrypts the
 * data of single objects. ValuesFromSettings gathers the inputs; UserCheck derives a file key
 * through ComputeFileKey and tests it against /U, while OwnerCheck first recovers the user
 * password from /O and then relies on UserCheck. The resulting file key goes to DecryptData, which
 * mixes in the object and generation numbers before running RC4 or AES. The revision, given or
 * taken from the level, selects the simple or the many-round algorithms.
 */
#include "CryptStandardSecurity.h"

#include "CryptAES.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>

namespace StandardSecurity {
namespace {

using P = TqzCryptPrimitives;

// Eight characters: FreshOwnerPassword counts on this length to stay within 32.
constexpr std::string_view kBrandWord = "Pendrake";

const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Returns -1 for anything that is not a hex digit, so it also serves as the test for one.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True for the AES level as well as for 128-bit RC4.
bool is128(TqzPDFEncryptionLevel ALevel) { return ALevel != TqzPDFEncryptionLevel::elRC4_40Bit; }
// The revision 3 algorithms (50 MD5 rounds, 20 RC4 passes), whatever the key length.
bool isR3(const TqzSecurityValues& AValues) { return Revision(AValues) >= 3; }

// RC4 in place over a 32-byte block.
void rc4Block(TqzPasswordBlock& ABlock, const std::uint8_t* AKey, int ALen) {
    TqzRC4Data rc4;
    P::RC4Init(rc4, std::span(AKey, static_cast<std::size_t>(ALen)), ALen);
    P::RC4Crypt(rc4, ABlock.data(), ABlock.data(), ABlock.size());
}

// The 20 passes of revision 3: key XOR i for i from 19 down to 0.
void rc4Passes(TqzPasswordBlock& ABlock, const std::uint8_t* AKey, int ALen) {
    // Room for the longest file key, 16 bytes; ALen must not exceed it. RC4 with the same key
    // undoes itself, so these passes take back the ones ComputeUserKey makes with the same 20
    // keys.
    std::uint8_t k[16];
    for (int i = 19; i >= 0; --i) {
        for (int j = 0; j < ALen; ++j) k[j] = std::uint8_t(AKey[j] ^ i);
        rc4Block(ABlock, k, ALen);
    }
}

// MD5 of the password padding and the file's first ID: what a 128-bit
// user key is made from and checked against.
TqzMD5Digest PaddingAndIDDigest(const TqzSecurityValues& AValues) {
    TqzMD5Context ctx;
    P::MD5Init(ctx);
    P::MD5Update(ctx, kPasswordPadding.data(), 32);
    P::MD5Update(ctx, AValues.FileID);
    TqzMD5Digest digest;
    P::MD5Final(ctx, digest);
    return digest;
}

}  // namespace

int FileKeyLength(TqzPDFEncryptionLevel ALevel) { return is128(ALevel) ? 16 : 5; }

// A length outside 5 to 16, such as 0 for "not given" or 40, falls back to the level's. The result
// therefore fits an MD5 digest and the 16-byte key buffers used here.
int KeyLength(const TqzSecurityValues& AValues) {
    // Revision 2 always uses 5 bytes; later ones 5 to 16.
    if (Revision(AValues) < 3) return 5;
    return AValues.KeyLength >= 5 && AValues.KeyLength <= 16 ? AValues.KeyLength : FileKeyLength(AValues.Level);
}

int Revision(const TqzSecurityValues& AValues) {
    // A given revision outranks the level: a 40-bit level with revision 3 runs the many-round
    // algorithms.
    if (AValues.Revision > 0) return AValues.Revision;
    switch (AValues.Level) {
    case TqzPDFEncryptionLevel::elRC4_40Bit: return 2;
    case TqzPDFEncryptionLevel::elRC4_128Bit: return 3;
    case TqzPDFEncryptionLevel::elAES_128Bit: return 4;
    }
    return 3;
}

std::string HexToBytes(std::string_view AHex) {
    std::string out;
    out.reserve(AHex.size() / 2);
    // Holds the first digit of a pair, or -1 when none is waiting. "4 8F" gives 0x48 and then,
    // from the leftover F, 0xF0.
    int high = -1;
    for (char c : AHex) {
        const int v = hexValue(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) out.push_back(static_cast<char>(high << 4));
    return out;
}

void SetKeyFromText(TqzPasswordBlock& AKey, std::string_view AValue) {
    if (AValue.empty()) return;
    // The outer characters are dropped by position; only the angle brackets are looked at, to
    // choose hex. A single character leaves nothing inside, and the block becomes all zeros.
    const std::string_view inner = AValue.size() >= 2 ? AValue.substr(1, AValue.size() - 2) : std::string_view{};
    const std::string data = (AValue.front() == '<' && AValue.back() == '>') ? HexToBytes(inner) : std::string(inner);
    // Cleared first so that a short value leaves no old bytes behind it: "<28BF>" gives 0x28, 0xBF
    // and 30 zeros.
    AKey.fill(0);
    std::memcpy(AKey.data(), data.data(), std::min<std::size_t>(data.size(), AKey.size()));
}

std::string FileIDFromText(std::string_view AValue) {
    if (AValue.empty()) return {};
    if (AValue.size() >= 2 && AValue.front() == '<' && AValue.back() == '>')
        return HexToBytes(AValue.substr(1, AValue.size() - 2));
    if (AValue.size() >= 2 && AValue.front() == '(' && AValue.back() == ')')
        return std::string(AValue.substr(1, AValue.size() - 2));
    const bool allHex = std::all_of(AValue.begin(), AValue.end(), [](char c) { return hexValue(c) >= 0; });
    // 32 bare hex digits become 16 bytes, while 31 of them stay as 31 bytes of text.
    if (AValue.size() > 31 && allHex) return HexToBytes(AValue);
    return std::string(AValue);
}

std::int32_t PermissionValue(const std::array<std::uint8_t, 4>& APermissions) {
    // Widened to unsigned before shifting, so a high byte of 0x80 or more does not shift into the
    // sign of an int.
    const std::uint32_t v = std::uint32_t(APermissions[0]) | std::uint32_t(APermissions[1]) << 8 |
                            std::uint32_t(APermissions[2]) << 16 | std::uint32_t(APermissions[3]) << 24;
    return static_cast<std::int32_t>(v);
}

std::array<std::uint8_t, 4> PermissionBytes(std::int32_t AP) {
    // The inverse of PermissionValue: -4 becomes FC FF FF FF, the order in which ComputeFileKey
    // hashes it.
    const auto v = static_cast<std::uint32_t>(AP);
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TqzSecurityValues ValuesFromSettings(const TqzEncryptionSettings& ASettings) {
    TqzSecurityValues v;
    v.Level = ASettings.GetLevel();
    SetKeyFromText(v.OwnerKey, ASettings.GetOwnerPassword());
    SetKeyFromText(v.UserKey, ASettings.GetUserPassword());
    v.Permissions = PermissionBytes(ASettings.GetPermission());
    v.FileID = FileIDFromText(ASettings.GetFileID());
    v.EncryptMetadata = ASettings.GetEncryptMetadata();
    v.KeyLength = ASettings.GetKeyLength();
    // An unset revision is passed on as 0 rather than as the level's number, because
    // ComputeFileKey treats the two differently: with metadata in clear, 128-bit RC4 adds the
    // extra bytes at 0 but not at an explicit 3.
    v.Revision = ASettings.HasRevision() ? ASettings.GetRevision() : 0;
    return v;
}

std::string ComputeFileKey(const TqzSecurityValues& AValues, std::string_view APassword) {
    const int n = KeyLength(AValues);
    TqzPasswordBlock pad;
    P::PasswordPadding(APassword, pad);
    TqzMD5Context ctx;
    P::MD5Init(ctx);
    // The order of the hashed parts is fixed: padded password, /O, /P, file ID. Any other order
    // gives a different key, and no password would match.
    P::MD5Update(ctx, pad.data(), 32);
    P::MD5Update(ctx, AValues.OwnerKey.data(), 32);
    P::MD5Update(ctx, AValues.Permissions.data(), 4);
    P::MD5Update(ctx, AValues.FileID);
    // Revision 4 leaves metadata in clear by saying so in the key (values
    // that name no revision: both 128-bit levels, as they always did).
    const bool r4 = AValues.Revision > 0 ? AValues.Revision >= 4 : is128(AValues.Level);
    if (r4 && !AValues.EncryptMetadata) {
        static constexpr std::uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        P::MD5Update(ctx, kNoMetadata, 4);
    }
    TqzMD5Digest digest;
    P::MD5Final(ctx, digest);
    if (isR3(AValues)) {
        // Each round hashes only the first n bytes of the last digest, so a 7-byte key goes
        // through different digests than a 16-byte one. MD5Final clears the context, hence the new
        // MD5Init every time.
        for (int i = 0; i < 50; ++i) {
            P::MD5Init(ctx);
            P::MD5Update(ctx, digest.data(), static_cast<std::uint32_t>(n));
            P::MD5Final(ctx, digest);
        }
    }
    return std::string(reinterpret_cast<const char*>(digest.data()), static_cast<std::size_t>(n));
}

TqzPasswordBlock ComputeUserKey(const TqzSecurityValues& AValues, std::string_view AFileKey) {
    const int n = static_cast<int>(AFileKey.size());
    TqzPasswordBlock block{};
    // Before revision 3, /U is simply the padding string encrypted with the file key, and all 32
    // bytes count.
    if (!isR3(AValues)) {
        block = kPasswordPadding;
        rc4Block(block, bytes(AFileKey), n);
        return block;
    }
    const TqzMD5Digest digest = PaddingAndIDDigest(AValues);
    std::memcpy(block.data(), digest.data(), 16);
    // Only the first 16 bytes are encrypted below; the other 16 stay zero and become the tail of
    // the result.
    TqzPasswordBlock hashPart{};
    std::memcpy(hashPart.data(), digest.data(), 16);
    // 20 passes with key XOR i for i from 0 up to 19, over the 16 hash bytes.
    std::uint8_t k[16];
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < n; ++j) k[j] = std::uint8_t(bytes(AFileKey)[j] ^ i);
        TqzRC4Data rc4;
        P::RC4Init(rc4, std::span<const std::uint8_t>(k, static_cast<std::size_t>(n)), n);
        P::RC4Crypt(rc4, hashPart.data(), hashPart.data(), 16);
    }
    block = hashPart;
    return block;
}

// Derives the key as if the password were right, decrypts /U with it and compares the outcome with
// what ComputeUserKey started from. The key is returned so that callers need not derive it again.
std::optional<std::string> UserCheck(const TqzSecurityValues& AValues, std::string_view APassword) {
    const std::string key = ComputeFileKey(AValues, APassword);
    const int n = static_cast<int>(key.size());
    TqzPasswordBlock u = AValues.UserKey;
    if (!isR3(AValues)) {
        rc4Block(u, bytes(key), n);
        if (u != kPasswordPadding) return std::nullopt;
        return key;
    }
    rc4Passes(u, bytes(key), n);
    const TqzMD5Digest digest = PaddingAndIDDigest(AValues);
    // Only 16 bytes are compared, as the rest of /U is arbitrary from revision 3 on. Decrypting
    // all 32 does no harm: the first 16 bytes of key stream are the same either way.
    if (std::memcmp(u.data(), digest.data(), 16) != 0) return std::nullopt;
    return key;
}

// A wrong password still decrypts /O to some 32 bytes; only the UserCheck at the end tells whether
// they are the real user password.
std::optional<TqzOwnerCheckResult> OwnerCheck(const TqzSecurityValues& AValues, std::string_view APassword) {
    const int n = KeyLength(AValues);
    TqzPasswordBlock pad;
    P::PasswordPadding(APassword, pad);
    TqzMD5Digest digest = P::MD5(std::string_view(reinterpret_cast<const char*>(pad.data()), pad.size()));
    TqzPasswordBlock o = AValues.OwnerKey;
    if (!isR3(AValues)) {
        rc4Block(o, digest.data(), n);
    } else {
        // Each round hashes the first n bytes, as the file key's rounds do:
        // a 40- or 56-bit key of revision 3 is not hashed over all 16.
        TqzMD5Context ctx;
        for (int i = 0; i < 50; ++i) {
            P::MD5Init(ctx);
            P::MD5Update(ctx, digest.data(), static_cast<std::uint32_t>(n));
            P::MD5Final(ctx, digest);
        }
        rc4Passes(o, digest.data(), n);
    }
    // The decrypted block is the padded user password: the password ends
    // where the rest of the block is the start of the padding string.
    std::size_t len = 32;
    // The smallest match wins. "abc" is followed by the padding, so k = 3; an empty password
    // matches at 0; with no match all 32 bytes are the password. If a password's own end looks
    // like padding, the cut comes earlier, but padding it again restores the same 32 bytes, so
    // UserCheck gets the same key.
    for (std::size_t k = 0; k < 32; ++k)
        if (std::memcmp(o.data() + k, kPasswordPadding.data(), 32 - k) == 0) {
            len = k;
            break;
        }
    std::string user(reinterpret_cast<const char*>(o.data()), len);
    auto key = UserCheck(AValues, user);
    if (!key) return std::nullopt;
    return TqzOwnerCheckResult{std::move(user), std::move(*key)};
}

std::string FreshOwnerPassword() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Fourteen digits and the terminating zero need 15 bytes.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::random_device random;
    std::uniform_int_distribution<std::int32_t> number(0, 2147483646);
    // 8 characters, 14 digits and 1 to 10 digits make at most 32, so PasswordPadding cuts nothing
    // off.
    return std::string(kBrandWord) + stamp + std::to_string(number(random));
}

TqzUserPermissions PermissionsFromP(TqzPDFEncryptionLevel ALevel, std::int32_t AP) {
    using T = TqzUserPermissionsType;
    // Starts with everything granted and takes away what has a clear bit. For -44 the bits 8 and
    // 32 are clear, so modifying and annotating go while printing and copying stay.
    auto p = TqzUserPermissions::All();
    const auto bits = static_cast<std::uint32_t>(AP);
    auto clearUnless = [&](std::uint32_t mask, T t) {
        if (!(bits & mask)) p.Exclude(t);
    };
    clearUnless(4, T::AllowPrint);
    clearUnless(8, T::AllowModify);
    clearUnless(16, T::AllowCopy);
    clearUnless(32, T::AllowAnnotation);
    // At 40 bits these four bits are not read, and the four permissions stay granted.
    if (is128(ALevel)) {
        clearUnless(256, T::AllowFormFill);
        clearUnless(512, T::AllowAccessibility);
        clearUnless(1024, T::AllowDocAssembly);
        clearUnless(2048, T::AllowHighResPrint);
    }
    return p;
}

TqzMD5Context ObjectKeyContext(std::string_view AFileKey, std::uint32_t AObjNo, std::uint32_t AGenNo) {
    // Low bytes come first: object 0x012345 gives 45 23 01. Higher bytes of either number are
    // ignored.
    const std::uint8_t tail[5] = {std::uint8_t(AObjNo), std::uint8_t(AObjNo >> 8), std::uint8_t(AObjNo >> 16),
                                  std::uint8_t(AGenNo), std::uint8_t(AGenNo >> 8)};
    TqzMD5Context ctx;
    P::MD5Init(ctx);
    P::MD5Update(ctx, AFileKey);
    P::MD5Update(ctx, tail, 5);
    // Returned unfinished, so that more bytes can be added before MD5Final; RC4ObjectKey finishes
    // it as it is.
    return ctx;
}

std::string RC4ObjectKey(std::string_view AFileKey, std::uint32_t AObjNo, std::uint32_t AGenNo) {
    TqzMD5Context ctx = ObjectKeyContext(AFileKey, AObjNo, AGenNo);
    TqzMD5Digest digest;
    P::MD5Final(ctx, digest);
    // A 5-byte file key gives a 10-byte object key; a 16-byte one would give 21 and is held to the
    // digest's 16. The length is thus at least 5, which RC4Init accepts.
    const std::size_t len = std::min<std::size_t>(AFileKey.size() + 5, 16);
    return std::string(reinterpret_cast<const char*>(digest.data()), len);
}

std::string DecryptData(TqzPDFEncryptionLevel ALevel, std::string_view AFileKey, std::string_view AData,
                        std::uint32_t AObjNo, std::uint32_t AGenNo) {
    return DecryptData(ALevel == TqzPDFEncryptionLevel::elAES_128Bit ? TqzCryptMethod::AESV2 : TqzCryptMethod::RC4,
                       AFileKey, AData, AObjNo, AGenNo);
}

std::string DecryptData(TqzCryptMethod AMethod, std::string_view AFileKey, std::string_view AData,
                        std::uint32_t AObjNo, std::uint32_t AGenNo) {
    std::string out;
    if (AMethod == TqzCryptMethod::None) return std::string(AData);
    if (AMethod == TqzCryptMethod::AESV2) {
        // The AES side receives the open digest context instead of a finished key.
        TqzxAESCrypt::DecryptBytes(AData, out, ObjectKeyContext(AFileKey, AObjNo, AGenNo));
        return out;
    }
    // Returns before a key is derived, as there is nothing to decrypt. FromLevel gets here too and
    // is handled as RC4, so resolve it beforehand for an AES document.
    if (AData.empty()) return out;
    return P::RC4(RC4ObjectKey(AFileKey, AObjNo, AGenNo), AData);
}

}  // namespace StandardSecurity
