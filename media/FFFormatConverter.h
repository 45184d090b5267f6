#pragma once
// Converting decoded pictures to RGB bitmaps and back.

#include "FFHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orivant::media {

enum TBMPPixelFormat { pf8bit = 3, pf15bit, pf16bit, pf24bit, pf32bit };

// A device-independent bitmap as the old platform kept it: rows padded to
// four bytes and stored bottom-up (the top row last in memory).
class TBitmap {
public:
    void SetSize(int width, int height);
    void SetPixelFormat(TBMPPixelFormat format);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TBMPPixelFormat PixelFormat() const { return FPixelFormat; }
    bool AlphaDefined() const { return FAlphaDefined; }
    void SetAlphaDefined(bool value) { FAlphaDefined = value; }
    int BitsPerPixel() const;
    int BytesPerRow() const;
    // Row 0 is the top row.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;

private:
    void resize();
    int FWidth = 0;
    int FHeight = 0;
    TBMPPixelFormat FPixelFormat = pf32bit;
    bool FAlphaDefined = true;
    std::vector<std::uint8_t> FPixels;
};

// Description of converted pixels: width, height, bytes per row, planes,
// bits per pixel, pixels.
struct TDIB {
    int bmType = 0;
    int bmWidth = 0;
    int bmHeight = 0;
    int bmWidthBytes = 0;
    int bmPlanes = 0;
    int bmBitsPixel = 0;
    std::uint8_t* bmBits = nullptr;
};

struct TPicture {
    std::uint8_t* data[8] = {};
    int linesize[8] = {};
};

class TFormatConverter {
public:
    TFormatConverter();
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    // Scales the picture into the RGB buffer (and, when asked, the bitmap).
    bool PictureToRGB(const std::uint8_t* const planes[], const int linesizes[], bool ACopyToBitmap, int AHeight,
                      int AWidth, AVPixelFormat ASrcFmt);
    // Copies the converted picture into the bitmap, or the bitmap back into
    // the RGB buffer. Both need a converted picture (assertion otherwise).
    void RGBToBitmap();
    void BitmapToRGB();
    // Scales the converted picture into the destination planes.
    bool RGBToPicture(std::uint8_t* const planes[], const int linesizes[], int AHeight, int AWidth,
                      AVPixelFormat ADstFmt);

    TBitmap& Bitmap() { return FBitmap; }
    int BitsPixel() const { return FBitsPixel; }
    // 8, 15, 16, 24 or 32; anything else raises "Invalid BitsPixel %d".
    void SetBitsPixel(int value);
    TBMPPixelFormat BMPPixFmt() const { return FBMPPixFmt; }
    // pf8bit..pf32bit; anything else raises "Invalid PixelFormat %d".
    void SetBMPPixFmt(int value);
    AVPixelFormat AVPixFmt() const { return FAVPixFmt; }
    const TDIB* DIB() const { return &FDIB; }
    const TPicture* RGBPicture() const { return &FRGBPicture; }
    const TPicture* RGBPictureRef() const { return FRGBPictureRef; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    int sws_flags() const { return Fsws_flags; }
    void set_sws_flags(int value) { Fsws_flags = value; }

private:
    void applyFormat(TBMPPixelFormat format);

    AVPixelFormat FAVPixFmt = AV_PIX_FMT_BGRA;
    int FBitsPixel = 32;
    TBitmap FBitmap;
    TBMPPixelFormat FBMPPixFmt = pf32bit;
    TDIB FDIB;
    std::vector<std::uint8_t> FRGBBuffer;
    TPicture FRGBPicture;
    const TPicture* FRGBPictureRef = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    int Fsws_flags = SWS_BICUBIC;
    SwsContext* FtoRGB_convert_ctx = nullptr;
    SwsContext* FfromRGB_convert_ctx = nullptr;
    std::string FLastErrMsg;
};

}  // namespace orivant::media
