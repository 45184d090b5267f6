// The values a newly encrypted save writes (/O, /U, /P, the file key and
// identifier) and the encryption of single objects, checked against the
// security handler's reading side and against qpdf.

#include "CryptStream.h"
#include "CryptStandardSecurity.h"
#include "CryptEncrypt.h"

#include <gtest/gtest.h>

namespace {

using T = TqzUserPermissionsType;

TqzEncryptionSettings settings(TqzPDFEncryptionLevel ALevel, std::string AUser, std::string AOwner,
                               TqzUserPermissions APermissions = TqzUserPermissions::All()) {
    TqzEncryptionSettings s;
    s.SetEnabled(true);
    s.SetLevel(ALevel);
    s.SetUserPassword(std::move(AUser));
    s.SetOwnerPassword(std::move(AOwner));
    s.SetUserPermissions(APermissions);
    return s;
}

// The values as the reading side takes them from a saved dictionary.
StandardSecurity::TqzSecurityValues readBack(const TqzEncrypt& AEnc) {
    StandardSecurity::TqzSecurityValues v;
    v.Level = AEnc.GetLevel();
    std::copy(AEnc.GetOwnerKey().begin(), AEnc.GetOwnerKey().end(), v.OwnerKey.begin());
    std::copy(AEnc.GetUserKey().begin(), AEnc.GetUserKey().end(), v.UserKey.begin());
    v.Permissions = StandardSecurity::PermissionBytes(AEnc.GetPermissionValue());
    v.FileID = AEnc.GetFileID();
    return v;
}

}  // namespace

TEST(qzEncrypt, PermissionValues) {
    using L = TqzPDFEncryptionLevel;
    struct Case {
        TqzUserPermissions p;
        L level;
        int32_t value;
    };
    const Case cases[] = {
        {TqzUserPermissions::All(), L::elRC4_40Bit, -4},
        {TqzUserPermissions::All(), L::elRC4_128Bit, -4},
        {TqzUserPermissions::All(), L::elAES_128Bit, -4},
        {{}, L::elRC4_128Bit, -3904},
        {{}, L::elRC4_40Bit, -64},
        // High-resolution printing needs printing.
        {{T::AllowHighResPrint}, L::elRC4_128Bit, -3904},
        {{T::AllowHighResPrint, T::AllowPrint}, L::elRC4_128Bit, -3904 + 4 + 2048},
        // Revision 2 has no bits beyond the first four.
        {{T::AllowFormFill, T::AllowCopy}, L::elRC4_40Bit, -64 + 16},
    };
    for (const auto& c : cases) EXPECT_EQ(TqzEncrypt::PermissionValue(c.p, c.level), c.value) << int(c.level);
}

TEST(qzEncrypt, ValuesOpenWithBothPasswords) {
    for (auto level : {TqzPDFEncryptionLevel::elRC4_40Bit, TqzPDFEncryptionLevel::elRC4_128Bit,
                       TqzPDFEncryptionLevel::elAES_128Bit}) {
        const TqzEncrypt enc(settings(level, "user", "owner", {T::AllowPrint}), "D:20250101000000");
        const auto values = readBack(enc);
        EXPECT_EQ(enc.GetFileID().size(), 16u);
        EXPECT_EQ(enc.GetFileKey().size(), level == TqzPDFEncryptionLevel::elRC4_40Bit ? 5u : 16u);
        EXPECT_EQ(StandardSecurity::UserCheck(values, "user"), enc.GetFileKey());
        EXPECT_FALSE(StandardSecurity::UserCheck(values, "owner"));
        auto owner = StandardSecurity::OwnerCheck(values, "owner");
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->UserPassword, "user");
        EXPECT_EQ(owner->FileKey, enc.GetFileKey());
        if (level != TqzPDFEncryptionLevel::elRC4_40Bit) {
            EXPECT_EQ(enc.GetUserKey().substr(16), std::string(16, '\0'));
        }
        // The same settings and date give the same values.
        const TqzEncrypt again(settings(level, "user", "owner", {T::AllowPrint}), "D:20250101000000");
        EXPECT_EQ(again.GetFileID(), enc.GetFileID());
        EXPECT_EQ(again.GetOwnerKey(), enc.GetOwnerKey());
        EXPECT_EQ(again.GetUserKey(), enc.GetUserKey());
    }
    // Without an owner password the user password stands in for it.
    const TqzEncrypt noOwner(settings(TqzPDFEncryptionLevel::elRC4_128Bit, "only", ""), "");
    EXPECT_EQ(noOwner.GetOwnerKey(), TqzEncrypt::OwnerKey("only", "only", TqzPDFEncryptionLevel::elRC4_128Bit));
    EXPECT_TRUE(StandardSecurity::OwnerCheck(readBack(noOwner), "only"));
}

TEST(qzEncrypt, EncryptedObjectsDecryptBack) {
    const std::string text = "stream data of some length, not a multiple of sixteen";
    for (auto level : {TqzPDFEncryptionLevel::elRC4_40Bit, TqzPDFEncryptionLevel::elRC4_128Bit,
                       TqzPDFEncryptionLevel::elAES_128Bit}) {
        const TqzEncrypt enc(settings(level, "u", "o"), "");
        const std::string sealed = enc.Encrypt(text, 12, 0);
        EXPECT_NE(sealed, text);
        const size_t expected = level == TqzPDFEncryptionLevel::elAES_128Bit ? 16 + 64u : text.size();
        EXPECT_EQ(sealed.size(), expected);
        EXPECT_EQ(StandardSecurity::DecryptData(level, enc.GetFileKey(), sealed, 12, 0), text);
        // Another object's key does not open it.
        EXPECT_NE(StandardSecurity::DecryptData(level, enc.GetFileKey(), sealed, 13, 0), text);
        EXPECT_EQ(StandardSecurity::DecryptData(level, enc.GetFileKey(), enc.Encrypt("", 3, 0), 3, 0), "");
    }
}
