/*
 * Turns a JBIG2 stream into inverted page bytes on the first call that needs them and serves later
 * reads from that buffer. Decode reads the inner stream whole, DecodeJBIG2 runs the segment
 * decoder over it, and the peek and read methods share one position in the result. A JBIG2 error
 * leaves an empty page, so reads then report the end of data.
 */
#include "JBIG2Decoder.h"

#include "EVarnello.h"
#include "JBIG2.h"

#include <algorithm>
#include <cstring>

TqzJBIG2Image DecodeJBIG2(std::vector<uint8_t> AData, std::vector<uint8_t> AGlobals) {
    TqzJBIG2Image image;
    try {
        TqzJBIG2 jbig;
        // Globals go in before Load, because segments in the data may refer to them.
        if (!AGlobals.empty()) jbig.SetGlobals(jbig.ProcessGlobals(std::move(AGlobals)));
        jbig.Load(std::move(AData));
        image.Width = jbig.GetWidth2();
        image.Height = jbig.GetHieght2();
        // The page's bytes are the image's: no copy is made of them.
        jbig.TakeDecodedData(image.Bits);
    } catch (const TqzJBIG2Exception&) {
        // Width and Height may already be set here, so the whole image is cleared, not just its
        // bits.
        image = {};
    } catch (const std::bad_alloc&) {
        image = {};
    }
    return image;
}

std::vector<uint8_t> ReadWholeStream(TqzStream& AStream) {
    std::vector<uint8_t> data;
    AStream.Reset();
    std::vector<uint8_t> buf(65536);
    for (;;) {
        const uint32_t got = AStream.Read(std::span<uint8_t>(buf));
        data.insert(data.end(), buf.begin(), buf.begin() + got);
        // A short read counts as the end: 70000 bytes arrive as 65536 and then 4464.
        if (got < buf.size()) break;
    }
    return data;
}

TqzJBIG2Decoder::TqzJBIG2Decoder(TqzStream* AStream, std::vector<uint8_t> AGlobals)
    : FStream(AStream), FGlobals(std::move(AGlobals)) {}

void TqzJBIG2Decoder::Decode() {
    // Set before the work starts, so a failed decode is not repeated by the next call.
    FIsDecoded = true;
    std::vector<uint8_t> data;
    try {
        if (FStream) data = ReadWholeStream(*FStream);
    } catch (const EVarnello&) {
        data.clear();  // the encoded data cannot be had: no page
    }
    TqzJBIG2Image image = DecodeJBIG2(std::move(data), FGlobals);
    FWidth = image.Width;
    FHeight = image.Height;
    FbyteArray = std::move(image.Bits);
    // Spare bits flip too: a 3-pixel row 101 is stored as 0xA0 and becomes 0x5F.
    for (uint8_t& b : FbyteArray) b = uint8_t(~b);
}

int TqzJBIG2Decoder::LookChar() {
    if (!FIsDecoded) Decode();
    return FBytePos < FbyteArray.size() ? FbyteArray[FBytePos] : -1;
}

int TqzJBIG2Decoder::GetChar() {
    if (!FIsDecoded) Decode();
    return FBytePos < FbyteArray.size() ? FbyteArray[FBytePos++] : -1;
}

uint32_t TqzJBIG2Decoder::Read(std::span<uint8_t> Buffer) {
    if (!FIsDecoded) Decode();
    // FBytePos never passes the size, so this subtraction cannot wrap.
    const size_t n = std::min(Buffer.size(), FbyteArray.size() - FBytePos);
    if (n) std::memcpy(Buffer.data(), FbyteArray.data() + FBytePos, n);
    FBytePos += n;
    return uint32_t(n);
}

int32_t TqzJBIG2Decoder::GetWidth() {
    if (!FIsDecoded) Decode();
    return FWidth;
}

int32_t TqzJBIG2Decoder::GetHeight() {
    if (!FIsDecoded) Decode();
    return FHeight;
}
