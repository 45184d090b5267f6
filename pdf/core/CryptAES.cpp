/*
 * Encrypts and decrypts byte strings with AES in CBC mode, using a block cipher driven by lookup
 * tables. A key is first expanded into a TqzAESContext for one direction. The CBC functions then
 * carry the chain value in its IV field, so a message may be passed in several calls as long as
 * each one before the last holds whole blocks. EncryptBytes and DecryptBytes sit on top: they
 * derive the key from an MD5 state, keep the IV in front of the ciphertext and handle the padding.
 */
#include "CryptAES.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace {

// Tables are computed at compile time from the field arithmetic of FIPS 197.

constexpr std::uint8_t xtime(std::uint8_t x) { return std::uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Multiplies in the AES field by shift and add, where adding is XOR: for b = 3 the result is a ^
// xtime(a).
constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr std::array<std::uint8_t, 256> makeSBox() {
    std::array<std::uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t inv = 0;
        // Zero has no inverse and keeps 0, so its entry becomes 0x63.
        if (x != 0)
            for (int y = 1; y < 256; ++y)
                if (gmul(std::uint8_t(x), std::uint8_t(y)) == 1) {
                    inv = std::uint8_t(y);
                    break;
                }
        std::uint8_t b = inv, r = inv;
        // XORs the inverse with its four left rotations: for x = 1 that is 01 ^ 02 ^ 04 ^ 08 ^ 10
        // = 1F, and 1F ^ 63 gives 7C.
        for (int k = 0; k < 4; ++k) {
            b = std::uint8_t((b << 1) | (b >> 7));
            r ^= b;
        }
        s[x] = std::uint8_t(r ^ 0x63);
    }
    return s;
}

constexpr std::array<std::uint8_t, 256> kSBox = makeSBox();

constexpr std::array<std::uint8_t, 256> makeInvSBox() {
    std::array<std::uint8_t, 256> s{};
    // The S-box is a permutation, so this fills every entry once.
    for (int x = 0; x < 256; ++x) s[kSBox[x]] = std::uint8_t(x);
    return s;
}

constexpr std::array<std::uint8_t, 256> kInvSBox = makeInvSBox();

constexpr std::uint32_t ror8(std::uint32_t w) { return (w >> 8) | (w << 24); }

// Each entry joins the byte substitution with the column mixing for one byte of the state, so a
// round needs only lookups and XORs. Te serves encryption, Td decryption.
struct Tables {
    std::array<std::uint32_t, 256> Te[4];
    std::array<std::uint32_t, 256> Td[4];
};

constexpr Tables makeTables() {
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kSBox[x];
        // For x = 0 the S-box gives 0x63, so the entry is 0xC66363A5.
        std::uint32_t e = std::uint32_t(gmul(s, 2)) << 24 | std::uint32_t(s) << 16 | std::uint32_t(s) << 8 |
                          gmul(s, 3);
        const std::uint8_t si = kInvSBox[x];
        std::uint32_t d = std::uint32_t(gmul(si, 14)) << 24 | std::uint32_t(gmul(si, 9)) << 16 |
                          std::uint32_t(gmul(si, 13)) << 8 | gmul(si, 11);
        for (int k = 0; k < 4; ++k) {
            t.Te[k][x] = e;
            t.Td[k][x] = d;
            // Each further table holds the same word turned by one byte, which is the share of the
            // next row of the state.
            e = ror8(e);
            d = ror8(d);
        }
    }
    return t;
}

constexpr Tables kT = makeTables();

// The first byte goes to the top of the word on any machine; the table indexes and store depend on
// this order.
inline std::uint32_t load(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline void store(std::uint8_t* p, std::uint32_t w) {
    p[0] = std::uint8_t(w >> 24);
    p[1] = std::uint8_t(w >> 16);
    p[2] = std::uint8_t(w >> 8);
    p[3] = std::uint8_t(w);
}

inline std::uint32_t subWord(std::uint32_t w) {
    return std::uint32_t(kSBox[w >> 24]) << 24 | std::uint32_t(kSBox[(w >> 16) & 0xFF]) << 16 |
           std::uint32_t(kSBox[(w >> 8) & 0xFF]) << 8 | kSBox[w & 0xFF];
}

// Undoes the column mixing on one word. Encryption never needs it; it only prepares round keys for
// AESInitDecrypt.
inline std::uint32_t invMixColumn(std::uint32_t w) {
    const std::uint8_t a0 = std::uint8_t(w >> 24), a1 = std::uint8_t(w >> 16), a2 = std::uint8_t(w >> 8),
                       a3 = std::uint8_t(w);
    auto col = [](std::uint8_t x0, std::uint8_t x1, std::uint8_t x2, std::uint8_t x3) {
        return std::uint8_t(gmul(x0, 14) ^ gmul(x1, 11) ^ gmul(x2, 13) ^ gmul(x3, 9));
    };
    return std::uint32_t(col(a0, a1, a2, a3)) << 24 | std::uint32_t(col(a1, a2, a3, a0)) << 16 |
           std::uint32_t(col(a2, a3, a0, a1)) << 8 | col(a3, a0, a1, a2);
}

// Fills the round keys for either direction. The context is replaced only after the key has passed
// the checks, so a refused key leaves it untouched, while an accepted one discards the old IV and
// Flags.
int expandKey(std::span<const std::uint8_t> AKey, int AKeyBits, TqzAESContext& ACtx) {
    if (AKeyBits != 128 && AKeyBits != 192 && AKeyBits != 256) return kAESBadKeySize;
    const int nk = AKeyBits / 32;
    if (AKey.size() < static_cast<std::size_t>(nk) * 4) return kAESBadKeySize;
    ACtx = TqzAESContext{};
    ACtx.KeyBits = std::uint16_t(AKeyBits);
    // 128, 192 and 256 bits give 10, 12 and 14 rounds.
    ACtx.Rounds = std::uint16_t(AKeyBits / 32 + 6);
    // One key of four words per round and one before the first: 44 words for 128 bits.
    const int total = 4 * (ACtx.Rounds + 1);
    for (int i = 0; i < nk; ++i) ACtx.RK[i] = load(AKey.data() + 4 * i);
    std::uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        std::uint32_t t = ACtx.RK[i - 1];
        if (i % nk == 0) {
            t = subWord((t << 8) | (t >> 24)) ^ (std::uint32_t(rcon) << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only 256-bit keys (nk = 8) get this extra substitution, halfway through each run of
            // eight words.
            t = subWord(t);
        }
        ACtx.RK[i] = ACtx.RK[i - nk] ^ t;
    }
    return kAESOk;
}

}  // namespace

int AESInitEncrypt(std::span<const std::uint8_t> AKey, int AKeyBits, TqzAESContext& ACtx) {
    const int rc = expandKey(AKey, AKeyBits, ACtx);
    if (rc == kAESOk) ACtx.Decrypt = 0;
    return rc;
}

int AESInitDecrypt(std::span<const std::uint8_t> AKey, int AKeyBits, TqzAESContext& ACtx) {
    const int rc = expandKey(AKey, AKeyBits, ACtx);
    if (rc != kAESOk) return rc;
    // Equivalent inverse cipher: InvMixColumns on the inner round keys.
    for (int i = 4; i < 4 * ACtx.Rounds; ++i) ACtx.RK[i] = invMixColumn(ACtx.RK[i]);
    ACtx.Decrypt = 1;
    return kAESOk;
}

int AESInitEncryptIV(std::span<const std::uint8_t> AKey, int AKeyBits, const TqzAESBlock& AIV, TqzAESContext& ACtx) {
    const int rc = AESInitEncrypt(AKey, AKeyBits, ACtx);
    // Set after the key, since expanding the key replaces the whole context.
    if (rc == kAESOk) ACtx.IV = AIV;
    return rc;
}

int AESInitDecryptIV(std::span<const std::uint8_t> AKey, int AKeyBits, const TqzAESBlock& AIV, TqzAESContext& ACtx) {
    const int rc = AESInitDecrypt(AKey, AKeyBits, ACtx);
    if (rc == kAESOk) ACtx.IV = AIV;
    return rc;
}

// Encrypts 16 bytes. The input is loaded completely before anything is stored, so AIn and AOut may
// be the same buffer, as the CBC code needs.
void AESEncryptBlock(const TqzAESContext& ACtx, const std::uint8_t* AIn, std::uint8_t* AOut) {
    const std::uint32_t* rk = ACtx.RK.data();
    std::uint32_t s0 = load(AIn) ^ rk[0], s1 = load(AIn + 4) ^ rk[1], s2 = load(AIn + 8) ^ rk[2],
                  s3 = load(AIn + 12) ^ rk[3];
    const auto& T = kT.Te;
    for (int r = 1; r < ACtx.Rounds; ++r) {
        rk += 4;
        // Taking each byte from a different column does the row shift; the new words go to t0 to
        // t3 because all four still need the old state.
        const std::uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[0];
        const std::uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[1];
        const std::uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[2];
        const std::uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    // The last round has no column mixing, so it uses the plain S-box instead of the tables.
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t(kSBox[a >> 24]) << 24 | std::uint32_t(kSBox[(b >> 16) & 0xFF]) << 16 |
               std::uint32_t(kSBox[(c >> 8) & 0xFF]) << 8 | kSBox[d & 0xFF];
    };
    store(AOut, last(s0, s1, s2, s3) ^ rk[0]);
    store(AOut + 4, last(s1, s2, s3, s0) ^ rk[1]);
    store(AOut + 8, last(s2, s3, s0, s1) ^ rk[2]);
    store(AOut + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void AESDecryptBlock(const TqzAESContext& ACtx, const std::uint8_t* AIn, std::uint8_t* AOut) {
    // Round keys are used from the last to the first.
    const std::uint32_t* rk = ACtx.RK.data() + 4 * ACtx.Rounds;
    std::uint32_t s0 = load(AIn) ^ rk[0], s1 = load(AIn + 4) ^ rk[1], s2 = load(AIn + 8) ^ rk[2],
                  s3 = load(AIn + 12) ^ rk[3];
    const auto& T = kT.Td;
    for (int r = 1; r < ACtx.Rounds; ++r) {
        rk -= 4;
        // The columns are picked in the opposite direction to encryption, which undoes the row
        // shift.
        const std::uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[0];
        const std::uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[1];
        const std::uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[2];
        const std::uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk -= 4;
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t(kInvSBox[a >> 24]) << 24 | std::uint32_t(kInvSBox[(b >> 16) & 0xFF]) << 16 |
               std::uint32_t(kInvSBox[(c >> 8) & 0xFF]) << 8 | kInvSBox[d & 0xFF];
    };
    store(AOut, last(s0, s3, s2, s1) ^ rk[0]);
    store(AOut + 4, last(s1, s0, s3, s2) ^ rk[1]);
    store(AOut + 8, last(s2, s1, s0, s3) ^ rk[2]);
    store(AOut + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

void AESXorBlock(const std::uint8_t* A, const std::uint8_t* B, std::uint8_t* AOut) {
    for (int i = 0; i < 16; ++i) AOut[i] = A[i] ^ B[i];
}

// Output is as long as the input, without padding. A length that is no multiple of 16 uses
// ciphertext stealing for the last full block and the rest together: 40 bytes give n = 1 ordinary
// block and a tail of 16 + 8 bytes.
int AESEncryptCBC(const std::uint8_t* AIn, std::uint8_t* AOut, long ALength, TqzAESContext& ACtx) {
    if (ACtx.Decrypt) return kAESWrongDirection;
    if (ALength < 0) ALength = 0;
    if (ALength > 0 && (AIn == nullptr || AOut == nullptr)) return kAESMissingBuffer;
    long n = ALength / 16;
    const long r = ALength % 16;
    if (r > 0) {
        // Stealing needs a full block before the short one.
        if (ALength < 16) return kAESTooShort;
        --n;
    }
    // After a stolen tail the IV no longer holds a chain value that could be continued.
    if (ACtx.Flags & 1) return kAESAfterPartialBlock;
    for (long b = 0; b < n; ++b) {
        AESXorBlock(ACtx.IV.data(), AIn + 16 * b, ACtx.IV.data());
        AESEncryptBlock(ACtx, ACtx.IV.data(), ACtx.IV.data());
        std::memcpy(AOut + 16 * b, ACtx.IV.data(), 16);
    }
    if (r == 0) return kAESOk;
    const std::uint8_t* p = AIn + 16 * n;
    const std::uint8_t* q = p + 16;
    AESXorBlock(ACtx.IV.data(), p, ACtx.IV.data());
    AESEncryptBlock(ACtx, ACtx.IV.data(), ACtx.IV.data());
    // Only the first r bytes of this block are written out; the decrypter gets the others back
    // from the block encrypted next.
    ACtx.Buf = ACtx.IV;
    // Bytes from r on stay unchanged, as if the short piece were padded with zeros.
    for (long i = 0; i < r; ++i) ACtx.IV[i] ^= q[i];
    AESEncryptBlock(ACtx, ACtx.IV.data(), ACtx.IV.data());
    // The full block goes first and the cut one last. All input has been read by now, so this also
    // works in place.
    std::memcpy(AOut + 16 * n, ACtx.IV.data(), 16);
    std::memcpy(AOut + 16 * n + 16, ACtx.Buf.data(), static_cast<std::size_t>(r));
    ACtx.Flags |= 1;
    return kAESOk;
}

// Reverses AESEncryptCBC, with the same split into ordinary blocks and tail; the context must come
// from a decrypt setup.
int AESDecryptCBC(const std::uint8_t* AIn, std::uint8_t* AOut, long ALength, TqzAESContext& ACtx) {
    if (!ACtx.Decrypt) return kAESWrongDirection;
    if (ALength < 0) ALength = 0;
    if (ALength > 0 && (AIn == nullptr || AOut == nullptr)) return kAESMissingBuffer;
    long n = ALength / 16;
    const long r = ALength % 16;
    if (r > 0) {
        if (ALength < 16) return kAESTooShort;
        --n;
    }
    if (ACtx.Flags & 1) return kAESAfterPartialBlock;
    std::uint8_t block[16];
    for (long b = 0; b < n; ++b) {
        std::memcpy(block, AIn + 16 * b, 16);  // AIn and AOut may overlap
        // Buf keeps the previous cipher block for the XOR, while IV already takes the current one
        // for the next turn.
        ACtx.Buf = ACtx.IV;
        std::memcpy(ACtx.IV.data(), block, 16);
        AESDecryptBlock(ACtx, block, block);
        AESXorBlock(block, ACtx.Buf.data(), AOut + 16 * b);
    }
    if (r == 0) return kAESOk;
    std::uint8_t c[16], q[16];
    // Both pieces of the tail are copied before any of it is written, in case the buffers overlap.
    std::memcpy(c, AIn + 16 * n, 16);
    std::memcpy(q, AIn + 16 * n + 16, static_cast<std::size_t>(r));
    ACtx.Buf = ACtx.IV;
    AESDecryptBlock(ACtx, c, ACtx.IV.data());
    // The first r bytes become the plaintext of the short piece. The others are the bytes that
    // encryption cut from the block whose start is in q.
    for (long i = 0; i < r; ++i) ACtx.IV[i] ^= q[i];
    std::uint8_t t[16];
    std::memcpy(t, ACtx.IV.data(), 16);
    // Joins that block again: with r = 8, bytes 0 to 7 come from q and 8 to 15 from the decrypted
    // block.
    std::memcpy(t, q, static_cast<std::size_t>(r));
    AESDecryptBlock(ACtx, t, t);
    AESXorBlock(t, ACtx.Buf.data(), AOut + 16 * n);
    std::memcpy(AOut + 16 * n + 16, ACtx.IV.data(), static_cast<std::size_t>(r));
    ACtx.Flags |= 1;
    return kAESOk;
}

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is repeated
// until the buffer is full. Any other failure throws, so no text is encrypted under a half-filled
// IV.
void randomBytes(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes for a new AES IV");
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
}

}  // namespace

// Takes the MD5 state by value, so finishing the digest here leaves the caller's state usable.
TqzMD5Digest TqzxAESCrypt::ObjectKey(TqzMD5Context AMD5Data) {
    // The PDF standard adds these four bytes to the hash of an object key when the cipher is AES.
    TqzCryptPrimitives::MD5Update(AMD5Data, std::string_view("sAlT", 4));
    TqzMD5Digest key{};
    TqzCryptPrimitives::MD5Final(AMD5Data, key);
    return key;
}

// Writes the IV followed by the ciphertext; the output stays empty when the key size is refused.
// The unnamed mode argument has no effect.
void TqzxAESCrypt::EncryptBytes(std::string_view AInputBytes, std::string& AOutputBytes, TqzMD5Context AMD5Data,
                                std::uint16_t AKeyBits, TqzxAESCipherMode) {
    AOutputBytes.clear();
    const TqzMD5Digest key = ObjectKey(AMD5Data);
    TqzAESContext ctx;
    // The object key is an MD5 digest: only 128 bits can be meant.
    if (AKeyBits != 128 || AESInitEncrypt(key, 128, ctx) != kAESOk) return;
    // Between 1 and 16, so there is always padding to remove: 20 bytes get 12 and give 16 + 32 =
    // 48 bytes of output, while 16 bytes get a whole extra block.
    const std::size_t pad = 16 - AInputBytes.size() % 16;
    std::string data(AInputBytes);
    data.append(pad, static_cast<char>(pad));
    randomBytes(ctx.IV.data(), 16);
    AOutputBytes.resize(16 + data.size());
    auto* out = reinterpret_cast<std::uint8_t*>(AOutputBytes.data());
    std::memcpy(out, ctx.IV.data(), 16);
    AESEncryptCBC(reinterpret_cast<const std::uint8_t*>(data.data()), out + 16, static_cast<long>(data.size()), ctx);
}

// Expects the layout EncryptBytes writes. Input that is too short or a refused key size gives an
// empty result.
void TqzxAESCrypt::DecryptBytes(std::string_view AInputBytes, std::string& AOutputBytes, TqzMD5Context AMD5Data,
                                std::uint16_t AKeyBits, TqzxAESCipherMode) {
    AOutputBytes.clear();
    if (AInputBytes.size() < 32) return;  // no IV, or less than one block after it
    const TqzMD5Digest key = ObjectKey(AMD5Data);
    TqzAESBlock iv;
    std::memcpy(iv.data(), AInputBytes.data(), 16);
    TqzAESContext ctx;
    if (AKeyBits != 128 || AESInitDecryptIV(key, 128, iv, ctx) != kAESOk) return;
    const std::size_t len = AInputBytes.size() - 16;
    AOutputBytes.resize(len);
    AESDecryptCBC(reinterpret_cast<const std::uint8_t*>(AInputBytes.data()) + 16,
                  reinterpret_cast<std::uint8_t*>(AOutputBytes.data()), static_cast<long>(len), ctx);
    if (len % 16 != 0) return;  // ciphertext stealing: no padding to drop
    const auto p = static_cast<std::uint8_t>(AOutputBytes.back());
    // When the padding does not check out, the decrypted bytes are returned in full.
    if (p < 1 || p > 16) return;
    // With len = 32 and p = 12, bytes 20 to 31 must all be 12, and 20 bytes remain.
    for (std::size_t i = len - p; i < len; ++i)
        if (static_cast<std::uint8_t>(AOutputBytes[i]) != p) return;
    AOutputBytes.resize(len - p);
}

