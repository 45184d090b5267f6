#pragma once
// The one-bit bitmap every JBIG2 decoder works on: rows of (width + 7) / 8
// bytes, most significant bit first, 1 = black. The spare bits after the
// last pixel of a row stay 0. Bitmaps are capped at jbig2::MaxPixels.

#include <cstdint>
#include <memory>
#include <vector>

enum FCombinationOPerator { OROP = 0, ANDOP = 1, XOROP = 2, XNOROP = 3, REPLACEOP = 4 };

// A 2- or 3-bit operator code from the data: 0 to 3 as they stand, anything
// else REPLACE.
FCombinationOPerator CombinationOperatorFromCode(int ACode);

// The page renderer has an image bitmap of the same name; this one lives in
// the decoder's namespace, so the two never share symbols in one program.
namespace jbig2 {

class TqzImageBitmap {
public:
    // Raises TqzJBIG2Exception for a negative size or one above the cap.
    TqzImageBitmap(int32_t Awidth, int32_t Aheight);

    int32_t GetWidth() const { return Fwidth; }
    int32_t GetHeight() const { return Fheight; }
    int32_t GetRowStride() const { return FrowStride; }
    int GetPixel(int32_t Ax, int32_t Ay) const {
        if (Ax < 0 || Ay < 0 || Ax >= Fwidth || Ay >= Fheight) return 0;
        return (FbyteArray[size_t(Ay) * FrowStride + (Ax >> 3)] >> (7 - (Ax & 7))) & 1;
    }
    void SetPixel(int32_t Ax, int32_t Ay, int AValue) {
        uint8_t& b = FbyteArray[size_t(Ay) * FrowStride + (Ax >> 3)];
        const uint8_t m = uint8_t(0x80 >> (Ax & 7));
        b = AValue ? uint8_t(b | m) : uint8_t(b & ~m);
    }
    uint8_t* Row(int32_t Ay) { return FbyteArray.data() + size_t(Ay) * FrowStride; }
    const uint8_t* Row(int32_t Ay) const { return FbyteArray.data() + size_t(Ay) * FrowStride; }
    std::vector<uint8_t>& GetByteArray() { return FbyteArray; }
    const std::vector<uint8_t>& GetByteArray() const { return FbyteArray; }
    // Every pixel white (0) or black (1); the spare bits stay 0.
    void Fill(int AValue);
    // Clears the spare bits after the last pixel of every row.
    void ClearSpareBits();

    // The pixels of the rectangle at (Ax, Ay) of Awidth x Aheight as a new
    // bitmap; pixels outside this bitmap come out white.
    std::shared_ptr<TqzImageBitmap> GetRegionOfInterest(int32_t Ax, int32_t Ay, int32_t Awidth,
                                                        int32_t Aheight) const;
    // Combines ASource into this bitmap with its top-left pixel at (Ax, Ay);
    // source pixels outside this bitmap are dropped.
    void Blit(const TqzImageBitmap& ASource, int64_t Ax, int64_t Ay, FCombinationOPerator AOp);

    static uint8_t CombineBytes(uint8_t ATarget, uint8_t ASource, FCombinationOPerator AOp);

private:
    // The 8 pixels of row ARow starting at pixel AX (which may be negative),
    // as one byte; pixels outside the row are 0.
    uint8_t Extract8(const uint8_t* ARow, int64_t AX) const;

    int32_t Fheight;
    int32_t Fwidth;
    int32_t FrowStride;
    std::vector<uint8_t> FbyteArray;
};

}  // namespace jbig2

using jbig2::TqzImageBitmap;
using TqzBitmapPtr = std::shared_ptr<TqzImageBitmap>;
