#pragma once
// The decoder behind the JBIG2Decode filter. On the first read it takes
// the encoded bytes of its inner stream, parses the segments (with the
// globals given at construction), composes the page and then hands out the
// page's rows, ceil(width / 8) bytes each, inverted so that 0 is black.
// Bad data never raises: what cannot be decoded is left out of the page,
// and a stream without a usable page gives no data.

#include "DecodeIntf.h"
#include "Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

class TqzJBIG2Decoder : public TqzDecode {
public:
    // AStream: the embedded data stream (not owned); AGlobals: the bytes of
    // the globals stream, empty when there is none.
    TqzJBIG2Decoder(TqzStream* AStream, std::vector<uint8_t> AGlobals);

    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override { return FBytePos; }
    int ReadRawChar() override { return GetChar(); }
    // Back to the first byte; the page is not decoded again.
    void Reset() override { FBytePos = 0; }
    uint32_t Read(std::span<uint8_t> Buffer) override;
    uint32_t ReadRaw(std::span<uint8_t> Buffer) override { return Read(Buffer); }

    // Decodes on first use; the page's size (0 x 0 without a page).
    int32_t GetWidth();
    int32_t GetHeight();

private:
    void Decode();

    TqzStream* FStream;
    std::vector<uint8_t> FGlobals;
    bool FIsDecoded = false;
    int32_t FWidth = 0, FHeight = 0;
    std::vector<uint8_t> FbyteArray;  // the page, already inverted
    size_t FBytePos = 0;
};

// Decodes a JBIG2 embedded stream (and its globals) to the page bitmap's
// bytes, 1 = black, rows of ceil(width / 8) bytes. Width and height are 0
// when there is no page.
struct TqzJBIG2Image {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Bits;
};
TqzJBIG2Image DecodeJBIG2(std::vector<uint8_t> AData, std::vector<uint8_t> AGlobals);

// Every byte AStream gives from its start (it is reset first).
std::vector<uint8_t> ReadWholeStream(TqzStream& AStream);
