#pragma once
// A stream object's decoding chain, built on first use. Parsing a file
// makes a stream object for every stream it meets, and most of them are
// never read (or read once, much later); decoders hold buffers of their own,
// so building every chain up front would cost memory for nothing.

#include "PDDictionary.h"
#include "Stream.h"

#include <memory>

class TqzLazyFilterStream : public TqzStream {
public:
    using TqzStream::Read;
    using TqzStream::Write;

    // ARaw is the undecoded data (a window, or the decryption stage over it).
    TqzLazyFilterStream(std::shared_ptr<TqzPDDictionary> ADict, TqzStreamRef ARaw);

    uint32_t Write(std::span<const uint8_t> Buffer) override { return Chain()->Write(Buffer); }
    int LookChar() override { return Chain()->LookChar(); }
    int GetChar() override { return Chain()->GetChar(); }
    int64_t GetPosition() override { return Chain()->GetPosition(); }
    TqzStream* GetBaseStream() override { return FRaw->GetBaseStream(); }
    TqzStream* GetUndecodedStream() override { return FRaw->GetUndecodedStream(); }
    int64_t GetSize() override { return Chain()->GetSize(); }
    void Reset() override { Chain()->Reset(); }
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override {
        Chain()->SetPosition(APosition, ADirection);
    }
    uint32_t Read(std::span<uint8_t> Buffer) override { return Chain()->Read(Buffer); }
    uint32_t Write(std::string_view Buffer) override { return Chain()->Write(Buffer); }
    TqzPlatformStream* GetTStream() override { return FRaw->GetTStream(); }
    // Lets the decoders go with their tables and windows: a stream read to
    // its end is kept by its object for as long as the document is open,
    // and the next read builds the chain again.
    void Close() override;
    int ReadRawChar() override { return Chain()->ReadRawChar(); }
    TqzStreamType GetType() override { return Chain()->GetType(); }

    // The undecoded data (a window, or the decryption stage over it).
    TqzStream* GetRaw() const { return FRaw.get(); }
    // The chain (built now if it was not yet).
    TqzStream* Chain();

private:
    std::weak_ptr<TqzPDDictionary> FDict;
    TqzStreamRef FRaw;
    TqzStreamRef FChain;
};
