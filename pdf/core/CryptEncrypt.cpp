#include "CryptEncrypt.h"

#include "CryptPrimitives.h"
#include "CryptStandardSecurity.h"
#include "CryptAES.h"

#include <cstring>

namespace {

using P = TqzCryptPrimitives;

bool is128(TqzPDFEncryptionLevel ALevel) { return ALevel != TqzPDFEncryptionLevel::elRC4_40Bit; }

std::string blockText(const TqzPasswordBlock& ABlock) {
    return std::string(reinterpret_cast<const char*>(ABlock.data()), ABlock.size());
}

}  // namespace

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
        if (APermissions.Contains(T::AllowHighResPrint) && APermissions.Contains(T::AllowPrint)) p |= 2048;
    }
    return static_cast<int32_t>(p);
}

std::string TqzEncrypt::OwnerKey(std::string_view AOwnerPassword, std::string_view AUserPassword,
                                 TqzPDFEncryptionLevel ALevel) {
    const int n = StandardSecurity::FileKeyLength(ALevel);
    TqzPasswordBlock ownerPad, userPad;
    P::PasswordPadding(AOwnerPassword.empty() ? AUserPassword : AOwnerPassword, ownerPad);
    P::PasswordPadding(AUserPassword, userPad);
    TqzMD5Digest digest = P::MD5(blockText(ownerPad));
    if (!is128(ALevel)) return P::RC4(std::string_view(reinterpret_cast<const char*>(digest.data()), 5), blockText(userPad));
    for (int i = 0; i < 50; ++i) digest = P::MD5(std::string_view(reinterpret_cast<const char*>(digest.data()), 16));
    std::string value = blockText(userPad);
    std::string key(static_cast<size_t>(n), '\0');
    for (int i = 0; i < 20; ++i) {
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

    FOwnerKey = OwnerKey(Settings.GetOwnerPassword(), Settings.GetUserPassword(), FLevel);
    FPermission = PermissionValue(Settings.GetUserPermissions(), FLevel);

    StandardSecurity::TqzSecurityValues values;
    values.Level = FLevel;
    std::memcpy(values.OwnerKey.data(), FOwnerKey.data(), 32);
    values.Permissions = StandardSecurity::PermissionBytes(FPermission);
    values.FileID = FFileID;
    values.EncryptMetadata = true;
    FFileKey = StandardSecurity::ComputeFileKey(values, Settings.GetUserPassword());
    FUserKey = blockText(StandardSecurity::ComputeUserKey(values, FFileKey));
}

std::string TqzEncrypt::EncryptData(TqzPDFEncryptionLevel ALevel, std::string_view AFileKey, std::string_view ASrc,
                                    uint32_t AObjNum, uint32_t AGenNum) {
    std::string out;
    if (ALevel == TqzPDFEncryptionLevel::elAES_128Bit)
        TqzxAESCrypt::EncryptBytes(ASrc, out, StandardSecurity::ObjectKeyContext(AFileKey, AObjNum, AGenNum));
    else if (!ASrc.empty())
        out = P::RC4(StandardSecurity::RC4ObjectKey(AFileKey, AObjNum, AGenNum), ASrc);
    return out;
}

void TqzEncrypt::EncryptBuffer(std::string_view ASrc, std::string& ADest, uint32_t AObjNum, uint32_t AGenNum) const {
    ADest += EncryptData(FLevel, FFileKey, ASrc, AObjNum, AGenNum);
}

std::string TqzEncrypt::Encrypt(std::string_view ASrc, uint32_t AObjNum, uint32_t AGenNum) const {
    return EncryptData(FLevel, FFileKey, ASrc, AObjNum, AGenNum);
}
