#include "JBIG2Halftone.h"

#include "JBIG2Generic.h"
#include "JBIG2MMR.h"

TqzPatternDictionary::TqzPatternDictionary(TqzSegmentHeader&, TqzIOStream Asis) : FsubInputStream(std::move(Asis)) {
    TqzIOStream& s = FsubInputStream;
    const uint8_t flags = s.GetU8();
    FisMMREncoded = flags & 1;
    FhdTemplate = (flags >> 1) & 3;
    FhdpWidth = s.GetU8();
    FhdpHeight = s.GetU8();
    FgrayMax = s.GetU32();
}

const std::vector<TqzBitmapPtr>& TqzPatternDictionary::GetDictionary() {
    if (FDecoded) return Fpatterns;
    FDecoded = true;
    try {
        const uint64_t count = uint64_t(FgrayMax) + 1;
        const uint64_t width = count * uint64_t(FhdpWidth);
        if (FhdpWidth == 0 || FhdpHeight == 0 || width > uint64_t(INT32_MAX) ||
            width * uint64_t(FhdpHeight) > uint64_t(jbig2::MaxPixels))
            throw TqzJBIG2Exception("JBIG2 pattern dictionary size out of range");
        // Every pattern is a bitmap of its own.
        FsubInputStream.Budget().Charge(int64_t(count) * 64);
        TqzImageBitmap collective(int32_t(width), FhdpHeight);
        TqzIOStream data(FsubInputStream, FsubInputStream.GetStreamPos(),
                         FsubInputStream.GetLength() - FsubInputStream.GetStreamPos());
        if (FisMMREncoded) {
            TqzMMRDecompressor mmr(data.Window());
            mmr.Uncompress(collective, data.Budget());
        } else {
            jbig2::TqzGenericParams gp;
            gp.FWidth = int32_t(width);
            gp.FHeight = FhdpHeight;
            gp.FgbTemplate = FhdTemplate;
            jbig2::NominalAT(FhdTemplate, gp);
            gp.FgbAtX[0] = int16_t(-int(FhdpWidth));
            gp.FgbAtY[0] = 0;
            TqzArithmeticDecoder decoder(data);
            TqzCX gb(65536);
            jbig2::DecodeGenericArithmetic(decoder, gb, gp, collective, data.Budget());
        }
        for (uint64_t i = 0; i < count; ++i)
            Fpatterns.push_back(collective.GetRegionOfInterest(int32_t(i * FhdpWidth), 0, FhdpWidth, FhdpHeight));
    } catch (const TqzJBIG2Exception&) {
        Fpatterns.clear();
    }
    return Fpatterns;
}

TqzHalftoneRegion::TqzHalftoneRegion(TqzSegmentHeader& AHeader, TqzIOStream Asis)
    : FsegmentHeader(AHeader), FsubInputStream(std::move(Asis)) {
    TqzIOStream& s = FsubInputStream;
    FregionInfo.ParseHeader(s);
    const uint8_t flags = s.GetU8();
    FisMMREncoded = flags & 1;
    FhTemplate = (flags >> 1) & 3;
    FhSkipEnabled = (flags >> 3) & 1;
    FhCombinationOperator = CombinationOperatorFromCode((flags >> 4) & 7);
    FhDefaultPixel = (flags >> 7) & 1;
    FhGridWidth = s.GetU32();
    FhGridHeight = s.GetU32();
    FhGridX = s.GetS32();
    FhGridY = s.GetS32();
    FhRegionX = s.GetU16();
    FhRegionY = s.GetU16();
}

TqzBitmapPtr TqzHalftoneRegion::GetRegionBitmap() {
    if (FhalftoneRegionBitmap) return FhalftoneRegionBitmap;
    TqzIOStream& s = FsubInputStream;
    jbig2::TqzJBIG2Budget& budget = s.Budget();
    jbig2::TqzJBIG2Budget::Nesting nesting(budget);
    auto region = std::make_shared<TqzImageBitmap>(FregionInfo.FbitmapWidth, FregionInfo.FbitmapHeight);
    region->Fill(FhDefaultPixel);

    std::vector<TqzBitmapPtr> patterns;
    for (TqzSegmentHeader* h : jbig2::ReferredOfType(FsegmentHeader, jbig2::PatternDictionary)) {
        if (auto* dict = dynamic_cast<TqzIDictionary*>(h->GetSegmentData())) {
            const auto& list = dict->GetDictionary();
            patterns.insert(patterns.end(), list.begin(), list.end());
        }
    }
    const uint64_t cells = uint64_t(FhGridWidth) * FhGridHeight;
    if (patterns.empty() || FhGridWidth > uint32_t(INT32_MAX) || FhGridHeight > uint32_t(INT32_MAX) ||
        cells > uint64_t(jbig2::MaxPixels))
        throw TqzJBIG2Exception("JBIG2 halftone region cannot be drawn");
    const int32_t gw = int32_t(FhGridWidth), gh = int32_t(FhGridHeight);
    const int32_t pw = patterns[0]->GetWidth(), ph = patterns[0]->GetHeight();
    const int bpp = jbig2::CeilLog2(patterns.size());

    // Grid cells whose pattern would fall wholly outside the region are
    // not coded when skipping is on.
    auto cellX = [&](int64_t mg, int64_t ng) {
        return (int64_t(FhGridX) + mg * FhRegionY + ng * FhRegionX) >> 8;
    };
    auto cellY = [&](int64_t mg, int64_t ng) {
        return (int64_t(FhGridY) + mg * FhRegionX - ng * FhRegionY) >> 8;
    };
    std::unique_ptr<TqzImageBitmap> skip;
    if (FhSkipEnabled) {
        skip = std::make_unique<TqzImageBitmap>(gw, gh);
        for (int32_t mg = 0; mg < gh; ++mg)
            for (int32_t ng = 0; ng < gw; ++ng) {
                const int64_t x = cellX(mg, ng), y = cellY(mg, ng);
                if (x + pw <= 0 || x >= region->GetWidth() || y + ph <= 0 || y >= region->GetHeight())
                    skip->SetPixel(ng, mg, 1);
            }
    }

    // The gray values, from Gray-coded bit planes, most significant first.
    // Each plane is kept as a bitmap (one bit per cell, not a whole value
    // per cell) and turned from Gray code to binary once decoded; a cell's
    // value is gathered from the planes when it is drawn. Arithmetic decoding stops where the coded data runs out: the
    // planes not reached are never made, and only the grid rows every plane
    // describes are drawn. (MMR stops at the end of its data by itself.)
    std::vector<TqzImageBitmap> planes;  // planes[k] holds bit bpp - 1 - k
    int32_t rowsKnown = gh;
    try {
        TqzIOStream data(s, s.GetStreamPos(), s.GetLength() - s.GetStreamPos());
        std::unique_ptr<TqzMMRDecompressor> mmr;
        std::unique_ptr<TqzArithmeticDecoder> decoder;
        std::unique_ptr<TqzCX> gb;
        jbig2::TqzGenericParams gp;
        gp.FWidth = gw;
        gp.FHeight = gh;
        gp.FgbTemplate = FhTemplate;
        gp.FSkip = skip.get();
        gp.FgbAtX[0] = FhTemplate <= 1 ? 3 : 2;
        gp.FgbAtY[0] = -1;
        gp.FgbAtX[1] = -3, gp.FgbAtY[1] = -1;
        gp.FgbAtX[2] = 2, gp.FgbAtY[2] = -2;
        gp.FgbAtX[3] = -2, gp.FgbAtY[3] = -2;
        if (FisMMREncoded) {
            mmr = std::make_unique<TqzMMRDecompressor>(data.Window());
        } else {
            decoder = std::make_unique<TqzArithmeticDecoder>(data);
            gb = std::make_unique<TqzCX>(65536);
        }
        for (int j = bpp - 1; j >= 0; --j) {
            // Until this plane is done, only the rows it completes are known.
            rowsKnown = 0;
            TqzImageBitmap& plane = planes.emplace_back(gw, gh);
            if (mmr) {
                mmr->Uncompress(plane, budget);
                mmr->AlignToByte();
                rowsKnown = gh;
            } else {
                jbig2::DecodeGenericArithmetic(*decoder, *gb, gp, plane, budget, &rowsKnown);
            }
        }
    } catch (const TqzJBIG2Exception&) {
        // The data ran out (or the work allowed did) in the last plane begun:
        // the rows it completed are drawn. A plane stopped early leaves the
        // planes after it unmade, and then no value is whole.
        if (int(planes.size()) < bpp) rowsKnown = 0;
    }
    // From Gray code to binary: each plane XOR the (binary) plane above it.
    for (size_t k = 1; k < planes.size(); ++k) {
        auto& dst = planes[k].GetByteArray();
        const auto& src = planes[k - 1].GetByteArray();
        for (size_t i = 0; i < dst.size(); ++i) dst[i] ^= src[i];
    }
    auto grayAt = [&](int32_t mg, int32_t ng) {
        uint32_t v = 0;
        for (const TqzImageBitmap& plane : planes) v = (v << 1) | uint32_t(plane.GetPixel(ng, mg));
        return v;
    };

    try {
        for (int32_t mg = 0; mg < rowsKnown; ++mg) {
            budget.Charge(int64_t(gw) * (1 + int64_t(pw) * ph / 64));
            for (int32_t ng = 0; ng < gw; ++ng) {
                // A value without a pattern draws the last one.
                const uint32_t v = std::min<uint32_t>(grayAt(mg, ng), uint32_t(patterns.size() - 1));
                region->Blit(*patterns[v], cellX(mg, ng), cellY(mg, ng), FhCombinationOperator);
            }
        }
    } catch (const TqzJBIG2Exception&) {
    }
    FhalftoneRegionBitmap = region;
    return FhalftoneRegionBitmap;
}
