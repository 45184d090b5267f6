#pragma once
// The Flate encoder: zlib format (header, deflate data, Adler-32) from the
// zlib library at its fastest level, through a 64 KiB output buffer.

#include "EncodeIntf.h"
#include "Stream.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class TqzFlateEncode : public TqzEncode {
public:
    // AStream holds the data to compress (not owned).
    explicit TqzFlateEncode(TqzStream* AStream) : FStream(AStream) {}

    // Compresses the whole content of the inner stream, from its start, and
    // appends the result to OutStream's storage at its position. Count is
    // not used. Returns the size of OutStream's storage afterwards (the
    // bytes written when OutStream has no storage of its own).
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;
    // Compresses the first Count bytes of Buffer and writes the result to
    // the inner stream; returns what that write returns.
    uint32_t Write(std::string_view Buffer, uint32_t Count) override;

    using TSource = std::function<size_t(std::span<uint8_t>)>;
    using TSink = std::function<void(std::span<const uint8_t>)>;
    // Pulls bytes from ASource until it gives 0 and hands the compressed
    // bytes to ASink, a buffer at a time. Raises ExCompressionError with the
    // library's message when zlib fails.
    static void Compress(const TSource& ASource, const TSink& ASink, int ALevel = 1);
    // The same over bytes in memory.
    static std::string CompressBytes(std::string_view AData, int ALevel = 1);

private:
    TqzStream* FStream;
};
