/*
 * Connects OpenJPEG to memory buffers and converts between its component planes and the packed
 * bitmap. Loading picks the format from the leading bytes, checks the header before decoding,
 * assigns a role to the components, then scales them to bytes and interleaves them as B, G, R and
 * possibly A. Saving runs the other way: pixels are split into 8-bit components, compressed into a
 * growing string and appended to the output. The callbacks share a position in a ReadSource or
 * WriteTarget, which must outlive the stream that points to it. Failures surface as
 * EJpeg2000Error.
 */
#include "qzJPXBitmap.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct ReadSource {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// A short read near the end is normal. Once nothing is left the result must be -1, which OpenJPEG
// takes as the end of the data; 0 would not say that.
OPJ_SIZE_T ReadFn(void* ABuffer, OPJ_SIZE_T ASize, void* AUser) {
    auto* s = static_cast<ReadSource*>(AUser);
    if (s->pos >= s->data.size()) return static_cast<OPJ_SIZE_T>(-1);
    size_t n = std::min<size_t>(ASize, s->data.size() - s->pos);
    std::memcpy(ABuffer, s->data.data() + s->pos, n);
    s->pos += n;
    return n;
}

// Moves are clamped to the data and the distance really moved is returned: with 10 bytes left, a
// skip of 50 returns 10.
OPJ_OFF_T SkipFn(OPJ_OFF_T ASkip, void* AUser) {
    auto* s = static_cast<ReadSource*>(AUser);
    if (ASkip < 0) {
        size_t back = std::min<size_t>(size_t(-ASkip), s->pos);
        s->pos -= back;
        return -OPJ_OFF_T(back);
    }
    size_t n = std::min<size_t>(size_t(ASkip), s->data.size() - std::min(s->pos, s->data.size()));
    s->pos += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL SeekFn(OPJ_OFF_T APos, void* AUser) {
    auto* s = static_cast<ReadSource*>(AUser);
    if (APos < 0 || size_t(APos) > s->data.size()) return OPJ_FALSE;
    s->pos = size_t(APos);
    return OPJ_TRUE;
}

struct WriteTarget {
    std::string data;
    size_t pos = 0;
};

// Writes at pos, which need not be the end: OpenJPEG seeks back to fill in a box length once it is
// known. So existing bytes are overwritten and the string grows only when the write passes its
// end.
OPJ_SIZE_T WriteFn(void* ABuffer, OPJ_SIZE_T ASize, void* AUser) {
    auto* t = static_cast<WriteTarget*>(AUser);
    if (t->pos + ASize > t->data.size()) t->data.resize(t->pos + ASize);
    std::memcpy(t->data.data() + t->pos, ABuffer, ASize);
    t->pos += ASize;
    return ASize;
}

// Going back before the start is refused; going past the end pads with zero bytes, so that pos
// never lies beyond the data.
OPJ_OFF_T WriteSkipFn(OPJ_OFF_T ASkip, void* AUser) {
    auto* t = static_cast<WriteTarget*>(AUser);
    if (ASkip < 0 && size_t(-ASkip) > t->pos) return -1;
    t->pos = size_t(OPJ_OFF_T(t->pos) + ASkip);
    if (t->pos > t->data.size()) t->data.resize(t->pos);
    return ASkip;
}

OPJ_BOOL WriteSeekFn(OPJ_OFF_T APos, void* AUser) {
    auto* t = static_cast<WriteTarget*>(AUser);
    if (APos < 0) return OPJ_FALSE;
    t->pos = size_t(APos);
    if (t->pos > t->data.size()) t->data.resize(t->pos);
    return OPJ_TRUE;
}

// Swallows the library's messages; failures are noticed through return values instead.
void Quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

uint8_t ClampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A component sample scaled to a byte: 8-bit samples directly (clamped),
// others through 64-bit arithmetic.
struct Scaler {
    int64_t shift = 0;
    int64_t maxValue = 255;
    int prec = 8;
    // Signed samples are first shifted up to start at 0. A 12-bit sample of 2048 gives 2048 * 255
    // / 4095 = 127. The 64-bit product matters for high precisions, where 31 bits times 255 would
    // overflow an int32_t. maxValue must not be 0, which LoadFromStream ensures by refusing a
    // precision of 0.
    uint8_t operator()(int32_t ASample) const {
        int64_t v = int64_t(ASample) + shift;
        if (prec == 8) return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
        v = std::clamp<int64_t>(v, 0, maxValue);
        return static_cast<uint8_t>(v * 255 / maxValue);
    }
};

}  // namespace

void TqzJPXBitmap::LoadFromStream(std::span<const uint8_t> AData) {
    static const uint8_t jp2Sig[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    static const uint8_t j2kSig[4] = {0xFF, 0x4F, 0xFF, 0x51};
    OPJ_CODEC_FORMAT format;
    if (AData.size() >= 8 && std::memcmp(AData.data(), jp2Sig, 8) == 0)
        format = OPJ_CODEC_JP2;
    else if (AData.size() >= 4 && std::memcmp(AData.data(), j2kSig, 4) == 0)
        format = OPJ_CODEC_J2K;
    else
        throw EJpeg2000Error("Unknown JPEG 2000 file type");
    const EJpeg2000Error failed("JPEG 2000 image decoding failed");

    // Declared before the stream, so that it is destroyed after it; the stream keeps only a
    // pointer to it.
    ReadSource src{AData, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
    if (!stream || !codec) throw failed;
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    // OpenJPEG needs the total length to work out how many bytes remain.
    opj_stream_set_user_data_length(stream.get(), AData.size());
    opj_stream_set_read_function(stream.get(), ReadFn);
    opj_stream_set_skip_function(stream.get(), SkipFn);
    opj_stream_set_seek_function(stream.get(), SeekFn);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) throw failed;

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw) || !raw) throw failed;
    // Takes ownership at once, so that the throws below release the image.
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0) throw failed;
    // Held in 64 bits, so that the product in the next check can't wrap. A picture of 16384 by
    // 16384 is exactly 2^28 pixels and still passes. Since both sides are at least 1, neither can
    // exceed 2^28, and the later casts to int32_t are exact.
    const uint64_t w = image->x1 - image->x0, h = image->y1 - image->y0;
    if (w * h > kMaxPixels) throw failed;
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        throw failed;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        // The conversion below relies on these checks: it divides by dx and dy, clamps to w - 1
        // and h - 1, and shifts by prec - 1.
        if (!c.data || c.dx == 0 || c.dy == 0 || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > 31)
            throw failed;
    }

    // Roles: colour components first (in order), an alpha component where flagged.
    const OPJ_UINT32 n = image->numcomps;
    int alphaComp = -1;
    std::vector<int> colour;
    for (OPJ_UINT32 i = 0; i < n; ++i) {
        // Only the first flagged component becomes the alpha channel; a further one is counted
        // among the colours.
        if (image->comps[i].alpha && alphaComp < 0)
            alphaComp = int(i);
        else
            colour.push_back(int(i));
    }
    const OPJ_COLOR_SPACE cs = image->color_space;
    enum { Gray, RGB, YCC, CMYK } kind;
    // The declared colour space counts only if there are enough components for it: CMYK with three
    // colours is treated as RGB, YCC with two as gray. Three or more colours without a gray
    // declaration count as RGB.
    if (cs == OPJ_CLRSPC_CMYK && colour.size() >= 4)
        kind = CMYK;
    else if ((cs == OPJ_CLRSPC_SYCC || cs == OPJ_CLRSPC_EYCC) && colour.size() >= 3)
        kind = YCC;
    else if (colour.size() >= 3 && cs != OPJ_CLRSPC_GRAY)
        kind = RGB;
    else
        kind = Gray;

    Width = int32_t(w);
    Height = int32_t(h);
    // Gray pictures have one byte per pixel, so an alpha component beside a gray one is dropped.
    HasAlpha = alphaComp >= 0 && kind != Gray;
    BitsPerPixel = kind == Gray ? 8 : HasAlpha ? 32 : 24;
    const int bpp = BitsPerPixel / 8;
    Pixels.assign(size_t(w) * size_t(h) * size_t(bpp), kind == Gray ? 0 : 255);

    // One plane of bytes per used component at the picture's size; sub-sampled
    // components repeat each sample over its block.
    auto plane = [&](int ci) {
        const opj_image_comp_t& c = image->comps[ci];
        Scaler s;
        s.prec = int(c.prec);
        s.maxValue = (int64_t(1) << c.prec) - 1;
        s.shift = c.sgnd ? (int64_t(1) << (c.prec - 1)) : 0;
        std::vector<uint8_t> out(size_t(w) * size_t(h));
        std::vector<size_t> cols(w);
        for (uint64_t x = 0; x < w; ++x) {
            // Maps a picture column to a component column. With dx 2 and both origins 0, columns 0
            // to 3 map to 0, 0, 1, 1. With both origins 1 they give -1, 0, 0, 1, which is why the
            // result is clamped. The table is built once and serves all rows.
            int64_t cx = int64_t((image->x0 + x) / c.dx) - int64_t(c.x0);
            cols[x] = size_t(std::clamp<int64_t>(cx, 0, int64_t(c.w) - 1));
        }
        for (uint64_t y = 0; y < h; ++y) {
            int64_t cy = int64_t((image->y0 + y) / c.dy) - int64_t(c.y0);
            const OPJ_INT32* row = c.data + size_t(std::clamp<int64_t>(cy, 0, int64_t(c.h) - 1)) * c.w;
            uint8_t* o = out.data() + y * w;
            for (uint64_t x = 0; x < w; ++x) o[x] = s(row[cols[x]]);
        }
        return out;
    };

    const size_t count = size_t(w) * size_t(h);
    if (kind == Gray) {
        // The list of colours is empty when the sole component is flagged as alpha; that component
        // is then shown as gray.
        Pixels = plane(colour.empty() ? 0 : colour[0]);
        return;
    }
    auto p0 = plane(colour[0]);
    auto p1 = plane(colour[1]);
    auto p2 = plane(colour[2]);
    std::vector<uint8_t> p3;
    if (kind == CMYK) p3 = plane(colour[3]);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* px = Pixels.data() + i * bpp;
        uint8_t r, g, b;
        if (kind == RGB) {
            r = p0[i];
            g = p1[i];
            b = p2[i];
        } else if (kind == YCC) {
            // Chroma is centred on 128, so Cb = Cr = 128 leaves a gray of value Y. Strong chroma
            // leaves the byte range: Y = 255 with Cr = 255 gives a red of about 433, hence
            // ClampByte.
            const double y = p0[i], cb = p1[i] - 128.0, cr = p2[i] - 128.0;
            r = ClampByte(y + 1.402 * cr);
            g = ClampByte(y - 0.34414 * cb - 0.71414 * cr);
            b = ClampByte(y + 1.772 * cb);
        } else {
            // Inks are subtractive, with 0 meaning no ink. C = 55 and K = 155 give a red of 200 *
            // 100 / 255 = 78.
            const int k = 255 - p3[i];
            r = uint8_t((255 - p0[i]) * k / 255);
            g = uint8_t((255 - p1[i]) * k / 255);
            b = uint8_t((255 - p2[i]) * k / 255);
        }
        px[0] = b;
        px[1] = g;
        px[2] = r;
    }
    if (HasAlpha) {
        auto a = plane(alphaComp);
        // HasAlpha implies 32 bits per pixel, so the fixed step of 4 matches the layout.
        for (size_t i = 0; i < count; ++i) Pixels[i * 4 + 3] = a[i];
    }
}

void TqzJPXBitmap::SaveToStream(std::string& AOut) const {
    const EJpeg2000Error failed("JPEG 2000 image encoding failed");
    if (Width <= 0 || Height <= 0 || uint64_t(Width) * uint64_t(Height) > kMaxPixels) throw failed;
    const int bpp = BitsPerPixel / 8;
    if (bpp < 1 || bpp > 4 || Pixels.size() < size_t(Width) * Height * bpp) throw failed;
    const OPJ_UINT32 n = BitsPerPixel == 32 ? 4 : 3;
    opj_image_cmptparm_t parms[4];
    std::memset(parms, 0, sizeof parms);
    for (OPJ_UINT32 i = 0; i < n; ++i) {
        parms[i].dx = parms[i].dy = 1;
        parms[i].w = OPJ_UINT32(Width);
        parms[i].h = OPJ_UINT32(Height);
        parms[i].prec = 8;
        parms[i].sgnd = 0;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(opj_image_create(n, parms, OPJ_CLRSPC_SRGB));
    if (!image) throw EJpeg2000Error("Failed to create JPEG 2000 image struct for saving");
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(Width);
    image->y1 = OPJ_UINT32(Height);
    // LoadFromStream finds the alpha component by this flag, not by its position.
    if (n == 4) image->comps[3].alpha = 1;
    const size_t count = size_t(Width) * size_t(Height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* px = Pixels.data() + i * bpp;
        if (bpp == 1) {
            // Gray is repeated into three components, so an 8-bit bitmap loads back as 24 bits.
            image->comps[0].data[i] = image->comps[1].data[i] = image->comps[2].data[i] = px[0];
        } else {
            image->comps[0].data[i] = px[2];
            image->comps[1].data[i] = px[1];
            image->comps[2].data[i] = px[0];
            if (n == 4) image->comps[3].data[i] = px[3];
        }
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // Every resolution level must keep at least one sample across and down.
    int levels = 1;
    while (levels < 6 && (std::min(Width, Height) >> levels) > 0) ++levels;
    // A shorter side of 5 gives 3 levels, since 5 >> 2 is 1 but 5 >> 3 is 0. A side of 1 gives a
    // single level, and 32 or more reaches the limit of 6.
    params.numresolution = levels;
    params.cp_disto_alloc = 1;
    if (Lossless) {
        // A rate of 0 for the only layer tells OpenJPEG to drop nothing.
        params.tcp_rates[0] = 0;
    } else {
        const double x = double(count) * n;
        const double q = std::clamp(Quality, 1, 100);
        // The rate is a compression ratio: raw size divided by a target size that grows with
        // Quality. For 1000 by 1000 pixels in three components, quality 80 aims at 3000000 * 100 /
        // 35² + 834, about 245700 bytes, a ratio of 12.2; quality 100 gives about 2.25. Clamping
        // the quality to 100 keeps 115 - q at 15 or more, so the divisor can't become 0.
        params.tcp_rates[0] = float(x / (x * 100.0 / ((115 - q) * (115 - q)) + 550 + 142.0 * (n - 1)));
    }
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) throw failed;
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    if (!opj_setup_encoder(codec.get(), &params, image.get())) throw failed;
    WriteTarget target;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_FALSE));
    if (!stream) throw failed;
    opj_stream_set_user_data(stream.get(), &target, nullptr);
    opj_stream_set_write_function(stream.get(), WriteFn);
    opj_stream_set_skip_function(stream.get(), WriteSkipFn);
    opj_stream_set_seek_function(stream.get(), WriteSeekFn);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        throw failed;
    stream.reset();
    // Appends, so what AOut already held stays; a failure above leaves it unchanged.
    AOut += target.data;
}
