#pragma once
// A decoded (or encoding) view of an inner stream. Reads go to the decoder,
// writes to the encoder; the inner stream stays encoded. A filter stream
// that owns its inner stream holds a count on it, so freeing the outermost
// stage of a chain frees the whole chain down to the raw data.
//
// Besides the byte-at-a-time reads, Read(span) is the bulk path: it asks the
// decoder for whole runs of bytes instead of one virtual call per byte.

#include "DecodeIntf.h"
#include "EncodeIntf.h"
#include "Stream.h"

#include <memory>

class TqzEncryptionSettings;

class TqzFilterStream : public TqzStream {
public:
    using TqzStream::Read;
    using TqzStream::Write;

    // AStreamOwned: the filter stream keeps AStream alive (takes a count of
    // its own) and lets go of it when destroyed.
    TqzFilterStream(TqzStream* AStream, bool AStreamOwned);
    ~TqzFilterStream() override;

    // Writes go through the encoder's buffer form; nothing without one.
    uint32_t Write(std::span<const uint8_t> Buffer) override;
    int LookChar() override;
    int GetChar() override;
    // The inner stream's position, not the decoded one.
    int64_t GetPosition() override;
    TqzStream* GetBaseStream() override;
    TqzStream* GetUndecodedStream() override;
    int64_t GetSize() override { return 0; }
    void Reset() override;
    void SetPosition(int64_t, TSeekOrigin) override {}
    uint32_t Read(std::span<uint8_t> Buffer) override;
    uint32_t Write(std::string_view Buffer) override;
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;
    TqzPlatformStream* GetTStream() override;
    void Close() override;
    int ReadRawChar() override;
    uint32_t ReadRaw(std::span<uint8_t> Buffer) override;

    virtual bool CheckPassword(TqzEncryptionSettings* Settings, std::string_view Password);

    TqzStream* GetNextStream() const { return FStream; }
    TqzDecode* GetDecoder() const { return FDecoder.get(); }
    TqzEncode* GetEncoder() const { return FEncoder.get(); }

protected:
    // The count held on the inner stream when it is owned; released last,
    // after the decoder and encoder that point into it are gone.
    TqzStreamRef FStreamHold;
    TqzStream* FStream;
    bool FStreamOwned;
    std::unique_ptr<TqzEncode> FEncoder;
    std::unique_ptr<TqzDecode> FDecoder;
};
