#pragma once
// MD5 (RFC 1321) and RC4, the two primitives of the standard security
// handler. They are class methods without instance state: every caller keeps
// its own context, so decryption of different objects or documents can run
// side by side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TqzMD5Context {
    std::array<std::uint32_t, 4> State{};
    std::array<std::uint32_t, 2> Count{};  // bit count, low word first
    std::array<std::uint8_t, 64> Buffer{};
};

struct TqzRC4Data {
    std::array<std::uint8_t, 256> Key{};     // the permutation
    std::array<std::uint8_t, 256> OrgKey{};  // the permutation right after key setup
};

using TqzMD5Digest = std::array<std::uint8_t, 16>;
using TqzPasswordBlock = std::array<std::uint8_t, 32>;

// The 32-byte padding string of the standard security handler.
inline constexpr TqzPasswordBlock kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Base of the crypt stream that carries its class methods. Kept apart so the
// primitives stand without the filter-stream machinery.
struct TqzCryptPrimitives {
    static void MD5Init(TqzMD5Context& AContext);
    static void MD5Update(TqzMD5Context& AContext, const void* AInput, std::uint32_t ALength);
    static void MD5Update(TqzMD5Context& AContext, std::span<const std::uint8_t> AInput);
    static void MD5Update(TqzMD5Context& AContext, std::string_view AInput);
    // Finishes the digest; the context is zero-filled afterwards.
    static void MD5Final(TqzMD5Context& AContext, TqzMD5Digest& ADigest);
    // One 64-byte block into the state.
    static void Transform(const std::uint8_t* ABuffer, std::array<std::uint32_t, 4>& AState);
    static constexpr std::uint32_t Rot(std::uint32_t AX, std::uint32_t AN) {
        AN &= 31;
        return AN == 0 ? AX : (AX << AN) | (AX >> (32 - AN));
    }
    static void CopyValue(std::span<std::uint8_t> ToArray, std::span<const std::uint8_t> FromArray,
                          std::size_t ToIndex, std::size_t FromIndex, std::size_t ALength);

    // Standard key schedule; ALen outside 1..256 (or longer than AKey) raises
    // ExInvalidKeyLen.
    static void RC4Init(TqzRC4Data& AData, std::span<const std::uint8_t> AKey, int ALen);
    static void RC4Init(TqzRC4Data& AData, std::span<const std::uint8_t> AKey) {
        RC4Init(AData, AKey, static_cast<int>(AKey.size()));
    }
    // XORs ALen bytes of key stream into AOutData (in place allowed); both
    // generator indexes start at 0 on every call. ALen is clamped to the
    // buffers given.
    static void RC4Crypt(TqzRC4Data& AData, const std::uint8_t* AInData, std::uint8_t* AOutData,
                         std::size_t ALen);

    // The first 32 bytes of the password, filled up with the padding string.
    static void PasswordPadding(std::string_view AStr, TqzPasswordBlock& ADest);

    // Convenience: MD5 of a whole byte string.
    static TqzMD5Digest MD5(std::string_view AData);
    // Convenience: RC4 of a whole byte string under a key.
    static std::string RC4(std::string_view AKey, std::string_view AData);
};

