/*
 * Gathers the stage's whole output in memory, has TqzJPXBitmap decode it in one go and hands the
 * pixels to WriteBMP24.
 */
#include "JPXStream.h"

#include "BMPFile.h"
#include "qzJPXBitmap.h"

#include <vector>

void TqzJPXStream::GetDecodedStream(std::string& AOut) {
    AOut.clear();
    Reset();
    std::vector<uint8_t> data;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        uint32_t got = Read(std::span<uint8_t>(buf));
        data.insert(data.end(), buf.begin(), buf.begin() + got);
        // A read that does not fill the buffer is taken as the end.
        if (got < buf.size()) break;
    }
    TqzJPXBitmap bitmap;
    bitmap.LoadFromStream(data);
    // Each gray sample is repeated: 200 becomes 200, 200, 200.
    if (bitmap.BitsPerPixel == 8) {
        std::vector<uint8_t> bgr(bitmap.Pixels.size() * 3);
        for (size_t i = 0; i < bitmap.Pixels.size(); ++i)
            bgr[i * 3] = bgr[i * 3 + 1] = bgr[i * 3 + 2] = bitmap.Pixels[i];
        WriteBMP24(AOut, bitmap.Width, bitmap.Height, 3, bgr);
    } else {
        WriteBMP24(AOut, bitmap.Width, bitmap.Height, bitmap.BitsPerPixel / 8, bitmap.Pixels);
    }
}
