#pragma once
// An image's bitmap made one row at a time, top row first: the pixels
// TqzPDImage::SaveToBitmap fills (masks, soft masks and colour keys
// applied) without the whole bitmap held at once. What is kept is one row
// of samples of each image taking part (the image, its mask or soft mask);
// only a JPEG 2000 picture, which its decoder gives whole, is held decoded.
//
// Rows of an opaque image whose every colour is a gray level (one sample a
// pixel, no mask of any kind) come as one gray byte a pixel; all others as
// B, G, R, A (not premultiplied).

#include <cstdint>
#include <memory>
#include <span>

class TqzPDImage;

class TqzPDImageRows {
public:
    // The bitmap rows of AImage at the size SaveToBitmap gives it; nullptr
    // when the image cannot be built (no size, past the pixel limit, an
    // unusable sample width or no data).
    static std::unique_ptr<TqzPDImageRows> Make(TqzPDImage& AImage);
    // The same, for a bitmap that will be averaged down to AKeptWidth x
    // AKeptHeight: rows may then come smaller than that bitmap, though
    // never smaller than the kept size, where the image's data can be
    // decoded smaller at less cost (a JPEG image without masks, decoded at
    // 1/2, 1/4 or 1/8 of its size, each pixel the mean of the area it
    // stands for). Width() and Height() tell the size the rows come at.
    static std::unique_ptr<TqzPDImageRows> Make(TqzPDImage& AImage, int32_t AKeptWidth, int32_t AKeptHeight);
    // The image's own colours at its own size (A = 255, or a JPEG 2000
    // picture's alpha where its dictionary declares it), masks left out;
    // always four bytes a pixel. nullptr as for Make.
    static std::unique_ptr<TqzPDImageRows> MakeColors(TqzPDImage& AImage);

    virtual ~TqzPDImageRows() = default;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Bytes a pixel: 1 (gray levels) or 4 (B, G, R, A).
    int32_t Channels() const { return FChannels; }
    // The next row (Width() * Channels() bytes) into AOut; false, with
    // nothing written, after the last row or when AOut is too small.
    bool Next(std::span<uint8_t> AOut);
    // For the rows of an image mask (one bit a pixel): the colour that its
    // painting pixels take into AFill (B, G, R, A, opaque; the others are
    // transparent) and true, so that the rows can be read as bits with
    // NextPainted. False for any other rows.
    virtual bool PaintsOneColour(uint8_t (&AFill)[4]) {
        (void)AFill;
        return false;
    }
    // The next row as bits (most significant first, 1 = the pixel paints,
    // the bits after the last pixel 0) into AOut, as Next does it: the same
    // row, passed-over repeats and ends. Only for rows that
    // PaintsOneColour; AOut holds at least (Width() + 7) / 8 bytes.
    bool NextPainted(std::span<uint8_t> AOut);
    // Rows given so far (passed-over repeats included).
    int32_t RowsRead() const { return FRow; }
    // How many of the rows after the last one given are known to equal it:
    // rows past the end of the data, and rows of a smaller image (or mask)
    // spread over several of these. 0 before the first row.
    int32_t SameRowsAhead();
    // Passes over ACount rows (at most SameRowsAhead()) as repeats of the
    // last one given, without making them.
    void SkipSame(int32_t ACount);
    // Makes row AY the last one given, in AOut (the buffer the rows so far
    // were given into, as repeats are not written again); false when the
    // rows end first or AOut is too small. AY below RowsRead() changes
    // nothing.
    bool ReadTo(int32_t AY, std::span<uint8_t> AOut);
    // Rows made so far: the rows given, less those passed over as repeats.
    int32_t RowsMade() const { return FMade; }
    // False when the image's data could not be decoded at all (a JPEG 2000
    // picture its decoder refuses): the rows are then black.
    virtual bool Decoded() { return true; }

protected:
    TqzPDImageRows(int32_t AWidth, int32_t AHeight, int32_t AChannels)
        : FWidth(AWidth), FHeight(AHeight), FChannels(AChannels) {}
    // Fills row AY (the rows come in order, repeats passed over) into
    // AOut, which is zeroed.
    virtual void Fill(int32_t AY, uint8_t* AOut) = 0;
    // Fills row AY as bits for NextPainted, likewise.
    virtual void FillPainted(int32_t AY, uint8_t* AOut) {
        (void)AY;
        (void)AOut;
    }
    // How many rows after row AY, the last one filled, are known to equal
    // it (any number: the caller limits it to the rows left).
    virtual int32_t Same(int32_t) { return 0; }

private:
    int32_t FWidth;
    int32_t FHeight;
    int32_t FChannels;
    int32_t FRow = 0;
    int32_t FMade = 0;
    int32_t FLastFilled = -1;
};
