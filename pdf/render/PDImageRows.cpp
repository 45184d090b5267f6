#include "PDImageRows.h"

#include "DCTStream.h"
#include "PDColor.h"
#include "PDDictionary.h"
#include "PDValues.h"
#include "PDImage.h"
#include "PDImageColorMap.h"
#include "PDImageStream.h"
#include "PDIndexedColorSpace.h"
#include "PDState.h"
#include "qzJPXBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

bool TqzPDImageRows::Next(std::span<uint8_t> AOut) {
    const size_t bytes = size_t(FWidth) * size_t(FChannels);
    if (FRow >= FHeight || AOut.size() < bytes) return false;
    std::memset(AOut.data(), 0, bytes);
    Fill(FRow, AOut.data());
    FLastFilled = FRow++;
    ++FMade;
    return true;
}

bool TqzPDImageRows::NextPainted(std::span<uint8_t> AOut) {
    const size_t bytes = (size_t(FWidth) + 7) / 8;
    if (FRow >= FHeight || AOut.size() < bytes) return false;
    std::memset(AOut.data(), 0, bytes);
    FillPainted(FRow, AOut.data());
    FLastFilled = FRow++;
    ++FMade;
    return true;
}

int32_t TqzPDImageRows::SameRowsAhead() {
    if (FLastFilled < 0 || FRow >= FHeight) return 0;
    // Rows already passed over as repeats of the last one filled count
    // against what it is known to repeat for.
    const int64_t ahead = int64_t(Same(FLastFilled)) - (FRow - 1 - FLastFilled);
    return int32_t(std::clamp<int64_t>(ahead, 0, FHeight - FRow));
}

void TqzPDImageRows::SkipSame(int32_t ACount) { FRow += std::clamp(ACount, 0, SameRowsAhead()); }

bool TqzPDImageRows::ReadTo(int32_t AY, std::span<uint8_t> AOut) {
    while (FRow <= AY) {
        if (const int32_t same = SameRowsAhead(); same > 0) {
            FRow += std::min(same, AY - FRow + 1);
            continue;
        }
        if (!Next(AOut)) return false;
    }
    return true;
}

namespace {

// The source index nearest below output index AAt when ASource units are
// spread over AOutput ones.
int32_t Nearest(int32_t AAt, int32_t ASource, int32_t AOutput) {
    return int32_t(int64_t(AAt) * ASource / AOutput);
}

// How many output rows after AY have their nearest source row at or before
// ALastSource, when ASource rows are spread over AOutput ones (the rows to
// the end once ALastSource reaches the last source row).
int32_t RowsUpToSource(int32_t AY, int64_t ALastSource, int32_t ASource, int32_t AOutput) {
    if (ALastSource >= int64_t(ASource) - 1) return AOutput - 1 - AY;
    // The last output row y with y * ASource / AOutput <= ALastSource.
    const int64_t last = ((ALastSource + 1) * AOutput + ASource - 1) / ASource - 1;
    return int32_t(std::max<int64_t>(last - AY, 0));
}

std::vector<int32_t> ColumnMap(int32_t AOutput, int32_t ASource) {
    std::vector<int32_t> map(size_t(std::max(AOutput, 0)));
    for (int32_t x = 0; x < AOutput; ++x) map[size_t(x)] = Nearest(x, ASource, AOutput);
    return map;
}

// An image's unpacked sample rows, read on to the row asked for; rows
// passed over are skipped without being unpacked.
class SampleCursor {
public:
    SampleCursor(TqzStream* AData, int32_t AWidth, int32_t AComps, int32_t ABits)
        : FRows(AData, AWidth, AComps, ABits) {
        FRows.Reset();
    }
    // Row AY; rows are asked for in increasing order. AFresh tells whether
    // it was read by this call. Past the end of the data no row is read:
    // they are all the row of 255 samples.
    // APacked: the row as it is packed, not unpacked (the rows of one
    // cursor are all read one way).
    std::span<const uint8_t> Row(int32_t AY, bool& AFresh, bool APacked = false) {
        AFresh = false;
        while (FAt < AY) {
            if (FLinePastEnd) {
                FAt = AY;
                break;
            }
            // Rows passed over past the end are not read either.
            if (FRows.PastEnd()) FAt = AY - 1;
            ++FAt;
            if (FAt < AY) {
                FRows.SkipLine();
            } else {
                FLine = APacked ? FRows.GetPackedLine() : FRows.GetLine();
                FLinePastEnd = FRows.PastEnd();
                AFresh = true;
            }
        }
        return FLine;
    }
    std::span<const uint8_t> Last() const { return FLine; }
    // The last source row known to equal the row last read: itself, or
    // every row to come once the data has ended.
    int64_t SameUpTo() const { return FLinePastEnd ? INT64_MAX / 2 : FAt; }

private:
    TqzPDImageStream FRows;
    int32_t FAt = -1;
    std::span<const uint8_t> FLine;
    bool FLinePastEnd = false;
};

// A JPEG 2000 picture, decoded on first use; false when it cannot be.
class JPXPicture {
public:
    explicit JPXPicture(TqzPDImage& AImage) : FImage(AImage) {}
    const TqzJPXBitmap* Get() {
        if (!FTried) {
            FTried = true;
            FOk = FImage.DecodeJPX(FPicture);
            if (!FOk) FPicture = TqzJPXBitmap{};
        }
        return FOk ? &FPicture : nullptr;
    }

private:
    TqzPDImage& FImage;
    TqzJPXBitmap FPicture;
    bool FTried = false;
    bool FOk = false;
};

// The decoder of JPEG data that an image's samples are read from as they
// are: 8-bit samples straight out of the DCT filter.
TqzDCTDecode* PlainJpegDecoder(TqzPDImage& AImage) {
    if (AImage.ImageType() != stDCT || AImage.BitsPerComponent() != 8) return nullptr;
    auto* stream = dynamic_cast<TqzDCTStream*>(AImage.DataStream());
    return stream ? dynamic_cast<TqzDCTDecode*>(stream->GetDecoder()) : nullptr;
}

// The largest of 8, 4 and 2 that divides AWidth x AHeight (rounding up)
// into no less than AKeptWidth x AKeptHeight; 1 when none does.
int ScaleDivisor(int32_t AWidth, int32_t AHeight, int32_t AKeptWidth, int32_t AKeptHeight) {
    if (AKeptWidth >= AWidth && AKeptHeight >= AHeight) return 1;
    for (int d : {8, 4, 2})
        if ((AWidth + d - 1) / d >= AKeptWidth && (AHeight + d - 1) / d >= AKeptHeight) return d;
    return 1;
}

// The colours of an image spread (nearest sample) over AWidth x AHeight
// pixels: gray bytes when Gray(), else B, G, R, A with A = 255 (or the
// picture's own alpha for a JPEG 2000 image that declares it). Given a kept
// size (AKeptW, AKeptH > 0) smaller than the image, JPEG data are decoded
// at a fraction of their size not below it, and Width() and Height() are
// that size.
class ColorSource {
public:
    ColorSource(TqzPDImage& AImage, int32_t AWidth, int32_t AHeight, bool AAllowGray, int32_t AKeptW = 0,
                int32_t AKeptH = 0)
        : FWidth(AWidth), FHeight(AHeight), FImageW(AImage.Width()), FImageH(AImage.Height()) {
        if (AImage.ImageType() == stJPX) {
            FJPX = std::make_unique<JPXPicture>(AImage);
            int32_t inData = 0;
            TqzPDDictionary* d = AImage.GetDict();
            PDIntegerValue(d ? d->LookUp("SMaskInData") : nullptr, inData);
            FJPXAlpha = inData > 0;
            return;
        }
        FMap = AImage.ColorMap();
        FComps = AImage.SampleComps();
        if (AKeptW > 0 && AKeptH > 0 && FWidth == FImageW && FHeight == FImageH) DecodeSmaller(AImage, AKeptW, AKeptH);
        if (!FSamples)
            FSamples = std::make_unique<SampleCursor>(AImage.DataStream(), FImageW, FComps, AImage.BitsPerComponent());
        FColumns = ColumnMap(FWidth, FImageW);
        if (AAllowGray && FComps == 1) FindGrayLevels(AImage.BitsPerComponent());
        FRGB.resize(size_t(FImageW) * 3);
        FConverted.resize(size_t(FImageW) * (FGray ? 1 : 4));
    }

    ~ColorSource() {
        // Later readers of the image's data get it whole again.
        if (FScaled) FScaled->SetScale(1);
    }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Gray() const { return FGray; }
    bool Decoded() { return !FJPX || FJPX->Get(); }
    // The unpacked samples behind the row last filled (none for JPEG 2000).
    std::span<const uint8_t> Samples() const { return FSamples ? FSamples->Last() : std::span<const uint8_t>{}; }
    // The sample index of output column AX in Samples().
    size_t SampleIndex(int32_t AX) const { return size_t(FColumns[size_t(AX)]) * size_t(FComps); }

    void Fill(int32_t AY, uint8_t* AOut) {
        if (FJPX) {
            FillJPX(AY, AOut);
            return;
        }
        bool fresh = false;
        const auto line = FSamples->Row(Nearest(AY, FImageH, FHeight), fresh);
        if (fresh) Convert(line);
        if (FGray) {
            if (FWidth == FImageW) {
                std::memcpy(AOut, FConverted.data(), size_t(FWidth));
            } else {
                for (int32_t x = 0; x < FWidth; ++x) AOut[x] = FConverted[size_t(FColumns[size_t(x)])];
            }
        } else if (FWidth == FImageW) {
            std::memcpy(AOut, FConverted.data(), size_t(FWidth) * 4);
        } else {
            const auto* from = reinterpret_cast<const uint32_t*>(FConverted.data());
            for (int32_t x = 0; x < FWidth; ++x)
                std::memcpy(AOut + size_t(x) * 4, from + FColumns[size_t(x)], 4);
        }
    }

    // Output rows after AY (the last filled) that are known to equal it.
    int32_t Same(int32_t AY) {
        if (FJPX) {
            const TqzJPXBitmap* pic = FJPX->Get();
            if (!pic) return FHeight - 1 - AY;
            return RowsUpToSource(AY, Nearest(AY, pic->Height, FHeight), pic->Height, FHeight);
        }
        return RowsUpToSource(AY, FSamples->SameUpTo(), FImageH, FHeight);
    }

private:
    // JPEG data decoded at a fraction of their size, when the frame is the
    // image's size (else they are read whole, as the image's rows ask).
    void DecodeSmaller(TqzPDImage& AImage, int32_t AKeptW, int32_t AKeptH) {
        TqzDCTDecode* decoder = PlainJpegDecoder(AImage);
        const int d = decoder ? ScaleDivisor(FImageW, FImageH, AKeptW, AKeptH) : 1;
        if (d == 1) return;
        decoder->SetScale(d);
        FScaled = decoder;
        FSamples = std::make_unique<SampleCursor>(AImage.DataStream(), (FImageW + d - 1) / d, FComps, 8);
        if (decoder->Width() != FImageW || decoder->Height() != FImageH || decoder->NumComps() != FComps) {
            decoder->SetScale(1);
            FScaled = nullptr;
            FSamples.reset();
            return;
        }
        FImageW = FWidth = decoder->OutWidth();
        FImageH = FHeight = decoder->OutHeight();
    }

    // One sample a pixel: the colour of each sample value; gray when all
    // the values the samples can take give gray colours.
    void FindGrayLevels(int32_t ABits) {
        std::array<uint8_t, 256> values{};
        for (int32_t s = 0; s < 256; ++s) values[size_t(s)] = uint8_t(s);
        std::array<uint8_t, 256 * 3> rgb{};
        FMap->RowToRGB(values, 256, rgb.data());
        const int32_t reach = ABits >= 1 && ABits < 8 ? (1 << ABits) : 256;
        for (int32_t s = 0; s < reach; ++s)
            if (rgb[size_t(s) * 3] != rgb[size_t(s) * 3 + 1] || rgb[size_t(s) * 3] != rgb[size_t(s) * 3 + 2]) return;
        for (int32_t s = 0; s < 256; ++s) FLevel[size_t(s)] = rgb[size_t(s) * 3];
        FGray = true;
    }

    void Convert(std::span<const uint8_t> ALine) {
        if (FGray) {
            const size_t n = std::min(ALine.size(), size_t(FImageW));
            for (size_t x = 0; x < n; ++x) FConverted[x] = FLevel[ALine[x]];
            std::fill(FConverted.begin() + ptrdiff_t(n), FConverted.end(), uint8_t(0));
            return;
        }
        FMap->RowToRGB(ALine, FImageW, FRGB.data());
        for (size_t x = 0; x < size_t(FImageW); ++x) {
            FConverted[x * 4] = FRGB[x * 3 + 2];
            FConverted[x * 4 + 1] = FRGB[x * 3 + 1];
            FConverted[x * 4 + 2] = FRGB[x * 3];
            FConverted[x * 4 + 3] = 255;
        }
    }

    void FillJPX(int32_t AY, uint8_t* AOut) {
        const TqzJPXBitmap* pic = FJPX->Get();
        if (!pic) {
            for (int32_t x = 0; x < FWidth; ++x) AOut[x * 4 + 3] = 255;
            return;
        }
        const bool alpha = pic->HasAlpha && FJPXAlpha;
        const size_t bpp = size_t(pic->BitsPerPixel / 8);
        const size_t sy = size_t(Nearest(AY, pic->Height, FHeight));
        for (int32_t x = 0; x < FWidth; ++x) {
            const size_t sx = size_t(Nearest(x, pic->Width, FWidth));
            const uint8_t* p = pic->Pixels.data() + (sy * size_t(pic->Width) + sx) * bpp;
            uint8_t* o = AOut + size_t(x) * 4;
            o[0] = p[0];
            o[1] = bpp == 1 ? p[0] : p[1];
            o[2] = bpp == 1 ? p[0] : p[2];
            o[3] = alpha ? p[3] : 255;
        }
    }

    int32_t FWidth, FHeight, FImageW, FImageH;
    TqzPDImageColorMap* FMap = nullptr;
    int32_t FComps = 1;
    std::unique_ptr<SampleCursor> FSamples;
    std::vector<int32_t> FColumns;
    std::vector<uint8_t> FRGB;
    std::vector<uint8_t> FConverted;  // the source row converted: gray or B, G, R, A
    bool FGray = false;
    std::array<uint8_t, 256> FLevel{};
    std::unique_ptr<JPXPicture> FJPX;
    bool FJPXAlpha = false;
    TqzDCTDecode* FScaled = nullptr;  // the decoder set to a smaller scale, if any
};

// The gray level of each sample value of a one-component image through its
// own /Decode (no colour space).
std::array<uint8_t, 256> SampleLevels(TqzPDImage& AImage) {
    TqzPDImageColorMap map(AImage.BitsPerComponent(), AImage.DecodeArray(), nullptr);
    std::array<uint8_t, 256> level{};
    for (int s = 0; s < 256; ++s) {
        uint8_t x[1] = {uint8_t(s)};
        int32_t g = 0;
        map.GetGray(x, 0, g);
        level[size_t(s)] = FixedToByte(g);
    }
    return level;
}

class PlainRows : public TqzPDImageRows {
public:
    PlainRows(TqzPDImage& AImage, int32_t AWidth, int32_t AHeight, bool AAllowGray, int32_t AKeptW = 0,
              int32_t AKeptH = 0)
        : PlainRows(std::make_unique<ColorSource>(AImage, AWidth, AHeight, AAllowGray, AKeptW, AKeptH)) {}

    bool Decoded() override { return FColors->Decoded(); }

protected:
    void Fill(int32_t AY, uint8_t* AOut) override { FColors->Fill(AY, AOut); }
    int32_t Same(int32_t AY) override { return FColors->Same(AY); }

private:
    explicit PlainRows(std::unique_ptr<ColorSource> AColors)
        : TqzPDImageRows(AColors->Width(), AColors->Height(), AColors->Gray() ? 1 : 4), FColors(std::move(AColors)) {}
    std::unique_ptr<ColorSource> FColors;
};

// An image mask: samples that paint take the fill colour of the image's
// state, opaque; the others are transparent.
class StencilRows : public TqzPDImageRows {
public:
    StencilRows(TqzPDImage& AImage, int32_t AWidth, int32_t AHeight)
        : TqzPDImageRows(AWidth, AHeight, 4),
          FSamples(AImage.DataStream(), AWidth, 1, AImage.BitsPerComponent()) {
        TqzPDImageColorMap* map = AImage.ColorMap();
        for (int s = 0; s < 256; ++s) {
            uint8_t x[1] = {uint8_t(s)};
            int32_t g = 0;
            map->GetGray(x, 0, g);
            FGray[size_t(s)] = FixedToByte(g);
        }
        TqzRGB fill;
        if (TqzPDState* state = AImage.GetState()) state->GetFillRGB(fill);
        FFill = {FixedToByte(fill.B), FixedToByte(fill.G), FixedToByte(fill.R), 255};
    }

protected:
    void Fill(int32_t AY, uint8_t* AOut) override {
        bool fresh = false;
        const auto line = FSamples.Row(AY, fresh);
        const int32_t n = int32_t(std::min(line.size(), size_t(Width())));
        for (int32_t x = 0; x < n; ++x) {
            const uint8_t g = FGray[line[size_t(x)]];
            uint8_t* p = AOut + size_t(x) * 4;
            if (g != 0) {
                p[0] = p[1] = p[2] = g;
                p[3] = 0;
            } else {
                std::memcpy(p, FFill.data(), 4);
            }
        }
    }

    // Painting is per sample value: a bit paints where its gray is 0.
    void FillPainted(int32_t AY, uint8_t* AOut) override {
        bool fresh = false;
        const auto line = FSamples.Row(AY, fresh, true);
        const size_t bytes = std::min(line.size(), (size_t(Width()) + 7) / 8);
        const uint8_t ones = FGray[1] == 0 ? 0xFF : 0x00, zeros = FGray[0] == 0 ? 0xFF : 0x00;
        for (size_t i = 0; i < bytes; ++i) AOut[i] = uint8_t((line[i] & ones) | (~line[i] & zeros));
        if (const int spare = int(bytes * 8 - size_t(Width())); spare > 0 && bytes == (size_t(Width()) + 7) / 8)
            AOut[bytes - 1] &= uint8_t(0xFF << spare);
    }

    int32_t Same(int32_t AY) override { return RowsUpToSource(AY, FSamples.SameUpTo(), Height(), Height()); }

public:
    bool PaintsOneColour(uint8_t (&AFill)[4]) override {
        std::memcpy(AFill, FFill.data(), 4);
        return true;
    }

private:
    SampleCursor FSamples;
    std::array<uint8_t, 256> FGray{};
    std::array<uint8_t, 4> FFill{};
};

// A /Mask array: pixels whose raw samples all lie within the key ranges are
// transparent (16-bit samples compared by their high byte with the key's
// high byte, as the rows hold them).
class ColorKeyRows : public TqzPDImageRows {
public:
    ColorKeyRows(TqzPDImage& AImage, int32_t AWidth, int32_t AHeight)
        : TqzPDImageRows(AWidth, AHeight, 4), FColors(AImage, AWidth, AHeight, false),
          FKeyed(AImage.ImageType() != stJPX), FComps(std::min(AImage.SampleComps(), 4)) {
        const double scale = AImage.BitsPerComponent() == 16 ? 1.0 / 256.0 : 1.0;
        const TqzColorKeyRange& range = AImage.ColorKeyRange();
        for (size_t c = 0; c < 4; ++c) {
            FMin[c] = std::floor(range.MinRange[c] * scale);
            FMax[c] = std::floor(range.MaxRange[c] * scale);
        }
    }

protected:
    void Fill(int32_t AY, uint8_t* AOut) override {
        FColors.Fill(AY, AOut);
        if (!FKeyed) return;
        const auto line = FColors.Samples();
        for (int32_t x = 0; x < Width(); ++x) {
            const size_t at = FColors.SampleIndex(x);
            bool keyed = true;
            for (int32_t c = 0; c < FComps && keyed; ++c) {
                const size_t i = at + size_t(c);
                const double s = i < line.size() ? line[i] : 0;
                keyed = s >= FMin[size_t(c)] && s <= FMax[size_t(c)];
            }
            if (keyed) AOut[size_t(x) * 4 + 3] = 0;
        }
    }
    int32_t Same(int32_t AY) override { return FColors.Same(AY); }

private:
    ColorSource FColors;
    bool FKeyed;
    int32_t FComps;
    std::array<double, 4> FMin{}, FMax{};
};

// A /Mask image: a pixel is opaque where the mask's bitmap (spread over
// this one by nearest pixel) has any alpha, else transparent.
class MaskedRows : public TqzPDImageRows {
public:
    MaskedRows(TqzPDImage& AImage, int32_t AWidth, int32_t AHeight, std::unique_ptr<TqzPDImageRows> AMask)
        : TqzPDImageRows(AWidth, AHeight, 4), FColors(AImage, AWidth, AHeight, false), FMask(std::move(AMask)),
          FMaskRow(size_t(FMask->Width()) * size_t(FMask->Channels())),
          FColumns(ColumnMap(AWidth, FMask->Width())) {}

protected:
    void Fill(int32_t AY, uint8_t* AOut) override {
        FColors.Fill(AY, AOut);
        FMask->ReadTo(Nearest(AY, FMask->Height(), Height()), FMaskRow);
        const bool opaque = FMask->Channels() != 4;
        for (int32_t x = 0; x < Width(); ++x)
            AOut[size_t(x) * 4 + 3] =
                opaque || FMaskRow[size_t(FColumns[size_t(x)]) * 4 + 3] ? uint8_t(255) : uint8_t(0);
    }
    int32_t Same(int32_t AY) override {
        // The mask's rows up to the last one known to equal the one in use.
        const int64_t maskSame = int64_t(FMask->RowsRead()) - 1 + FMask->SameRowsAhead();
        return std::min(FColors.Same(AY), RowsUpToSource(AY, maskSame, FMask->Height(), Height()));
    }

private:
    ColorSource FColors;
    std::unique_ptr<TqzPDImageRows> FMask;
    std::vector<uint8_t> FMaskRow;
    std::vector<int32_t> FColumns;
};

// A /SMask image: each pixel's alpha is the soft mask's gray level (through
// its /Decode) at that place, the mask spread over this bitmap by nearest
// sample. A soft mask that cannot be read leaves the pixels opaque.
class SoftMaskedRows : public TqzPDImageRows {
public:
    SoftMaskedRows(TqzPDImage& AImage, TqzPDImage& ASoftMask, int32_t AWidth, int32_t AHeight)
        : TqzPDImageRows(AWidth, AHeight, 4), FColors(AImage, AWidth, AHeight, false) {
        if (!ASoftMask.Drawable()) return;
        if (ASoftMask.ImageType() == stJPX) {
            // A JPEG 2000 mask is decoded as a picture is: its first
            // component (the gray one) is the alpha.
            FJPX = std::make_unique<JPXPicture>(ASoftMask);
            return;
        }
        FMaskW = ASoftMask.Width();
        FMaskH = ASoftMask.Height();
        FLevel = SampleLevels(ASoftMask);
        FSamples = std::make_unique<SampleCursor>(ASoftMask.DataStream(), FMaskW, 1, ASoftMask.BitsPerComponent());
        FColumns = ColumnMap(AWidth, FMaskW);
    }

protected:
    void Fill(int32_t AY, uint8_t* AOut) override {
        FColors.Fill(AY, AOut);
        if (FSamples) {
            bool fresh = false;
            const auto line = FSamples->Row(Nearest(AY, FMaskH, Height()), fresh);
            for (int32_t x = 0; x < Width(); ++x) {
                const size_t sx = size_t(FColumns[size_t(x)]);
                AOut[size_t(x) * 4 + 3] = sx < line.size() ? FLevel[line[sx]] : 0;
            }
        } else if (FJPX) {
            const TqzJPXBitmap* pic = FJPX->Get();
            if (!pic) return;
            const size_t bpp = size_t(pic->BitsPerPixel / 8);
            const size_t sy = size_t(Nearest(AY, pic->Height, Height()));
            for (int32_t x = 0; x < Width(); ++x)
                AOut[size_t(x) * 4 + 3] =
                    pic->Pixels[(sy * size_t(pic->Width) + size_t(Nearest(x, pic->Width, Width()))) * bpp];
        }
    }
    int32_t Same(int32_t AY) override {
        int32_t mask = Height() - 1 - AY;
        if (FSamples) {
            mask = RowsUpToSource(AY, FSamples->SameUpTo(), FMaskH, Height());
        } else if (const TqzJPXBitmap* pic = FJPX ? FJPX->Get() : nullptr) {
            mask = RowsUpToSource(AY, Nearest(AY, pic->Height, Height()), pic->Height, Height());
        }
        return std::min(FColors.Same(AY), mask);
    }

private:
    ColorSource FColors;
    std::unique_ptr<SampleCursor> FSamples;
    std::unique_ptr<JPXPicture> FJPX;
    int32_t FMaskW = 0, FMaskH = 0;
    std::array<uint8_t, 256> FLevel{};
    std::vector<int32_t> FColumns;
};

}  // namespace

std::unique_ptr<TqzPDImageRows> TqzPDImageRows::MakeColors(TqzPDImage& AImage) {
    if (!AImage.Drawable()) return nullptr;
    return std::make_unique<PlainRows>(AImage, AImage.Width(), AImage.Height(), false);
}

std::unique_ptr<TqzPDImageRows> TqzPDImageRows::Make(TqzPDImage& AImage) { return Make(AImage, 0, 0); }

std::unique_ptr<TqzPDImageRows> TqzPDImageRows::Make(TqzPDImage& AImage, int32_t AKeptWidth, int32_t AKeptHeight) {
    if (!AImage.Drawable()) return nullptr;
    const auto [w, h] = AImage.BitmapSize();
    const bool stencil = AImage.IsStencil();
    int32_t a = 1;
    if (auto* indexed = dynamic_cast<TqzPDIndexedColorSpace*>(AImage.ColorSpace());
        indexed && indexed->GetBase() && !stencil)
        a = indexed->GetBase()->GetNoOfComps();
    if (AImage.BitsPerComponent() == 1 && AImage.ColorMap()->GetNumberOfPixelComps() <= 1 && a == 1 && stencil)
        return std::make_unique<StencilRows>(AImage, w, h);
    if (TqzPDImage* mask = AImage.Mask(); mask && mask->Drawable()) {
        if (auto rows = Make(*mask)) return std::make_unique<MaskedRows>(AImage, w, h, std::move(rows));
        return std::make_unique<PlainRows>(AImage, w, h, false);
    }
    if (AImage.HasColorKeyMask()) {
        AImage.MarkKeyed();
        return std::make_unique<ColorKeyRows>(AImage, w, h);
    }
    if (TqzPDImage* soft = AImage.SoftMask()) return std::make_unique<SoftMaskedRows>(AImage, *soft, w, h);
    return std::make_unique<PlainRows>(AImage, w, h, true, AKeptWidth, AKeptHeight);
}
