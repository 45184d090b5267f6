#pragma once
// The decoding side of a filter stream. A filter stream hands every read to
// its decoder; the decoder pulls the still-encoded bytes from the stream
// below it. The end of the data is -1, never an exception.

#include "qzObject.h"

#include <cstdint>
#include <span>
#include <string_view>

class TqzEncryptionSettings;

class TqzDecodeBase : public TqzObject {
public:
    // Next decoded byte (0..255) without consuming it, or -1 at the end.
    virtual int LookChar() = 0;
    // Next decoded byte, consumed, or -1 at the end.
    virtual int GetChar() = 0;
    virtual int64_t GetPosition() = 0;
    // Next byte before any row predictor is applied (the predictor reads
    // through this), or -1 at the end.
    virtual int ReadRawChar() = 0;
    // Rewinds the decoder and the stream below it to the start of the data.
    virtual void Reset() = 0;
};

// Defaults for decoders that only need some of the operations.
class TqzDecode : public TqzDecodeBase {
public:
    int LookChar() override { return 0; }
    int GetChar() override { return 0; }
    int64_t GetPosition() override { return -1; }
    int ReadRawChar() override { return -1; }
    void Reset() override {}
    // Only the decryptor checks passwords.
    virtual bool CheckPassword(TqzEncryptionSettings* Settings, std::string_view Password);
    // Bulk read: fills Buffer with the bytes GetChar would give, stopping at
    // the end of the data; returns the number stored. Decoders that can hand
    // out whole runs override it; this one calls GetChar per byte.
    virtual uint32_t Read(std::span<uint8_t> Buffer);
    // Bulk form of ReadRawChar (what a row predictor reads); this one calls
    // ReadRawChar per byte.
    virtual uint32_t ReadRaw(std::span<uint8_t> Buffer);
};
