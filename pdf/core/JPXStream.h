#pragma once
// The JPXDecode stage: reads pass the JPEG 2000 bytes through unchanged;
// GetDecodedStream decodes the whole picture (through TqzJPXBitmap) into a
// 24-bit BMP file.

#include "DecodeIntf.h"
#include "FilterStream.h"

#include <string>

class TqzJPXDecode : public TqzDecode {
public:
    explicit TqzJPXDecode(TqzStream* AStream) : FStream(AStream) {}
    int GetChar() override { return FStream ? FStream->GetChar() : -1; }
    int LookChar() override { return FStream ? FStream->LookChar() : -1; }
    int64_t GetPosition() override { return FStream ? FStream->GetPosition() : 0; }
    void Reset() override {
        if (FStream) FStream->Reset();
    }
    uint32_t Read(std::span<uint8_t> Buffer) override { return FStream ? FStream->Read(Buffer) : 0; }

private:
    TqzStream* FStream;
};

class TqzJPXStream : public TqzFilterStream {
public:
    TqzJPXStream(TqzStream* AStream, bool AStreamOwned) : TqzFilterStream(AStream, AStreamOwned) {
        FDecoder = std::make_unique<TqzJPXDecode>(AStream);
    }
    TqzStreamType GetType() override { return stJPX; }

    // The whole picture as a 24-bit BMP file in AOut (a gray or 32-bit
    // picture is written as 24 bits). Raises EJpeg2000Error when the data
    // cannot be decoded.
    void GetDecodedStream(std::string& AOut);
};
