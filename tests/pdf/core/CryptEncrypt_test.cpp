// The values a newly encrypted save writes (/O, /U, /P, the file key and
// identifier) and the encryption of single objects, checked against the
// security handler's reading side and against qpdf.

#include "CryptStream.h"
#include "CryptStandardSecurity.h"
#include "CryptEncrypt.h"
#include "MemoryStream.h"
#include "StreamExceptions.h"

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

namespace {

std::string hexText(std::string_view ABytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : ABytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out + ">";
}

// What the decoder of a crypt stream gives for ASealed, as a reader of the
// saved file would open it: the dictionary's values and the user password.
std::string openWithDecoder(const TqzEncrypt& AEnc, std::string ASealed, uint32_t AObjNum, uint32_t AGenNum) {
    TqzEncryptionSettings dict;
    dict.SetLevel(AEnc.GetLevel());
    dict.SetOwnerPassword(hexText(AEnc.GetOwnerKey()));
    dict.SetUserPassword(hexText(AEnc.GetUserKey()));
    dict.SetPermission(AEnc.GetPermissionValue());
    dict.SetFileID(hexText(AEnc.GetFileID()));
    dict.SetEncryptMetadata(true);
    auto crypt = TqzStreamRef::adopt(new TqzCryptStream(std::move(ASealed), dict, AObjNum, AGenNum));
    TqzEncryptionSettings opened;
    EXPECT_TRUE(static_cast<TqzCryptStream*>(crypt.get())->CheckPassword(&opened, "user"));
    crypt->Reset();
    std::string out;
    uint8_t chunk[4096];
    while (const uint32_t n = crypt->Read(std::span<uint8_t>(chunk))) out.append(reinterpret_cast<char*>(chunk), n);
    return out;
}

std::string bytesOf(TqzMemoryStream& AStream) { return std::string(AStream.GetMemStream()->View()); }

constexpr TqzPDFEncryptionLevel kLevels[] = {TqzPDFEncryptionLevel::elRC4_40Bit, TqzPDFEncryptionLevel::elRC4_128Bit,
                                             TqzPDFEncryptionLevel::elAES_128Bit};

}  // namespace

// The encoder slot: stream and string forms encrypt their own data for their
// own object, and the reading side's decoder opens the result.
TEST(qzEncrypt, EncoderWritesOpenWithDecoder) {
    const std::string text(1000, 'x');
    std::string data;
    for (size_t i = 0; i < 70000; ++i) data.push_back(static_cast<char>((i * 7919) >> 3));
    for (auto level : kLevels) {
        SCOPED_TRACE(int(level));
        const auto s = settings(level, "user", "owner");
        const bool aes = level == TqzPDFEncryptionLevel::elAES_128Bit;
        // Stream form, through a crypt stream given the encoder; the data
        // is larger than one read chunk.
        {
            TqzRef<TqzMemoryStream> in = MakeMemoryStream(data);
            TqzRef<TqzMemoryStream> out = MakeMemoryStream();
            auto crypt = TqzStreamRef::adopt(
                new TqzCryptStream(in.get(), std::make_unique<TqzEncrypt>(in.get(), "D:2025", s, 9, 2)));
            EXPECT_EQ(crypt->GetType(), stCrypt);
            EXPECT_EQ(crypt->Write(out.get(), static_cast<uint32_t>(data.size())), data.size());
            const std::string sealed = bytesOf(*out);
            EXPECT_EQ(sealed.size(), aes ? 16 + data.size() + 16 - data.size() % 16 : data.size());
            const TqzEncrypt values(s, "D:2025");
            EXPECT_EQ(openWithDecoder(values, sealed, 9, 2), data);
            EXPECT_NE(openWithDecoder(values, sealed, 10, 2), data);
        }
        // A count larger than the data takes the data; a smaller one takes
        // that many bytes and the next write goes on from there.
        {
            TqzRef<TqzMemoryStream> in = MakeMemoryStream("0123456789");
            TqzEncrypt enc(in.get(), "", s, 4, 0);
            TqzRef<TqzMemoryStream> first = MakeMemoryStream();
            TqzRef<TqzMemoryStream> rest = MakeMemoryStream();
            EXPECT_EQ(enc.Write(first.get(), 4), 4u);
            EXPECT_EQ(enc.Write(rest.get(), 100), 100u);
            EXPECT_EQ(openWithDecoder(enc, bytesOf(*first), 4, 0), "0123");
            EXPECT_EQ(openWithDecoder(enc, bytesOf(*rest), 4, 0), "456789");
            // No output stream: the failure is the result 0, not a throw.
            EXPECT_EQ(enc.Write(static_cast<TqzStream*>(nullptr), 3), 0u);
        }
        // String form and EncryptStream for another object.
        {
            TqzEncrypt enc(text, "", s, 5, 0);
            TqzRef<TqzMemoryStream> out = MakeMemoryStream();
            enc.EncryptStream(out.get(), 5000, 6, 1);
            EXPECT_EQ(openWithDecoder(enc, bytesOf(*out), 6, 1), text);
        }
        // Buffer writes: the first Count bytes, replacing the encoder's data.
        {
            TqzRef<TqzMemoryStream> target = MakeMemoryStream();
            TqzEncrypt enc(target.get(), "", s, 3, 0);
            const std::string sealedSize = enc.Encrypt("abcdefgh", 3, 0);
            EXPECT_EQ(enc.Write(std::string_view("abcdefgh-tail"), 8), sealedSize.size());
            EXPECT_EQ(openWithDecoder(enc, bytesOf(*target), 3, 0), "abcdefgh");
            TqzEncrypt str(std::string("old"), "", s, 3, 0);
            str.Write(std::string_view("new text"), 100);
            EXPECT_EQ(openWithDecoder(str, str.GetString(), 3, 0), "new text");
        }
        // Empty data: RC4 writes nothing, AES one block of padding after
        // its IV; both open to nothing.
        {
            TqzRef<TqzMemoryStream> in = MakeMemoryStream();
            TqzRef<TqzMemoryStream> out = MakeMemoryStream();
            TqzEncrypt enc(in.get(), "", s, 1, 0);
            EXPECT_EQ(enc.Write(out.get(), 0), 0u);
            EXPECT_EQ(bytesOf(*out).size(), aes ? 32u : 0u);
            EXPECT_EQ(openWithDecoder(enc, bytesOf(*out), 1, 0), "");
        }
    }
}

// Each AES encryption takes a new IV: the same data twice differ, both open.
TEST(qzEncrypt, AESTakesANewIVEachTime) {
    const auto s = settings(TqzPDFEncryptionLevel::elAES_128Bit, "user", "");
    const TqzEncrypt enc(s, "");
    const std::string a = enc.Encrypt("same text", 8, 0), b = enc.Encrypt("same text", 8, 0);
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    EXPECT_EQ(openWithDecoder(enc, a, 8, 0), "same text");
    EXPECT_EQ(openWithDecoder(enc, b, 8, 0), "same text");
}

// The writing form under kept values (a loaded file's key) encrypts as an
// encoder computing the same key does.
TEST(qzEncrypt, KeptFileKeyEncodesAsComputedOne) {
    for (auto level : {TqzPDFEncryptionLevel::elRC4_40Bit, TqzPDFEncryptionLevel::elRC4_128Bit}) {
        const auto s = settings(level, "user", "owner");
        const TqzEncrypt computed(s, "D:1");
        TqzRef<TqzMemoryStream> in = MakeMemoryStream("kept key data");
        TqzRef<TqzMemoryStream> out = MakeMemoryStream();
        TqzEncrypt kept(in.get(), level, computed.GetFileKey(), 12, 0);
        EXPECT_EQ(kept.Write(out.get(), 13), 13u);
        EXPECT_EQ(bytesOf(*out), computed.Encrypt("kept key data", 12, 0));
    }
}

// A crypt stream made from settings and a creation date both decrypts (with
// the file key the settings carry) and encrypts for its object.
TEST(qzEncrypt, CryptStreamFromSettingsHasBothSides) {
    for (auto level : kLevels) {
        auto s = settings(level, "user", "owner");
        const TqzEncrypt values(s, "D:2026");
        s.SetFileKey(values.GetFileKey());
        s.SetEncryptMetadata(true);
        const std::string sealed = values.Encrypt("both sides", 21, 0);
        TqzRef<TqzMemoryStream> in = MakeMemoryStream(sealed);
        auto crypt = TqzStreamRef::adopt(new TqzCryptStream(in.get(), "D:2026", s, 21, 0));
        crypt->Reset();
        std::string opened(64, '\0');
        opened.resize(crypt->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(opened.data()), opened.size())));
        EXPECT_EQ(opened, "both sides") << int(level);
        // Its encoder encrypts the inner stream's data (here the sealed
        // bytes, read from its start) for the same object.
        in->Reset();
        TqzRef<TqzMemoryStream> out = MakeMemoryStream();
        EXPECT_EQ(crypt->Write(out.get(), static_cast<uint32_t>(sealed.size())), sealed.size());
        EXPECT_EQ(openWithDecoder(values, bytesOf(*out), 21, 0), sealed) << int(level);
    }
}

// DecryptStream takes the given number of bytes of one stream, decrypts them
// for the object named and writes them to another.
TEST(qzEncrypt, DecryptStreamReadsSizeAndWritesPlainText) {
    for (auto level : kLevels) {
        SCOPED_TRACE(int(level));
        const auto s = settings(level, "user", "owner");
        const TqzEncrypt values(s, "D:2026");
        const std::string sealed = values.Encrypt("stream text", 7, 1);
        TqzEncryptionSettings dict;
        dict.SetLevel(level);
        dict.SetOwnerPassword(hexText(values.GetOwnerKey()));
        dict.SetUserPassword(hexText(values.GetUserKey()));
        dict.SetPermission(values.GetPermissionValue());
        dict.SetFileID(hexText(values.GetFileID()));
        dict.SetEncryptMetadata(true);
        TqzDecrypt decrypt(std::string(), dict, 0, 0);
        ASSERT_TRUE(decrypt.CheckPassword(nullptr, "user"));
        // The sealed bytes followed by more: only the size given is taken.
        TqzRef<TqzMemoryStream> in = MakeMemoryStream(sealed + "after");
        TqzRef<TqzMemoryStream> out = MakeMemoryStream();
        decrypt.DecryptStream(in.get(), out.get(), static_cast<uint32_t>(sealed.size()), 7, 1);
        EXPECT_EQ(bytesOf(*out), "stream text");
        EXPECT_EQ(in->GetChar(), 'a');
        std::string asString;
        decrypt.DecryptString(sealed, asString, 7, 1);
        EXPECT_EQ(asString, "stream text");
        EXPECT_THROW(decrypt.DecryptStream(nullptr, out.get(), 1, 7, 1), ExInvalidStream);
    }
}

// Settings a password check filled keep the document's /O while the
// passwords and key length stand as the check left them; a new password or
// key length makes a new /O from the passwords the settings show.
TEST(qzEncrypt, KeptOwnerKeyLastsWhileThePasswordsStand) {
    const std::string fileO(32, '\x5A');
    auto opened = [&](TqzPDFEncryptionLevel ALevel) {
        TqzEncryptionSettings s = settings(ALevel, "user", "Pendrake2026121512000042");
        s.SetOwnerKey(fileO);
        return s;
    };
    for (auto level : kLevels) {
        SCOPED_TRACE(int(level));
        EXPECT_EQ(TqzEncrypt(opened(level), "").GetOwnerKey(), fileO);
        // Another permission set or the other 128-bit level keep it.
        TqzEncryptionSettings perms = opened(level);
        perms.SetUserPermissions({T::AllowPrint});
        EXPECT_EQ(TqzEncrypt(perms, "").GetOwnerKey(), fileO);
        TqzEncryptionSettings user = opened(level);
        user.SetUserPassword("other user");
        EXPECT_EQ(TqzEncrypt(user, "").GetOwnerKey(), TqzEncrypt::OwnerKey(user.GetOwnerPassword(), "other user", level));
        TqzEncryptionSettings owner = opened(level);
        owner.SetOwnerPassword("new owner");
        EXPECT_EQ(TqzEncrypt(owner, "").GetOwnerKey(), TqzEncrypt::OwnerKey("new owner", "user", level));
    }
    TqzEncryptionSettings rc4 = opened(TqzPDFEncryptionLevel::elRC4_128Bit);
    rc4.SetLevel(TqzPDFEncryptionLevel::elAES_128Bit);
    EXPECT_EQ(TqzEncrypt(rc4, "").GetOwnerKey(), fileO);
    rc4.SetLevel(TqzPDFEncryptionLevel::elRC4_40Bit);
    EXPECT_NE(TqzEncrypt(rc4, "").GetOwnerKey(), fileO);
}
