#pragma once
// The byte-stream contract every reader and decoder of the PDF engine follows.
// Streams are pulled one byte at a time (LookChar/GetChar); the end of the
// data is -1, never an exception. Streams count their holders (created with
// a count of 1); hold them through TqzStreamRef rather than by hand.
//
// Derived classes that override one overload of Read or Write add
// `using TqzStream::Read;` / `using TqzStream::Write;` so the others stay
// visible.

#include "PlatformStream.h"
#include "RefPtr.h"
#include "qzObject.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum TqzStreamType {
    stFile, stASCIIHex, stASCII85, stLZW, stRunLength, stCCITTFax,
    stDCT, stFlate, stJBIG2, stJPX, stCrypt, stWeird
};

class TqzStream : public TqzObject {
public:
    TqzStream() = default;
    TqzStream(const TqzStream&) = delete;
    TqzStream& operator=(const TqzStream&) = delete;

    // Writes the bytes; returns the number written.
    virtual uint32_t Write(std::span<const uint8_t> Buffer) = 0;
    // Next byte (0..255) without consuming it, or -1 at the end.
    virtual int LookChar() = 0;
    // Next byte, consumed, or -1 at the end.
    virtual int GetChar() = 0;
    virtual int64_t GetPosition() = 0;
    // The stream at the bottom of a filter chain.
    virtual TqzStream* GetBaseStream() = 0;
    // The stream directly below the decoders.
    virtual TqzStream* GetUndecodedStream() = 0;
    virtual int64_t GetSize() = 0;
    // Back to the start of the data (filters restart decoding).
    virtual void Reset() = 0;
    virtual void SetPosition(int64_t APosition, TSeekOrigin ADirection) = 0;
    // Fills the first Count characters of Buffer (which must hold at least
    // Count); characters past the bytes read become 0. Returns the number read.
    virtual uint32_t Read(std::string& Buffer, uint32_t Count);
    // Reads up to Count bytes and writes them to OutStream; returns the number read.
    virtual uint32_t Read(TqzStream* OutStream, uint32_t Count);
    // GetChar into Buffer until it is full or the data ends; returns the number stored.
    virtual uint32_t Read(std::span<uint8_t> Buffer);
    virtual uint32_t Write(std::string_view Buffer);
    virtual uint32_t Write(uint8_t AByte);
    virtual uint32_t Write(TqzStream* OutStream, uint32_t Count);
    // The storage below, when there is one.
    virtual TqzPlatformStream* GetTStream();
    virtual void Close();
    // Reads one line of at most Count bytes into Buffer (line end not stored;
    // a CR before LF is consumed and the LF left unread).
    virtual void ReadLine(std::span<uint8_t> Buffer, int32_t Count);
    virtual int ReadRawChar();
    // Bulk form of ReadRawChar: fills Buffer with the bytes it would give,
    // stopping at the end; returns the number stored.
    virtual uint32_t ReadRaw(std::span<uint8_t> Buffer);
    virtual TqzStreamType GetType() = 0;

    // Copies the rest of Stream into this stream; Count only sizes the first
    // buffer. Returns what this stream's Write returned.
    uint32_t CopyFrom(TqzStream* Stream, uint32_t Count);

    int32_t IncRef() { return ++FRef; }
    int32_t DecRef() { return --FRef; }

protected:
    int32_t FRef = 1;  // holders; plain, streams are used by one thread at a time
};

using TqzStreamRef = TqzRef<TqzStream>;
