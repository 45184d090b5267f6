/*
 * Computes MD5 digests and RC4 key stream. A digest needs a fixed order of calls: MD5Init sets the
 * starting state, MD5Update gathers bytes in a 64-byte buffer and passes full blocks to Transform,
 * and MD5Final pads, writes the digest and clears the context. RC4Init turns a key into a
 * permutation, which RC4Crypt goes on changing while it encrypts or decrypts. Progress lives in
 * the context or RC4 data the caller passes in.
 */
#include "CryptPrimitives.h"

#include "CryptExceptions.h"

#include <algorithm>
#include <cstring>

namespace {

// One 0x80 byte followed by 63 zeros. MD5Final takes at most all 64 of them, when exactly 56 bytes
// are waiting in the buffer.
constexpr std::array<std::uint8_t, 64> kMD5Pad = {0x80};

// Per-round shift amounts and sine-derived constants of RFC 1321.
constexpr std::uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void TqzCryptPrimitives::MD5Init(TqzMD5Context& AContext) {
    AContext.State = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    AContext.Count = {0, 0};
    AContext.Buffer.fill(0);
}

void TqzCryptPrimitives::Transform(const std::uint8_t* ABuffer, std::array<std::uint32_t, 4>& AState) {
    std::uint32_t x[16];
    // Words are assembled byte by byte, lowest first, so the result does not depend on the host's
    // byte order and ABuffer needs no alignment.
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(ABuffer[4 * i]) | std::uint32_t(ABuffer[4 * i + 1]) << 8 |
               std::uint32_t(ABuffer[4 * i + 2]) << 16 | std::uint32_t(ABuffer[4 * i + 3]) << 24;
    std::uint32_t a = AState[0], b = AState[1], c = AState[2], d = AState[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        const int round = i / 16;
        // Each group of 16 steps has its own mixing function and word order: step 16 reads word (5
        // * 16 + 1) % 16 = 1, step 32 reads word 5 and step 48 word 0.
        switch (round) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rot(a + f + kSine[i] + x[g], kShift[round][i % 4]);
        a = t;
    }
    // The result is added to the state the block started from, which chains the blocks: their
    // order matters.
    AState[0] += a;
    AState[1] += b;
    AState[2] += c;
    AState[3] += d;
}

void TqzCryptPrimitives::MD5Update(TqzMD5Context& AContext, const void* AInput, std::uint32_t ALength) {
    if (ALength == 0 || AInput == nullptr) return;
    const auto* in = static_cast<const std::uint8_t*>(AInput);
    // Count is in bits, so dividing by 8 and keeping six bits gives the bytes already waiting in
    // the buffer, 0 to 63.
    std::uint32_t index = (AContext.Count[0] >> 3) & 0x3F;
    const std::uint32_t bitsLow = ALength << 3;
    AContext.Count[0] += bitsLow;
    // An unsigned sum smaller than its addend has wrapped, so a carry goes to the high word. The
    // line after adds the top three bits of ALength that the shift by 3 dropped.
    if (AContext.Count[0] < bitsLow) ++AContext.Count[1];
    AContext.Count[1] += ALength >> 29;
    const std::uint32_t partLen = 64 - index;
    std::uint32_t i = 0;
    // With 60 bytes waiting and 10 arriving, partLen is 4: four bytes complete the block and the
    // other six go to the start of the buffer. Further full blocks are hashed straight from the
    // input.
    if (ALength >= partLen) {
        std::memcpy(AContext.Buffer.data() + index, in, partLen);
        Transform(AContext.Buffer.data(), AContext.State);
        for (i = partLen; i + 63 < ALength; i += 64) Transform(in + i, AContext.State);
        index = 0;
    }
    std::memcpy(AContext.Buffer.data() + index, in + i, ALength - i);
}

void TqzCryptPrimitives::MD5Update(TqzMD5Context& AContext, std::span<const std::uint8_t> AInput) {
    // Feed very large inputs in pieces that fit the 32-bit length.
    while (!AInput.empty()) {
        const std::size_t n = std::min<std::size_t>(AInput.size(), 0x10000000u);
        MD5Update(AContext, AInput.data(), static_cast<std::uint32_t>(n));
        AInput = AInput.subspan(n);
    }
}

void TqzCryptPrimitives::MD5Update(TqzMD5Context& AContext, std::string_view AInput) {
    MD5Update(AContext, std::span(reinterpret_cast<const std::uint8_t*>(AInput.data()), AInput.size()));
}

void TqzCryptPrimitives::MD5Final(TqzMD5Context& AContext, TqzMD5Digest& ADigest) {
    std::uint8_t bits[8];
    // The length is saved before padding, because the padding goes through MD5Update and would be
    // counted too.
    for (int i = 0; i < 4; ++i) {
        bits[i] = std::uint8_t(AContext.Count[0] >> (8 * i));
        bits[4 + i] = std::uint8_t(AContext.Count[1] >> (8 * i));
    }
    const std::uint32_t index = (AContext.Count[0] >> 3) & 0x3F;
    // Padding leaves exactly 8 bytes of a block for the length. With 3 bytes waiting it is 53 (3 +
    // 53 + 8 = 64); with 60 waiting the length no longer fits, so it is 60 and a second block is
    // filled (128).
    const std::uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(AContext, kMD5Pad.data(), padLen);
    MD5Update(AContext, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) ADigest[4 * i + j] = std::uint8_t(AContext.State[i] >> (8 * j));
    AContext = TqzMD5Context{};
}

void TqzCryptPrimitives::CopyValue(std::span<std::uint8_t> ToArray, std::span<const std::uint8_t> FromArray,
                                   std::size_t ToIndex, std::size_t FromIndex, std::size_t ALength) {
    if (ToIndex >= ToArray.size() || FromIndex >= FromArray.size()) return;
    // The length is cut to what both arrays hold: 5 bytes to index 30 of a 32-byte target become
    // 2.
    ALength = std::min({ALength, ToArray.size() - ToIndex, FromArray.size() - FromIndex});
    std::memmove(ToArray.data() + ToIndex, FromArray.data() + FromIndex, ALength);
}

void TqzCryptPrimitives::RC4Init(TqzRC4Data& AData, std::span<const std::uint8_t> AKey, int ALen) {
    if (ALen < 1 || ALen > 256 || static_cast<std::size_t>(ALen) > AKey.size())
        throw ExInvalidKeyLen("RC4: Invalid key length");
    for (int i = 0; i < 256; ++i) AData.Key[i] = std::uint8_t(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // A key shorter than 256 bytes is repeated, and j wraps modulo 256 through its type.
        j = std::uint8_t(j + AData.Key[i] + AKey[i % ALen]);
        std::swap(AData.Key[i], AData.Key[j]);
    }
    AData.OrgKey = AData.Key;
}

void TqzCryptPrimitives::RC4Crypt(TqzRC4Data& AData, const std::uint8_t* AInData, std::uint8_t* AOutData,
                                  std::size_t ALen) {
    if (AInData == nullptr || AOutData == nullptr) return;
    // The permutation is not reset here. A second call on the same AData starts from the order the
    // first one left, so it neither repeats nor continues that stream; pass one message in one
    // call, after a fresh RC4Init.
    std::uint8_t i = 0, j = 0;
    auto& s = AData.Key;
    for (std::size_t n = 0; n < ALen; ++n) {
        i = std::uint8_t(i + 1);
        j = std::uint8_t(j + s[i]);
        std::swap(s[i], s[j]);
        // The input byte is read before the output byte is written, which is what lets both
        // pointers be the same.
        AOutData[n] = AInData[n] ^ s[std::uint8_t(s[i] + s[j])];
    }
}

void TqzCryptPrimitives::PasswordPadding(std::string_view AStr, TqzPasswordBlock& ADest) {
    const std::size_t n = std::min<std::size_t>(AStr.size(), 32);
    // An empty password may come without storage at all.
    if (n > 0) std::memcpy(ADest.data(), AStr.data(), n);
    // A 5-byte password is followed by the first 27 padding bytes; one of 32 bytes or more gets
    // none, and its bytes past the 32nd have no effect.
    std::memcpy(ADest.data() + n, kPasswordPadding.data(), 32 - n);
}

TqzMD5Digest TqzCryptPrimitives::MD5(std::string_view AData) {
    TqzMD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, AData);
    TqzMD5Digest d{};
    MD5Final(ctx, d);
    return d;
}

std::string TqzCryptPrimitives::RC4(std::string_view AKey, std::string_view AData) {
    TqzRC4Data rc4;
    RC4Init(rc4, std::span(reinterpret_cast<const std::uint8_t*>(AKey.data()), AKey.size()));
    std::string out(AData.size(), '\0');
    RC4Crypt(rc4, reinterpret_cast<const std::uint8_t*>(AData.data()), reinterpret_cast<std::uint8_t*>(out.data()),
             AData.size());
    return out;
}

