/*
 * Converts pictures to one of five packed BGR layouts and back through the software scaler, and
 * keeps a bottom-up bitmap in the same layout. PictureToRGB must come first: it fills a tightly
 * packed top-down buffer and sets FRGBPictureRef, which the copies and the conversion back check.
 * Choosing another layout clears that reference, so a new PictureToRGB is needed afterwards. A
 * failed conversion returns false and sets FLastErrMsg, while a wrong format number throws.
 */
#include "FFFormatConverter.h"

#include "Assertions.h"
#include "FFLoad.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orivant::media {

namespace {

struct FormatRow {
    TBMPPixelFormat bmp;
    int bits;
    AVPixelFormat av;
};

// The rows stand in the order of TBMPPixelFormat, because rowOf indexes them by the distance from
// pf8bit: pf24bit is 6, so it takes index 3. A 15-bit pixel occupies 16 bits, so BitsPixel()
// reports 16 after SetBitsPixel(15).
constexpr FormatRow kFormats[] = {
    {pf8bit, 8, AV_PIX_FMT_BGR8},
    {pf15bit, 16, AV_PIX_FMT_BGR555LE},
    {pf16bit, 16, AV_PIX_FMT_BGR565LE},
    {pf24bit, 24, AV_PIX_FMT_BGR24},
    {pf32bit, 32, AV_PIX_FMT_BGRA},
};

const FormatRow& rowOf(TBMPPixelFormat f) { return kFormats[f - pf8bit]; }

}  // namespace

int TBitmap::BitsPerPixel() const { return rowOf(FPixelFormat).bits; }

// Rounds the row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 gives 3
// words, so 12 bytes hold 9 bytes of pixels.
int TBitmap::BytesPerRow() const { return (FWidth * BitsPerPixel() + 31) / 32 * 4; }

// Zeroes the whole buffer, so a change of size or format loses the old picture, and pointers from
// ScanLine must be fetched again.
void TBitmap::resize() {
    FPixels.assign(static_cast<std::size_t>(BytesPerRow()) * static_cast<std::size_t>(std::max(FHeight, 0)), 0);
}

void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight) return;
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    resize();
}

void TBitmap::SetPixelFormat(TBMPPixelFormat format) {
    FPixelFormat = format;
    resize();
}

// Rows are counted from the top but stored from the bottom: with a height of 4, row 0 starts 3
// rows into the buffer. The row must lie in 0..FHeight - 1.
std::uint8_t* TBitmap::ScanLine(int row) {
    return FPixels.data() + static_cast<std::size_t>(FHeight - 1 - row) * static_cast<std::size_t>(BytesPerRow());
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    return FPixels.data() + static_cast<std::size_t>(FHeight - 1 - row) * static_cast<std::size_t>(BytesPerRow());
}

TFormatConverter::TFormatConverter() { applyFormat(pf32bit); }

TFormatConverter::~TFormatConverter() {
    if (sws_freeContext) {
        sws_freeContext(FtoRGB_convert_ctx);
        sws_freeContext(FfromRGB_convert_ctx);
    }
}

// Drops the last conversion, since FDIB and FRGBPicture describe pixels in the old layout. The
// bitmap keeps its size but is cleared.
void TFormatConverter::applyFormat(TBMPPixelFormat format) {
    const FormatRow& row = rowOf(format);
    FBMPPixFmt = format;
    FBitsPixel = row.bits;
    FAVPixFmt = row.av;
    FDIB = TDIB{};
    FRGBPicture = TPicture{};
    FRGBPictureRef = nullptr;
    FBitmap.SetPixelFormat(format);
    FBitmap.SetAlphaDefined(format == pf32bit);
}

void TFormatConverter::SetBitsPixel(int value) {
    TBMPPixelFormat f;
    switch (value) {
        case 8: f = pf8bit; break;
        case 15: f = pf15bit; break;
        case 16: f = pf16bit; break;
        case 24: f = pf24bit; break;
        case 32: f = pf32bit; break;
        default: throw std::invalid_argument("Invalid BitsPixel " + std::to_string(value));
    }
    // Setting the present format again must not reach applyFormat, which would discard the
    // converted picture.
    if (f != FBMPPixFmt) applyFormat(f);
}

void TFormatConverter::SetBMPPixFmt(int value) {
    if (value < pf8bit || value > pf32bit) throw std::invalid_argument("Invalid PixelFormat " + std::to_string(value));
    if (value != FBMPPixFmt) applyFormat(static_cast<TBMPPixelFormat>(value));
}

bool TFormatConverter::PictureToRGB(const std::uint8_t* const planes[], const int linesizes[], bool ACopyToBitmap,
                                    int AHeight, int AWidth, AVPixelFormat ASrcFmt) {
    FBitmap.SetSize(AWidth, AHeight);
    const int size = av_image_get_buffer_size(FAVPixFmt, AWidth, AHeight, 1);
    if (size < 0) {
        FRGBPictureRef = nullptr;
        FLastErrMsg = "Cannot initialize the toRGB conversion context";
        return false;
    }
    // The buffer grows but does not shrink. FDIB.bmBits points into it, so a pointer kept from an
    // earlier conversion may dangle after a larger one.
    if (FRGBBuffer.size() < static_cast<std::size_t>(size)) FRGBBuffer.resize(static_cast<std::size_t>(size));
    FRGBPicture = TPicture{};
    av_image_fill_linesizes(FRGBPicture.linesize, FAVPixFmt, AWidth);
    FRGBPicture.data[0] = FRGBBuffer.data();
    // Reuses the context while sizes, formats and flags stay the same and otherwise frees and
    // replaces it, so the result must be stored back.
    FtoRGB_convert_ctx = sws_getCachedContext(FtoRGB_convert_ctx, AWidth, AHeight, ASrcFmt, AWidth, AHeight,
                                              FAVPixFmt, Fsws_flags, nullptr, nullptr, nullptr);
    if (!FtoRGB_convert_ctx) {
        FRGBPictureRef = nullptr;
        FLastErrMsg = "Cannot initialize the toRGB conversion context";
        return false;
    }
    sws_scale(FtoRGB_convert_ctx, planes, linesizes, 0, AHeight, FRGBPicture.data, FRGBPicture.linesize);
    FWidth = AWidth;
    FHeight = AHeight;
    FDIB = TDIB{0, AWidth, AHeight, FRGBPicture.linesize[0], 1, FBitsPixel, FRGBPicture.data[0]};
    FRGBPictureRef = &FRGBPicture;
    if (ACopyToBitmap) RGBToBitmap();
    return true;
}

void TFormatConverter::RGBToBitmap() {
    platform::Assert(FRGBPictureRef != nullptr, "no converted picture", "FFUtils");
    // The buffer's rows are tight and the bitmap's are padded, so the shorter length is copied: 9
    // of 12 bytes for 3 pixels at 24 bits. FHeight is that of the last conversion, and the bitmap
    // must still have that many rows.
    const int bytes = std::min(FRGBPicture.linesize[0], FBitmap.BytesPerRow());
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(FBitmap.ScanLine(y), FRGBPicture.data[0] + static_cast<std::ptrdiff_t>(y) * FRGBPicture.linesize[0],
                    static_cast<std::size_t>(bytes));
}

void TFormatConverter::BitmapToRGB() {
    platform::Assert(FRGBPictureRef != nullptr, "no converted picture", "FFUtils");
    const int bytes = std::min(FRGBPicture.linesize[0], FBitmap.BytesPerRow());
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(FRGBPicture.data[0] + static_cast<std::ptrdiff_t>(y) * FRGBPicture.linesize[0], FBitmap.ScanLine(y),
                    static_cast<std::size_t>(bytes));
}

bool TFormatConverter::RGBToPicture(std::uint8_t* const planes[], const int linesizes[], int AHeight, int AWidth,
                                    AVPixelFormat ADstFmt) {
    platform::Assert(FRGBPictureRef != nullptr, "no converted picture", "FFUtils");
    // Both sides have the same size, so just the pixel format changes. The size must match the
    // converted picture, whose buffer is read here.
    FfromRGB_convert_ctx = sws_getCachedContext(FfromRGB_convert_ctx, AWidth, AHeight, FAVPixFmt, AWidth, AHeight,
                                                ADstFmt, Fsws_flags, nullptr, nullptr, nullptr);
    if (!FfromRGB_convert_ctx) {
        FLastErrMsg = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    sws_scale(FfromRGB_convert_ctx, FRGBPicture.data, FRGBPicture.linesize, 0, AHeight, planes, linesizes);
    return true;
}

}  // namespace orivant::media
