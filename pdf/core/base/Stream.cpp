/*
 * Supplies default bodies for the stream contract by building the bulk calls on the single-byte
 * ones. The string and stream forms of Read both go through the virtual span Read, which loops
 * over GetChar, so a class that overrides just the span form speeds up all three. ReadRaw rests on
 * ReadRawChar in the same way. Operations a stream may lack do nothing and report 0, -1 or null.
 */
#include "Stream.h"

#include "FillBytes.h"
#include "StreamExceptions.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace {
// Bulk copies move at most this much at a time, so a huge count from a file
// never turns into a huge allocation.
constexpr uint32_t kCopyChunk = 64 * 1024;
}

uint32_t TqzStream::Read(std::string& Buffer, uint32_t Count) {
    if (Buffer.size() < Count) throw ExInvalidBuffer();
    uint32_t got = Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(Buffer.data()), Count));
    std::fill(Buffer.begin() + got, Buffer.begin() + Count, '\0');
    return got;
}

uint32_t TqzStream::Read(TqzStream* OutStream, uint32_t Count) {
    std::vector<uint8_t> chunk;
    try {
        chunk.resize(std::min(Count, kCopyChunk));
    } catch (const std::bad_alloc&) {
        throw ExOutofMemory();
    }
    uint32_t total = 0;
    while (total < Count) {
        uint32_t want = std::min<uint32_t>(Count - total, kCopyChunk);
        uint32_t got = Read(std::span<uint8_t>(chunk.data(), want));
        // A null OutStream makes this a skip: the bytes are still consumed and counted.
        if (got > 0 && OutStream) OutStream->Write(std::span<const uint8_t>(chunk.data(), got));
        total += got;
        // A short block is taken as the end of the data, so an override of the span Read must fill
        // the buffer while bytes remain. A Count of 100000 is asked for as 65536 and then 34464.
        if (got < want) break;
    }
    return total;
}

uint32_t TqzStream::Read(std::span<uint8_t> Buffer) {
    return FillBytes(Buffer, [this] { return GetChar(); });
}

uint32_t TqzStream::Write(std::string_view Buffer) {
    return Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Buffer.data()),
                                          Buffer.size()));
}

uint32_t TqzStream::Write(uint8_t) { return 0; }

uint32_t TqzStream::Write(TqzStream*, uint32_t) { return 0; }

TqzPlatformStream* TqzStream::GetTStream() { return nullptr; }

void TqzStream::Close() {}

void TqzStream::ReadLine(std::span<uint8_t> Buffer, int32_t Count) {
    if (LookChar() == -1) return;
    size_t index = 0;
    for (int32_t i = 0; i < Count; ++i) {
        int c = GetChar();
        if (c == -1 || c == 10) return;
        if (c == 13 && LookChar() == 10) return;
        // Tested only when a byte has to be stored, so a line that fills Buffer exactly still ends
        // normally at its LF.
        if (index >= Buffer.size()) throw ExInvalidBuffer();
        Buffer[index++] = static_cast<uint8_t>(c);
    }
}

int TqzStream::ReadRawChar() { return -1; }

uint32_t TqzStream::ReadRaw(std::span<uint8_t> Buffer) {
    return FillBytes(Buffer, [this] { return ReadRawChar(); });
}

// Gathers the rest of the source in memory before a single Write, so if memory runs out while
// gathering, nothing has been written yet, though Stream has already been read from.
uint32_t TqzStream::CopyFrom(TqzStream* Stream, uint32_t Count) {
    std::vector<uint8_t> bytes;
    if (!Stream) return Write(std::span<const uint8_t>());
    try {
        size_t initial = Count;
        if (Count == 0) {
            TqzPlatformStream* below = Stream->GetTStream();
            // The storage size is only a first guess; cap it so a lying size
            // cannot reserve more than a sane first block.
            if (below) initial = static_cast<size_t>(std::clamp<int64_t>(below->GetSize(), 0, 1 << 24));
        }
        bytes.reserve(std::min<size_t>(initial, 1 << 24));
        // Grows geometrically (push_back), not in fixed steps.
        for (int c = Stream->GetChar(); c != -1; c = Stream->GetChar())
            bytes.push_back(static_cast<uint8_t>(c));
    } catch (const std::bad_alloc&) {
        throw ExOutofMemory();
    }
    return Write(std::span<const uint8_t>(bytes.data(), bytes.size()));
}
