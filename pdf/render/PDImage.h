#pragma once
// The image XObject (and inline images): its attributes read on demand from
// the stream dictionary, its colour space, colour map, masks, and the
// bitmaps and exchange files built from its decoded data.
//
// Images of 0 or fewer pixels across or down, of more than 2^28 pixels, or
// with a sample width other than 1, 2, 4, 8 or 16 build nothing.

#include "PDColorSpace.h"
#include "PDImageBitmap.h"
#include "PDImageColorMap.h"
#include "PDXObject.h"
#include "Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TqzPDState;
class TqzJPXBitmap;

enum TqzIntentType { itAbsoluteColorimetric, itRelativeColorimetric, itSaturation, itPerceptual };
enum TqzOutFormat { ofBMP, ofPPM, ofPBM, ofJPEG };

struct TqzColorKeyRange {
    std::array<double, 4> MinRange{};
    std::array<double, 4> MaxRange{};
};

class TqzPDImage : public TqzPDXObject {
public:
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
    // Samples one row may hold at most (4M: a gray row 4M pixels long, an RGB
    // one 1.4M). Every build keeps a few rows of the image's width, so a
    // row of a tiny file declaring the whole pixel limit across would
    // alone take gigabytes; no real image comes near it.
    static constexpr uint64_t kMaxRowSamples = uint64_t(1) << 22;
    // Masks of masks go at most this deep; an image never masks itself,
    // nor an image it is (through any chain) the mask or soft mask of.
    static constexpr int32_t kMaxMaskDepth = 4;

    TqzPDImage(TqzPDResourceServices* AResources, TqzPDBaseObject* ABaseObject);
    ~TqzPDImage() override;

    // /Width (or /W); -1 when the base object is no stream, 0 when missing.
    int32_t Width();
    // /Height (or /H); -1 when missing.
    int32_t Height();
    // /BitsPerComponent (or /BPC); 1 for an image mask without it, else -1.
    int32_t BitsPerComponent();
    // /ImageMask (or /IM) is true, or a colour-key bitmap was built.
    bool ImageMask();
    // /ImageMask (or /IM) is true: the image is a stencil painted in the fill.
    bool IsStencil() {
        ImageMask();
        return FImageMask == 1;
    }
    // The image's colour space: its own (owned), or one of the resources by name.
    TqzPDColorSpace* ColorSpace();
    TqzPDImageColorMap* ColorMap();
    // The kind of the image's data stream (stDCT, stJPX, ...); stWeird without one.
    TqzStreamType ImageType();
    // The /Mask image (a stream), made on first use; a /Mask array sets the
    // colour-key ranges instead and gives nullptr.
    TqzPDImage* Mask();
    TqzPDImage* SoftMask();
    // For an image made as another's soft mask: the next byte of its
    // decoded data (rewound when the soft mask was made); -1 otherwise and
    // at the end of the data.
    int32_t AlphaComp();
    // No mask stream is kept apart from the mask image: always nullptr.
    TqzStream* MaskImage() const { return nullptr; }
    bool HasColorKeyMask();
    const TqzColorKeyRange& ColorKeyRange() const { return FColorKeyRange; }
    bool IsInlineImage() const { return FIsInlineImage; }
    TqzIntentType Intent() const { return FIntentType; }
    bool Interpolate() const { return false; }

    void SetWidth(int32_t Value) { FWidth = Value; }
    void SetHeight(int32_t Value) { FHeight = Value; }
    void SetBitsPerComponent(int32_t Value) { FBitsPerComponent = Value; }
    void SetIsInlineImage(bool Value) { FIsInlineImage = Value; }
    void SetIntent(TqzIntentType Value) { FIntentType = Value; }
    // The graphics state whose fill colour paints an image mask; not owned.
    void SetState(TqzPDState* Value) { FState = Value; }

    // Fills OutBitmap (32 bits, B G R A) with the image, masks applied.
    // False, with an empty bitmap, when the image cannot be built.
    bool SaveToBitmap(TqzImageBitmap& OutBitmap);
    // Writes an exchange file into Out: the stored JPEG data (JpegAsJpeg, a
    // DCT image that is not inline, with 1 bit or 3 components), a PBM for
    // 1-bit single-component images, else a 24-bit BMP. False when nothing
    // could be written.
    bool SaveToStream(std::string& Out, bool JpegAsJpeg, TqzOutFormat& OutFormat);
    // Writes the image into Out as a BMP file: the bitmap SaveToBitmap
    // builds (32 bits with its alpha for a stencil, masked, soft-masked or
    // colour-keyed image, else 24 bits), a 1-bit single-component image that
    // is no stencil as 8-bit gray levels (masks play no part in a file
    // without alpha), a JPEG 2000 image without masks as
    // its decoded picture. False, with nothing written, when the image has
    // no size or cannot be built.
    bool SaveToStream(std::string& Out);
    // The image's gray levels (the colour map's gray of every pixel), one
    // byte a pixel at the image's size; false when it cannot be built.
    bool MakeGrayBitmap(TqzGrayBitmap& B);

    // What the row builds (TqzPDImageRows) read.
    // The decoded image data: the filter chain's last decoder.
    TqzStream* DataStream() const;
    // The stream's dictionary, or nullptr.
    TqzPDDictionary* GetDict() const { return StreamDict(); }
    // /Decode (or /D), or nullptr.
    TqzPDBaseObject* DecodeArray() const { return DictEntry("Decode", "D"); }
    // Samples a pixel: 1 for a stencil or without a colour space, else the space's components.
    int32_t SampleComps();
    // Size and sample width are usable.
    bool Drawable() { return DrawableAt(BitsPerComponent()); }
    // The bitmap's size: the image's, or a finer mask's.
    std::pair<int32_t, int32_t> BitmapSize();
    // The JPEG 2000 data decoded; false when they cannot be.
    bool DecodeJPX(TqzJPXBitmap& APicture);
    TqzPDState* GetState() const { return FState; }
    // A colour-key bitmap is being built: the image reports ImageMask from now on.
    void MarkKeyed() { FHasImageMask = true; }

private:
    TqzPDStream* StreamObject() const;
    // AObject may be made this image's mask or soft mask: within the depth
    // limit and not an image of the chain that leads to this one.
    bool MayMaskWith(const TqzPDBaseObject* AObject) const;
    // A new image over AObject as the mask (or soft mask) of this one.
    std::unique_ptr<TqzPDImage> MakeMaskImage(TqzPDBaseObject* AObject) const;
    TqzPDBaseObject* DictEntry(std::string_view AKey, std::string_view AShortKey) const;
    // Size and sample width ABits are usable.
    bool DrawableAt(int32_t ABits);
    // The gray levels of the image's samples read ABits wide.
    bool MakeGrayLevels(TqzGrayBitmap& B, int32_t ABits);
    // The bitmap of ARows (four bytes a pixel) into B.
    static void FillFromRows(class TqzPDImageRows& ARows, TqzImageBitmap& B);

    int32_t FWidth = -1;
    int32_t FHeight = -1;
    int32_t FBitsPerComponent = -1;
    int32_t FImageMask = -1;
    bool FHasImageMask = false;
    std::unique_ptr<TqzPDColorSpace> FColorSpace;
    std::unique_ptr<TqzPDImageColorMap> FColorMap;
    TqzIntentType FIntentType = itRelativeColorimetric;
    TqzPDState* FState = nullptr;
    std::unique_ptr<TqzPDImage> FSoftMask;
    bool FSoftMaskRead = false;
    bool FIsInlineImage = false;
    std::unique_ptr<TqzPDImage> FMask;
    bool FMaskRead = false;
    bool FHasColorKeyMask = false;
    TqzColorKeyRange FColorKeyRange;
    const TqzPDImage* FMaskOf = nullptr;  // the image this one masks (not owned)
    int32_t FMaskDepth = 0;               // images between this one and the drawn one
    bool FIsSoftMask = false;             // made as another image's soft mask
};
