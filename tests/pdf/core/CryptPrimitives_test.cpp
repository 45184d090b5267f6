// MD5 and RC4: published vectors, and agreement with peer tools on data of
// every awkward length.

#include "CryptPrimitives.h"
#include "CryptExceptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace t = orivant::test;

namespace {

// Writes two lower-case digits per byte, high half first, so 0x0A gives "0a". The case matters:
// results are compared as text with the published vectors and with what md5sum prints.
std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
// Reading the characters as unsigned bytes keeps the table index in 0 to 15; a negative char
// shifted right would index before the table.
std::string hex(std::string_view s) { return hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
std::string hex(const TqzMD5Digest& d) { return hex(d.data(), d.size()); }

// Turns digit pairs into bytes: "0102" gives 1 and 2. Testing i + 1 against the size leaves out an
// odd last digit and handles empty text without wrapping below zero. A pair that does not start
// with a hex digit makes std::stoi throw.
std::string unhex(std::string_view h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}

// The standard fixes the output of mt19937 for a given seed, so a failing case repeats with the
// same bytes on every run. One draw is spent per byte and only its low eight bits are kept.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

}  // namespace

TEST(CryptPrimitivesMD5, Rfc1321Suite) {
    const struct {
        const char* in;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The inputs are C strings, so a vector holding a NUL byte would be cut there. The
    // 62-character input already needs a second block, because 62 + 1 marker byte + 8 length bytes
    // is more than 64.
    for (const auto& c : cases) EXPECT_EQ(hex(TqzCryptPrimitives::MD5(c.in)), c.md5) << '"' << c.in << '"';
}

TEST(CryptPrimitivesMD5, PieceByPieceEqualsWholeAndContextIsWiped) {
    const std::string data = randomBytes(1000, 7);
    const auto whole = TqzCryptPrimitives::MD5(data);
    // Splits around the 56- and 64-byte block edges.
    for (std::size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 999u, 1000u}) {
        // Each split starts from its own initialised context, because MD5Final clears the one it
        // finishes. Splits 0 and 1000 make one of the two updates empty, and split 63 leaves a
        // block that the second update must complete with a single byte.
        TqzMD5Context ctx;
        TqzCryptPrimitives::MD5Init(ctx);
        TqzCryptPrimitives::MD5Update(ctx, std::string_view(data).substr(0, split));
        TqzCryptPrimitives::MD5Update(ctx, std::string_view(data).substr(split));
        TqzMD5Digest d{};
        TqzCryptPrimitives::MD5Final(ctx, d);
        EXPECT_EQ(d, whole) << "split at " << split;
        // MD5Init gives State[0] a nonzero constant, so a zero here can only come from clearing
        // after the digest was taken.
        EXPECT_EQ(ctx.State[0], 0u);
        EXPECT_EQ(ctx.Count[0], 0u);
    }
}

TEST(CryptPrimitivesMD5, AgreesWithMd5sumAtBlockEdges) {
    ORIVANT_REQUIRE_TOOL("md5sum");
    t::TempDir dir;
    // Padding adds one marker byte and eight length bytes: 55 + 9 = 64 just fits one block, while
    // 56 spills into a second. In the same way 119 fills two blocks and 120 needs a third.
    for (std::size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 4097u}) {
        const std::string data = randomBytes(n, static_cast<unsigned>(n));
        t::writeFile(dir / "in", data);
        auto r = t::run({"md5sum", (dir / "in").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // md5sum prints the 32 digest digits first and the file name after them, hence the cut.
        EXPECT_EQ(hex(TqzCryptPrimitives::MD5(data)), r.out.substr(0, 32)) << n << " bytes";
    }
}

TEST(CryptPrimitivesRC4, Rfc6229KeyStream) {
    // Key stream (encryption of zeros) at offsets 0, 16, 1536 and 1552.
    const struct {
        const char* key;
        const char* at0;
        const char* at1536;
    } cases[] = {
        {"0102030405", "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919",
         "d8729db41882259bee4f825325f5a130fc44ee7070acb398bd11a3e32b550b88"},
        {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c",
         "ffa0b514647ec04f6306b892ae6611810ee284558a70e8fb861fd23f9ce01a66"},
    };
    for (const auto& c : cases) {
        // RC4 XORs its key stream with the data, so zeros come out as the key stream itself. 1568
        // is 1536 + 32, just enough for the last range compared.
        const std::string stream = TqzCryptPrimitives::RC4(unhex(c.key), std::string(1568, '\0'));
        EXPECT_EQ(hex(stream.substr(0, 32)), c.at0) << c.key;
        EXPECT_EQ(hex(stream.substr(1536, 32)), c.at1536) << c.key;
    }
}

TEST(CryptPrimitivesRC4, AgreesWithOpensslForOtherKeyLengths) {
    ORIVANT_REQUIRE_TOOL("openssl");
    t::TempDir dir;
    const std::string data = randomBytes(777, 3);
    t::writeFile(dir / "in", data);
    // openssl's rc4 takes a 16-byte key; its rc4-40 a 5-byte one.
    for (const auto& [cipher, keyLen] : {std::pair{"-rc4", 16}, std::pair{"-rc4-40", 5}}) {
        const std::string key = randomBytes(static_cast<std::size_t>(keyLen), 11);
        // Current openssl keeps RC4 in the legacy provider, and naming one provider stops the
        // default from loading by itself, so both are named. With -K the key is used as given, in
        // hex, and not derived from a password.
        auto r = t::run({"openssl", "enc", "-provider", "legacy", "-provider", "default", cipher, "-K", hex(key),
                         "-nosalt", "-in", (dir / "in").string()});
        // The skip leaves the whole test, so if the first cipher is unavailable the second is not
        // tried.
        if (r.exitCode != 0) GTEST_SKIP() << "openssl without rc4: " << r.err;
        EXPECT_EQ(hex(TqzCryptPrimitives::RC4(key, data)), hex(r.out)) << cipher;
    }
}

TEST(CryptPrimitivesRC4, InPlaceAndRoundTrip) {
    const std::string key = "secret key";
    const std::string data = randomBytes(300, 5);
    std::string buf = data;
    TqzRC4Data rc4;
    TqzCryptPrimitives::RC4Init(rc4, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    // This has to be checked before RC4Crypt runs, since producing key stream changes the cipher's
    // table.
    EXPECT_EQ(rc4.Key, rc4.OrgKey);
    auto* p = reinterpret_cast<std::uint8_t*>(buf.data());
    // Source and destination are the same buffer, so each byte must be read before its place is
    // overwritten.
    TqzCryptPrimitives::RC4Crypt(rc4, p, p, buf.size());
    EXPECT_EQ(buf, TqzCryptPrimitives::RC4(key, data));
    // Encrypting a second time with the same key restores the data, as the same key stream is
    // XORed in again.
    EXPECT_EQ(TqzCryptPrimitives::RC4(key, buf), data);
}

TEST(CryptPrimitivesRC4, KeyLengthOutsideRangeRaises) {
    const std::string key(300, 'k');
    const std::span<const std::uint8_t> k(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    TqzRC4Data rc4;
    // The key holds 300 bytes, so 257 is refused for exceeding RC4's limit of 256 and not for
    // running out of key.
    for (int len : {0, -1, 257}) {
        try {
            TqzCryptPrimitives::RC4Init(rc4, k, len);
            ADD_FAILURE() << "no exception for length " << len;
        } catch (const ExInvalidKeyLen& e) {
            EXPECT_STREQ(e.what(), "RC4: Invalid key length");
        }
    }
    // A length beyond the key given is refused rather than read past it.
    EXPECT_THROW(TqzCryptPrimitives::RC4Init(rc4, k.first(4), 5), ExInvalidKeyLen);
    // 1 and 256 are the ends of the accepted range; the length selects that many bytes from the
    // start of the longer key.
    EXPECT_NO_THROW(TqzCryptPrimitives::RC4Init(rc4, k, 1));
    EXPECT_NO_THROW(TqzCryptPrimitives::RC4Init(rc4, k, 256));
}

TEST(CryptPrimitivesPadding, PasswordsArePaddedOrCutTo32Bytes) {
    TqzPasswordBlock b;
    TqzCryptPrimitives::PasswordPadding("", b);
    EXPECT_EQ(b, kPasswordPadding);
    TqzCryptPrimitives::PasswordPadding("abc", b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 3), "abc");
    // The padding is taken from its own beginning, not from offset 3: after "abc" come its first
    // 29 bytes.
    EXPECT_TRUE(std::equal(b.begin() + 3, b.end(), kPasswordPadding.begin()));
    // The part before the hyphen is exactly 32 characters long, so the cut falls right before it.
    const std::string longPw = "0123456789abcdef0123456789ABCDEF-this part is dropped";
    TqzCryptPrimitives::PasswordPadding(longPw, b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 32), longPw.substr(0, 32));
}
