/*
 * Derives the file identifier, /O, /P, file key and /U of an encrypted save, then encrypts strings
 * and streams under that file key. The main constructor computes the values in a fixed order,
 * since later ones take earlier ones as input. The string and stream constructors delegate to it
 * and then attach their data and object number. Single strings, buffers and streams meet in
 * encryptData, which derives a key per object from the file key. Reading the string form advances
 * a position that a buffer write sets back to zero.
 */
#include "CryptEncrypt.h"

#include "CryptPrimitives.h"
#include "CryptStandardSecurity.h"
#include "CryptAES.h"

#include "PDBaseExceptions.h"
#include "Stream.h"

#include <algorithm>
#include <cstring>

namespace {

using P = TqzCryptPrimitives;

bool is128(TqzPDFEncryptionLevel ALevel) { return ALevel != TqzPDFEncryptionLevel::elRC4_40Bit; }

std::string blockText(const TqzPasswordBlock& ABlock) {
    return std::string(reinterpret_cast<const char*>(ABlock.data()), ABlock.size());
}

// One string's or stream's bytes encrypted under a file key (AES: a random
// IV first, PKCS#7 padding last; RC4: the input's length).
std::string encryptData(TqzPDFEncryptionLevel ALevel, std::string_view AFileKey, std::string_view ASrc,
                        uint32_t AObjNum, uint32_t AGenNum) {
    std::string out;
    // AES runs even for empty input, because the IV and a whole padding block are still written: 0
    // bytes become 32, and 20 bytes become 16 + 20 + 12 = 48. RC4 adds nothing, so empty input
    // simply stays empty.
    if (ALevel == TqzPDFEncryptionLevel::elAES_128Bit)
        TqzxAESCrypt::EncryptBytes(ASrc, out, StandardSecurity::ObjectKeyContext(AFileKey, AObjNum, AGenNum));
    else if (!ASrc.empty())
        out = P::RC4(StandardSecurity::RC4ObjectKey(AFileKey, AObjNum, AGenNum), ASrc);
    return out;
}

}  // namespace

// Starts from the reserved bits and adds one bit per granted permission. The 40-bit base already
// has bits 9 to 12 set, so the four finer permissions change nothing there. Print alone gives
// 0xFFFFFFC4 (-60) at 40 bits and 0xFFFFF0C4 at 128 bits; everything granted gives 0xFFFFFFFC (-4)
// at both.
int32_t TqzEncrypt::PermissionValue(TqzUserPermissions APermissions, TqzPDFEncryptionLevel ALevel) {
    using T = TqzUserPermissionsType;
    // Bits 7, 8 and 13 to 32 are set; bits 1 and 2 are clear.
    uint32_t p = is128(ALevel) ? 0xFFFFF0C0u : 0xFFFFFFC0u;
    if (APermissions.Contains(T::AllowPrint)) p |= 4;
    if (APermissions.Contains(T::AllowModify)) p |= 8;
    if (APermissions.Contains(T::AllowCopy)) p |= 16;
    if (APermissions.Contains(T::AllowAnnotation)) p |= 32;
    if (is128(ALevel)) {
        if (APermissions.Contains(T::AllowFormFill)) p |= 256;
        if (APermissions.Contains(T::AllowAccessibility)) p |= 512;
        if (APermissions.Contains(T::AllowDocAssembly)) p |= 1024;
        // High-resolution printing counts only together with AllowPrint; on its own it leaves bit
        // 12 clear.
        if (APermissions.Contains(T::AllowHighResPrint) && APermissions.Contains(T::AllowPrint)) p |= 2048;
    }
    return static_cast<int32_t>(p);
}

// Encrypts the padded user password under a key hashed from the padded owner password. RC4 keeps
// the length, so the result is as long as the padded block.
std::string TqzEncrypt::OwnerKey(std::string_view AOwnerPassword, std::string_view AUserPassword,
                                 TqzPDFEncryptionLevel ALevel) {
    const int n = StandardSecurity::FileKeyLength(ALevel);
    TqzPasswordBlock ownerPad, userPad;
    P::PasswordPadding(AOwnerPassword.empty() ? AUserPassword : AOwnerPassword, ownerPad);
    P::PasswordPadding(AUserPassword, userPad);
    TqzMD5Digest digest = P::MD5(blockText(ownerPad));
    // The 40-bit level stops here: one hash, its first 5 bytes as key, one RC4 pass.
    if (!is128(ALevel)) return P::RC4(std::string_view(reinterpret_cast<const char*>(digest.data()), 5), blockText(userPad));
    // Fifty more rounds, each hashing only the first n bytes of the digest before it.
    for (int i = 0; i < 50; ++i)
        digest = P::MD5(std::string_view(reinterpret_cast<const char*>(digest.data()), static_cast<size_t>(n)));
    std::string value = blockText(userPad);
    std::string key(static_cast<size_t>(n), '\0');
    for (int i = 0; i < 20; ++i) {
        // Each pass takes its key from the same unchanged digest, XORed with the pass number: pass
        // 0 uses the digest as it is, and in pass 3 a byte 0x41 becomes 0x42.
        for (int j = 0; j < n; ++j) key[static_cast<size_t>(j)] = static_cast<char>(digest[static_cast<size_t>(j)] ^ i);
        value = P::RC4(key, value);
    }
    return value;
}

TqzEncrypt::TqzEncrypt(const TqzEncryptionSettings& Settings, std::string_view ACreateDate, std::string_view AName)
    : FLevel(Settings.GetLevel()) {
    TqzMD5Context ctx;
    P::MD5Init(ctx);
    P::MD5Update(ctx, AName);
    P::MD5Update(ctx, ACreateDate);
    TqzMD5Digest id;
    P::MD5Final(ctx, id);
    FFileID.assign(reinterpret_cast<const char*>(id.data()), id.size());

    // Settings a password check filled keep the document's /O while the
    // passwords stand as the check left them: the owner password of the
    // file goes on working (a user-password opening cannot know it).
    const std::string_view kept = Settings.KeptOwnerKey();
    FOwnerKey = kept.empty() ? OwnerKey(Settings.GetOwnerPassword(), Settings.GetUserPassword(), FLevel)
                             : std::string(kept);
    FPermission = PermissionValue(Settings.GetUserPermissions(), FLevel);

    // The owner key, permissions and identifier must be final before ComputeFileKey, as the file
    // key depends on them; changing one afterwards would leave a key that no longer matches the
    // dictionary. The user key comes last because it is made from the file key.
    StandardSecurity::TqzSecurityValues values;
    values.Level = FLevel;
    std::memcpy(values.OwnerKey.data(), FOwnerKey.data(), 32);
    values.Permissions = StandardSecurity::PermissionBytes(FPermission);
    values.FileID = FFileID;
    values.EncryptMetadata = true;
    FFileKey = StandardSecurity::ComputeFileKey(values, Settings.GetUserPassword());
    FUserKey = blockText(StandardSecurity::ComputeUserKey(values, FFileKey));
}

// Delegates without a name, so the default one goes into the identifier. Encoders built with equal
// settings and creation date therefore share one identifier and file key.
TqzEncrypt::TqzEncrypt(TqzStream* AStream, std::string_view ACreateDate, const TqzEncryptionSettings& Settings,
                       uint32_t AObjNum, uint32_t AGenNum)
    : TqzEncrypt(Settings, ACreateDate) {
    FStream = AStream;
    FObjNum = AObjNum;
    FGenNum = AGenNum;
}

TqzEncrypt::TqzEncrypt(std::string AString, std::string_view ACreateDate, const TqzEncryptionSettings& Settings,
                       uint32_t AObjNum, uint32_t AGenNum)
    : TqzEncrypt(Settings, ACreateDate) {
    FString = std::move(AString);
    FObjNum = AObjNum;
    FGenNum = AGenNum;
}

// Derives nothing: the given key is used as it stands, and the permission value stays 0.
TqzEncrypt::TqzEncrypt(TqzStream* AStream, TqzPDFEncryptionLevel ALevel, std::string AFileKey, uint32_t AObjNum,
                       uint32_t AGenNum)
    : FLevel(ALevel),
      FFileKey(std::move(AFileKey)),
      FObjNum(AObjNum),
      FGenNum(AGenNum),
      FStream(AStream) {}

void TqzEncrypt::EncryptBuffer(std::string_view ASrc, std::string& ADest, uint32_t AObjNum, uint32_t AGenNum) const {
    ADest += encryptData(FLevel, FFileKey, ASrc, AObjNum, AGenNum);
}

std::string TqzEncrypt::Encrypt(std::string_view ASrc, uint32_t AObjNum, uint32_t AGenNum) const {
    return encryptData(FLevel, FFileKey, ASrc, AObjNum, AGenNum);
}

// Each call encrypts its bytes as one complete unit, with its own IV and padding under AES and a
// restarted key stream under RC4. An object's data therefore belongs in a single call.
void TqzEncrypt::EncryptStream(TqzStream* AStream, uint32_t ADataSize, uint32_t AObjNum, uint32_t AGenNum) {
    if (!AStream) throw ExInvalidStream();
    std::string data;
    if (FStream) {
        // Read in bounded chunks: a size larger than the data costs nothing.
        uint8_t chunk[65536];
        while (data.size() < ADataSize) {
            const size_t want = std::min<size_t>(sizeof chunk, ADataSize - data.size());
            const uint32_t got = FStream->Read(std::span<uint8_t>(chunk, want));
            if (got == 0) break;
            data.append(reinterpret_cast<const char*>(chunk), got);
        }
    } else {
        // Clamps to what is left: with 10 bytes held, position 4 and 100 asked for, n is 6 and the
        // position moves to 10, so the next call finds no data.
        const size_t n = std::min<size_t>(ADataSize, FString.size() - std::min(FStringPos, FString.size()));
        data.assign(FString, std::min(FStringPos, FString.size()), n);
        FStringPos += n;
    }
    std::string out;
    EncryptBuffer(data, out, AObjNum, AGenNum);
    AStream->Write(std::string_view(out));
}

// Count is returned even when the data ended sooner or the output is longer, so it signals success
// rather than bytes written.
uint32_t TqzEncrypt::Write(TqzStream* OutStream, uint32_t Count) {
    try {
        EncryptStream(OutStream, Count, FObjNum, FGenNum);
        return Count;
    } catch (const std::exception&) {
        return 0;
    }
}

uint32_t TqzEncrypt::Write(std::string_view Buffer, uint32_t Count) {
    std::string out;
    EncryptBuffer(Buffer.substr(0, std::min<size_t>(Count, Buffer.size())), out, FObjNum, FGenNum);
    if (!FStream) {
        FString = std::move(out);
        FStringPos = 0;
        // This is the encrypted size, not Count: 10 bytes under AES return 32.
        return static_cast<uint32_t>(FString.size());
    }
    FStream->Reset();
    return FStream->Write(std::string_view(out));
}
