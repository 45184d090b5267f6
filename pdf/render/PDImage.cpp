/*
 * Turns an image stream and its dictionary into pixels or an exchange file. Attributes, colour
 * space, colour map and masks are found on first use and then mostly kept, so setters have to run
 * before the first build that depends on them. Each build checks size and sample width first, then
 * pulls decoded rows in order from top to bottom. An image has one decoded data stream with one
 * read position: the PBM, gray and JPEG 2000 paths rewind it before reading, while AlphaComp goes
 * on from where its last call stopped.
 */
#include "PDImage.h"

#include "BMPFile.h"
#include "DCTStream.h"
#include "JPXStream.h"
#include "LazyFilterStream.h"
#include "PDValues.h"
#include "qzJPXBitmap.h"
#include "PDArray.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDIndexedColorSpace.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDState.h"
#include "PDImageRows.h"
#include "PDImageStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TqzPDImage::TqzPDImage(TqzPDResourceServices* AResources, TqzPDBaseObject* ABaseObject)
    : TqzPDXObject(AResources, ABaseObject) {}

TqzPDImage::~TqzPDImage() = default;

TqzPDStream* TqzPDImage::StreamObject() const { return PDAs<TqzPDStream>(FBaseObject); }

TqzStream* TqzPDImage::DataStream() const {
    TqzPDStream* s = StreamObject();
    TqzStream* data = s ? s->GetStream() : nullptr;
    // The decoders are asked for by their type (JPEG data passed through,
    // JPEG 2000 pictures), so look past a chain that is built on first use.
    if (auto* lazy = dynamic_cast<TqzLazyFilterStream*>(data)) return lazy->Chain();
    return data;
}

TqzPDBaseObject* TqzPDImage::DictEntry(std::string_view AKey, std::string_view AShortKey) const {
    TqzPDDictionary* d = StreamDict();
    if (!d) return nullptr;
    TqzPDBaseObject* v = d->LookUp(AKey);
    // The abbreviated key counts only when the full one is absent or null, so /Width wins where a
    // dictionary holds both.
    if (!v || v->IsNull()) v = d->LookUp(AShortKey);
    return v && !v->IsNull() ? v : nullptr;
}

// A result is kept only when the entry holds an integer. Since -1 marks a field not yet read, a
// stored -1 is reported as 0 and looked up again on the next call.
int32_t TqzPDImage::Width() {
    if (FWidth != -1) return FWidth;
    if (!StreamDict()) return -1;
    int32_t v = 0;
    if (PDIntegerValue(DictEntry("Width", "W"), v)) {
        FWidth = v;
        return v == -1 ? 0 : v;
    }
    return 0;
}

int32_t TqzPDImage::Height() {
    if (FHeight != -1) return FHeight;
    if (!StreamDict()) return -1;
    int32_t v = 0;
    if (PDIntegerValue(DictEntry("Height", "H"), v)) {
        FHeight = v;
        return v == -1 ? 0 : v;
    }
    return -1;
}

// Unlike Width and Height this works without a dictionary check, because DictEntry gives nullptr
// when there is none. A missing value is not kept, so -1 comes back until a setter supplies one.
int32_t TqzPDImage::BitsPerComponent() {
    if (FBitsPerComponent != -1) return FBitsPerComponent;
    int32_t v = 0;
    if (PDIntegerValue(DictEntry("BitsPerComponent", "BPC"), v)) {
        FBitsPerComponent = v;
        return v;
    }
    if (ImageMask()) {
        FBitsPerComponent = 1;
        return 1;
    }
    return -1;
}

// FImageMask holds what the dictionary says (-1 unread, 0 or 1), while FHasImageMask can also be
// raised by MarkKeyed. Code that means a true stencil therefore tests both: the call makes sure
// FImageMask is read, and the comparison with 1 leaves out colour-keyed images.
bool TqzPDImage::ImageMask() {
    if (FImageMask == -1) {
        auto* b = PDAs<TqzPDBoolean>(DictEntry("ImageMask", "IM"));
        FImageMask = b && b->GetValue() ? 1 : 0;
        if (FImageMask) FHasImageMask = true;
    }
    return FHasImageMask;
}

TqzPDColorSpace* TqzPDImage::ColorSpace() {
    if (FColorSpace) return FColorSpace.get();
    TqzPDBaseObject* v = DictEntry("ColorSpace", "CS");
    if (!v) return nullptr;
    FColorSpace = TqzPDColorSpace::MakeColorSpace(v, "");
    if (FColorSpace) return FColorSpace.get();
    // A space found by name belongs to the resources, so it is returned without being stored in
    // FColorSpace, which would delete it. The lookup is repeated on each call.
    if (auto* name = PDAs<TqzPDName>(v); name && FResources)
        return FResources->LookUpColorSpace(name->GetValue());
    return nullptr;
}

TqzPDImageColorMap* TqzPDImage::ColorMap() {
    if (!FColorMap) {
        // A stencil gets no colour space even if its dictionary names one, so the map treats its
        // samples as one plain component. The map is built once; changing the sample width
        // afterwards does not rebuild it.
        TqzPDColorSpace* cs = ImageMask() && FImageMask == 1 ? nullptr : ColorSpace();
        FColorMap = std::make_unique<TqzPDImageColorMap>(BitsPerComponent(),
                                                         DictEntry("Decode", "D"), cs);
    }
    return FColorMap.get();
}

TqzStreamType TqzPDImage::ImageType() {
    TqzStream* s = DataStream();
    return s ? s->GetType() : stWeird;
}

TqzPDImage* TqzPDImage::Mask() {
    if (!FMaskRead) {
        // Set before the lookup, so a missing or refused mask is not searched for again.
        FMaskRead = true;
        TqzPDDictionary* d = StreamDict();
        TqzPDBaseObject* m = d ? d->LookUp("Mask") : nullptr;
        if (m && m->IsStream() && MayMaskWith(m)) {
            FMask = MakeMaskImage(m);
            // The mask may be a stencil, whose paint comes from the graphics state, so it is
            // handed the state current at this moment. A later SetState on this image does not
            // reach it.
            FMask->SetState(FState);
        } else if (auto* arr = PDAs<TqzPDArray>(m)) {
            FHasColorKeyMask = true;
            // Reads up to four min/max pairs and ignores an odd last entry: an array of 5 gives
            // two pairs, as the third would need index 5.
            for (int32_t i = 0; i < 4 && 2 * i + 1 < arr->GetLength(); ++i) {
                PDNumberValue(arr->Get(2 * i), FColorKeyRange.MinRange[i]);
                PDNumberValue(arr->Get(2 * i + 1), FColorKeyRange.MaxRange[i]);
            }
        }
    }
    return FMask.get();
}

bool TqzPDImage::HasColorKeyMask() {
    // Called for its side effect: the colour-key flag is only known once /Mask has been read.
    Mask();
    return FHasColorKeyMask;
}

TqzPDImage* TqzPDImage::SoftMask() {
    if (!FSoftMaskRead) {
        FSoftMaskRead = true;
        TqzPDDictionary* d = StreamDict();
        TqzPDBaseObject* m = d ? d->LookUp("SMask") : nullptr;
        if (m && m->IsStream() && MayMaskWith(m)) {
            FSoftMask = MakeMaskImage(m);
            FSoftMask->FIsSoftMask = true;
            // Leaves the stream at its first byte, which is where the AlphaComp sequence has to
            // begin.
            if (TqzStream* data = FSoftMask->DataStream()) data->Reset();
        }
    }
    return FSoftMask.get();
}

int32_t TqzPDImage::AlphaComp() {
    TqzStream* data = FIsSoftMask ? DataStream() : nullptr;
    if (!data) return -1;
    // Each call consumes a byte, so callers must ask once per sample and in order; another read of
    // the same stream in between shifts the sequence.
    const int c = data->GetChar();
    return c < 0 ? -1 : c;
}

// Stops masks that refer back to themselves from nesting without end. The walk starts at this
// image and follows FMaskOf up to the drawn one, comparing base objects by pointer. With a limit
// of 4, the drawn image has depth 0 and an image at depth 4 gets no mask of its own.
bool TqzPDImage::MayMaskWith(const TqzPDBaseObject* AObject) const {
    if (FMaskDepth >= kMaxMaskDepth) return false;
    for (const TqzPDImage* image = this; image; image = image->FMaskOf)
        if (image->FBaseObject == AObject) return false;
    return true;
}

std::unique_ptr<TqzPDImage> TqzPDImage::MakeMaskImage(TqzPDBaseObject* AObject) const {
    auto image = std::make_unique<TqzPDImage>(FResources, AObject);
    // A plain pointer back to the owner: the mask is held by this image, so it must not be moved
    // out to outlive it.
    image->FMaskOf = this;
    image->FMaskDepth = FMaskDepth + 1;
    return image;
}

int32_t TqzPDImage::SampleComps() {
    if (ImageMask() && FImageMask == 1) return 1;
    TqzPDColorSpace* cs = ColorSpace();
    return cs ? std::max(cs->GetNoOfComps(), 1) : 1;
}

bool TqzPDImage::DrawableAt(int32_t ABits) {
    const int32_t w = Width(), h = Height();
    // The signs are tested before the casts, and the product is taken in 64 bits because 65536 by
    // 65536 would wrap to 0 in 32. A picture of 16384 by 16384 is exactly 2^28 pixels and still
    // passes.
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kMaxPixels) return false;
    // JPEG 2000 data carry their own sample widths.
    if (ImageType() == stJPX) return true;
    // Counts samples rather than pixels: at three components a row may be 1398101 pixels wide, at
    // one component 4194304.
    if (uint64_t(w) * uint64_t(SampleComps()) > kMaxRowSamples) return false;
    return (ABits == 1 || ABits == 2 || ABits == 4 || ABits == 8 || ABits == 16) && DataStream();
}

bool TqzPDImage::DecodeJPX(TqzJPXBitmap& APicture) {
    auto* jpx = dynamic_cast<TqzJPXStream*>(DataStream());
    if (!jpx) return false;
    jpx->Reset();
    std::vector<uint8_t> data;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        uint32_t got = jpx->Read(std::span<uint8_t>(buf));
        data.insert(data.end(), buf.begin(), buf.begin() + got);
        // A read that does not fill the buffer is taken as the end of the data.
        if (got < buf.size()) break;
    }
    try {
        APicture.LoadFromStream(data);
    } catch (const EJpeg2000Error&) {
        return false;
    }
    // Decoding without an exception is not enough: the pixel buffer must also hold as many bytes
    // as the declared size and depth call for, since later code indexes it by them.
    return APicture.Width > 0 && APicture.Height > 0 &&
           APicture.Pixels.size() >= size_t(APicture.Width) * size_t(APicture.Height) * size_t(APicture.BitsPerPixel / 8);
}

// A mask finer than the picture is not sampled down: the picture is drawn
// at the mask's resolution, as long as that stays within the pixel limit.
std::pair<int32_t, int32_t> TqzPDImage::BitmapSize() {
    int32_t w = Width(), h = Height();
    if (ImageMask() && FImageMask == 1) return {w, h};
    TqzPDImage* mask = Mask();
    // A drawable /Mask image comes first, then a colour key, which needs no second picture, and
    // only then the soft mask.
    if (!(mask && mask->Drawable())) mask = HasColorKeyMask() ? nullptr : SoftMask();
    if (!mask || !mask->Drawable()) return {w, h};
    // Each direction is taken on its own: a 100 by 50 image with an 80 by 200 mask is drawn at 100
    // by 200.
    const int32_t bw = std::max(w, mask->Width()), bh = std::max(h, mask->Height());
    if (uint64_t(bw) * uint64_t(bh) > kMaxPixels) return {w, h};
    return {bw, bh};
}

void TqzPDImage::FillFromRows(TqzPDImageRows& ARows, TqzImageBitmap& B) {
    B.SetSize(ARows.Width(), ARows.Height());
    // The buffer stays empty for rows of four channels, and that emptiness tells the loop to let
    // them be written straight into the bitmap.
    std::vector<uint8_t> gray(ARows.Channels() == 1 ? size_t(B.Width) : 0);
    for (int32_t y = 0; y < B.Height; ++y) {
        uint8_t* out = B.Row(y);
        if (gray.empty()) {
            ARows.Next(std::span<uint8_t>(out, size_t(B.Width) * 4));
            continue;
        }
        ARows.Next(gray);
        // Spreads one gray level over blue, green and red and makes the pixel opaque.
        for (int32_t x = 0; x < B.Width; ++x) {
            out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = gray[size_t(x)];
            out[x * 4 + 3] = 255;
        }
    }
}

bool TqzPDImage::SaveToBitmap(TqzImageBitmap& OutBitmap) {
    // Cleared before anything can fail, so a false result leaves no pixels of an earlier picture.
    OutBitmap = TqzImageBitmap{};
    auto rows = TqzPDImageRows::Make(*this);
    if (!rows) return false;
    FillFromRows(*rows, OutBitmap);
    return true;
}

bool TqzPDImage::SaveToStream(std::string& Out, bool JpegAsJpeg, TqzOutFormat& OutFormat) {
    Out.clear();
    TqzPDColorSpace* cs = ColorSpace();
    const int32_t comps = cs ? cs->GetNoOfComps() : 1;
    // Passing JPEG data through skips the size checks below, as nothing is decoded. The bytes come
    // from the stream beneath the decoder, not from the decoder itself.
    if (JpegAsJpeg && ImageType() == stDCT && !FIsInlineImage &&
        (BitsPerComponent() == 1 || comps == 3)) {
        if (auto* dct = dynamic_cast<TqzDCTStream*>(DataStream()); dct && dct->Stream()) {
            TqzStream* raw = dct->Stream();
            raw->Reset();
            std::vector<uint8_t> buf(65536);
            for (;;) {
                uint32_t got = raw->Read(std::span<uint8_t>(buf));
                Out.append(reinterpret_cast<const char*>(buf.data()), got);
                if (got < buf.size()) break;
            }
            raw->Close();
            OutFormat = ofJPEG;
            return true;
        }
    }
    if (!Drawable()) return false;
    const int32_t w = Width(), h = Height();
    if (BitsPerComponent() == 1 && comps == 1) {
        char header[64];
        std::snprintf(header, sizeof header, "P4\r%d %d\r", w, h);
        Out = header;
        // Rows start on byte boundaries both in the samples and in a PBM: 10 pixels take 2 bytes.
        const size_t rowBytes = (size_t(w) + 7) / 8;
        TqzStream* data = DataStream();
        data->Reset();
        std::vector<uint8_t> row(rowBytes);
        for (int32_t y = 0; y < h; ++y) {
            uint32_t got = data->Read(std::span<uint8_t>(row));
            // In a PBM a 1 bit is black, so the sample bits are inverted. Missing data are filled
            // with 255 first, which the inversion turns into 0, white.
            std::fill(row.begin() + got, row.end(), uint8_t(255));
            for (uint8_t b : row) Out.push_back(static_cast<char>(b ^ 0xFF));
        }
        OutFormat = ofPBM;
        return true;
    }
    TqzImageBitmap b;
    FillFromRows(*TqzPDImageRows::MakeColors(*this), b);
    WriteBMP24(Out, b.Width, b.Height, 4, b.Pixels);
    OutFormat = ofBMP;
    return true;
}

bool TqzPDImage::MakeGrayBitmap(TqzGrayBitmap& B) { return MakeGrayLevels(B, BitsPerComponent()); }

// The width is a parameter because the BMP writer counts an unknown one as 1 bit while
// BitsPerComponent still gives -1. JPEG 2000 data are refused, since their samples are not read at
// one given width.
bool TqzPDImage::MakeGrayLevels(TqzGrayBitmap& B, int32_t ABits) {
    B = TqzGrayBitmap{};
    if (!DrawableAt(ABits) || ImageType() == stJPX) return false;
    B.SetSize(Width(), Height());
    TqzPDImageColorMap* map = ColorMap();
    const int32_t comps = SampleComps();
    TqzPDImageStream rows(DataStream(), B.Width, comps, ABits);
    rows.Reset();
    for (int32_t y = 0; y < B.Height; ++y) {
        auto line = rows.GetLine();
        uint8_t* out = B.Row(y);
        for (int32_t x = 0; x < B.Width; ++x) {
            int32_t g = 0;
            // The index counts samples, not pixels: with three components, pixel 5 starts at
            // sample 15.
            map->GetGray(line, x * comps, g);
            out[x] = FixedToByte(g);
        }
    }
    return true;
}

namespace {

// Writes the lowest byte first whatever the machine's byte order: 1078 in four bytes becomes 36 04
// 00 00 in hexadecimal.
void PutLE(std::string& AOut, uint32_t AValue, int ABytes) {
    for (int i = 0; i < ABytes; ++i) AOut.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

// An 8-bit BMP with a 256-level gray palette, rows stored bottom first.
void WriteGrayBMP(std::string& AOut, const TqzGrayBitmap& B) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8, so three
    // zero bytes follow each row.
    const uint32_t stride = (uint32_t(B.Width) + 3) & ~3u;
    // File header, info header and palette come before the pixels, which puts them at byte 1078.
    const uint32_t dataOffset = 14 + 40 + 256 * 4;
    const uint32_t dataSize = stride * uint32_t(B.Height);
    AOut.clear();
    AOut += "BM";
    PutLE(AOut, dataOffset + dataSize, 4);
    PutLE(AOut, 0, 4);
    PutLE(AOut, dataOffset, 4);
    PutLE(AOut, 40, 4);
    PutLE(AOut, uint32_t(B.Width), 4);
    PutLE(AOut, uint32_t(B.Height), 4);
    PutLE(AOut, 1, 2);
    PutLE(AOut, 8, 2);
    PutLE(AOut, 0, 4);
    PutLE(AOut, dataSize, 4);
    PutLE(AOut, 3780, 4);  // 96 dpi
    PutLE(AOut, 3780, 4);
    PutLE(AOut, 256, 4);
    PutLE(AOut, 0, 4);
    // Blue, green and red get the same level and the fourth byte stays 0, so a pixel's value is
    // its own gray: entry 128 is 0x00808080.
    for (uint32_t i = 0; i < 256; ++i) PutLE(AOut, i | i << 8 | i << 16, 4);
    // The positive height in the header means bottom row first, so the bitmap is walked backwards.
    for (int32_t y = B.Height - 1; y >= 0; --y) {
        AOut.append(reinterpret_cast<const char*>(B.Row(y)), size_t(B.Width));
        AOut.append(stride - uint32_t(B.Width), '\0');
    }
}

}  // namespace

bool TqzPDImage::SaveToStream(std::string& Out) {
    Out.clear();
    // A sample width not found counts as 1 bit here.
    const int32_t bits = BitsPerComponent() == -1 ? 1 : BitsPerComponent();
    if (Width() == -1 || !DrawableAt(bits)) return false;
    const bool stencil = ImageMask() && FImageMask == 1;
    if (ImageType() == stJPX && !stencil && !(Mask() && Mask()->Drawable())) {
        TqzImageBitmap b;
        auto rows = TqzPDImageRows::MakeColors(*this);
        if (!rows->Decoded()) return false;
        FillFromRows(*rows, b);
        WriteBMP24(Out, b.Width, b.Height, 4, b.Pixels);
        return true;
    }
    // For a palette image this becomes the base space's component count. A 1-bit image over an RGB
    // palette gives 3 and so keeps its two colours instead of being written as gray.
    int32_t a = 1;
    if (auto* indexed = dynamic_cast<TqzPDIndexedColorSpace*>(ColorSpace()); indexed && indexed->GetBase() && !stencil)
        a = indexed->GetBase()->GetNoOfComps();
    const bool oneBit = bits == 1 && ColorMap()->GetNumberOfPixelComps() <= 1 && a == 1;
    if (oneBit && !stencil) {
        TqzGrayBitmap g;
        if (!MakeGrayLevels(g, bits)) return false;
        WriteGrayBMP(Out, g);
        return true;
    }
    TqzImageBitmap b;
    if (!SaveToBitmap(b)) return false;
    // The builds that give pixels an alpha of their own keep it.
    if (stencil || (Mask() && Mask()->Drawable()) || HasColorKeyMask() || SoftMask())
        WriteBMP32(Out, b.Width, b.Height, b.Pixels);
    else
        WriteBMP24(Out, b.Width, b.Height, 4, b.Pixels);
    return true;
}
