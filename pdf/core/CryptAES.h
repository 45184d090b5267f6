#pragma once
// AES (FIPS 197) in CBC mode for the 128-bit AES level of the standard
// security handler. Each call works on its own context: nothing here is
// shared between threads or documents.

#include "CryptPrimitives.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TqzAESContext {
    std::array<std::uint32_t, 60> RK{};  // up to 15 round keys of four words
    std::array<std::uint8_t, 16> IV{};   // CBC chaining block
    std::array<std::uint8_t, 16> Buf{};  // scratch block
    std::uint16_t Rounds = 0;            // 10, 12 or 14
    std::uint16_t KeyBits = 0;           // 128, 192 or 256
    std::uint8_t Decrypt = 0;            // 1: round keys are in decryption form
    std::uint8_t Flags = 0;              // bit 0: a final partial block was processed
};

// Status codes of the key setups and CBC routines.
inline constexpr int kAESOk = 0;
inline constexpr int kAESBadKeySize = -1;
inline constexpr int kAESWrongDirection = -2;
inline constexpr int kAESTooShort = -3;
inline constexpr int kAESAfterPartialBlock = -4;
inline constexpr int kAESMissingBuffer = -6;

using TqzAESBlock = std::array<std::uint8_t, 16>;

// Key setups. AKey must hold AKeyBits / 8 bytes (128, 192 or 256 bits).
int AESInitEncrypt(std::span<const std::uint8_t> AKey, int AKeyBits, TqzAESContext& ACtx);
int AESInitDecrypt(std::span<const std::uint8_t> AKey, int AKeyBits, TqzAESContext& ACtx);
int AESInitEncryptIV(std::span<const std::uint8_t> AKey, int AKeyBits, const TqzAESBlock& AIV, TqzAESContext& ACtx);
int AESInitDecryptIV(std::span<const std::uint8_t> AKey, int AKeyBits, const TqzAESBlock& AIV, TqzAESContext& ACtx);

// One block; AIn and AOut may be the same.
void AESEncryptBlock(const TqzAESContext& ACtx, const std::uint8_t* AIn, std::uint8_t* AOut);
void AESDecryptBlock(const TqzAESContext& ACtx, const std::uint8_t* AIn, std::uint8_t* AOut);
void AESXorBlock(const std::uint8_t* A, const std::uint8_t* B, std::uint8_t* AOut);

// CBC over ALength bytes, with ciphertext stealing for a final partial block.
int AESEncryptCBC(const std::uint8_t* AIn, std::uint8_t* AOut, long ALength, TqzAESContext& ACtx);
int AESDecryptCBC(const std::uint8_t* AIn, std::uint8_t* AOut, long ALength, TqzAESContext& ACtx);

enum class TqzxAESCipherMode { cmPDF };

// The security handler's view of AES: the object key comes from an MD5
// context that has taken in the file key, object and generation number.
class TqzxAESCrypt {
public:
    // IV (16 random bytes), then the CBC encryption of the input with PKCS#7
    // padding. Output length: 16 + input length + padding (1 to 16).
    static void EncryptBytes(std::string_view AInputBytes, std::string& AOutputBytes,
                             TqzMD5Context AMD5Data, std::uint16_t AKeyBits = 128,
                             TqzxAESCipherMode ACipherMode = TqzxAESCipherMode::cmPDF);
    // The first 16 input bytes are the IV. Valid PKCS#7 padding is removed;
    // invalid padding leaves the data as decrypted. Input that holds less
    // than one block of data after the IV yields nothing.
    static void DecryptBytes(std::string_view AInputBytes, std::string& AOutputBytes,
                             TqzMD5Context AMD5Data, std::uint16_t AKeyBits = 128,
                             TqzxAESCipherMode ACipherMode = TqzxAESCipherMode::cmPDF);

    // The 16-byte object key: the MD5 context finished after "sAlT".
    static TqzMD5Digest ObjectKey(TqzMD5Context AMD5Data);
};

