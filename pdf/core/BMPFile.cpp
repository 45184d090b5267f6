/*
 * Appends a whole BMP image to the caller's string: the headers field by field through PutLE, then
 * the pixel rows from the last to the first. Both writers check their arguments before they
 * append, so refused input leaves the string as it was.
 */
#include "BMPFile.h"

namespace {
void PutLE(std::string& AOut, uint32_t AValue, int ABytes) {
    // Shifting takes the lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < ABytes; ++i) AOut.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}
}  // namespace

void WriteBMP24(std::string& AOut, int32_t AWidth, int32_t AHeight, int32_t ABytesPerPixel,
                std::span<const uint8_t> APixels) {
    if (AWidth < 0 || AHeight < 0 || (ABytesPerPixel != 3 && ABytesPerPixel != 4)) return;
    const size_t inRow = size_t(AWidth) * size_t(ABytesPerPixel);
    if (APixels.size() < inRow * size_t(AHeight)) return;
    // Rounds the row up to a multiple of 4: a width of 5 gives 15 + 3 = 18, masked to 16.
    const uint32_t rowBytes = (uint32_t(AWidth) * 3 + 3) & ~3u;
    const uint32_t dataSize = rowBytes * uint32_t(AHeight);
    AOut += "BM";
    // The pixels start at 54, after 14 bytes of file header and 40 of info header.
    PutLE(AOut, 54 + dataSize, 4);
    PutLE(AOut, 0, 4);
    PutLE(AOut, 54, 4);
    PutLE(AOut, 40, 4);
    PutLE(AOut, uint32_t(AWidth), 4);
    PutLE(AOut, uint32_t(AHeight), 4);
    PutLE(AOut, 1, 2);
    PutLE(AOut, 24, 2);
    PutLE(AOut, 0, 4);
    PutLE(AOut, dataSize, 4);
    PutLE(AOut, 3780, 4);  // 96 dots per inch
    PutLE(AOut, 3780, 4);
    PutLE(AOut, 0, 4);
    PutLE(AOut, 0, 4);
    // Reused for each row; the loops write only the first AWidth * 3 bytes, so the padding stays
    // zero.
    std::string row(rowBytes, '\0');
    for (int32_t y = AHeight - 1; y >= 0; --y) {
        const uint8_t* p = APixels.data() + size_t(y) * inRow;
        for (int32_t x = 0; x < AWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + c] = static_cast<char>(p[size_t(x) * ABytesPerPixel + c]);
        AOut += row;
    }
}

void WriteBMP32(std::string& AOut, int32_t AWidth, int32_t AHeight, std::span<const uint8_t> APixels) {
    if (AWidth < 0 || AHeight < 0) return;
    const size_t rowBytes = size_t(AWidth) * 4;
    // The upper limit leaves room for the 122 header bytes, so both size fields fit into 32 bits.
    if (APixels.size() < rowBytes * size_t(AHeight) || rowBytes * size_t(AHeight) > 0xFFFFFFFFu - 200) return;
    constexpr uint32_t kHeaderSize = 108;  // BITMAPV4HEADER
    constexpr uint32_t kDataOffset = 14 + kHeaderSize;
    const uint32_t dataSize = uint32_t(rowBytes * size_t(AHeight));
    AOut += "BM";
    PutLE(AOut, kDataOffset + dataSize, 4);
    PutLE(AOut, 0, 4);
    PutLE(AOut, kDataOffset, 4);
    PutLE(AOut, kHeaderSize, 4);
    PutLE(AOut, uint32_t(AWidth), 4);
    PutLE(AOut, uint32_t(AHeight), 4);
    PutLE(AOut, 1, 2);
    PutLE(AOut, 32, 2);
    PutLE(AOut, 3, 4);  // BI_BITFIELDS
    PutLE(AOut, dataSize, 4);
    PutLE(AOut, 3780, 4);  // 96 dots per inch
    PutLE(AOut, 3780, 4);
    PutLE(AOut, 0, 4);
    PutLE(AOut, 0, 4);
    PutLE(AOut, 0x00FF0000, 4);  // red
    PutLE(AOut, 0x0000FF00, 4);  // green
    PutLE(AOut, 0x000000FF, 4);  // blue
    PutLE(AOut, 0xFF000000, 4);  // alpha
    PutLE(AOut, 0x73524742, 4);  // 'sRGB'
    // Completes the 108 bytes: 40 of basic fields, 16 of masks, 4 of colour space and these 48.
    AOut.append(36 + 12, '\0');  // end points and gamma, unused for sRGB
    for (int32_t y = AHeight - 1; y >= 0; --y)
        AOut.append(reinterpret_cast<const char*>(APixels.data() + size_t(y) * rowBytes), rowBytes);
}
