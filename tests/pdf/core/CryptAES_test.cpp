// AES: FIPS-197 and SP 800-38A vectors, the CBC status codes and ciphertext
// stealing, and the object-level wrapper (key from MD5 + "sAlT", IV,
// PKCS#7 padding) against openssl.

#include "CryptAES.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace t = orivant::test;

namespace {

std::string hex(std::string_view s) {
    static const char* d = "0123456789abcdef";
    std::string r;
    // The bytes are taken as unsigned, since a negative char would give a negative index into the
    // digits.
    for (unsigned char c : s) {
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}
std::string unhex(std::string_view h) {
    std::string out;
    // Takes two digits at a time, so "2b7e" gives the bytes 0x2b and 0x7e. An odd last digit is
    // dropped, and stoi throws on a pair that does not start with a hex digit.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}
// These helpers give views without copying: the string must outlive the pointer or span and must
// not be resized meanwhile.
const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint8_t* u8(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }
std::span<const std::uint8_t> sp(const std::string& s) { return {u8(s), s.size()}; }

std::string randomBytes(std::size_t n, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a failing case comes back with
    // the same bytes.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Returns an MD5 state that is still open, because the object key is made by hashing more bytes
// after the seed.
TqzMD5Context keyContext(std::string_view seed) {
    TqzMD5Context ctx;
    TqzCryptPrimitives::MD5Init(ctx);
    TqzCryptPrimitives::MD5Update(ctx, seed);
    return ctx;
}

}  // namespace

TEST(AESCore, Fips197AppendixC) {
    const std::string pt = unhex("00112233445566778899aabbccddeeff");
    const struct {
        int bits;
        const char* ct;
        int rounds;
    } cases[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
                 {192, "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
                 {256, "8ea2b7ca516745bfeafc49904b496089", 14}};
    for (const auto& c : cases) {
        std::string key;
        // The key of these vectors is simply the bytes 00, 01, 02 and so on, up to 0f, 17 or 1f by
        // key size.
        for (int i = 0; i < c.bits / 8; ++i) key += static_cast<char>(i);
        TqzAESContext enc, dec;
        ASSERT_EQ(AESInitEncrypt(sp(key), c.bits, enc), kAESOk);
        ASSERT_EQ(AESInitDecrypt(sp(key), c.bits, dec), kAESOk);
        // The round count is the key's number of 32-bit words plus 6, so 4, 6 and 8 words give 10,
        // 12 and 14.
        EXPECT_EQ(enc.Rounds, c.rounds);
        EXPECT_EQ(dec.Decrypt, 1);
        std::string out(16, '\0');
        AESEncryptBlock(enc, u8(pt), u8(out));
        EXPECT_EQ(hex(out), c.ct) << c.bits;
        AESDecryptBlock(dec, u8(out), u8(out));  // in place
        EXPECT_EQ(out, pt) << c.bits;
    }
}

TEST(AESCore, KeySizeOtherThan128192256IsRefused) {
    const std::string key(32, 'k');
    TqzAESContext ctx;
    // The key has 32 bytes, more than either stated size needs, so here it is the bit count itself
    // that is refused.
    EXPECT_EQ(AESInitEncrypt(sp(key), 100, ctx), kAESBadKeySize);
    EXPECT_EQ(AESInitDecrypt(sp(key), 64, ctx), kAESBadKeySize);
    // A key shorter than its stated size is refused, not read past.
    EXPECT_EQ(AESInitEncrypt(sp(key).first(16), 256, ctx), kAESBadKeySize);
}

TEST(AESCbc, Sp80038aF21AndF22) {
    const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string ivs = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string pt = unhex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string ct =
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    TqzAESBlock iv;
    std::copy(ivs.begin(), ivs.end(), iv.begin());
    TqzAESContext enc, dec;
    ASSERT_EQ(AESInitEncryptIV(sp(key), 128, iv, enc), kAESOk);
    std::string out(pt.size(), '\0');
    ASSERT_EQ(AESEncryptCBC(u8(pt), u8(out), 64, enc), kAESOk);
    EXPECT_EQ(hex(out), ct);
    // Decryption starts from the original IV in a context of its own, as the chaining block in the
    // encrypting one has moved on to the last ciphertext block.
    ASSERT_EQ(AESInitDecryptIV(sp(key), 128, iv, dec), kAESOk);
    std::string back(out.size(), '\0');
    ASSERT_EQ(AESDecryptCBC(u8(out), u8(back), 64, dec), kAESOk);
    EXPECT_EQ(back, pt);
    // Block by block gives the same: the chaining block carries over.
    ASSERT_EQ(AESInitDecryptIV(sp(key), 128, iv, dec), kAESOk);
    std::string pieces(64, '\0');
    // The four calls start at bytes 0, 16, 32 and 48 and share one context; from the second call
    // on, the block to chain with can only come from there.
    for (int b = 0; b < 4; ++b) ASSERT_EQ(AESDecryptCBC(u8(out) + 16 * b, u8(pieces) + 16 * b, 16, dec), kAESOk);
    EXPECT_EQ(pieces, pt);
}

TEST(AESCbc, StatusCodes) {
    const std::string key(16, 'k');
    std::string in(40, 'x'), out(40, '\0');
    TqzAESContext enc, dec;
    AESInitEncrypt(sp(key), 128, enc);
    AESInitDecrypt(sp(key), 128, dec);
    // The direction is set by the init call and stays with the context, so a decrypting call on an
    // encrypting context is refused, and the reverse.
    EXPECT_EQ(AESDecryptCBC(u8(in), u8(out), 32, enc), kAESWrongDirection);
    EXPECT_EQ(AESEncryptCBC(u8(in), u8(out), 32, dec), kAESWrongDirection);
    EXPECT_EQ(AESDecryptCBC(nullptr, u8(out), 16, dec), kAESMissingBuffer);
    EXPECT_EQ(AESEncryptCBC(u8(in), nullptr, 16, enc), kAESMissingBuffer);
    // Length zero is accepted even with null buffers, so the length has to be looked at before the
    // pointers. A negative length, further down, also counts as nothing to do.
    EXPECT_EQ(AESDecryptCBC(nullptr, nullptr, 0, dec), kAESOk);
    // Less than one block is refused because ciphertext stealing needs a full block before the
    // partial one.
    EXPECT_EQ(AESDecryptCBC(u8(in), u8(out), 8, dec), kAESTooShort);
    EXPECT_EQ(AESEncryptCBC(u8(in), u8(out), 15, enc), kAESTooShort);
    EXPECT_EQ(AESDecryptCBC(u8(in), u8(out), -5, dec), kAESOk);
    // A partial final block is processed once; the context is then finished.
    EXPECT_EQ(AESDecryptCBC(u8(in), u8(out), 20, dec), kAESOk);
    // The 20 bytes are one block and 4 bytes over. Bit 0 of Flags records that the partial end was
    // processed, and the next call is refused because of it, even with a whole block.
    EXPECT_EQ(dec.Flags & 1, 1);
    EXPECT_EQ(AESDecryptCBC(u8(in), u8(out), 16, dec), kAESAfterPartialBlock);
}

TEST(AESCbc, CiphertextStealingRoundTrips) {
    const std::string key = randomBytes(16, 1);
    TqzAESBlock iv{};
    iv[3] = 9;
    // No length is a multiple of 16, so each ends in a partial block: 17 leaves 1 byte over, 31
    // leaves 15, and 100 is six blocks and 4 bytes.
    for (long len : {17L, 20L, 31L, 33L, 47L, 100L}) {
        const std::string pt = randomBytes(static_cast<std::size_t>(len), static_cast<unsigned>(len));
        TqzAESContext enc, dec;
        AESInitEncryptIV(sp(key), 128, iv, enc);
        AESInitDecryptIV(sp(key), 128, iv, dec);
        std::string ct(pt.size(), '\0'), back(pt.size(), '\0');
        ASSERT_EQ(AESEncryptCBC(u8(pt), u8(ct), len, enc), kAESOk);
        EXPECT_EQ(enc.Flags & 1, 1);
        // Full blocks before the last two are plain CBC.
        if (len >= 32) {
            // With 33 bytes the blocks are 16, 16 and 1, so only the first lies before the last
            // two. It is coded again in a fresh context, since the other one is finished and no
            // longer holds the IV.
            TqzAESContext plain;
            AESInitEncryptIV(sp(key), 128, iv, plain);
            std::string head(16, '\0');
            AESEncryptCBC(u8(pt), u8(head), 16, plain);
            EXPECT_EQ(ct.substr(0, 16), head);
        }
        ASSERT_EQ(AESDecryptCBC(u8(ct), u8(back), len, dec), kAESOk);
        EXPECT_EQ(back, pt) << len << " bytes";
    }
}

TEST(AESCbc, AgreesWithOpensslOnLongData) {
    ORIVANT_REQUIRE_TOOL("openssl");
    t::TempDir dir;
    // The length is a whole number of blocks, which -nopad requires; openssl then returns exactly
    // as many bytes as it was given.
    const std::string key = randomBytes(16, 21), iv = randomBytes(16, 22), pt = randomBytes(16 * 257, 23);
    t::writeFile(dir / "in", pt);
    auto r = t::run({"openssl", "enc", "-aes-128-cbc", "-nopad", "-K", hex(key), "-iv", hex(iv), "-in",
                     (dir / "in").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TqzAESBlock ivb;
    std::copy(iv.begin(), iv.end(), ivb.begin());
    TqzAESContext enc;
    AESInitEncryptIV(sp(key), 128, ivb, enc);
    std::string out(pt.size(), '\0');
    ASSERT_EQ(AESEncryptCBC(u8(pt), u8(out), static_cast<long>(pt.size()), enc), kAESOk);
    EXPECT_EQ(out, r.out);
}

TEST(AESObject, KeyIsMd5WithSalt) {
    // Object key = MD5(file key, object bytes, "sAlT").
    const TqzMD5Digest key = TqzxAESCrypt::ObjectKey(keyContext("abc"));
    // The seed "abc" stands in for the file key and object bytes; the salt follows it directly,
    // with nothing between.
    EXPECT_EQ(key, TqzCryptPrimitives::MD5("abcsAlT"));
}

TEST(AESObject, EncryptPadsAndDecryptRemovesPadding) {
    const auto ctx = keyContext("file key and object");
    const struct {
        std::size_t len;
        std::size_t pad;
    } cases[] = {{0, 16}, {1, 15}, {9, 7}, {14, 2}, {15, 1}, {16, 16}, {33, 15}};
    // The padding is 16 - len % 16, so 9 bytes get 7 more. Lengths 0 and 16 get a whole block of
    // 16, as there must be at least one padding byte to read back.
    for (const auto& c : cases) {
        const std::string pt = randomBytes(c.len, static_cast<unsigned>(c.len + 100));
        std::string ct, back;
        TqzxAESCrypt::EncryptBytes(pt, ct, ctx);
        // The IV is stored in front: 33 bytes of text make 16 + 33 + 15 = 64.
        ASSERT_EQ(ct.size(), 16 + c.len + c.pad) << c.len;
        // Decrypting by hand shows the padding bytes.
        const TqzMD5Digest key = TqzxAESCrypt::ObjectKey(ctx);
        TqzAESBlock iv;
        std::copy(ct.begin(), ct.begin() + 16, iv.begin());
        TqzAESContext dec;
        AESInitDecryptIV(key, 128, iv, dec);
        std::string raw(ct.size() - 16, '\0');
        // The plain CBC call leaves the padding in place, unlike DecryptBytes, so the bytes can be
        // looked at here.
        AESDecryptCBC(u8(ct) + 16, u8(raw), static_cast<long>(raw.size()), dec);
        EXPECT_EQ(raw, pt + std::string(c.pad, static_cast<char>(c.pad))) << c.len;
        TqzxAESCrypt::DecryptBytes(ct, back, ctx);
        EXPECT_EQ(back, pt) << c.len;
    }
}

TEST(AESObject, NewDataGetsAFreshIV) {
    const auto ctx = keyContext("k");
    std::string a, b;
    TqzxAESCrypt::EncryptBytes("same text", a, ctx);
    TqzxAESCrypt::EncryptBytes("same text", b, ctx);
    // Key and text are the same in both calls, so only a new IV can make the results differ; with
    // a repeated one equal texts would show as equal ciphertext.
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a, b);
}

TEST(AESObject, DecryptAgreesWithOpenssl) {
    ORIVANT_REQUIRE_TOOL("openssl");
    t::TempDir dir;
    const auto ctx = keyContext("object 12 0");
    const TqzMD5Digest key = TqzxAESCrypt::ObjectKey(ctx);
    const std::string iv = randomBytes(16, 5);
    for (std::size_t len : {0u, 5u, 16u, 100u}) {
        const std::string pt = randomBytes(len, static_cast<unsigned>(len));
        t::writeFile(dir / "in", pt);
        // Without -nopad openssl adds the PKCS#7 padding itself, so even the empty input gives one
        // block.
        auto r = t::run({"openssl", "enc", "-aes-128-cbc", "-K", hex(std::string(key.begin(), key.end())), "-iv",
                         hex(iv), "-in", (dir / "in").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string back;
        // Given -K and -iv, openssl does not write the IV, so it is put in front by hand, where
        // DecryptBytes expects it.
        TqzxAESCrypt::DecryptBytes(iv + r.out, back, ctx);
        EXPECT_EQ(back, pt) << len;
    }
}

TEST(AESObject, BadPaddingIsKeptAndShortInputYieldsNothing) {
    const auto ctx = keyContext("k");
    const TqzMD5Digest key = TqzxAESCrypt::ObjectKey(ctx);
    // Encrypt raw blocks whose last byte is not valid padding.
    for (const std::string& tail : {std::string(1, '\0'), std::string(1, '\x11'), std::string("\x03\x02\x03", 3)}) {
        // The three ends fail in different ways: a count of 0, a count of 17, which is more than a
        // block, and a count of 3 where one of the three bytes is a 2. In each case the text must
        // come back whole.
        std::string pt = randomBytes(32 - tail.size(), 9) + tail;
        TqzAESContext enc;
        TqzAESBlock iv{};
        AESInitEncryptIV(key, 128, iv, enc);
        std::string ct(32, '\0');
        AESEncryptCBC(u8(pt), u8(ct), 32, enc);
        std::string back;
        // The 16 zero bytes in front are the IV that the blocks were encrypted with above.
        TqzxAESCrypt::DecryptBytes(std::string(16, '\0') + ct, back, ctx);
        EXPECT_EQ(back, pt);
    }
    // The least that can hold data is the IV and one block, 32 bytes, so these sizes all fall
    // short. The old content shows that the output is cleared and not just left alone.
    for (std::size_t n : {0u, 1u, 15u, 16u, 20u, 31u}) {
        std::string back = "junk";
        TqzxAESCrypt::DecryptBytes(randomBytes(n, 4), back, ctx);
        EXPECT_TRUE(back.empty()) << n << " bytes";
    }
}

TEST(AESObject, OnlyA128BitKeyIsAccepted) {
    std::string out = "x";
    // The core takes 192 and 256 bits, but the object key is an MD5 digest of 16 bytes, so this
    // level refuses them and empties the output.
    TqzxAESCrypt::EncryptBytes("data", out, keyContext("k"), 256);
    EXPECT_TRUE(out.empty());
    // 48 bytes are an IV and two blocks, long enough to decrypt, so it is the key size that is
    // refused.
    TqzxAESCrypt::DecryptBytes(randomBytes(48, 1), out, keyContext("k"), 192);
    EXPECT_TRUE(out.empty());
}
